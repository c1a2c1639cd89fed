#pragma once
// Rows handed from one thread to the next in bounded batches, for callers that run the
// stages of a row pipeline (reader, filter, writer) each on a thread of their own: the
// imaging library starts no threads, but each of its row providers may be pulled by any
// one thread. The producer waits when the consumer lags, so memory stays bounded.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "tests/support/whole_row_provider.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace PixaTest {

class RowHandOver {
public:
    // At most kBatches waiting, one being filled and one being read: 64 rows in all,
    // enough to keep both threads busy, little beside the rows a filter or a tile row of
    // the writer holds anyway.
    static constexpr int kBatchRows = 16;
    static constexpr size_t kBatches = 2;

    explicit RowHandOver(int bytesPerRow) : m_bytesPerRow(size_t(bytesPerRow)) {}

    // The producer's side: rows are written into the batch being filled.
    unsigned char* nextSlot()
    {
        if (!m_filling) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_ready.size() < kBatches || m_closed; });
            if (!m_free.empty()) {
                m_filling = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        if (!m_filling)
            m_filling = std::make_unique<Batch>(m_bytesPerRow);
        return m_filling->bytes.data() + m_bytesPerRow * size_t(m_filling->rows++);
    }
    void rowWritten(bool last)
    {
        if (m_filling->rows < kBatchRows && !last)
            return;
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            m_filling->rows = 0;  // nobody reads any more: the batch is filled again
            return;
        }
        m_ready.push_back(std::move(m_filling));
        m_changed.notify_all();
    }

    // The consumer's side.
    const unsigned char* nextRow()
    {
        if (!m_reading || m_readRow == m_reading->rows) {
            std::unique_lock lock(m_mutex);
            if (m_reading) {
                m_reading->rows = 0;
                m_free.push_back(std::move(m_reading));
                m_changed.notify_all();
            }
            m_changed.wait(lock, [&] { return !m_ready.empty(); });
            m_reading = std::move(m_ready.front());
            m_ready.pop_front();
            m_readRow = 0;
        }
        return m_reading->bytes.data() + m_bytesPerRow * size_t(m_readRow++);
    }
    // The consumer stops early: the producer no longer waits for room.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    bool closed()
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

private:
    struct Batch {
        explicit Batch(size_t rowBytes) : bytes(rowBytes * kBatchRows) {}
        std::vector<unsigned char> bytes;
        int rows = 0;
    };
    size_t m_bytesPerRow;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Batch>> m_ready;
    std::vector<std::unique_ptr<Batch>> m_free;
    std::unique_ptr<Batch> m_filling;  // the producer's own
    std::unique_ptr<Batch> m_reading;  // the consumer's own
    int m_readRow = 0;
    bool m_closed = false;
};

// What a consumer needs to know of the producer's rows, read before its thread starts.
struct RowShape {
    explicit RowShape(Pixa::RowProviderInterface& like)
        : size(like.size()), model(like.dataModel()), bytesPerRow(like.bytesPerRow())
    {
    }
    Pixa::Size size;
    const Pixa::DataModel* model;  // the producer's, which outlives the consumer
    int bytesPerRow;
};

// The consumer's end as a row provider with the producer's size and model.
class HandedRows : public PixaTest::WholeRowProvider {
public:
    HandedRows(RowHandOver& rows, const RowShape& shape)
        : m_rows(rows), m_size(shape.size), m_model(shape.model), m_bytesPerRow(shape.bytesPerRow)
    {
    }
    void getNextRow(Pixa::DataBuffer& row) override
    {
        std::memcpy(row.data(), m_rows.nextRow(), size_t(m_bytesPerRow));
        ++m_done;
    }
    int rowsRemaining() override { return m_size.height - m_done; }
    Pixa::Size size() override { return m_size; }
    const Pixa::DataModel* dataModel() override { return m_model; }
    int bytesPerRow() override { return m_bytesPerRow; }

private:
    RowHandOver& m_rows;
    Pixa::Size m_size;
    const Pixa::DataModel* m_model;
    int m_bytesPerRow;
    int m_done = 0;
};

// Pulls every row of source into the hand-over, until the consumer closes it.
inline void feedRows(Pixa::RowProviderInterface& source, RowHandOver& out)
{
    Pixa::DataBuffer row(source.bytesPerRow());
    const size_t bytes = size_t(source.bytesPerRow());
    while (source.rowsRemaining() > 0 && !out.closed()) {
        source.getNextRow(row);
        std::memcpy(out.nextSlot(), row.data(), bytes);
        out.rowWritten(source.rowsRemaining() == 0);
    }
}

// A stage on a thread of its own: pulls source (which it owns, and which the consumer
// must not touch) into a hand-over read through rows(). Closing and joining on the way
// out keeps a consumer that stops early from leaving the thread waiting.
class RowStage {
public:
    explicit RowStage(Pixa::RowProviderInterface* source)
        : m_source(source),
          m_shape(*source),
          m_rows(m_shape.bytesPerRow),
          m_thread([this] { feedRows(*m_source, m_rows); })
    {
    }
    ~RowStage()
    {
        m_rows.close();
        m_thread.join();
    }
    RowStage(const RowStage&) = delete;
    RowStage& operator=(const RowStage&) = delete;

    // A new provider of the stage's rows, for the consumer's thread; its size and model
    // are the source's, read before the thread started.
    Pixa::RowProviderInterface* rows() { return new HandedRows(m_rows, m_shape); }

private:
    std::unique_ptr<Pixa::RowProviderInterface> m_source;
    RowShape m_shape;
    RowHandOver m_rows;
    std::thread m_thread;
};

}  // namespace PixaTest
