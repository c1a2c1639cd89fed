/*
 * Owns a block of bytes with a length and an encoding tag, and compares such blocks as raw bytes
 * or as text. Constructors, set and assignment all go through assign, the one place that
 * allocates; the destructor frees what it left. stringBuffersEqual sits on top, uses the public
 * accessors and looks at the text only up to its terminator.
 */
#include "imaging/core/values/string_buffer.h"

#include <cstring>
#include <new>

namespace Pixa {

StringBuffer::StringBuffer() = default;

StringBuffer::StringBuffer(int count, Encoding encoding)
{
    assign(count, nullptr, encoding);
}

StringBuffer::StringBuffer(int count, const void* bytes, Encoding encoding)
{
    assign(count, bytes, encoding);
}

StringBuffer::StringBuffer(const StringBuffer& other)
{
    assign(other.m_numBytes, other.m_data, other.m_encoding);
}

StringBuffer::~StringBuffer()
{
    delete[] m_data;
}

// A negative count or a failed allocation leaves no block and a length of 0, without an exception;
// the encoding is stored either way. Null bytes with a positive count give a zeroed block.
void StringBuffer::assign(int count, const void* bytes, Encoding encoding)
{
    // The new block is filled before the old one goes, so bytes may point into it.
    unsigned char* block = nullptr;
    if (count >= 0) {
        // A count of zero still gets a block: only a default buffer has none.
        block = new (std::nothrow) unsigned char[count > 0 ? count : 1];
        if (block && count > 0) {
            if (bytes)
                std::memcpy(block, bytes, static_cast<size_t>(count));
            else
                std::memset(block, 0, static_cast<size_t>(count));
        }
    }
    delete[] m_data;
    m_data = block;
    m_numBytes = block ? count : 0;
    m_encoding = encoding;
}

const void* StringBuffer::data() const
{
    return m_data;
}

int StringBuffer::numBytes() const
{
    return m_numBytes;
}

StringBuffer::Encoding StringBuffer::encoding() const
{
    return m_encoding;
}

StringBuffer& StringBuffer::set(int count, const void* bytes, Encoding encoding)
{
    assign(count, bytes, encoding);
    return *this;
}

StringBuffer& StringBuffer::operator=(const StringBuffer& other)
{
    if (this != &other)
        assign(other.m_numBytes, other.m_data, other.m_encoding);
    return *this;
}

bool StringBuffer::isEmpty() const
{
    // No bytes at all and a block of zeros of any length both count as empty.
    for (int32_t i = 0; i < m_numBytes; ++i)
        if (m_data[i] != 0)
            return false;
    return true;
}

bool StringBuffer::operator==(const StringBuffer& other) const
{
    // Both blocks must exist, so two default buffers are unequal here. Bytes after a terminator
    // count too.
    return m_encoding == other.m_encoding && m_numBytes == other.m_numBytes && m_data &&
           other.m_data && std::memcmp(m_data, other.m_data, static_cast<size_t>(m_numBytes)) == 0;
}

const char* StringBuffer::c_str() const
{
    // The block is handed out only if a zero byte lies inside it, so reading up to that byte stays
    // within the block.
    if (m_data && std::memchr(m_data, 0, static_cast<size_t>(m_numBytes)))
        return reinterpret_cast<const char*>(m_data);
    return "";
}

AsciiStringBuffer::AsciiStringBuffer() : StringBuffer(1, kAscii) {}

AsciiStringBuffer::AsciiStringBuffer(const char* text)
{
    set(text);
}

AsciiStringBuffer::~AsciiStringBuffer() = default;

AsciiStringBuffer& AsciiStringBuffer::set(const char* text)
{
    if (!text)
        text = "";
    // The terminator is stored and counted: "ab" takes 3 bytes.
    StringBuffer::set(static_cast<int>(std::strlen(text) + 1), text, kAscii);
    return *this;
}

namespace {

bool isNarrow(StringBuffer::Encoding e)
{
    return e == StringBuffer::kAscii || e == StringBuffer::kMultiByte;
}

// The text ends at its first terminator or at the end of the block, whichever is first.
template <typename Unit>
size_t textLength(const StringBuffer& s)
{
    const auto* units = static_cast<const Unit*>(s.data());
    // Whole units only: 5 bytes read as char16_t give 2 units and the odd byte is ignored.
    const size_t count = units ? static_cast<size_t>(s.numBytes()) / sizeof(Unit) : 0;
    size_t n = 0;
    while (n < count && units[n] != 0)
        ++n;
    return n;
}

template <typename Unit>
bool textsEqual(const StringBuffer& a, const StringBuffer& b)
{
    const size_t la = textLength<Unit>(a);
    const size_t lb = textLength<Unit>(b);
    // With la == 0 the data may be null, so memcmp is skipped.
    return la == lb && (la == 0 || std::memcmp(a.data(), b.data(), la * sizeof(Unit)) == 0);
}

}  // namespace

bool stringBuffersEqual(const StringBuffer& a, const StringBuffer& b)
{
    // ASCII and multi-byte texts compare byte by byte with each other; a narrow text never equals
    // a wide one, even if both are empty.
    if (isNarrow(a.encoding()) && isNarrow(b.encoding()))
        return textsEqual<unsigned char>(a, b);
    if (a.encoding() == StringBuffer::kWide && b.encoding() == StringBuffer::kWide)
        return textsEqual<char16_t>(a, b);
    return false;
}

}  // namespace Pixa
