#include "imaging/core/codec/read_row_provider.h"

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/services/kept_file.h"
#include "imaging/core/values/exceptions.h"

namespace Pixa {

ReadRowProviderImp::ReadRowProviderImp(RowIteratorInterface* iterator, const DataModel* model)
    : m_iterator(iterator), m_dataModel(model ? model->clone() : nullptr)
{
    if (!m_iterator)
        return;
    m_height = m_iterator->numRows();
    m_width = m_iterator->rowLength();
    m_iterator->start();
    m_rowsRemaining = m_iterator->numRows();
    if (m_dataModel)
        m_bytesPerRow = DataModelAttributes::bytesPerRow(m_width, m_dataModel->basicPixelType());
}

ReadRowProviderImp::~ReadRowProviderImp()
{
    m_dataModel.reset();
    if (!m_iterator)
        return;
    // A destructor has no one to report to: an iterator's errors reach the reader through
    // its row moves, and one thrown while finishing is dropped rather than end the process.
    try {
        const PixaExceptionPtr dropped = catchPixa([this] { m_iterator->finish(); });
    } catch (...) {
    }
}

// The iterator is advanced only while rows remain, never past its last row.
void ReadRowProviderImp::getNextRow(DataBuffer& row)
{
    if (!m_iterator || m_rowsRemaining <= 0)
        return;
    const KeptFile::Reading reading(m_kept.get());
    m_iterator->readRow(row);
    if (--m_rowsRemaining > 0)
        m_iterator->nextRow();
}

int ReadRowProviderImp::rowsRemaining()
{
    return m_rowsRemaining;
}

Size ReadRowProviderImp::size()
{
    return Size(m_width, m_height);
}

const DataModel* ReadRowProviderImp::dataModel()
{
    return m_dataModel.get();
}

bool ReadRowProviderImp::hasSpans()
{
    return false;
}

bool ReadRowProviderImp::getNextSpan(int& start, int& length)
{
    start = 0;
    length = m_width;
    return true;
}

void ReadRowProviderImp::reset() {}

int ReadRowProviderImp::numSpans()
{
    return 1;
}

int ReadRowProviderImp::bytesPerRow()
{
    return m_bytesPerRow;
}

bool ReadRowProviderImp::isValid()
{
    return m_iterator != nullptr;
}

}  // namespace Pixa
