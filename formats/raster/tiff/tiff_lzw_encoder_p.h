#pragma once
// LZW coding of one tile as libtiff codes it (clear code first, 9 to 12 bit codes widened
// one code early, a table reset when it fills or when the compression ratio falls at a
// check point, end code last), with a table that is cheaper to search than libtiff's and a
// loop that does not branch on whether a string is known: the codes, and so the file's
// bytes, are the same.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace PixaFormats {

class TiffLzwEncoder {
public:
    TiffLzwEncoder();
    ~TiffLzwEncoder();

    // Replaces out with the coded bytes of the size bytes at data.
    void encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

private:
    // Each slot holds a string's prefix code and last byte (20 bits) above its code
    // (12 bits); all ones is empty, as no string has code 4095 as its prefix.
    std::unique_ptr<uint32_t[]> m_slots;
};

}  // namespace PixaFormats
