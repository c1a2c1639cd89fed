/*
 * Manages one block of bytes, either owned and freed here or a view of memory that the caller must
 * keep alive. Copying, resizing and viewing run through allocate() and release(); on a buffer
 * already in use release() comes first, because allocate() overwrites the pointer without freeing
 * it. Copying a view gives an owned block.
 */
#include "imaging/core/pipeline/data_buffer.h"

#include "imaging/core/kernels/processor_features.h"

#include <algorithm>

namespace Pixa {

DataBuffer::DataBuffer() = default;

DataBuffer::DataBuffer(int numBytes)
{
    m_numBytes = std::max(numBytes, 0);
    m_data = new unsigned char[m_numBytes]();
}

DataBuffer::DataBuffer(const DataBuffer& other)
{
    allocate(other.m_numBytes);
    fastMemCopy(m_data, other.m_data, m_numBytes);
}

DataBuffer::~DataBuffer()
{
    release();
}

int DataBuffer::numBytes() const
{
    return m_numBytes;
}

unsigned char* DataBuffer::data()
{
    return m_data;
}

const unsigned char* DataBuffer::data() const
{
    return m_data;
}

unsigned char* DataBuffer::setSize(int numBytes)
{
    release();
    allocate(numBytes);
    return m_data;
}

DataBuffer& DataBuffer::operator=(const DataBuffer& other)
{
    // Self-assignment has to stop here, or release() would free the very bytes about to be copied.
    if (m_data == other.m_data)
        return *this;
    release();
    allocate(other.m_numBytes);
    fastMemCopy(m_data, other.m_data, m_numBytes);
    return *this;
}

void DataBuffer::setView(unsigned char* data, int numBytes)
{
    release();
    m_data = data;
    m_numBytes = std::max(numBytes, 0);
    m_owned = false;
}

// A size below 1 leaves no block at all.
void DataBuffer::allocate(int numBytes)
{
    m_numBytes = std::max(numBytes, 0);
    m_data = m_numBytes > 0 ? new unsigned char[m_numBytes]() : nullptr;
    m_owned = true;
}

void DataBuffer::release()
{
    if (m_owned)
        delete[] m_data;
    m_data = nullptr;
    m_numBytes = 0;
    m_owned = true;
}

}  // namespace Pixa
