/*
 * Converts between the library's file specifiers and the path strings the operating system calls
 * take. Narrow text passes through unchanged in both directions, while wide text is decoded from
 * UTF-16 and re-encoded code point by code point. An empty string stands for "no path", and the
 * creation probe relies on that to refuse such specifiers before touching the disk.
 */
#include "tests/support/test_paths.h"

#include "imaging/core/values/string_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace PixaTest {
namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Wide text up to its first zero; an unpaired surrogate becomes U+FFFD.
std::string utf8OfWide(const Pixa::StringBuffer& text)
{
    const int units = text.numBytes() / 2;
    std::u16string wide(size_t(units), u'\0');
    std::memcpy(wide.data(), text.data(), size_t(units) * 2);
    std::string out;
    for (size_t i = 0; i < wide.size() && wide[i] != 0; ++i) {
        char32_t c = wide[i];
        const bool high = c >= 0xD800 && c < 0xDC00;
        // The bound check keeps a high surrogate in the last unit from reading past the end. The
        // pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the ++i consumes the
        // second unit so that it is not decoded again.
        if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        appendUtf8(out, c);
    }
    return out;
}

}  // namespace

std::string pathOf(const Pixa::FileSpecifier& file)
{
    if (file.kind() != Pixa::FileSpecifier::kPath)
        return {};
    const Pixa::StringBuffer& text = file.string();
    if (text.encoding() == Pixa::StringBuffer::kWide)
        return utf8OfWide(text);
    return text.c_str();
}

Pixa::FileSpecifier fileSpecifierOf(const std::string& path)
{
    return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), Pixa::FileSpecifier::kPath);
}

bool canCreateNewFile(const Pixa::FileSpecifier& file)
{
    const std::string path = pathOf(file);
    if (path.empty())
        return false;
    // O_EXCL makes the open fail on an existing file, so the unlink below can only remove the file
    // created here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::unlink(path.c_str());
    ::close(fd);
    return true;
}

}  // namespace PixaTest
