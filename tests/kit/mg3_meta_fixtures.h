/*
 * Appends big-endian numbers to a byte vector and strings them into metadata records, and in the
 * other direction turns container bytes back into a list of elements with raw bodies. A test
 * forges bytes, opens them through OpenedContainer, lets the library write a result, and compares
 * the walked bodies with ones built by metadataBody. Input that ends early makes the walker throw
 * instead of returning a shortened list.
 */
#pragma once
// Test-side helpers for generation 3 metadata: a classical metadata block written from
// its byte layout, and a walk over a container's elements that shares nothing with the
// library's readers.

#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "tests/support/mrsid/mg3_forge.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace Mg3MetaFixtures {

using PixaTest::Bytes;

inline void put16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline void put32(Bytes& out, uint32_t v)
{
    // The shift is signed so that it can drop to -8 and end the loop.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

inline void put64(Bytes& out, uint64_t v)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

inline void putDouble(Bytes& out, double v)
{
    // Copying the bytes keeps the bit pattern, where a cast would convert the value; 1.0 comes out
    // as 3F F0 and six zero bytes.
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put64(out, bits);
}

// A container opened on forged bytes it keeps.
struct OpenedContainer {
    // Members are built in declaration order, so stream must stay declared above container, which
    // is constructed on it.
    explicit OpenedContainer(Bytes bytes) : stream(std::move(bytes)), container(stream)
    {
        status = container.open();
    }
    PixaTest::MemoryKernelStream stream;
    Nimbrel::Mg3StreamContainer container;
    int32_t status;
};

// One record: its name, classical type, dimensions and value bytes (already big-endian).
struct ClassicalRecord {
    std::string name;
    uint32_t type;
    std::vector<int32_t> dims;
    // Written as given, with no check against dims or values, so a block can be forged that
    // contradicts itself.
    int32_t count;
    Bytes values;
};

inline ClassicalRecord somRecord()
{
    return {"IMAGE::SOM", 2, {}, 1, {0, 1}};
}

inline ClassicalRecord eomRecord()
{
    return {"IMAGE::EOM", 2, {}, 1, {0, 1}};
}

// Version, records, terminator -1.
inline Bytes classicalBlock(const std::vector<ClassicalRecord>& records, uint16_t major = 1)
{
    Bytes out;
    put16(out, major);
    put16(out, 0);
    for (const ClassicalRecord& record : records) {
        // The length covers the name without its zero byte, three 4-byte fields and the
        // dimensions, but not the values: "IMAGE::XY_ORIGIN" with one dimension gives 16 + 12 + 4
        // = 32.
        put32(out, uint32_t(record.name.size() + 12 + 4 * record.dims.size()));
        out.insert(out.end(), record.name.begin(), record.name.end());
        out.push_back(0);
        put32(out, record.type);
        put32(out, uint32_t(record.count));
        put32(out, uint32_t(record.dims.size()));
        for (const int32_t dim : record.dims)
            put32(out, uint32_t(dim));
        out.insert(out.end(), record.values.begin(), record.values.end());
    }
    // The terminator stands where the next record's length would be.
    put32(out, 0xFFFFFFFFu);
    return out;
}

// One element as the file holds it.
struct WalkedElement {
    uint32_t type;
    uint32_t subType;
    uint32_t subSubType;
    uint32_t imageNumber;
    Bytes body;
};

class Walker {
public:
    // Holds a reference, so the bytes must outlive the walker.
    explicit Walker(const Bytes& bytes) : m_bytes(bytes) {}

    uint64_t take(std::size_t width)
    {
        // A width of 0 passes, reads nothing and yields 0, which is how absent header fields are
        // handled.
        if (m_at + width > m_bytes.size())
            throw std::runtime_error("the container ends inside an element");
        uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = value << 8 | m_bytes[m_at++];
        return value;
    }
    bool done() const { return m_at == m_bytes.size(); }
    Bytes takeBytes(uint64_t count)
    {
        // m_at stays within the size, so the subtraction cannot wrap, while m_at + count could for
        // a huge 64-bit length.
        if (count > m_bytes.size() - m_at)
            throw std::runtime_error("a body runs past the container");
        Bytes body(m_bytes.begin() + long(m_at), m_bytes.begin() + long(m_at + count));
        m_at += count;
        return body;
    }

private:
    const Bytes& m_bytes;
    std::size_t m_at = 0;
};

// The signature, then every top-level element with its header decoded by hand.
inline std::vector<WalkedElement> walkContainer(const Bytes& bytes)
{
    // Indexed by two-bit codes from the second header byte. For 0x56 the subtype and sub-subtype
    // take one byte each, no sequence number follows, the image number is present, and the length
    // takes four bytes.
    static const std::size_t widths[4] = {0, 1, 2, 4};
    static const std::size_t lengthWidths[4] = {1, 2, 4, 8};
    Walker walker(bytes);
    if (walker.take(4) != 0x6D736964u)  // "msid"
        throw std::runtime_error("no signature");
    walker.take(4);
    std::vector<WalkedElement> elements;
    while (!walker.done()) {
        const uint64_t first = walker.take(1);
        const uint64_t second = walker.take(1);
        // Zeroed first, so an element without an image number reports 0.
        WalkedElement element{};
        element.type = uint32_t(first & 0x0F);
        element.subType = uint32_t(walker.take(widths[second >> 6 & 3]));
        element.subSubType = uint32_t(walker.take(widths[second >> 4 & 3]));
        if (second & 0x08)
            walker.take(4);  // sequence number
        if (second & 0x04)
            element.imageNumber = uint32_t(walker.take(4));
        if (first & 0x40)
            walker.take(2);  // versions
        const uint64_t length = walker.take(lengthWidths[second & 3]);
        element.body = walker.takeBytes(length);
        elements.push_back(std::move(element));
    }
    return elements;
}

// A Metadata element's body: the 4-byte length, then the payload.
inline Bytes metadataBody(const Bytes& payload)
{
    // The length is big-endian and does not count itself: three payload bytes give 00 00 00 03 and
    // then the payload.
    Bytes body(4 + payload.size());
    const auto length = uint32_t(payload.size());
    for (std::size_t i = 0; i < 4; ++i)
        body[i] = uint8_t(length >> (24 - 8 * i));
    for (std::size_t i = 0; i < payload.size(); ++i)
        body[4 + i] = payload[i];
    return body;
}

}  // namespace Mg3MetaFixtures
