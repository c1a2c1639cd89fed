#pragma once

#include "imaging/core/export.h"

#include <cstdint>

namespace Pixa {

// A counted byte string with a code that says how the bytes read as text. Texts include
// their terminating zero in the count.
class TEV_IMAGING_API StringBuffer {
public:
    enum Encoding : int32_t {
        kAscii = 0,      // plain 8-bit text
        kWide = 2,       // 16-bit units
        kMultiByte = 4,  // the system's multibyte code page
    };

    StringBuffer();
    StringBuffer(int count, Encoding encoding);
    StringBuffer(int count, const void* bytes, Encoding encoding);
    StringBuffer(const StringBuffer& other);

    virtual ~StringBuffer();
    virtual const void* data() const;
    virtual int numBytes() const;
    virtual Encoding encoding() const;
    virtual StringBuffer& set(int count, const void* bytes, Encoding encoding);
    virtual StringBuffer& operator=(const StringBuffer& other);
    virtual bool isEmpty() const;

    StringBuffer& set(const StringBuffer& other) { return *this = other; }
    bool operator==(const StringBuffer& other) const;
    bool operator!=(const StringBuffer& other) const { return !(*this == other); }

    // The bytes read as a narrow C string; "" when there is no block.
    const char* c_str() const;

private:
    // Allocation failures leave the buffer empty rather than escaping.
    void assign(int count, const void* bytes, Encoding encoding);

    int32_t m_numBytes = 0;
    unsigned char* m_data = nullptr;
    Encoding m_encoding = kAscii;
};

class TEV_IMAGING_API AsciiStringBuffer : public StringBuffer {
public:
    AsciiStringBuffer();
    explicit AsciiStringBuffer(const char* text);
    ~AsciiStringBuffer() override;

    using StringBuffer::set;
    AsciiStringBuffer& set(const char* text);
};

// Equality of two texts: narrow with narrow (codes 0 and 4) as multibyte strings, wide
// with wide as 16-bit strings; a narrow and a wide text are never equal.
TEV_IMAGING_API bool stringBuffersEqual(const StringBuffer& a, const StringBuffer& b);

}  // namespace Pixa
