/*
 * Finds the images of a binary netpbm source by walking from header to raster end to next header,
 * without reading whole rasters. scanPnm starts a HeaderReader at each image's offset, scanImage
 * fills a layout from it, and the end computed from that layout is where the search for the next
 * header begins. How the walk ends, together with whether the first image is supported, decides
 * the identification.
 */
#include "tests/support/pnm_layout_p.h"

#include "imaging/core/codec/format_codec.h"
#include "tests/support/byte_source_p.h"

#include <algorithm>
#include <limits>

namespace PixaTest {
namespace {

using Codec = Pixa::ImageFormatCodec;

// The widest row the library holds: 4 bytes a pixel plus padding must fit 32 bits.
constexpr int64_t kMaxPnmWidth = (std::numeric_limits<int32_t>::max() - 7) / 4;

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads header bytes through a small window, so a file is never read whole to find them.
class HeaderReader {
public:
    HeaderReader(const ByteSource& source, int64_t offset) : m_source(source), m_offset(offset) {}

    int64_t offset() const { return m_offset; }
    // Returns the next byte without consuming it, or -1 at the end of the source or after a failed
    // read. The window starts empty, so the first call on a new reader fills it.
    int peek()
    {
        if (m_offset < m_windowStart || m_offset >= m_windowStart + m_windowSize)
            fill();
        return m_offset < m_windowStart + m_windowSize ? m_window[m_offset - m_windowStart] : -1;
    }
    int get()
    {
        const int c = peek();
        if (c >= 0)
            ++m_offset;
        return c;
    }
    void skipSpaceAndComments()
    {
        // At the end of the source peek() gives -1, which is neither a blank nor '#', so the loop
        // stops there. A comment is consumed together with the line end that closes it.
        for (int c = peek(); isSpace(c) || c == '#'; c = peek()) {
            if (c == '#') {
                while ((c = get()) >= 0 && c != '\n' && c != '\r') {
                }
            } else {
                get();
            }
        }
    }
    // A decimal number after blanks and comments; false when there is none or it does
    // not fit 32 bits.
    bool readNumber(int32_t& value)
    {
        skipSpaceAndComments();
        int c = peek();
        if (c < '0' || c > '9')
            return false;
        int64_t n = 0;
        for (; c >= '0' && c <= '9'; c = peek()) {
            // The limit is tested after each digit, so n stays near ten times the 32-bit range at
            // most and cannot overflow 64 bits: 2147483647 passes, 2147483648 is refused.
            n = n * 10 + (c - '0');
            if (n > std::numeric_limits<int32_t>::max())
                return false;
            get();
        }
        value = int32_t(n);
        return true;
    }

private:
    void fill()
    {
        m_windowStart = m_offset;
        // An offset at or past the end clamps to an empty window, which peek() reports as -1.
        m_windowSize = std::clamp<int64_t>(m_source.size() - m_offset, 0, int64_t(sizeof m_window));
        if (!m_source.readAt(m_windowStart, m_windowSize, m_window))
            m_windowSize = 0;
    }

    const ByteSource& m_source;
    int64_t m_offset;
    int64_t m_windowStart = 0;
    int64_t m_windowSize = 0;
    uint8_t m_window[4096] = {};
};

enum class Scan { kImage, kNotPnm, kPlainVariant, kDamaged };

// The header at the reader's position; on kImage the layout of a raster that lies
// wholly inside the source.
Scan scanImage(HeaderReader& in, int64_t sourceSize, PnmImageLayout& image)
{
    if (in.get() != 'P')
        return Scan::kNotPnm;
    const int type = in.get();
    if (type == '1' || type == '2' || type == '3' || type == '7')
        return Scan::kPlainVariant;
    if (type != '4' && type != '5' && type != '6')
        return Scan::kNotPnm;
    int32_t maxValue = 1;
    // A bitmap header has no maximum, so maxValue keeps its 1. The last get() consumes exactly one
    // blank: the raster starts at the very next byte, even if that byte has the value of a blank.
    if (!in.readNumber(image.width) || !in.readNumber(image.height) ||
        (type != '4' && !in.readNumber(maxValue)) || !isSpace(in.get()))
        return Scan::kDamaged;
    if (image.width < 1 || image.height < 1 || image.width > kMaxPnmWidth || maxValue < 1 || maxValue > 65535)
        return Scan::kDamaged;
    const int sampleBytes = maxValue > 255 ? 2 : 1;
    image.maxValue = maxValue;
    switch (type) {
    case '4':
        image.kind = PnmKind::kBitmap;
        image.rowBytes = (int64_t(image.width) + 7) / 8;
        break;
    case '5':
        image.kind = sampleBytes == 2 ? PnmKind::kGray16 : PnmKind::kGray8;
        image.supported = sampleBytes == 2 || maxValue == 255;
        image.rowBytes = int64_t(image.width) * sampleBytes;
        break;
    default:
        image.kind = PnmKind::kRgb;
        image.supported = maxValue == 255;
        image.rowBytes = int64_t(image.width) * 3 * sampleBytes;
        break;
    }
    image.dataOffset = in.offset();
    // The quotient is the number of whole rows left, and rowBytes is at least 1 because width is.
    // With 100 bytes left and rows of 30 bytes, 3 rows fit and a height of 4 counts as damaged.
    if (image.height > (sourceSize - image.dataOffset) / image.rowBytes)
        return Scan::kDamaged;
    return Scan::kImage;
}

}  // namespace

PnmContents scanPnm(const ByteSource& source)
{
    PnmContents contents;
    bool damaged = false;
    bool firstUnsupported = false;
    for (int64_t offset = 0;;) {
        HeaderReader in(source, offset);
        PnmImageLayout image;
        const Scan scan = scanImage(in, source.size(), image);
        const bool first = contents.images.empty();
        if (scan == Scan::kNotPnm && first)
            return contents;  // not this format
        // A plain variant in first place makes the source unsupported; after a binary image it
        // just ends the list.
        if (scan == Scan::kPlainVariant) {
            firstUnsupported = firstUnsupported || first;
            break;  // plain rasters have no length to skip
        }
        if (scan != Scan::kImage) {
            damaged = true;
            break;
        }
        firstUnsupported = firstUnsupported || (first && !image.supported);
        // Unsupported images are listed too, so that an index into the list matches the image's
        // place in the file.
        contents.images.push_back(image);
        // Only blanks may follow an image, up to the next one.
        HeaderReader trail(source, image.dataOffset + image.rowBytes * image.height);
        while (isSpace(trail.peek()))
            trail.get();
        if (trail.peek() < 0)
            break;
        offset = trail.offset();
    }
    // Damage outranks an unsupported first image. Images found before the damage stay in the list
    // and can still be opened.
    contents.identification = damaged            ? Codec::kDamaged
                              : firstUnsupported ? Codec::kUnsupportedVariant
                                                 : Codec::kIdentified;
    return contents;
}

int pnmBitsUsed(const PnmImageLayout& image)
{
    int bits = 1;
    // A maximum of 255 gives 8 bits, 256 gives 9, and 65535 stops at the limit of 16.
    while (bits < 16 && (int32_t(1) << bits) <= image.maxValue)
        ++bits;
    return bits;
}

}  // namespace PixaTest
