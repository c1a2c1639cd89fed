#pragma once
// A row provider seen by a codec's writer as a row iterator. Rows go out packed, as the
// codecs store them: the library's 8-byte row padding is left off. Progress goes to the
// session's progress callback, whose refusal asks the writer to stop.

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class ProgressCallbackInterface;
class RowProviderInterface;

class TEV_IMAGING_API RowProviderToRowIterator : public RowIteratorInterface {
public:
    // Takes the source over.
    explicit RowProviderToRowIterator(RowProviderInterface* source);
    RowProviderToRowIterator(const RowProviderToRowIterator&) = delete;
    RowProviderToRowIterator& operator=(const RowProviderToRowIterator&) = delete;
    ~RowProviderToRowIterator() override;

    int bytesPerRow() override;
    // Copies the packed current row, as much of it as row holds.
    void readRow(DataBuffer& row) override;
    // Pulls the next row; false once the progress callback asked to stop.
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    // Deletes the source.
    void finish() override;

private:
    void pullRow();

    std::unique_ptr<RowProviderInterface> m_source;
    DataBuffer m_row;
    int32_t m_packedBytesPerRow = 0;
    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_currentRow = 0;
    int32_t m_rowsPulled = 0;
    ProgressCallbackInterface* m_progress = nullptr;
    int32_t m_progressStep = 1;
    int32_t m_rowsSinceReport = 0;
    bool m_goOn = true;
};

}  // namespace Pixa
