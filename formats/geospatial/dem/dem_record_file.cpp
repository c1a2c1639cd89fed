/*
 * Reads and writes a DEM file, held as a descriptor or a C stream, as logical records of 1024
 * characters. Both record readers go through readAt, which copies from a read-ahead window and has
 * rawRead refill it when an offset falls outside. Offsets are passed down explicitly, so only
 * seek, readRecord and write move m_position, and the trailer can be fetched between two
 * sequential reads. End of file and a read error look alike: fewer characters come back than were
 * asked for.
 */
#include "formats/geospatial/dem/dem_record_file_p.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kWindowBytes = 1 << 16;

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

}  // namespace

DemRecordFile::DemRecordFile(int descriptor, bool owned) : m_descriptor(descriptor), m_owned(owned) {}

DemRecordFile::DemRecordFile(FILE* stream, bool owned) : m_stream(stream), m_owned(owned) {}

DemRecordFile::~DemRecordFile()
{
    close();
}

void DemRecordFile::close()
{
    // A file that is not owned is only forgotten here. Resetting both handles keeps a second
    // close(), such as the destructor's, from closing an owned one twice.
    if (m_owned) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        if (m_stream)
            std::fclose(m_stream);
    }
    m_descriptor = -1;
    m_stream = nullptr;
    m_window.reset();
    m_windowCapacity = 0;
    m_windowBytes = 0;
}

int64_t DemRecordFile::size() const
{
    struct stat status {};
    const int descriptor = m_stream ? fileno(m_stream) : m_descriptor;
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
        return -1;
    return int64_t(status.st_size);
}

size_t DemRecordFile::rawRead(int64_t offset, char* buffer, size_t count)
{
    if (offset < 0)
        return 0;
    if (m_stream) {
        if (fseeko(m_stream, off_t(offset), SEEK_SET) != 0)
            return 0;
        return std::fread(buffer, 1, count, m_stream);
    }
    // pread may deliver less than asked, so the loop goes on until count is reached or nothing
    // more comes. It leaves the descriptor's own offset alone, unlike the stream branch, which
    // seeks.
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_descriptor, buffer + done, count - done, off_t(offset) + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

size_t DemRecordFile::readAt(int64_t offset, char* buffer, size_t count)
{
    if (!isOpen() || offset < 0)
        return 0;
    size_t done = 0;
    while (done < count) {
        const int64_t at = offset + int64_t(done);
        // An empty window (m_windowBytes 0) fails this test for every offset, so the first read
        // and the first one after a write go to the file.
        if (at < m_windowStart || at >= m_windowStart + int64_t(m_windowBytes)) {
            if (!m_window) {
                const int64_t length = size();
                // A 3000-byte file gets a 3000-byte window, a larger one at most 65536 bytes;
                // without a usable size one record's worth is taken.
                m_windowCapacity = length > 0 ? size_t(std::min<int64_t>(length, kWindowBytes)) : size_t(kRecordBytes);
                m_window.reset(new char[m_windowCapacity]);
            }
            m_windowStart = at;
            m_windowBytes = rawRead(at, m_window.get(), m_windowCapacity);
            if (m_windowBytes == 0)
                break;
        }
        const size_t inWindow = size_t(at - m_windowStart);
        const size_t n = std::min(count - done, m_windowBytes - inWindow);
        std::memcpy(buffer + done, m_window.get() + inWindow, n);
        done += n;
    }
    return done;
}

size_t DemRecordFile::readRecord(char* record)
{
    char chunk[kRecordBytes];
    size_t have = 0;
    int64_t position = m_position;
    while (have < size_t(kRecordBytes)) {
        const size_t got = readAt(position, chunk, kRecordBytes - have);
        if (got == 0)
            break;
        // Line breaks before the record belong to the one before.
        size_t first = 0;
        // After a record that ended at the CR of a CR LF pair, the position stands on the LF,
        // which is skipped here.
        while (first < got && isLineBreak(chunk[first]))
            ++first;
        const char* end = std::find_if(chunk + first, chunk + got, isLineBreak);
        const size_t length = size_t(end - (chunk + first));
        std::memcpy(record + have, chunk + first, length);
        have += length;
        if (end != chunk + got) {
            // The record ends at the line break; reading goes on after it.
            position += int64_t(end - chunk) + 1;
            break;
        }
        position += int64_t(got);
    }
    std::memset(record + have, ' ', kRecordBytes - have);
    m_position = position;
    return have;
}

bool DemRecordFile::readTrailerRecord(char* record)
{
    const int64_t length = size();
    if (length < kRecordBytes)
        return false;
    // The file's end without its trailing line breaks.
    int64_t end = length;
    char c = 0;
    // A 3074-byte file ending in CR LF gives end 3072, so the window below covers 2048 to 3071.
    while (end > 0 && readAt(end - 1, &c, 1) == 1 && isLineBreak(c))
        --end;
    if (end < kRecordBytes)
        return false;
    char window[kRecordBytes];
    if (readAt(end - kRecordBytes, window, kRecordBytes) != size_t(kRecordBytes))
        return false;
    const char* last = window + kRecordBytes;
    // Walks back to the line break before the record, if the window has one: a last record of 100
    // characters keeps just those 100.
    while (last != window && !isLineBreak(last[-1]))
        --last;
    const size_t kept = size_t(window + kRecordBytes - last);
    std::memcpy(record, last, kept);
    std::memset(record + kept, ' ', kRecordBytes - kept);
    return true;
}

bool DemRecordFile::write(const char* bytes, size_t count)
{
    // The window may hold bytes this write replaces, so it is dropped.
    m_windowBytes = 0;
    if (m_stream) {
        if (std::fwrite(bytes, 1, count, m_stream) != count)
            return false;
        m_position += int64_t(count);
        return true;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(m_descriptor, bytes + done, count - done, off_t(m_position) + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    // Moved only once all bytes are out, so tell() is unchanged after a failed write.
    m_position += int64_t(count);
    return true;
}
