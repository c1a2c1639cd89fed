/*
 * Two kernel streams over files, with the UTF-8 and UTF-16 conversions that prepare names for the
 * file system. Initializing closes a file still open and stores a name and mode, on which open()
 * then acts. Both streams remember whether the last transfer was a read or a write, and switchTo
 * repositions in place when the direction changes. The descriptor stream loops over system calls
 * and tracks the end of file itself, while the C stream leaves buffering and end detection to the
 * library.
 */
#include "mrsid/kit/kernel_file_streams.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Nimbrel {
namespace {

int whenceOf(int32_t origin)
{
    switch (origin) {
    case kSeekFromStart:
        return SEEK_SET;
    case kSeekFromCurrent:
        return SEEK_CUR;
    case kSeekFromEnd:
        return SEEK_END;
    default:
        // Negative marks an unknown origin; both seek methods test for it before touching the
        // file.
        return -1;
    }
}

bool has(const std::string& mode, char c)
{
    return mode.find(c) != std::string::npos;
}

// Reads or writes until count bytes moved, the end, or an error; answers the bytes moved
// and whether an error stopped it.
template <typename Transfer>
uint32_t transferAll(Transfer transfer, uint32_t count, bool& failed)
{
    uint32_t done = 0;
    failed = false;
    while (done < count) {
        const ssize_t moved = transfer(done, count - done);
        // An interrupted call moved nothing and is simply repeated; a short transfer also goes
        // round again, for the rest.
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0)
            failed = true;
        // Zero means the end of the file on a read, and stopping on it keeps the loop from
        // spinning.
        if (moved <= 0)
            break;
        done += uint32_t(moved);
    }
    return done;
}

void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::u16string utf8ToUtf16(const char* text)
{
    // What the accumulated bytes of a sequence of 1 to 6 bytes exceed the code point by.
    static constexpr uint32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                             0x03C82080u, 0xFA082080u, 0x82082080u};
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text ? text : "");
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(bytes));
    for (std::size_t i = 0; i < length;) {
        const unsigned char lead = bytes[i];
        // A stray byte 0x80..0xBF counts as a sequence of one and becomes the code point of the
        // same value.
        const int following = lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3
                              : lead < 0xFC ? 4 : 5;
        if (i + std::size_t(following) >= length)
            break;
        uint32_t c = 0;
        for (int k = 0; k <= following; ++k)
            c = (c << 6) + bytes[i + std::size_t(k)];
        // Lead and following bytes are summed with their marker bits, which the offset removes at
        // once. C3 A9 gives (0xC3 << 6) + 0xA9 = 0x3169, less 0x3080 = U+00E9. Where the sum is
        // below the offset, the subtraction wraps to a huge value that the range tests below drop.
        c -= kOffsets[following];
        i += std::size_t(following) + 1;
        if (c < 0x10000) {
            out += char16_t(c);
        } else if (c < 0x110000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten 0x200 give the pair
            // D83D DE00.
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

KernelWin32FileStream::~KernelWin32FileStream()
{
    close();
}

int32_t KernelWin32FileStream::initialize(const char* name, const char* mode)
{
    close();
    m_name = name ? name : "";
    m_mode = mode ? mode : "";
    // A null name still answers success here; it is open() that fails.
    m_initialized = name != nullptr;
    m_endOfFile = false;
    return KernelStatus::kSuccess;
}

int32_t KernelWin32FileStream::open()
{
    m_endOfFile = false;
    int access;
    // The '+' is tested first, so "r+" opens an existing file both ways, while "w+" creates or
    // truncates one.
    if (has(m_mode, '+'))
        access = O_RDWR;
    else if (has(m_mode, 'r'))
        access = O_RDONLY;
    else if (has(m_mode, 'w'))
        access = O_WRONLY;
    else
        return KernelStatus::kFailure;
    if (!m_initialized)
        return KernelStatus::kFailure;
    const int creation = has(m_mode, 'r') ? 0 : O_CREAT | O_TRUNC;
    const int descriptor = ::open(m_name.c_str(), access | creation | O_CLOEXEC, 0666);
    struct stat info;
    // The system lets a directory be opened for reading, so the kind is checked on the descriptor
    // itself.
    if (descriptor >= 0 && (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode))) {
        ::close(descriptor);
        return KernelStatus::kFailure;
    }
    if (descriptor < 0)
        return KernelStatus::kFailure;
    // The previous file is closed only once the new one is open, so a failed open() leaves it in
    // use.
    close();
    m_descriptor = descriptor;
    m_lastOperation = Operation::kNone;
    return KernelStatus::kSuccess;
}

int32_t KernelWin32FileStream::close()
{
    if (m_descriptor < 0)
        return KernelStatus::kSuccess;
    const int descriptor = m_descriptor;
    // Cleared before the system call, so a close that reports failure is not tried again on the
    // same descriptor.
    m_descriptor = -1;
    return ::close(descriptor) == 0 ? KernelStatus::kSuccess : KernelStatus::kFailure;
}

void KernelWin32FileStream::switchTo(Operation operation)
{
    if (m_lastOperation != operation) {
        // seek() resets m_lastOperation to kNone and clears the end flag, so the new operation has
        // to be recorded after it.
        seek(0, kSeekFromCurrent);
        m_lastOperation = operation;
    }
}

uint32_t KernelWin32FileStream::read(void* buffer, uint32_t count)
{
    if (m_descriptor < 0)
        return 0;
    switchTo(Operation::kRead);
    bool failed;
    const uint32_t got = transferAll(
        [&](uint32_t done, uint32_t left) {
            return ::read(m_descriptor, static_cast<char*>(buffer) + done, left);
        },
        count, failed);
    // An error answers 0 even if earlier rounds moved bytes; the file position may then have
    // advanced all the same.
    if (failed)
        return 0;
    // Reading exactly the last 10 bytes of a file leaves the flag clear; the next read gets 0
    // bytes and sets it.
    if (got < count)
        m_endOfFile = true;
    return got;
}

uint32_t KernelWin32FileStream::write(const void* buffer, uint32_t count)
{
    if (m_descriptor < 0)
        return 0;
    switchTo(Operation::kWrite);
    m_endOfFile = false;
    bool failed;
    const uint32_t put = transferAll(
        [&](uint32_t done, uint32_t left) {
            return ::write(m_descriptor, static_cast<const char*>(buffer) + done, left);
        },
        count, failed);
    return failed ? 0 : put;
}

int32_t KernelWin32FileStream::seek(int64_t offset, int32_t origin)
{
    const int whence = whenceOf(origin);
    if (whence < 0)
        return KernelStatus::kFailure;
    m_lastOperation = Operation::kNone;
    m_endOfFile = false;
    // On a closed stream the descriptor is -1, so lseek fails and the answer is kFailure.
    return ::lseek(m_descriptor, off_t(offset), whence) < 0 ? KernelStatus::kFailure
                                                             : KernelStatus::kSuccess;
}

int64_t KernelWin32FileStream::tell()
{
    const off_t position = ::lseek(m_descriptor, 0, SEEK_CUR);
    return position < 0 ? -1 : int64_t(position);
}

KernelStream* KernelWin32FileStream::duplicate()
{
    auto* copy = new KernelWin32FileStream;
    // Passing null on for a stream without a name keeps the copy equally unable to open.
    copy->initialize(m_initialized ? m_name.c_str() : nullptr, m_mode.c_str());
    return copy;
}

KernelFileStream::~KernelFileStream()
{
    close();
}

int32_t KernelFileStream::initialize(const char* name, const char* mode)
{
    close();
    m_name = name ? name : "";
    m_mode = mode ? mode : "";
    // Both name and mode are needed; if either is null the kind is kNone and open() answers
    // kFileNotOpened.
    m_nameKind = name && mode ? NameKind::kCodePage : NameKind::kNone;
    return KernelStatus::kSuccess;
}

int32_t KernelFileStream::initializeUtf8(const char* name, const char* mode)
{
    // Stores the strings as the code page variant does, then changes only how open() will
    // interpret them.
    initialize(name, mode);
    if (m_nameKind != NameKind::kNone)
        m_nameKind = NameKind::kUtf8;
    return KernelStatus::kSuccess;
}

int32_t KernelFileStream::initializeWide(const char16_t* name, const char16_t* mode)
{
    close();
    m_wideName = name ? name : u"";
    m_wideMode = mode ? mode : u"";
    m_nameKind = name && mode ? NameKind::kWide : NameKind::kNone;
    return KernelStatus::kSuccess;
}

int32_t KernelFileStream::open()
{
    std::string name, mode;
    switch (m_nameKind) {
    case NameKind::kNone:
        return m_file ? KernelStatus::kSuccess : KernelStatus::kFileNotOpened;
    case NameKind::kCodePage:
        name = m_name;
        mode = m_mode;
        break;
    case NameKind::kUtf8:
        // Decoded as the kit decodes UTF-8, then handed to the file system as UTF-8 again.
        name = utf16ToUtf8(utf8ToUtf16(m_name.c_str()));
        mode = utf16ToUtf8(utf8ToUtf16(m_mode.c_str()));
        break;
    case NameKind::kWide:
        name = utf16ToUtf8(m_wideName);
        mode = utf16ToUtf8(m_wideMode);
        break;
    }
    // Unlike the descriptor stream, this one gives up the old file first, so a failed open()
    // leaves it closed.
    close();
    m_file = std::fopen(name.c_str(), mode.c_str());
    m_lastOperation = Operation::kNone;
    return m_file ? KernelStatus::kSuccess : KernelStatus::kFileNotOpened;
}

int32_t KernelFileStream::close()
{
    if (!m_file)
        return KernelStatus::kSuccess;
    std::FILE* file = m_file;
    m_file = nullptr;
    return std::fclose(file) == 0 ? KernelStatus::kSuccess : KernelStatus::kFailure;
}

void KernelFileStream::switchTo(Operation operation)
{
    if (m_lastOperation != operation) {
        // C requires a repositioning between reading and writing on an update stream; moving by 0
        // satisfies that and keeps the place. The first transfer after open() or seek() passes
        // here too, as both reset the operation to kNone.
        std::fseek(m_file, 0, SEEK_CUR);
        m_lastOperation = operation;
    }
}

uint32_t KernelFileStream::read(void* buffer, uint32_t count)
{
    if (!m_file)
        return 0;
    switchTo(Operation::kRead);
    // Bytes read before an error are still counted, so a short result can mean the end or a
    // failure; isEOF() and hasError() tell them apart.
    return uint32_t(std::fread(buffer, 1, count, m_file));
}

uint32_t KernelFileStream::write(const void* buffer, uint32_t count)
{
    if (!m_file)
        return 0;
    switchTo(Operation::kWrite);
    return uint32_t(std::fwrite(buffer, 1, count, m_file));
}

int32_t KernelFileStream::seek(int64_t offset, int32_t origin)
{
    // Tested before the file is, so an oversized offset answers kOffsetOutOfRange on a closed
    // stream as well.
    if (offset < INT32_MIN || offset > INT32_MAX)
        return KernelStatus::kOffsetOutOfRange;
    const int whence = whenceOf(origin);
    if (whence < 0 || !m_file)
        return KernelStatus::kFailure;
    m_lastOperation = Operation::kNone;
    return std::fseek(m_file, long(offset), whence) == 0 ? KernelStatus::kSuccess
                                                          : KernelStatus::kFailure;
}

int64_t KernelFileStream::tell()
{
    return m_file ? int64_t(std::ftell(m_file)) : -1;
}

KernelStream* KernelFileStream::duplicate()
{
    if (m_nameKind == NameKind::kNone)
        return nullptr;
    // The copy goes through the same initializer as the original, so its name is interpreted the
    // same way.
    auto* copy = new KernelFileStream;
    if (m_nameKind == NameKind::kWide)
        copy->initializeWide(m_wideName.c_str(), m_wideMode.c_str());
    else if (m_nameKind == NameKind::kUtf8)
        copy->initializeUtf8(m_name.c_str(), m_mode.c_str());
    else
        copy->initialize(m_name.c_str(), m_mode.c_str());
    return copy;
}

}  // namespace Nimbrel
