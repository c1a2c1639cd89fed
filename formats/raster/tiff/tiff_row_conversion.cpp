/*
 * Turns runs of stored samples into delivered pixels of one bit, one byte, two bytes or four. The
 * constructor settles all that depends on the layout: the sample stride, whether levels are
 * inverted, where alpha is, and the level table of packed samples. After that convert picks the
 * loop of the read path and changes no state, so one converter serves row after row. One-bit and
 * packed runs are addressed by bit, as they may start inside a byte; the other paths move by whole
 * bytes.
 */
#include "formats/raster/tiff/tiff_row_conversion_p.h"

#include "formats/raster/tiff/tiff_pixel_kernels_p.h"

#include <bit>
#include <cstring>

namespace PixaFormats {

namespace {

using Attributes = Pixa::DataModelAttributes;

Attributes::PixelType outputTypeOf(TiffReadPath path)
{
    switch (path) {
    case TiffReadPath::kOneBit:
        return Attributes::kOneBit;
    case TiffReadPath::kSixteenBit:
        return Attributes::kSixteenBit;
    // Grey with alpha and float samples take four bytes a pixel, so they travel as 32-bit pixels
    // like the colour ones.
    case TiffReadPath::kSixteenBitAlpha:
    case TiffReadPath::kFloat:
    case TiffReadPath::kRgb:
    case TiffReadPath::kRgba:
        return Attributes::kThirtyTwoBit;
    default:
        return Attributes::kEightBit;
    }
}

int bitAt(const uint8_t* bytes, size_t bit)
{
    // Bit 0 is the highest of the first byte: bit 10 is in byte 1, shifted down by 5.
    return (bytes[bit >> 3] >> (7 - (bit & 7))) & 1;
}

// count bits, source bit i at srcBit + i * step, written from dstBit on; the other bits
// of the bytes written keep their values.
void copyBits(const uint8_t* src, size_t srcBit, size_t step, uint8_t* dst, size_t dstBit,
              size_t count, bool invert)
{
    // Whole bytes can be moved only when source and target both start on a byte and no samples are
    // skipped between pixels.
    if (step == 1 && srcBit % 8 == 0 && dstBit % 8 == 0) {
        const uint8_t* s = src + srcBit / 8;
        uint8_t* d = dst + dstBit / 8;
        const size_t whole = count / 8;
        if (invert) {
            // Eight bytes a step: a bilevel page of min-is-black rows is all this loop.
            size_t i = 0;
            for (; i + 8 <= whole; i += 8) {
                uint64_t word;
                std::memcpy(&word, s + i, 8);
                word = ~word;
                std::memcpy(d + i, &word, 8);
            }
            for (; i < whole; ++i)
                d[i] = uint8_t(~s[i]);
        } else
            std::memcpy(d, s, whole);
        // The last byte is touched only when bits are left over, so nothing is read or written
        // past the run. For 11 bits rest is 3 and the mask 0xE0: the top three bits are replaced
        // and the lower five kept.
        if (const size_t rest = count % 8) {
            const uint8_t mask = uint8_t(0xFF00 >> rest);
            const uint8_t value = invert ? uint8_t(~s[whole]) : s[whole];
            d[whole] = uint8_t((d[whole] & ~mask) | (value & mask));
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t bit = dstBit + i;
        const uint8_t mask = uint8_t(0x80 >> (bit & 7));
        // The comparison inverts as it copies: with invert set, a stored 0 sets the target bit and
        // a stored 1 clears it.
        if (bitAt(src, srcBit + i * step) != int(invert))
            dst[bit >> 3] |= mask;
        else
            dst[bit >> 3] &= uint8_t(~mask);
    }
}

}  // namespace

// One-bit rows are delivered with black as 1 and the deeper ones with black as 0, hence the
// opposite tests for m_invert. An alpha sample outside the stored ones counts as none. The stride
// is at least 1, and must be set before m_alphaSample, which is checked against it.
TiffRowConverter::TiffRowConverter(const TiffPixelLayout& layout)
    : m_path(layout.path),
      m_outputType(outputTypeOf(layout.path)),
      m_stride(size_t(layout.storedSamples > 0 ? layout.storedSamples : 1)),
      m_bits(layout.bitsPerSample),
      m_invert(layout.path == TiffReadPath::kOneBit ? !layout.whiteIsZero() : layout.whiteIsZero()),
      m_alphaSample(layout.hasAlpha && size_t(layout.alphaSample) < m_stride ? layout.alphaSample : -1)
{
    switch (m_path) {
    case TiffReadPath::kOneBit:
    case TiffReadPath::kEightBit:
    case TiffReadPath::kSixteenBit:
        m_identity = m_stride == 1 && !m_invert;
        break;
    case TiffReadPath::kSixteenBitAlpha:
        m_identity = m_stride == 2 && m_alphaSample == 1 && !m_invert;
        break;
    case TiffReadPath::kFloat:
        m_identity = m_stride == 1;
        break;
    case TiffReadPath::kRgb:
        m_identity = m_stride == 4;
        break;
    case TiffReadPath::kRgba:
        // libtiff packs red into the low byte of each 32-bit pixel, which is red, green, blue,
        // alpha in memory on little-endian machines only.
        m_identity = std::endian::native == std::endian::little;
        break;
    default:
        m_identity = false;
    }
    if (m_path == TiffReadPath::kPacked && m_bits >= 1 && m_bits <= 4) {
        const unsigned top = (1u << m_bits) - 1;
        for (unsigned v = 0; v <= top; ++v) {
            // Grey levels are spread over 0 to 255, while palette indices stay as they are. A
            // 4-bit 5 becomes 5 * 255 / 15 = 85, or 170 when inverted.
            const unsigned level = layout.isPalette() ? v : v * 255 / top;
            m_levels[v] = uint8_t(m_invert ? 255 - level : level);
        }
    }
}

size_t TiffRowConverter::outputBytes(size_t pixels) const
{
    switch (m_outputType) {
    case Attributes::kOneBit:
        // A started byte counts whole: 10 pixels take 2 bytes.
        return (pixels + 7) / 8;
    case Attributes::kSixteenBit:
        return 2 * pixels;
    case Attributes::kThirtyTwoBit:
        return 4 * pixels;
    default:
        return pixels;
    }
}

void TiffRowConverter::convert(const uint8_t* stored, size_t first, size_t count, uint8_t* out,
                               size_t at) const
{
    // Both first and at count pixels, so each path scales them by its own pixel size; one-bit runs
    // pass at on unscaled, as a bit position.
    switch (m_path) {
    case TiffReadPath::kOneBit:
        convertOneBit(stored, first, count, out, at);
        break;
    case TiffReadPath::kPacked:
        convertPacked(stored, first, count, out + at);
        break;
    case TiffReadPath::kEightBit:
        convertEightBit(stored + first * m_stride, count, out + at);
        break;
    case TiffReadPath::kSixteenBit:
        convertSixteenBit(stored + 2 * first * m_stride, count, out + 2 * at);
        break;
    case TiffReadPath::kSixteenBitAlpha:
        convertSixteenBitAlpha(stored + 2 * first * m_stride, count, out + 4 * at);
        break;
    case TiffReadPath::kFloat:
        if (m_stride == 1) {
            std::memcpy(out + 4 * at, stored + 4 * first, 4 * count);
            break;
        }
        // Of several samples the first is delivered: with a stride of 3, pixel 5 is read from byte
        // 60.
        for (size_t i = 0; i < count; ++i)
            std::memcpy(out + 4 * (at + i), stored + 4 * (first + i) * m_stride, 4);
        break;
    case TiffReadPath::kRgb:
        convertRgb(stored + first * m_stride, count, out + 4 * at);
        break;
    case TiffReadPath::kRgba:
        if (m_identity) {
            std::memcpy(out + 4 * at, stored + 4 * first, 4 * count);
            break;
        }
        for (size_t i = 0; i < count; ++i) {
            uint32_t pixel;
            // Read by copy, as the stored bytes need not be aligned; the shifts then put red first
            // whatever the machine's byte order.
            std::memcpy(&pixel, stored + 4 * (first + i), 4);
            uint8_t* o = out + 4 * (at + i);
            o[0] = uint8_t(pixel);
            o[1] = uint8_t(pixel >> 8);
            o[2] = uint8_t(pixel >> 16);
            o[3] = uint8_t(pixel >> 24);
        }
        break;
    case TiffReadPath::kNone:
        break;
    }
}

void TiffRowConverter::convertOneBit(const uint8_t* stored, size_t first, size_t count, uint8_t* out,
                                     size_t at) const
{
    copyBits(stored, first * m_stride, m_stride, out, at, count, m_invert);
}

void TiffRowConverter::convertPacked(const uint8_t* stored, size_t first, size_t count, uint8_t* out) const
{
    // Pixels are a whole number of samples apart, in bits. With one 4-bit sample, pixel 3 starts
    // at bit 12: byte 1, shift 0, the low half. Samples of 1, 2 or 4 bits do not cross a byte.
    const size_t step = m_stride * m_bits;
    const unsigned mask = (1u << m_bits) - 1;
    size_t bit = first * step;
    for (size_t i = 0; i < count; ++i, bit += step) {
        const unsigned shift = 8 - m_bits - unsigned(bit & 7);
        out[i] = m_levels[(stored[bit >> 3] >> shift) & mask];
    }
}

void TiffRowConverter::convertEightBit(const uint8_t* stored, size_t count, uint8_t* out) const
{
    if (m_stride == 1 && !m_invert) {
        std::memcpy(out, stored, count);
        return;
    }
    // An exclusive or with 0xFF gives 255 minus the value, and with 0 leaves it, so one loop
    // serves both cases.
    const uint8_t flip = m_invert ? 0xFF : 0x00;
    for (size_t i = 0; i < count; ++i)
        out[i] = stored[i * m_stride] ^ flip;
}

// Levels of min-is-white files are complemented as at every other depth, so that the
// rows are min-is-black whatever the file said: that is how libtiff's RGBA reader and
// ImageMagick show them, and how an edited image is written back. Signed samples are
// complemented alike, which turns their order round as well.
void TiffRowConverter::convertSixteenBit(const uint8_t* stored, size_t count, uint8_t* out) const
{
    if (m_stride == 1 && !m_invert) {
        std::memcpy(out, stored, 2 * count);
        return;
    }
    // Complementing each byte complements the whole sample in either byte order: 0x1234 becomes
    // 0xEDCB.
    const uint8_t flip = m_invert ? 0xFF : 0x00;
    for (size_t i = 0; i < count; ++i, stored += 2 * m_stride, out += 2) {
        out[0] = stored[0] ^ flip;
        out[1] = stored[1] ^ flip;
    }
}

void TiffRowConverter::convertSixteenBitAlpha(const uint8_t* stored, size_t count, uint8_t* out) const
{
    if (m_identity) {
        std::memcpy(out, stored, 4 * count);
        return;
    }
    const uint8_t flip = m_invert ? 0xFF : 0x00;
    const size_t alpha = m_alphaSample >= 0 ? 2 * size_t(m_alphaSample) : 0;
    for (size_t i = 0; i < count; ++i, stored += 2 * m_stride, out += 4) {
        out[0] = stored[0] ^ flip;
        out[1] = stored[1] ^ flip;
        // Alpha is copied without the flip, since min-is-white concerns the grey level only;
        // without an alpha sample the pixel is opaque.
        out[2] = m_alphaSample >= 0 ? stored[alpha] : 0xFF;
        out[3] = m_alphaSample >= 0 ? stored[alpha + 1] : 0xFF;
    }
}

void TiffRowConverter::convertRgb(const uint8_t* stored, size_t count, uint8_t* out) const
{
    if (m_stride == 4) {
        std::memcpy(out, stored, 4 * count);
        return;
    }
    if (m_stride == 3) {
        widenRgbToRgba(stored, count, out);
        return;
    }
    // Any other stride delivers the first three samples and skips the rest, save the one that
    // holds alpha.
    for (size_t i = 0; i < count; ++i, stored += m_stride, out += 4) {
        out[0] = stored[0];
        out[1] = stored[1];
        out[2] = stored[2];
        out[3] = m_alphaSample >= 0 ? stored[m_alphaSample] : 255;
    }
}

}  // namespace PixaFormats
