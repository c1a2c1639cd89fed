#pragma once
// Row providers for the transform tests: rows made on demand by a function, optionally
// behind the composer interface so that skipped rows can be told from read ones.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_composer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/data_model.h"
#include "tests/pipeline/fake_rows.h"
#include "tests/support/whole_row_provider.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace PixaTest {

// Writes the pixels of row y into a zeroed row of bytesPerRow bytes.
using RowMaker = std::function<void(int y, uint8_t* row)>;

// Rows handed out top to bottom; remembers which rows were read and sets *deleted when
// it goes.
class GeneratedRows : public PixaTest::WholeRowProvider {
public:
    GeneratedRows(const Pixa::DataModel& model, Pixa::Size size, RowMaker make, bool* deleted = nullptr)
        : m_model(model.clone()), m_size(size), m_make(std::move(make)), m_deleted(deleted)
    {
    }
    ~GeneratedRows() override
    {
        if (m_deleted)
            *m_deleted = true;
    }

    void getNextRow(Pixa::DataBuffer& row) override
    {
        std::memset(row.data(), 0, size_t(bytesPerRow()));
        m_make(m_next, row.data());
        read.push_back(m_next++);
    }
    int rowsRemaining() override { return m_size.height - m_next; }
    Pixa::Size size() override { return m_size; }
    const Pixa::DataModel* dataModel() override { return m_model.get(); }
    int bytesPerRow() override
    {
        return Pixa::DataModelAttributes::bytesPerRow(m_size.width, m_model->basicPixelType());
    }

    std::vector<int> read;  // rows delivered, in order

protected:
    int m_next = 0;

private:
    std::unique_ptr<Pixa::DataModel> m_model;
    Pixa::Size m_size;
    RowMaker m_make;
    bool* m_deleted;
};

// The same rows from a source that can pass over a row without composing it.
class ComposedRows : public Pixa::RowComposer, public GeneratedRows {
public:
    using GeneratedRows::GeneratedRows;
    void skipRow() override { skipped.push_back(m_next++); }

    std::vector<int> skipped;  // rows passed over, in order
};

// Rows held in memory, each padded to bytesPerRow when delivered.
inline RowMaker rowsOf(std::vector<Bytes> rows)
{
    return [rows = std::move(rows)](int y, uint8_t* out) {
        std::memcpy(out, rows.at(size_t(y)).data(), rows[size_t(y)].size());
    };
}

// The first count bytes of every row.
inline std::vector<Bytes> cropped(std::vector<Bytes> rows, size_t count)
{
    for (Bytes& row : rows)
        row.resize(count);
    return rows;
}

// A reproducible byte per position, spread over the whole range.
inline uint8_t noise(uint32_t x, uint32_t y, uint32_t seed = 0)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + seed) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return uint8_t(h);
}

}  // namespace PixaTest
