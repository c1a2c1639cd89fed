/*
 * Implements file streams in two flavours, one over a C FILE and one over a kernel descriptor
 * stream, on a shared base that remembers the name and mode of the last successful open. Each
 * openStream closes what is open, opens the new file, and calls remember last, so a failed open
 * leaves the earlier texts in place. Reopening and duplicating go back through open with those
 * texts and are refused until one open has succeeded.
 */
#include "mrsid/kit/compat_file_streams.h"

#include "mrsid/kit/message_catalogue.h"

#include <climits>

namespace Nimbrel {

const char* NamedFileStream::getName() const
{
    return m_name ? m_name->c_str() : MessageCatalogue::getText(Status::kUnknownName);
}

const char* NamedFileStream::getMode() const
{
    return m_mode ? m_mode->c_str() : MessageCatalogue::getText(Status::kUnknownName);
}

void NamedFileStream::remember(const char* name, const char* mode)
{
    // Copies first: name and mode may be this stream's own stored texts.
    auto nameCopy = std::make_unique<std::string>(name ? name : "");
    auto modeCopy = std::make_unique<std::string>(mode ? mode : "");
    m_name = std::move(nameCopy);
    m_mode = std::move(modeCopy);
    m_initialized = true;
}

// The copy opens the file a second time by name, so it has a position of its own and does not take
// over this stream's. A null mode falls back to the stored one.
CompatStream* NamedFileStream::duplicateStream(const char* mode, OpenArgument)
{
    if (!m_initialized)
        return nullptr;
    std::unique_ptr<NamedFileStream> copy(makeEmpty());
    if (!copy->open(m_name->c_str(), mode ? mode : m_mode->c_str(), 0))
        return nullptr;
    if (m_byteSwap)
        copy->setByteSwap(true);
    return copy.release();
}

bool NamedFileStream::reopenStream(const char* mode, OpenArgument argument)
{
    if (!m_initialized)
        return false;
    // The stored texts are copied before the open replaces them.
    const std::string name = *m_name;
    const std::string chosen = mode ? std::string(mode) : *m_mode;
    // A failing close stops the reopen, and the stream then stays closed.
    return close() && open(name.c_str(), chosen.c_str(), argument);
}

CompatFileStream::CompatFileStream(const FileSpecification& file, const char* mode)
{
    open(file.c_str(), mode, 0);
}

CompatFileStream::~CompatFileStream()
{
    // Closing belongs in this destructor, because by the time the base destructor runs, the
    // override that knows m_file is out of reach. A close failure goes unreported here.
    close();
}

bool CompatFileStream::openStream(const char* name, const char* mode, OpenArgument)
{
    // The close comes first, so a null name or mode still leaves the stream closed.
    if (!close() || !name || !mode)
        return false;
    std::FILE* file = FileSpecification(name).open(mode);
    if (!file)
        return false;
    m_file = file;
    remember(name, mode);
    return true;
}

bool CompatFileStream::close()
{
    if (!m_file)
        return true;
    std::FILE* file = m_file;
    // Cleared before fclose, which invalidates the handle even when it fails; a second close then
    // finds null and returns true.
    m_file = nullptr;
    return std::fclose(file) == 0;
}

bool CompatFileStream::flush()
{
    return m_file && std::fflush(m_file) == 0;
}

bool CompatFileStream::seek(int32_t offset, int32_t origin)
{
    // The kit's origins run from 1 to 3 and need translating: 1 means the start here, but SEEK_CUR
    // in common C libraries. Other values become -1 and are refused.
    const int whence = origin == kSeekFromStart     ? SEEK_SET
                       : origin == kSeekFromCurrent ? SEEK_CUR
                       : origin == kSeekFromEnd     ? SEEK_END
                                                    : -1;
    return m_file && whence >= 0 && std::fseek(m_file, offset, whence) == 0;
}

bool CompatFileStream::tell(uint32_t& position)
{
    const long at = m_file ? std::ftell(m_file) : -1;
    if (at < 0 || at > INT32_MAX)
        return false;
    position = uint32_t(at);
    return true;
}

bool CompatFileStream::read(void* buffer, uint32_t count)
{
    // After a short read the result is false, yet the file position has moved past the bytes that
    // did arrive.
    return m_file && std::fread(buffer, 1, count, m_file) == count;
}

bool CompatFileStream::write(const void* buffer, uint32_t count)
{
    return m_file && std::fwrite(buffer, 1, count, m_file) == count;
}

CompatWin32FileStream::CompatWin32FileStream(const FileSpecification& file, const char* mode)
{
    open(file.c_str(), mode, 0);
}

CompatWin32FileStream::~CompatWin32FileStream()
{
    close();
}

bool CompatWin32FileStream::openStream(const char* name, const char* mode, OpenArgument)
{
    if (m_open)
        close();
    // A new kernel stream is made for each open. The other methods test m_open before touching
    // m_kernel, which is null before the first open and holds an unopened stream after a failed
    // one.
    m_kernel = std::make_unique<KernelWin32FileStream>();
    if (m_kernel->initialize(name, mode) != 0 || m_kernel->open() != 0)
        return false;
    remember(name, mode);
    m_open = true;
    return true;
}

bool CompatWin32FileStream::close()
{
    if (!m_open)
        return true;
    m_open = false;
    return m_kernel->close() == 0;
}

bool CompatWin32FileStream::seek(int32_t offset, int32_t origin)
{
    return seek64(offset, origin);
}

bool CompatWin32FileStream::tell(uint32_t& position)
{
    int64_t wide;
    // The order matters: wide is set only when tell64 succeeds. Position 2147483647 passes,
    // 2147483648 fails.
    if (!tell64(wide) || wide > INT32_MAX)
        return false;
    position = uint32_t(wide);
    return true;
}

bool CompatWin32FileStream::seek64(int64_t offset, int32_t origin)
{
    if (!m_open || origin < kSeekFromStart || origin > kSeekFromEnd)
        return false;
    return m_kernel->seek(offset, origin) == 0;
}

bool CompatWin32FileStream::tell64(int64_t& position)
{
    if (!m_open)
        return false;
    const int64_t at = m_kernel->tell();
    if (at < 0)
        return false;
    position = at;
    return true;
}

bool CompatWin32FileStream::read(void* buffer, uint32_t count)
{
    return m_open && m_kernel->read(buffer, count) == count;
}

bool CompatWin32FileStream::write(const void* buffer, uint32_t count)
{
    return m_open && m_kernel->write(buffer, count) == count;
}

}  // namespace Nimbrel
