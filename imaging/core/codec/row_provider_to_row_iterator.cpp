#include "imaging/core/codec/row_provider_to_row_iterator.h"

#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Pixa {
namespace {

// Bytes of width pixels of the type, packed without padding.
int32_t packedBytes(int width, const DataModel* model)
{
    if (!model || width <= 0)
        return 0;
    const int64_t bits = int64_t(width) * DataModelAttributes::bitsPerPixel(model->basicPixelType());
    return int32_t(std::min<int64_t>((bits + 7) / 8, std::numeric_limits<int32_t>::max()));
}

// A report comes after every step + 1 rows: somewhat under a hundred reports for a tall
// image, one every other row for a short one.
int32_t progressStepOf(int height)
{
    return height >= 100 ? height / 100 : 1;
}

}  // namespace

RowProviderToRowIterator::RowProviderToRowIterator(RowProviderInterface* source) : m_source(source)
{
    if (!m_source)
        return;
    const Size size = m_source->size();
    m_width = size.width;
    m_height = size.height;
    m_packedBytesPerRow = packedBytes(m_width, m_source->dataModel());
    m_row.setSize(std::max(m_source->bytesPerRow(), 0));
    ImagingServices* session = imagingServices();
    m_progress = session ? session->progressCallback() : nullptr;
    m_progressStep = progressStepOf(m_height);
}

RowProviderToRowIterator::~RowProviderToRowIterator() = default;

int RowProviderToRowIterator::bytesPerRow()
{
    return m_packedBytesPerRow;
}

void RowProviderToRowIterator::readRow(DataBuffer& row)
{
    const int count = std::min({m_packedBytesPerRow, m_row.numBytes(), row.numBytes()});
    if (count > 0 && row.data())
        std::memcpy(row.data(), m_row.data(), size_t(count));
}

bool RowProviderToRowIterator::nextRow()
{
    ++m_currentRow;
    pullRow();
    if (m_progress && ++m_rowsSinceReport > m_progressStep) {
        m_goOn = m_progress->onProcessRow(m_currentRow, m_height);
        m_rowsSinceReport = 0;
    }
    return m_goOn;
}

int RowProviderToRowIterator::numRows()
{
    return m_height;
}

int RowProviderToRowIterator::rowLength()
{
    return m_width;
}

void RowProviderToRowIterator::start()
{
    m_currentRow = 0;
    pullRow();
}

void RowProviderToRowIterator::finish()
{
    m_source.reset();
}

// A writer that asks for a row past the last one gets the last one again rather than a
// pull from a provider that has none left.
void RowProviderToRowIterator::pullRow()
{
    if (!m_source || m_rowsPulled >= m_height || !m_row.data())
        return;
    m_source->getNextRow(m_row);
    ++m_rowsPulled;
}

}  // namespace Pixa
