// The fax encoder: rows measured into runs of white and black and written with the code
// tables, one-dimensionally or against the previous row.

#include "formats/framework/ccitt_bits_p.h"
#include "formats/framework/ccitt_codes_p.h"
#include "formats/framework/ccitt_coder.h"

#include <tiffio.h>

#include <cstring>
#include <vector>

namespace {

using namespace PixaFormats::ccitt;

// The calls run init, setOutput, encodeRows as often as needed, then finish. A row may end in
// mid-byte: its last bits wait in m_partial for the next row or for finish, so the counts handed
// back cover whole bytes alone.
class Encoder final : public CCITTEncoder {
public:
    ~Encoder() override = default;
    void init(int32_t mode, int32_t fillOrder, uint32_t options, int32_t width) override;
    bool encodeBlock(const uint8_t* rows, int32_t length, uint8_t* out, int32_t capacity,
                     int32_t& written) override;
    void setOutput(uint8_t* out, int32_t capacity) override;
    void rewindOutput() override;
    bool encodeRows(const uint8_t* rows, int32_t length, int32_t& written) override;
    int32_t finish(int32_t& written) override;

private:
    void emit(uint8_t byte);
    void put(uint32_t bits, int32_t length);
    void put(const Code& code) { put(code.bits, code.length); }
    void flush();
    void putSpan(int32_t span, const std::array<Code, kRunCodes>& codes);
    void putEol();
    void encode1D(const uint8_t* row);
    void encode2D(const uint8_t* row, const uint8_t* reference);
    // The bytes from offset on, handed out: bit-reversed unless the fill order is 1.
    int32_t handOut(int32_t offset);

    int32_t m_mode = 0;
    int32_t m_fillOrder = 1;
    int32_t m_width = 0;
    bool m_twoDimensional = false;
    bool m_alignedEol = false;
    bool m_wordAlign = false;
    bool m_noEol = false;
    bool m_overflow = false;

    int32_t m_rowBytes = 0;
    // The byte being filled, from its top bit down; m_free is the number of its low bits still
    // open, 8 when it is empty.
    uint32_t m_partial = 0;
    int32_t m_free = 8;
    bool m_oneDimensionalTag = true;
    // Two-dimensional rows still to come before the next one-dimensional one in mode 1.
    int32_t m_k = 0;
    int32_t m_maxK = 0;
    std::vector<uint8_t> m_reference;

    uint8_t* m_out = nullptr;
    int32_t m_capacity = 0;
    uint8_t* m_write = nullptr;
    int32_t m_count = 0;
    int32_t m_rows = 0;
};

void Encoder::init(int32_t mode, int32_t fillOrder, uint32_t options, int32_t width)
{
    m_mode = mode;
    m_fillOrder = fillOrder;
    m_width = std::max(width, 0);
    m_twoDimensional = mode == 1 || mode == 2;
    m_alignedEol = options & kAlignedEol;
    m_wordAlign = options & (kWordAlign | kWordAlignToo);
    m_noEol = options & kNoEol;
    // Widened to 64 bits because adding 7 to a width near the int32_t limit would overflow.
    m_rowBytes = int32_t((int64_t(m_width) + 7) / 8);
    m_reference.assign(m_twoDimensional ? size_t(m_rowBytes) : 0, 0);
}

// Starts a new stream and must follow init, which sizes the reference row and sets the mode. A
// null buffer gets capacity 0, so the first byte emitted counts as overflow.
void Encoder::setOutput(uint8_t* out, int32_t capacity)
{
    m_out = m_write = out;
    m_capacity = out ? std::max(capacity, 0) : 0;
    m_count = 0;
    m_rows = 0;
    m_overflow = false;
    m_partial = 0;
    m_free = 8;
    m_oneDimensionalTag = true;
    // The first row is coded against an all-white row.
    std::fill(m_reference.begin(), m_reference.end(), uint8_t(0));
    m_maxK = m_twoDimensional ? 2 : 0;
    m_k = m_twoDimensional ? 1 : 0;
}

// Reuses the buffer from its start once its bytes have been taken. The partial byte, the reference
// row and the mode 1 row cycle stay, so the stream goes on unbroken.
void Encoder::rewindOutput()
{
    m_write = m_out;
    m_count = 0;
}

void Encoder::emit(uint8_t byte)
{
    if (m_count >= m_capacity) {
        // What the buffer holds is lost; the caller learns it from the result.
        m_overflow = true;
        // Writing restarts at the front so that it stays inside the buffer; m_overflow holds until
        // the next setOutput.
        m_write = m_out;
        m_count = 0;
        if (m_capacity == 0)
            return;
    }
    *m_write++ = byte;
    ++m_count;
}

// Appends the low length bits, the most significant first. With 3 bits free, a 12-bit code gives
// its top 3 to the current byte, 8 to the next, and leaves 1 in a third with m_free at 7.
void Encoder::put(uint32_t bits, int32_t length)
{
    while (length > m_free) {
        length -= m_free;
        m_partial |= (bits >> length) & ((1u << m_free) - 1);
        emit(uint8_t(m_partial));
        m_partial = 0;
        m_free = 8;
    }
    m_partial |= (bits & ((1u << length) - 1)) << (m_free - length);
    m_free -= length;
    if (m_free == 0) {
        emit(uint8_t(m_partial));
        m_partial = 0;
        m_free = 8;
    }
}

void Encoder::flush()
{
    if (m_free != 8) {
        emit(uint8_t(m_partial));
        m_partial = 0;
        m_free = 8;
    }
}

void Encoder::putSpan(int32_t span, const std::array<Code, kRunCodes>& codes)
{
    // Stopping below 2624 (2560 + 64) keeps the make-up index at 103 or less: 2623 >> 6 is 40, and
    // 63 + 40 is 103.
    while (span >= 2624) {
        put(codes[kRunCodes - 1]);
        span -= 2560;
    }
    if (span >= 64) {
        const Code& makeUp = codes[size_t(63 + (span >> 6))];
        put(makeUp);
        span -= makeUp.run;
    }
    // The terminating code is written even for a remainder of 0, since it is what ends the run: 64
    // becomes the make-up code for 64 and then code 0.
    put(codes[size_t(span)]);
}

void Encoder::putEol()
{
    // Zero bits bring m_free to 4, so the 12-bit EOL ends on a byte boundary. With 7 free, 3 zeros
    // do it; with 2 free, 6 zeros fill this byte and half of the next.
    if (m_alignedEol && m_free != 4)
        put(0, m_free > 4 ? m_free - 4 : m_free + 4);
    // The tag bit after the EOL tells the decoder how the row is coded: 1 for one-dimensional, 0
    // for two-dimensional.
    if (m_twoDimensional)
        put(kEolCode.bits << 1 | uint32_t(m_oneDimensionalTag), kEolCode.length + 1);
    else
        put(kEolCode);
}

void Encoder::encode1D(const uint8_t* row)
{
    for (int32_t x = 0;;) {
        // A row starts with a white run, so one that begins black gets a white run of 0 first.
        int32_t span = findSpan(row, x, m_width, false);
        putSpan(span, kWhiteCodes);
        x += span;
        if (x >= m_width)
            break;
        span = findSpan(row, x, m_width, true);
        putSpan(span, kBlackCodes);
        x += span;
        if (x >= m_width)
            break;
    }
    if (m_wordAlign) {
        flush();
        if (m_count & 1)
            emit(0);
    }
}

void Encoder::encode2D(const uint8_t* row, const uint8_t* reference)
{
    const int32_t width = m_width;
    // The end of the span of the pixel's colour that starts at x: the next change.
    const auto nextChange = [width](const uint8_t* line, int32_t x) {
        return x >= width ? width : x + findSpan(line, x, width, pixelAt(line, x));
    };
    int32_t a0 = 0;
    // The row is taken to follow an imaginary white pixel, so a black first pixel is itself a
    // change, at 0.
    int32_t a1 = pixelAt(row, 0) ? 0 : findSpan(row, 0, width, false);
    int32_t b1 = pixelAt(reference, 0) ? 0 : findSpan(reference, 0, width, false);
    for (;;) {
        const int32_t b2 = nextChange(reference, b1);
        // Both reference changes lie before a1, so the run goes on past b2 and its colour stays
        // the same. With b2 equal to a1 this is not a pass.
        if (b2 < a1) {
            put(kPassCode);
            a0 = b2;
        } else if (const int32_t d = b1 - a1; d < -3 || d > 3) {
            const int32_t a2 = nextChange(row, a1);
            put(kHorizontalCode);
            // When the row begins black, a0 and a1 are both 0 and the first run is an empty white
            // one; the pixel at a0 alone would give the wrong colour order.
            if (a0 + a1 == 0 || !pixelAt(row, a0)) {
                putSpan(a1 - a0, kWhiteCodes);
                putSpan(a2 - a1, kBlackCodes);
            } else {
                putSpan(a1 - a0, kBlackCodes);
                putSpan(a2 - a1, kWhiteCodes);
            }
            a0 = a2;
        } else {
            // With b1 at 10 and a1 at 12, d is -2 and entry 1 is VR2: the change lies two pixels
            // right of b1.
            put(kVerticalCodes[d + 3]);
            a0 = a1;
        }
        if (a0 >= width || m_overflow)
            break;
        const bool colour = pixelAt(row, a0);
        a1 = a0 + findSpan(row, a0, width, colour);
        // Skips the reference's pixels of the other colour, then those of the current one, to
        // reach the first change to the opposite colour right of a0.
        b1 = a0 + findSpan(reference, a0, width, !colour);
        b1 += findSpan(reference, b1, width, colour);
    }
}

int32_t Encoder::handOut(int32_t offset)
{
    if (m_overflow || offset > m_count)
        return 0;
    // Reversal happens in place, so it covers just the bytes from offset on; reversing earlier
    // ones again would undo them.
    if (m_fillOrder != 1)
        TIFFReverseBits(m_out + offset, m_count - offset);
    return m_count - offset;
}

bool Encoder::encodeRows(const uint8_t* rows, int32_t length, int32_t& written)
{
    written = 0;
    const int32_t before = m_count;
    const int32_t count = m_rowBytes > 0 && rows ? length / m_rowBytes : 0;
    for (int32_t i = 0; i < count && !m_overflow; ++i) {
        const uint8_t* row = rows + size_t(i) * size_t(m_rowBytes);
        if (m_mode == 2) {
            encode2D(row, m_reference.data());
            std::memcpy(m_reference.data(), row, size_t(m_rowBytes));
        } else {
            // The EOL comes before the row because its tag bit describes the row that follows.
            if (!m_noEol)
                putEol();
            if (!m_twoDimensional) {
                encode1D(row);
            } else {
                if (m_oneDimensionalTag) {
                    encode1D(row);
                    m_oneDimensionalTag = false;
                } else {
                    encode2D(row, m_reference.data());
                    --m_k;
                }
                // With m_maxK at 2, m_k starts at 1: the first row is one-dimensional, the second
                // brings m_k to 0, and the third is one-dimensional again. That row needs no
                // reference, so the copy is skipped.
                if (m_k == 0) {
                    m_oneDimensionalTag = true;
                    m_k = m_maxK - 1;
                } else {
                    std::memcpy(m_reference.data(), row, size_t(m_rowBytes));
                }
            }
        }
        ++m_rows;
    }
    written = handOut(before);
    return !m_overflow;
}

int32_t Encoder::finish(int32_t& written)
{
    const int32_t before = m_count;
    // Two EOLs without tag bits mark the end of a Group 4 block.
    if (m_mode == 2) {
        put(kEolCode);
        put(kEolCode);
    }
    flush();
    written = handOut(before);
    return written;
}

bool Encoder::encodeBlock(const uint8_t* rows, int32_t length, uint8_t* out, int32_t capacity,
                          int32_t& written)
{
    setOutput(out, capacity);
    int32_t part = 0;
    encodeRows(rows, length, part);
    finish(part);
    // The parts reported by encodeRows and finish are passed over: m_count runs from the buffer's
    // start and covers both.
    written = m_overflow ? 0 : m_count;
    return !m_overflow;
}

}  // namespace

CCITTEncoder::~CCITTEncoder() = default;

// A changing element costs at most a horizontal mode with the longest terminating codes
// (23 bits for two runs) and a pass mode before it; runs of 64 or more add make-up codes
// of at most 13 bits. Three bytes a pixel bound all of it, and a row's EOL, alignment and
// the block's end fit in the rest.
int64_t ccittWorstCaseBytes(int32_t width, int32_t rows)
{
    // Computed in 64 bits, with negative sizes taken as 0. One row of 1728 pixels gives 3 * 1728 +
    // 16 + 16 = 5216 bytes.
    return (3 * int64_t(std::max(width, 0)) + 16) * int64_t(std::max(rows, 0)) + 16;
}

CCITTEncoder* newCCITTEncoder()
{
    return new Encoder;
}
