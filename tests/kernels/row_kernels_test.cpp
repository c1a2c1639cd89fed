// Stitchers, splitters, copiers and column copiers of every basic width and line order
// against a naive per-pixel reference on random rows, with the plain kernels and with
// their vector twins.
#include "imaging/core/kernels/pixel_kernels.h"
#include "tests/kernels/kernel_reference.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Pixa;
using namespace kernel_test;

namespace {

// Trials for one combination of settings, not for a whole test: the stitcher test runs 5 types, 4
// orders and 2 kernel sets, 1200 trials in all.
constexpr int kTrials = 30;

// A trial's label, printed when it fails.
std::string describe(PixelType type, int order, bool transparent, bool vector, int trial)
{
    return "bits " + std::to_string(bitsOf(type)) + " order " + std::to_string(order) +
           (transparent ? " transparent" : " opaque") + (vector ? " vector" : " plain") +
           " trial " + std::to_string(trial);
}

// A position below limit; for one-bit rows byte-aligned a third of the time, so that the
// whole-byte paths run as well as the shifting ones.
int position(Random& r, int limit, int bits)
{
    // Clearing the low three bits rounds down to a byte boundary, 13 to 8 for example, so the
    // result stays below limit. A limit of 0 is not allowed, as below() divides by it.
    const int p = r.below(limit);
    return bits == 1 && r.below(3) == 0 ? p & ~7 : p;
}

// The stretch of a tile that one stitch call takes. The count may be 0, which must leave the
// destination as it is.
struct Segment {
    int start;  // pixel of the line (row orders) or line (column orders)
    int count;
};

// Buffers of lines of one width, as the tiles of an image.
struct TileGeometry {
    TileGeometry(PixelType type, Random& r)
        : bits(bitsOf(type)),
          width(1 + r.below(130)),
          lines(1 + r.below(40)),
          bytesPerLine(DataModelAttributes::bytesPerRow(width, type)),
          pixelsPerLine(bytesPerLine * 8 / bits)
    {
    }
    // Members are initialised in the order declared here: bytesPerLine needs width, and
    // pixelsPerLine needs bytesPerLine and bits. pixelsPerLine includes the padding of a line, so
    // the reference can step from line to line by pixel index; 8 bytes of 16-bit pixels count as 4
    // whatever the width.
    int bits, width, lines, bytesPerLine, pixelsPerLine;
};

}  // namespace

// Stitches pieces of several tiles into one row and builds the same row pixel by pixel.
// Destinations start out random and are compared whole, padding included, so a write outside the
// stitched range shows up as well as a wrong pixel.
TEST(RowKernels, StitchersEqualTheReference)
{
    Random r(11);
    for (PixelType type : kBasicTypes)
        for (int order = 0; order <= 3; ++order)
            for (bool vector : {false, true})
                for (int trial = 0; trial < kTrials; ++trial) {
                    VectorKernels flags(vector);
                    const TileGeometry g(type, r);
                    const int bits = g.bits;
                    const bool columns = order >= kColumnOrder;
                    auto stitcher = RowStitcher::create(type, order, false, nullptr);
                    ASSERT_TRUE(stitcher);
                    // The cast gives null for stitchers that cannot fill two rows at once. Pairing
                    // is expected of column orders wider than one bit and of no others.
                    auto* pairing = dynamic_cast<ColumnStitcher*>(stitcher.get());
                    EXPECT_EQ(pairing != nullptr, columns && bits > 1);

                    // The line of row stitches, or the column of column stitches.
                    const int across = r.below(columns ? g.width : g.lines);
                    // The paired column is the right neighbour, or the left one when across is the
                    // last column: with width 10, column 9 pairs with 8. A width of 1 has no
                    // neighbour, which is why pair requires more.
                    const int direction = across + 1 < g.width ? 1 : -1;
                    const bool pair = pairing && g.width > 1 && r.below(2);
                    std::vector<Pixels> tiles;
                    std::vector<Segment> segments(1 + r.below(4));
                    int total = 0;
                    for (Segment& s : segments) {
                        const int length = columns ? g.lines : g.width;
                        s.start = position(r, length, bits);
                        s.count = r.below(length - s.start + 1);
                        total += s.count;
                        tiles.emplace_back(bits, size_t(g.bytesPerLine) * g.lines);
                        r.fill(tiles.back(), size_t(g.bytesPerLine) * g.lines);
                    }
                    const int first = position(r, 20, bits);
                    const size_t rowBytes = DataModelAttributes::bytesPerRow(first + total, type);
                    Pixels out(bits, rowBytes), pairRow(bits, rowBytes);
                    r.fill(out, rowBytes);
                    r.fill(pairRow, rowBytes);
                    Pixels expected = out, expectedPair = pairRow;

                    stitcher->setSourceLine(g.bytesPerLine, across);
                    // The total is summed beforehand because reversed orders put the first pixel
                    // at the far end, and its place depends on the length of all segments
                    // together.
                    stitcher->setDestination(out.data(), first, total);
                    if (pair)
                        pairing->setPairDestination(pairRow.data(), direction);
                    int done = 0;
                    for (size_t t = 0; t < segments.size(); ++t) {
                        const Segment& s = segments[t];
                        stitcher->stitch(tiles[t].data(), s.start, s.count);
                        for (int k = 0; k < s.count; ++k, ++done) {
                            const int64_t from =
                                columns ? int64_t(s.start + k) * g.pixelsPerLine + across
                                        : int64_t(across) * g.pixelsPerLine + s.start + k;
                            // Reversed orders fill downwards across segment borders, since done
                            // keeps counting from one tile to the next. With first 3 and total 10,
                            // the first pixel goes to 12 and the last to 3.
                            const int64_t to = order == kRowOrder || order == kColumnOrder
                                                   ? first + done
                                                   : first + total - 1 - done;
                            expected.set(to, tiles[t].at(from));
                            if (pair)
                                expectedPair.set(to, tiles[t].at(from + direction));
                        }
                    }
                    ASSERT_TRUE(out == expected) << describe(type, order, false, vector, trial);
                    // Compared in unpaired trials too, where the second row must have kept its
                    // random content.
                    ASSERT_TRUE(pairRow == expectedPair) << describe(type, order, false, vector, trial);
                }
}

// Cuts pieces out of one input row and writes them along a row or down a column of a tile. The
// reference applies the same pieces in the same order, because they may overlap and a later one
// then writes over an earlier one.
TEST(RowKernels, SplittersEqualTheReference)
{
    Random r(23);
    for (PixelType type : kBasicTypes)
        for (int order = 0; order <= 3; ++order)
            for (bool transparent : {false, true})
                for (bool vector : {false, true})
                    for (int trial = 0; trial < kTrials; ++trial) {
                        VectorKernels flags(vector);
                        const int bits = bitsOf(type);
                        const bool columns = order >= kColumnOrder;
                        const uint64_t key = lowBits(r.word(), bits);
                        // Bits above the width's own must not take part in the key.
                        const uint64_t above = bits < 64 ? uint64_t(1) << 63 : 0;
                        auto splitter = RowSplitter::create(type, order, transparent,
                                                            ImagePixel(type, key | above));
                        ASSERT_TRUE(splitter);
                        auto* pairing = dynamic_cast<ColumnSplitter*>(splitter.get());
                        // Transparent column splitters are not expected to offer pairing, so the
                        // reference can write the paired pixel without a key test.
                        EXPECT_EQ(pairing != nullptr, columns && bits > 1 && !transparent);

                        // The input row; transparent ones hit the key often (one bit: 0).
                        const int width = 1 + r.below(150);
                        const size_t inBytes = DataModelAttributes::bytesPerRow(width, type);
                        Pixels in(bits, inBytes), pairIn(bits, inBytes);
                        r.fill(in, inBytes);
                        r.fill(pairIn, inBytes);
                        if (bits > 1)
                            for (int i = 0; i < width; ++i)
                                in.set(i, r.pixelNear(key, bits));

                        // The destination: one row, or a tile whose column is written.
                        const int edge = 1 + r.below(columns ? 40 : 200);
                        // A column needs a line for each input pixel, so there are at least width
                        // lines and the range for d below never becomes empty. In row orders d is
                        // at most edge and n at most width, which edge + width pixels hold.
                        const int lines = columns ? width + r.below(20) : 1;
                        const int rowPixels = columns ? edge : edge + width;
                        // One-bit lines are padded to whole bytes, so 13 pixels take 16 bits.
                        // Wider pixels are packed without padding.
                        const int strideBits = bits == 1 ? (rowPixels + 7) / 8 * 8 : rowPixels * bits;
                        const int column = r.below(edge);
                        const int direction = column + 1 < edge ? 1 : -1;
                        const bool pair = pairing && edge > 1 && r.below(2);
                        const size_t outBytes = size_t(strideBits) * lines / 8 + 8;
                        Pixels out(bits, outBytes);
                        r.fill(out, outBytes);
                        Pixels expected = out;

                        splitter->setSource(in.data(), width);
                        // The stride is given in pixels, even for one bit, where the splitter has
                        // to round it up to bytes itself. Row orders get the call too and must not
                        // be affected by it.
                        splitter->setDestinationLine(edge, column);
                        if (pair)
                            pairing->setPairSource(pairIn.data(), direction);
                        for (int piece = 1 + r.below(3); piece > 0; --piece) {
                            const int s = position(r, width, bits);
                            const int n = r.below(width - s + 1);
                            const int d = columns ? r.below(lines - n + 1) : position(r, edge + 1, bits);
                            splitter->split(out.data(), d, s, n);
                            for (int k = 0; k < n; ++k) {
                                // Reversed orders mirror within the whole input row, not within
                                // the piece: with width 12, s 4 and n 8, the pixels read are 7
                                // down to 0.
                                const int from = order == kRowOrder || order == kColumnOrder
                                                     ? s + k
                                                     : width - 1 - s - k;
                                const int64_t to = columns ? int64_t(d + k) * (strideBits / bits) + column
                                                           : d + k;
                                const uint64_t v = in.at(from);
                                // For one bit the random key has no say: zeros are transparent
                                // even when the key is 1.
                                if (!transparent || v != (bits == 1 ? 0 : key))
                                    expected.set(to, v);
                                if (pair)
                                    expected.set(to + direction, pairIn.at(from));
                            }
                        }
                        ASSERT_TRUE(out == expected) << describe(type, order, transparent, vector, trial);
                    }
}

TEST(RowKernels, CopiersEqualTheReference)
{
    Random r(37);
    // Transparency rules: none, a key of the width's own type, and for 32 bits an RGB key,
    // which selects the alpha rule whatever its value.
    enum Rule { kOpaque, kKeyed, kAlpha };
    for (PixelType type : kBasicTypes)
        for (Rule rule : {kOpaque, kKeyed, kAlpha})
            for (bool vector : {false, true})
                for (int trial = 0; trial < kTrials; ++trial) {
                    const int bits = bitsOf(type);
                    // The alpha rule needs an alpha byte, so it is tried on 32-bit pixels alone.
                    if (rule == kAlpha && bits != 32)
                        continue;
                    VectorKernels flags(vector);
                    const uint64_t key = lowBits(r.word(), bits);
                    const ImagePixel keyPixel(rule == kAlpha ? DataModelAttributes::kRgb : type, key);
                    auto copier = PixelCopier::construct(type, rule != kOpaque, &keyPixel);
                    ASSERT_TRUE(copier);

                    const int width = 1 + r.below(200);
                    const size_t bytes = DataModelAttributes::bytesPerRow(width, type);
                    Pixels in(bits, bytes), out(bits, bytes);
                    r.fill(in, bytes);
                    r.fill(out, bytes);
                    // Under the alpha rule about half the pixels get a top byte of 0, which purely
                    // random words would hit once in 256. One-bit rows keep their random bytes,
                    // where zeros are common anyway.
                    for (int i = 0; bits > 1 && i < width; ++i)
                        in.set(i, rule == kAlpha && r.below(2) ? r.word() & 0x00FFFFFF
                                                               : r.pixelNear(key, bits));
                    Pixels expected = out;
                    const auto transparentPixel = [&](uint64_t v) {
                        switch (rule) {
                        case kOpaque:
                            return false;
                        case kKeyed:
                            return bits == 1 ? v == 0 : v == key;
                        default:
                            return (v >> 24) == 0;
                        }
                    };

                    const int s = position(r, width, bits), d = position(r, width, bits);
                    // The larger start limits the count, so neither row is overrun: with width 20,
                    // s 5 and d 12, n is at most 8.
                    const int n = r.below(width - std::max(s, d) + 1);
                    copier->copy(out.data(), d, in.data(), s, n);
                    for (int k = 0; k < n; ++k)
                        if (!transparentPixel(in.at(s + k)))
                            expected.set(d + k, in.at(s + k));
                    // The label's order number is the rule here: 0 for opaque, 1 for keyed, 2 for
                    // alpha.
                    ASSERT_TRUE(out == expected) << describe(type, rule, rule != kOpaque, vector, trial);

                    // Fill writes every pixel, transparent or not; one bit looks at the low byte.
                    // Values of one repeated byte take another road.
                    const uint64_t values[] = {0x100, 0x4242424242424242, r.word(), r.word()};
                    const ImagePixel value(type, values[r.below(4)]);
                    const int f = position(r, width, bits);
                    const int m = r.below(width - f + 1);
                    copier->fill(out.data(), f, value, m);
                    for (int k = 0; k < m; ++k)
                        expected.set(f + k, bits == 1 ? (value.value & 0xFF) != 0
                                                      : lowBits(value.value, bits));
                    ASSERT_TRUE(out == expected) << "fill " << describe(type, rule, rule != kOpaque, vector, trial);
                }
}

// Writes a stretch of a row down one column of a tile, for all four orders. The buffer is random
// and compared whole, so the columns beside the target and the lines above it must stay unchanged.
TEST(RowKernels, ColumnCopiersEqualTheReference)
{
    Random r(41);
    for (PixelType type : kBasicTypes)
        for (int order = 0; order <= 3; ++order)
            for (int trial = 0; trial < kTrials; ++trial) {
                const int bits = bitsOf(type);
                auto copier = PixelColumnCopier::create(type, order);
                ASSERT_TRUE(copier);
                const int width = 1 + r.below(100);
                Pixels in(bits, DataModelAttributes::bytesPerRow(width, type));
                r.fill(in, DataModelAttributes::bytesPerRow(width, type));

                // One bit takes its stride in bytes, the others in pixels.
                const int stride = 1 + r.below(30);
                const int stridePixels = bits == 1 ? stride * 8 : stride;
                // Any column of the stride may be the target, so one-bit trials reach each bit
                // position of a byte.
                const int column = r.below(stridePixels);
                const int s = r.below(width), n = r.below(width - s + 1), line = r.below(10);
                // Room for the line lines skipped above and the n written, plus 8 bytes that must
                // keep their content.
                const size_t bytes = size_t(stridePixels) * bits / 8 * (line + n) + 8;
                Pixels out(bits, bytes);
                r.fill(out, bytes);
                Pixels expected = out;

                copier->setColumn(stride, column);
                copier->copy(out.data(), line, in.data(), s, n);
                // Every order but kColumnOrder reads backwards, the row orders included. The
                // reversal stays within the piece, unlike the splitters' mirror over the whole
                // row: s 5 and n 4 read pixels 8, 7, 6 and 5.
                for (int k = 0; k < n; ++k)
                    expected.set(int64_t(line + k) * stridePixels + column,
                                 in.at(order == kColumnOrder ? s + k : s + n - 1 - k));
                ASSERT_TRUE(out == expected) << describe(type, order, false, false, trial);
            }
}
