/*
 * A file as a byte stream that keeps its own position and hands it to each readAt or writeAt
 * before moving it on. The mode gates the calls: read and rewind need kRead, write needs kWrite.
 * close returns the mode to 0, and only then does openFile accept a file again.
 */
#include "formats/raster/cals/cals_stream_io.h"

CalsStreamIo::CalsStreamIo() = default;

CalsStreamIo::CalsStreamIo(const Pixa::FileSpecifier& file)
{
    openFile(file, false);
}

CalsStreamIo::~CalsStreamIo() = default;

void CalsStreamIo::read(int count, void* buffer, int& bytesRead)
{
    bytesRead = -1;
    if (m_mode != kRead || count < 0 || !buffer)
        return;
    bytesRead = int(m_file.readAt(m_position, buffer, size_t(count)));
    m_position += bytesRead;
}

bool CalsStreamIo::write(int count, const void* buffer)
{
    if (m_mode != kWrite || count < 0 || (count > 0 && !buffer))
        return false;
    if (!m_file.writeAt(m_position, buffer, size_t(count)))
        return false;
    m_position += count;
    return true;
}

bool CalsStreamIo::open(int mode)
{
    if (m_mode != 0 || !m_file.isOpen())
        return false;
    m_mode = mode;
    return true;
}

bool CalsStreamIo::rewind()
{
    if (m_mode != kRead || !m_file.isOpen())
        return false;
    m_position = 0;
    return true;
}

void CalsStreamIo::close()
{
    m_file.close();
    m_mode = 0;
    m_position = 0;
}

void CalsStreamIo::openFile(const Pixa::FileSpecifier& file, bool forWriting)
{
    if (m_mode != 0 || !PixaFormats::namesRealFile(file))
        return;
    const std::string path = PixaFormats::nativePath(file);
    m_file = forWriting ? PixaFormats::FileHandle::createNew(path) : PixaFormats::FileHandle::openForReading(path);
    // A failed open leaves the mode at 0, so later reads give -1 and later writes return false.
    if (m_file.isOpen()) {
        m_mode = forWriting ? kWrite : kRead;
        m_position = 0;
    }
}
