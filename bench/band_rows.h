#pragma once
// A large RGB image for benchmarks without the memory it would take: a band of distinct
// rows, made by a sample function once for all images of its size and handed out in turn.

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "tests/support/whole_row_provider.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

// Rows of 32-bit RGB pixels, alpha 255 (with 24 used bits, alpha carries nothing), or,
// made with `gray`, rows of 8-bit gray levels taken from the sample's channel 1.
class BandRows : public PixaTest::WholeRowProvider {
public:
    using Sample = uint8_t (*)(int x, int y, int channel);
    struct Gray {};
    static constexpr Gray gray{};

    BandRows(int width, int height, int bandRows, Sample sample, int bitsUsed = 24)
        : m_model(std::make_unique<Pixa::RgbModel>(bitsUsed)), m_width(width), m_height(height), m_bandRows(bandRows),
          m_pixelBytes(4)
    {
        fill(sample);
    }

    BandRows(Gray, int width, int height, int bandRows, Sample sample)
        : m_model(std::make_unique<Pixa::RgbGrayModel>()), m_width(width), m_height(height), m_bandRows(bandRows),
          m_pixelBytes(1)
    {
        fill(sample);
    }

    const uint8_t* row(int y) const { return m_band->data() + size_t(y % m_bandRows) * rowBytes(); }
    int rowBytes() const
    {
        return Pixa::DataModelAttributes::bytesPerRow(m_width, m_pixelBytes == 4 ? Pixa::DataModelAttributes::kThirtyTwoBit
                                                                                 : Pixa::DataModelAttributes::kEightBit);
    }

    void getNextRow(Pixa::DataBuffer& out) override { std::memcpy(out.data(), row(m_next++), size_t(rowBytes())); }
    int rowsRemaining() override { return m_height - m_next; }
    Pixa::Size size() override { return Pixa::Size(m_width, m_height); }
    const Pixa::DataModel* dataModel() override { return m_model.get(); }
    int bytesPerRow() override { return rowBytes(); }

private:
    // A band of a picture file's rows takes longer to make than many a job takes to run:
    // the images a timed loop makes share the band made first.
    void fill(Sample sample)
    {
        using Key = std::tuple<Sample, int, int, int>;
        static std::map<Key, std::shared_ptr<const std::vector<uint8_t>>> made;
        auto& band = made[Key(sample, m_width, m_bandRows, m_pixelBytes)];
        if (!band)
            band = makeBand(sample);
        m_band = band;
    }

    std::shared_ptr<const std::vector<uint8_t>> makeBand(Sample sample) const
    {
        auto band = std::make_shared<std::vector<uint8_t>>(size_t(m_bandRows) * size_t(rowBytes()));
        for (int y = 0; y < m_bandRows; ++y) {
            uint8_t* p = band->data() + size_t(y) * size_t(rowBytes());
            for (int x = 0; x < m_width; ++x, p += m_pixelBytes) {
                if (m_pixelBytes == 1)
                    *p = sample(x, y, 1);
                else
                    for (int c = 0; c < 4; ++c)
                        p[c] = c < 3 ? sample(x, y, c) : 255;
            }
        }
        return band;
    }

    std::unique_ptr<Pixa::DataModel> m_model;
    int m_width;
    int m_height;
    int m_bandRows;
    int m_pixelBytes;
    int m_next = 0;
    std::shared_ptr<const std::vector<uint8_t>> m_band;
};
