/*
 * Keeps a file's whole content in one memory block and serves reads, writes and seeks from there.
 * Opening for reading loads the file; flush writes the used part of the block back from offset 0,
 * and close flushes before it lets go of the file. Without a file name the same calls work on
 * memory alone. The block is either owned, and then grows on demand, or supplied through the
 * options, and then has a fixed size and is never freed here.
 */
#include "mrsid/kit/compat_buffered_file_stream.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/file_specification.h"

#include <algorithm>
#include <cstring>

namespace Nimbrel {
namespace {

constexpr unsigned kReadAccess = 1;
constexpr unsigned kWriteAccess = 2;

// Turns a mode string into access bits, with 0 for a refused mode. "rb" gives read, "wb" write,
// "r+b" and "w+b" both; a null mode lacks the "b" and gives 0.
unsigned accessOf(const char* mode)
{
    const std::string text = mode ? mode : "";
    auto has = [&](const char* part) { return text.find(part) != std::string::npos; };
    if ((has("w") && has("r")) || has("a") || has("t") || has("c") || has("n") || !has("b"))
        return 0;
    unsigned access = 0;
    if (has("w") || has("r+"))
        access |= kWriteAccess;
    if (has("r") || has("w+"))
        access |= kReadAccess;
    return access;
}

}  // namespace

CompatBufferedFileStream::~CompatBufferedFileStream()
{
    close();
}

bool CompatBufferedFileStream::openStream(const char* name, const char* mode, OpenArgument argument)
{
    if (isOpen())
        return false;
    m_access = accessOf(mode);
    if (m_access == 0)
        return false;
    // The argument carries a pointer to the options, or 0 for an owned block of 4096 bytes.
    const auto* options = reinterpret_cast<const BufferedStreamOptions*>(argument);
    if (options && (!options->isValid() || (options->isReadOnly() && (m_access & kWriteAccess))))
        return false;
    m_ownsBuffer = !options || !options->getBuffer();
    m_size = options ? options->getSize() : 4096;
    // Owned blocks start zeroed, so bytes never loaded or written read as 0.
    m_buffer = m_ownsBuffer ? new uint8_t[m_size]() : options->getBuffer();
    m_position = 0;
    m_used = 0;
    // No name means a memory-only stream: it is open, but m_file stays null and flush writes
    // nothing.
    if (!name || !*name)
        return true;
    if (!loadFile(name, mode)) {
        // A stream whose open failed is closed, not half open.
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
        release();
        return false;
    }
    return true;
}

bool CompatBufferedFileStream::loadFile(const char* name, const char* mode)
{
    m_file = FileSpecification(name).open(mode);
    if (!m_file)
        return false;
    if (!(m_access & kReadAccess))
        return true;
    uint32_t fileSize;
    try {
        fileSize = FileSpecification(name).getSize();
    } catch (const IOException&) {
        return false;  // gone, or too large for the stream's 32-bit extent
    }
    // A supplied buffer smaller than the file makes grow fail, and with it the whole open.
    if (!grow(fileSize) || std::fseek(m_file, 0, SEEK_SET) != 0 ||
        std::fread(m_buffer, 1, fileSize, m_file) != fileSize)
        return false;
    m_used = fileSize;
    return true;
}

bool CompatBufferedFileStream::close()
{
    if (m_file) {
        // Must come before fclose and release, which take away the file and the bytes to be
        // written.
        flush();
        std::fclose(m_file);
        m_file = nullptr;
    }
    release();
    return true;
}

void CompatBufferedFileStream::release()
{
    if (m_ownsBuffer)
        delete[] m_buffer;
    m_buffer = nullptr;
    m_size = 0;
    m_position = 0;
    m_used = 0;
    m_ownsBuffer = true;
    m_access = 0;
}

bool CompatBufferedFileStream::flush()
{
    if (m_file && (m_access & kWriteAccess) && std::fseek(m_file, 0, SEEK_SET) == 0) {
        std::fwrite(m_buffer, 1, m_used, m_file);
        std::fflush(m_file);
    }
    return isOpen();
}

bool CompatBufferedFileStream::seek(int32_t offset, int32_t origin)
{
    if (!isOpen())
        return false;
    uint32_t target;
    switch (origin) {
    case kSeekFromStart:
        if (offset < 0)
            return false;
        target = uint32_t(offset);
        break;
    case kSeekFromCurrent:
        target = m_position + uint32_t(offset);  // a target below 0 wraps and fails below
        break;
    case kSeekFromEnd:
        // The end is the end of the block, m_size, not of the used bytes. Negating in 64 bits
        // keeps the smallest int32_t from overflowing.
        if (offset > 0 || uint32_t(-int64_t(offset)) > m_size)
            return false;
        m_position = m_size - uint32_t(-int64_t(offset));
        return true;
    default:
        return false;
    }
    if (target > m_size)
        return false;
    m_position = target;
    return true;
}

bool CompatBufferedFileStream::tell(uint32_t& position)
{
    if (!isOpen())
        return false;
    position = m_position;
    return true;
}

bool CompatBufferedFileStream::read(void* buffer, uint32_t count)
{
    // Reads are all or nothing. The 64-bit sum cannot wrap, so a huge count fails here.
    if (!(m_access & kReadAccess) || uint64_t(m_position) + count > m_size)
        return false;
    if (count > 0)
        std::memcpy(buffer, m_buffer + m_position, count);
    m_position += count;
    return true;
}

bool CompatBufferedFileStream::grow(uint64_t needed)
{
    if (needed <= m_size)
        return true;
    if (!m_ownsBuffer || needed > UINT32_MAX || m_size == UINT32_MAX)
        return false;
    // Doubling keeps the number of copies low for many small writes: needing 4097 bytes turns 4096
    // into 8192, while needing 20000 gives 20000.
    const uint64_t doubled = std::min<uint64_t>(uint64_t(m_size) * 2, UINT32_MAX);
    const auto size = uint32_t(std::max(needed, doubled));
    auto* larger = new uint8_t[size]();
    std::memcpy(larger, m_buffer, m_size);
    delete[] m_buffer;
    m_buffer = larger;
    m_size = size;
    return true;
}

bool CompatBufferedFileStream::write(const void* buffer, uint32_t count)
{
    if (!(m_access & kWriteAccess) || !grow(uint64_t(m_position) + count))
        return false;
    if (count > 0)
        std::memcpy(m_buffer + m_position, buffer, count);
    m_position += count;
    // A high-water mark: rewriting earlier bytes does not lower it, so flush still writes
    // everything after them.
    m_used = std::max(m_used, m_position);
    return true;
}

}  // namespace Nimbrel
