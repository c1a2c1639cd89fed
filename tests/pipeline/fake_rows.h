#pragma once
// Row providers for tests of pipelines: rows held in memory, a filter that passes rows
// on, and pulling a provider dry.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace PixaTest {

using Bytes = std::vector<uint8_t>;

// Rows handed out top to bottom, each padded with zeros to bytesPerRow. Counts its pulls
// and resets, and sets *deleted when it goes.
class MemoryRows : public Pixa::RowProviderInterface {
public:
    MemoryRows(const Pixa::DataModel& model, int width, std::vector<Bytes> rows, bool* deleted = nullptr)
        : m_model(model.clone()), m_width(width), m_rows(std::move(rows)), m_deleted(deleted)
    {
    }
    ~MemoryRows() override
    {
        if (m_deleted)
            *m_deleted = true;
    }

    void getNextRow(Pixa::DataBuffer& row) override
    {
        ++pulls;
        Bytes bytes = m_rows.at(m_next++);
        bytes.resize(size_t(bytesPerRow()));
        std::memcpy(row.data(), bytes.data(), bytes.size());
    }
    int rowsRemaining() override { return int(m_rows.size()) - m_next; }
    Pixa::Size size() override { return Pixa::Size(m_width, int(m_rows.size())); }
    const Pixa::DataModel* dataModel() override { return m_model.get(); }
    bool hasSpans() override { return spans; }
    bool getNextSpan(int& start, int& length) override
    {
        start = 2;
        length = 3;
        return true;
    }
    void reset() override { ++resets; }
    int numSpans() override { return spans ? 2 : 1; }
    int bytesPerRow() override { return Pixa::DataModelAttributes::bytesPerRow(m_width, m_model->basicPixelType()); }
    bool isValid() override { return valid; }

    int pulls = 0;
    int resets = 0;
    bool valid = true;
    bool spans = false;

private:
    std::unique_ptr<Pixa::DataModel> m_model;
    int m_width;
    std::vector<Bytes> m_rows;
    int m_next = 0;
    bool* m_deleted;
};

// The plainest filter: rows of its first input, unchanged.
class PassFilter : public Pixa::ImageFilter {
public:
    void getNextRow(Pixa::DataBuffer& row) override { input(0)->getNextRow(row); }
    int rowsRemaining() override { return input(0)->rowsRemaining(); }
};

// One row of RGB words.
inline Bytes rgbRow(std::initializer_list<Pixa::RgbColor> colors)
{
    // Sized once and filled: growing the row by inserts makes GCC 12 at -O3 warn of a
    // write past the new storage that never happens (a false -Wstringop-overflow).
    Bytes row(4 * colors.size());
    size_t at = 0;
    for (Pixa::RgbColor c : colors)
        for (uint8_t sample : {c.red, c.green, c.blue, c.alpha})
            row[at++] = sample;
    return row;
}

// Every remaining row, each bytesPerRow long.
inline std::vector<Bytes> pullAll(Pixa::RowProviderInterface& provider)
{
    std::vector<Bytes> rows;
    Pixa::DataBuffer buffer(provider.bytesPerRow());
    while (provider.rowsRemaining() > 0) {
        provider.getNextRow(buffer);
        rows.emplace_back(buffer.data(), buffer.data() + buffer.numBytes());
    }
    return rows;
}

// The first count bytes of the provider's next row.
inline Bytes nextRow(Pixa::RowProviderInterface& provider, int count)
{
    Pixa::DataBuffer buffer(std::max(provider.bytesPerRow(), count));
    provider.getNextRow(buffer);
    return Bytes(buffer.data(), buffer.data() + count);
}

}  // namespace PixaTest
