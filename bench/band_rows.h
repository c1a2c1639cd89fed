#pragma once
// A large RGB image for benchmarks without the memory it would take: a band of distinct
// rows, made once by a sample function and handed out in turn.

#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Rows of 32-bit RGB pixels, alpha 255 (with 24 used bits, alpha carries nothing).
class BandRows : public Pixa::RowProviderInterface {
public:
    using Sample = uint8_t (*)(int x, int y, int channel);

    BandRows(int width, int height, int bandRows, Sample sample, int bitsUsed = 24)
        : m_model(bitsUsed), m_width(width), m_height(height), m_bandRows(bandRows)
    {
        m_band.resize(size_t(bandRows) * rowBytes());
        for (int y = 0; y < bandRows; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    m_band[size_t(y) * rowBytes() + 4 * size_t(x) + c] = c < 3 ? sample(x, y, c) : 255;
    }

    const uint8_t* row(int y) const { return m_band.data() + size_t(y % m_bandRows) * rowBytes(); }
    int rowBytes() const
    {
        return Pixa::DataModelAttributes::bytesPerRow(m_width, Pixa::DataModelAttributes::kThirtyTwoBit);
    }

    void getNextRow(Pixa::DataBuffer& out) override { std::memcpy(out.data(), row(m_next++), size_t(rowBytes())); }
    int rowsRemaining() override { return m_height - m_next; }
    Pixa::Size size() override { return Pixa::Size(m_width, m_height); }
    const Pixa::DataModel* dataModel() override { return &m_model; }
    bool hasSpans() override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 0;
        length = m_width;
        return true;
    }
    void reset() override {}
    int numSpans() override { return 1; }
    int bytesPerRow() override { return rowBytes(); }
    bool isValid() override { return true; }

private:
    Pixa::RgbModel m_model;
    int m_width;
    int m_height;
    int m_bandRows;
    int m_next = 0;
    std::vector<uint8_t> m_band;
};
