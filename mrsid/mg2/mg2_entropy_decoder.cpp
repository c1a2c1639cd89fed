/*
 * Decodes the Huffman-coded values of one code block into a requested region of it. The counts and
 * symbols become a binary tree in two branch arrays, which decodeCodeBlock walks bit by bit
 * through the reader; each symbol then skips positions or stores one value. Positions run row by
 * row over the whole code block, so values outside the region are decoded but not stored. Decoding
 * stops once the region's last position is passed, and the returned state lets a later call go on
 * from there.
 */
#include "mrsid/mg2/mg2_entropy_decoder.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/mg2/mg2_stream_format.h"

namespace Nimbrel {

namespace {

[[noreturn]] void throwDataFormat(uint32_t status)
{
    throw DataFormatException(MessageCatalogue::getText(status));
}

// Bits of the coded data, most significant first. A 0xFF byte is followed by a 0x00
// that is not data; where the bits of extra values meet a 0xFF without it, the reader
// stays on the 0xFF. Loading past the data is allowed, reading its bits is not.
class BitReader {
public:
    BitReader(const uint8_t* data, uint32_t size, const Mg2CodeBlockState& state)
        : m_data(data), m_size(size), m_offset(state.offset), m_current(state.currentByte), m_bit(state.nextBit)
    {
    }

    uint32_t bit(bool huffman)
    {
        // An offset equal to the size is still good, since the last byte is then the current one;
        // size + 1 marks a current byte that is not data.
        if (m_offset > m_size)
            throwDataFormat(Mg2Status::kEndOfData);
        const uint32_t value = (m_current >> (7 - m_bit)) & 1;
        // The next byte is loaded as soon as the eighth bit is taken, so the kind of that last bit
        // decides how a following 0xFF is treated. Running out of data throws only when a further
        // bit is asked for, so a block may end exactly on its last byte.
        if (++m_bit == 8)
            load(huffman);
        return value;
    }

    uint32_t bits(int count)
    {
        uint32_t value = 0;
        for (int k = 0; k < count; ++k)
            value = value << 1 | bit(false);
        return value;
    }

    void save(Mg2CodeBlockState& state) const
    {
        state.offset = m_offset;
        state.currentByte = m_current;
        state.nextBit = m_bit;
    }

private:
    void load(bool huffman)
    {
        m_bit = 0;
        if (m_offset >= m_size) {
            m_offset = m_size + 1;
            m_current = 0;
            return;
        }
        m_current = m_data[m_offset++];
        if (m_current != 0xFF)
            return;
        // After a Huffman bit the byte behind 0xFF is skipped without a look at it. After a bit of
        // an extra value it is skipped only if it is 0x00; with FF 12 the offset steps back, and
        // the next load meets the FF again.
        if (huffman)
            ++m_offset;
        else if (m_offset < m_size && m_data[m_offset] == 0x00)
            ++m_offset;
        else
            --m_offset;
    }

    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_offset;
    uint8_t m_current;
    uint32_t m_bit;
};

uint32_t decodeSymbol(const Mg2HuffmanDecoder& huffman, BitReader& reader)
{
    // Node 0 is the root. An entry below 256 is the next node, 256 to 511 is a leaf holding symbol
    // + 256, and a higher one belongs to no code.
    uint32_t node = 0;
    for (;;) {
        const uint16_t entry = reader.bit(true) ? huffman.oneBranch(node) : huffman.zeroBranch(node);
        if (entry >= 512)
            throwDataFormat(Mg2Status::kDecompression);
        if (entry >= 256)
            return entry - 256u;
        node = entry;
    }
}

}  // namespace

// Codes are handed out in ascending order, and the next code is doubled on moving to the next
// length. With no code of length 1, one of length 2 and two of length 3, they are 00, 010 and 011.
Mg2HuffmanDecoder::Mg2HuffmanDecoder(const uint8_t* counts, const uint8_t* symbols, uint32_t symbolCount)
{
    m_zero.fill(kEmptyBranch);
    m_one.fill(kEmptyBranch);
    uint32_t nextNode = 1;
    uint32_t entry = 0;
    uint32_t code = 0;
    for (uint32_t length = 1; length <= 16; ++length, code <<= 1) {
        for (uint32_t k = 0; k < counts[length - 1] && entry < 256; ++k, ++code, ++entry) {
            // A code past its length would wrap onto another code's path.
            if (entry >= symbolCount || code >= (1u << length))
                throwDataFormat(Mg2Status::kDecompression);
            uint32_t node = 0;
            // Walks all bits but the last, creating nodes on the way; a code of length 1 skips the
            // loop and hangs its leaf on the root.
            for (uint32_t b = length - 1; b >= 1; --b) {
                uint16_t& branch = (code >> b) & 1 ? m_one[node] : m_zero[node];
                if (branch == kEmptyBranch) {
                    if (nextNode >= kMaxNodes)
                        throwDataFormat(Mg2Status::kDecompression);
                    branch = uint16_t(nextNode++);
                } else if (branch >= 256) {
                    // A shorter code already ends on this path, so the new code could never be
                    // told from it.
                    throwDataFormat(Mg2Status::kDecompression);
                }
                node = branch;
            }
            uint16_t& leaf = code & 1 ? m_one[node] : m_zero[node];
            if (leaf != kEmptyBranch)
                throwDataFormat(Mg2Status::kDecompression);
            leaf = uint16_t(symbols[entry] + 256);
        }
    }
}

std::unique_ptr<Mg2CodeBlockState> decodeCodeBlock(const Mg2HuffmanDecoder& huffman, const uint8_t* data,
                                                   uint32_t size, int32_t* out, const Rectangle& codeBlock,
                                                   const Rectangle& region, const Mg2CodeBlockState* state)
{
    if (region.x0 < codeBlock.x0 || region.y0 < codeBlock.y0 || region.x1 > codeBlock.x1 ||
        region.y1 > codeBlock.y1 || region.x1 < region.x0 || region.y1 < region.y0)
        throw InvalidArgumentException("code-block region");
    // A resumed call skips the marker checks and needs the same data and code block as before,
    // because the saved offset and position count from their starts.
    auto next = std::make_unique<Mg2CodeBlockState>();
    if (state) {
        *next = *state;
    } else {
        if (size < 2 || data[0] != Mg2Format::kMarkerLead || data[1] != Mg2Format::kCodeBlockMarker)
            throwDataFormat(Mg2Status::kUnexpectedMarker);
        if (size < 3)
            throwDataFormat(Mg2Status::kEndOfData);
        next->currentByte = data[2];
        next->offset = 3;
        if (data[2] == 0xFF) {
            // Without the 0x00 the result is null and nothing has been written to out, so callers
            // have to expect null.
            if (size < 4 || data[3] != 0x00)
                return nullptr;
            next->offset = 4;
        }
    }

    const int64_t width = int64_t(codeBlock.x1) - codeBlock.x0 + 1;
    const int64_t regionWidth = int64_t(region.x1) - region.x0 + 1;
    // Corners are inclusive. For a code block from (0, 0) to (63, 63) and a region from (10, 5) to
    // (20, 7), last is 7 x 64 + 20 = 468; position 340 is row 5, column 20, and lands in out[10].
    const uint64_t last = uint64_t((int64_t(region.y1) - codeBlock.y0) * width + (int64_t(region.x1) - codeBlock.x0));
    const int64_t left = int64_t(region.x0) - codeBlock.x0;
    const int64_t right = int64_t(region.x1) - codeBlock.x0;
    const int64_t top = int64_t(region.y0) - codeBlock.y0;
    // The bottom row needs no test, because the loop stores only at positions up to last.
    auto store = [&](uint64_t p, int32_t value) {
        const int64_t row = int64_t(p / uint64_t(width));
        const int64_t column = int64_t(p % uint64_t(width));
        if (row >= top && column >= left && column <= right)
            out[(row - top) * regionWidth + (column - left)] = value;
    };

    BitReader reader(data, size, *next);
    uint64_t p = next->position;
    while (p <= last) {
        const uint32_t symbol = decodeSymbol(huffman, reader);
        // Symbols up to 100 are the skip length themselves. Skipped positions leave out as it was,
        // so the caller must have filled it beforehand.
        if (symbol <= 100) {
            p += symbol;
        } else if (symbol == 101) {
            store(p++, int32_t(reader.bits(8)));
        } else if (symbol == 102) {
            store(p++, -int32_t(reader.bits(8)));
        } else if (symbol == 103) {
            store(p++, int16_t(reader.bits(16)));
        } else if (symbol == 104) {
            store(p++, -int32_t(int16_t(reader.bits(16))));
        } else if (symbol == 105) {
            p += reader.bits(8);
        } else if (symbol == 106) {
            p += reader.bits(16);
        } else {
            // Symbols 107 to 255 stand for the values -73 to 75 directly.
            store(p++, int32_t(symbol) - 180);
        }
    }
    reader.save(*next);
    // A skip can carry p beyond last. A later call whose region ends before p then decodes
    // nothing, as the state only moves forward.
    next->position = p;
    return next;
}

}  // namespace Nimbrel
