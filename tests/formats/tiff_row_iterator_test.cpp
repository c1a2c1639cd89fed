// The TIFF row iterators against libtiff's own decoding, over files made by tiffcp and
// ImageMagick: every kind of image in strips and tiles with every compression libtiff
// writes for it, whole and by sub-region.

#include "formats/raster/tiff/tiff_row_iterators.h"
#include "tests/support/shared_fixtures.h"
#include "tiff_test_util.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <typeinfo>

using formats_test::TemporaryFolder;
using tiff_test::corpus;
using tiff_test::make;
using A = Pixa::DataModelAttributes;

namespace {

// The images every variant is made from that the corpus does not hold, made once for the
// area.
const PixaTest::SharedFixture kMadeSources("tiff-row-iterator-sources", [](const std::string& folder) {
    const std::string gray = corpus("minisblack-1c-8b.tiff");
    const std::string rgb = corpus("rgb-3c-8b.tiff");
    const std::string bilevel = corpus("miniswhite-1c-1b.tiff");
    // Copies a file and runs a command on the copy, whose path is added as the last argument. The
    // source is left as it was, and the result is false if either step fails.
    const auto copyAs = [&](const std::string& name, const std::string& source, const std::string& change) {
        const std::string copy = folder + "/" + name + ".tif";
        return PixaTest::runCommand("cp " + source + " " + copy + " && " + change + " " + copy);
    };
    // The chain stops at the first command that fails, and its order matters: gray16-alpha.tif
    // must exist before its twin is copied from it. Tag 262 is the photometric interpretation, 0
    // for min-is-white and 1 for min-is-black; tiffset changes the tag alone, so the same stored
    // samples now mean the inverse picture.
    return copyAs("bilevel-black-zero", bilevel, "tiffset -s 262 1") &&
           copyAs("gray8-white-zero", gray, "tiffset -s 262 0") &&
           // 16-bit gray with an alpha that rises across the image, and its min-is-white twin.
           PixaTest::runCommand("/usr/bin/convert " + corpus("minisblack-1c-16b.tiff") +
                                " \\( +clone -fx 'i/w' \\) -alpha off -compose CopyOpacity -composite -depth 16 "
                                "-type GrayscaleAlpha " + folder + "/gray16-alpha.tif") &&
           copyAs("gray16-alpha-white-zero", folder + "/gray16-alpha.tif", "tiffset -s 262 0") &&
           PixaTest::runCommand("/usr/bin/convert " + gray + " -depth 4 " + folder + "/gray4.tif") &&
           // Elevations below and above 0 with fractions, as GDAL writes them.
           PixaTest::runGdal("gdal_translate -q -ot Float32 -scale 0 255 -1000 1000.5 " + gray + " " + folder +
                                "/float32.tif") &&
           PixaTest::runCommand("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + rgb +
                                "').convert('RGBA'); a = Image.linear_gradient('L').resize(im.size); "
                                "im.putalpha(a); im.save('" + folder + "/rgba.tif')\"");
});

// The images every variant is made from, all 157 by 151 pixels, and a folder of the
// test's own for the variants.
class Sources {
public:
    // Finds a source by its short name, in the corpus if the table lists it and otherwise among
    // the made files. A misspelt name is therefore not caught here but leads to a path with no
    // file behind it.
    std::string path(const std::string& name) const
    {
        static const std::map<std::string, std::string> kCorpus = {
            {"bilevel-white-zero", "miniswhite-1c-1b.tiff"}, {"gray8", "minisblack-1c-8b.tiff"},
            {"gray16", "minisblack-1c-16b.tiff"},           {"palette4", "palette-1c-4b.tiff"},
            {"palette8", "palette-1c-8b.tiff"},             {"rgb", "rgb-3c-8b.tiff"},
        };
        const auto found = kCorpus.find(name);
        return found != kCorpus.end() ? corpus(found->second) : kMadeSources.file(name + ".tif");
    }
    // Files written by a test go here. The sources from path() are shared between tests and must
    // stay unchanged.
    std::string file(const std::string& name) const { return m_folder.file(name); }
    const std::string& folder() const { return m_folder.path(); }

private:
    TemporaryFolder m_folder;
};

class TiffRowIteratorTest : public ::testing::Test {
protected:
    // An empty folder means the shared sources could not be made. Checked once for the suite, this
    // gives one clear failure instead of leaving it to tiffcp commands that lack their input.
    static void SetUpTestSuite() { ASSERT_FALSE(kMadeSources.folder().empty()); }

    // Compares every row of the frame, and a sub-region, with libtiff's decoding.
    void expectLibtiffRows(const std::string& path)
    {
        // Callers run this over many files in a loop, so the path is added to each failure raised
        // below.
        SCOPED_TRACE(path);
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        const tiff_test::Rows expected = tiff_test::expectedRows(path, m_sources.folder());
        int height = 0;
        int width = 0;
        f.frame->getSize(height, width);
        ASSERT_EQ(expected.size(), size_t(height));
        const int bits = A::bitsPerPixel(f.frame->pixelType());
        // Rounded up to whole bytes: 157 pixels take (157 + 7) / 8 = 20 bytes at one bit and 628
        // at 32 bits. This is the part of a row that holds pixels, kept apart from what
        // bytesPerRow() reports.
        const size_t rowBytes = (size_t(width) * size_t(bits) + 7) / 8;

        std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->bytesPerRow(), A::bytesPerRow(width, f.frame->pixelType()));
        const tiff_test::Rows whole = tiff_test::readRows(*rows, rowBytes);
        int bad = 0;
        // Compares pixels and not whole buffers, so unused bits at the end of a row do not count
        // as a difference.
        for (int y = 0; y < height; ++y)
            bad += !tiff_test::samePixels(whole[size_t(y)], 0, expected[size_t(y)], 0, size_t(width), bits);
        EXPECT_EQ(bad, 0) << "rows differing from libtiff's";

        // A region that starts inside a byte and a tile, read twice in a row.
        auto* region = dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(rows.get());
        // Regions are reached through a second interface of the same object, and each iterator
        // tested here has to offer it.
        ASSERT_TRUE(region);
        // Row comes before column, and both ends are included: rows 70 to 140 are 71 rows and
        // columns 13 to 90 are 78 pixels. With tiles of 64 the region spans two tile rows and two
        // tile columns.
        region->setStart(70, 13);
        region->setEnd(140, 90);
        // The second pass has to go back from row 140 to row 70, so state left over from the first
        // pass would show as differing rows.
        for (int pass = 0; pass < 2; ++pass) {
            // At one bit a pixel, 78 pixels need (78 + 7) / 8 = 10 bytes.
            const tiff_test::Rows part = tiff_test::readRows(*rows, (78 * size_t(bits) + 7) / 8);
            ASSERT_EQ(part.size(), 71u);
            bad = 0;
            // The region's rows begin with its own first pixel, so pixel 0 of a delivered row is
            // held against pixel 13 of the full row.
            for (int y = 0; y < 71; ++y)
                bad += !tiff_test::samePixels(part[size_t(y)], 0, expected[size_t(70 + y)], 13, 78, bits);
            EXPECT_EQ(bad, 0) << "region rows differing, pass " << pass;
        }
    }

    Sources m_sources;
};

// Crosses each source with the compressions listed for it, and each of those with strips and
// tiles, then leaves the comparison to expectLibtiffRows.
TEST_F(TiffRowIteratorTest, EveryRowEqualsLibtiffsDecoding)
{
    const std::vector<std::string> lossless = {"none", "lzw", "zip", "packbits"};
    // The scheme is pasted after tiffcp's -c, so it can bring further options: none -B writes
    // big-endian samples, zip:3 uses the floating-point predictor, jpeg:r keeps RGB instead of
    // YCbCr, and -p separate stores each colour in its own plane.
    const std::map<std::string, std::vector<std::string>> compressions = {
        {"bilevel-white-zero", {"none", "lzw", "zip", "packbits", "g3", "g4"}},
        {"bilevel-black-zero", {"none", "lzw", "zip", "packbits", "g3", "g4"}},
        {"gray4", lossless},
        {"gray8", {"none", "lzw", "zip", "packbits", "jpeg"}},
        {"gray8-white-zero", lossless},
        {"gray16", lossless},
        {"gray16-alpha", lossless},
        {"gray16-alpha-white-zero", {"none", "zip"}},
        {"float32", {"none", "none -B", "lzw", "zip", "packbits", "zip:3"}},
        {"palette4", lossless},
        {"palette8", lossless},
        {"rgb", {"none", "lzw", "zip", "packbits", "jpeg", "jpeg:r", "lzw -p separate"}},
        {"rgba", lossless},
    };
    // Runs on over all the loops, so no variant overwrites another.
    int n = 0;
    for (const auto& [source, schemes] : compressions)
        for (const std::string& scheme : schemes)
            for (const std::string organisation : {"-r 16", "-t -w 64 -l 64"}) {
                // Named by appending: "v" + std::string&& sets off GCC 12's false -Wrestrict.
                const std::string out = m_sources.file(std::to_string(n++) + "v.tif");
                ASSERT_TRUE(make("tiffcp -c " + scheme + " " + organisation + " " + m_sources.path(source) + " " + out));
                expectLibtiffRows(out);
            }
}

// The same comparison on files from a second writer, whose choice of tags and strip sizes differs
// from tiffcp's.
TEST_F(TiffRowIteratorTest, ImageMagickFilesReadAsLibtiffDecodesThem)
{
    const std::string gray = corpus("minisblack-1c-8b.pgm");
    const std::string rgb = corpus("rgb-3c-8b.ppm");
    const std::string bilevel = corpus("miniswhite-1c-1b.pbm");
    // Pairs of a source image and the options placed between it and the output name. The sources
    // are plain pixmaps, so the TIFF layout comes from ImageMagick alone.
    const std::string options[][2] = {
        {rgb, "-compress LZW"},
        {rgb, "-compress JPEG -quality 90"},
        {rgb, "-compress Zip -define tiff:tile-geometry=64x64"},
        {rgb, "-alpha set -channel A -evaluate set 60% +channel -compress RLE"},
        {gray, "-compress Zip"},
        {gray, "-colors 16 -type Palette -compress LZW"},
        {bilevel, "-compress Group4"},
        {bilevel, "-compress Fax -define tiff:tile-geometry=128x128"},
    };
    int n = 0;
    for (const auto& [source, option] : options) {
        const std::string out = m_sources.file("magick" + std::to_string(n++) + ".tif");
        ASSERT_TRUE(make("/usr/bin/convert " + source + " " + option + " " + out));
        expectLibtiffRows(out);
    }
}

// The row comparisons would pass with a slower iterator that decodes correctly, so the choice
// itself is pinned here, class by class.
TEST_F(TiffRowIteratorTest, TheFramePicksTheIteratorByPixelsOrganisationAndCompression)
{
    const struct {
        std::string source;
        std::string options;
        // A type_info object cannot be copied but lives until the program ends, so the table can
        // keep a reference to it.
        const std::type_info& iterator;
    } cases[] = {
        {"bilevel-white-zero", "-c none", typeid(TiffRowIteratorUC1Bit)},
        {"bilevel-white-zero", "-c g4", typeid(TiffRowIterator1Bit)},
        {"bilevel-white-zero", "-c g4 -t", typeid(TiffTileRowIterator1Bit)},
        {"gray8", "-c none", typeid(TiffRowIteratorUC8Bit)},
        {"gray8", "-c packbits", typeid(TiffEncodedRowIterator_8_8Bit)},
        {"gray8", "-c lzw", typeid(TiffRowIterator_8_8Bit)},
        {"gray8", "-t", typeid(TiffTileRowIterator_8_8Bit)},
        {"gray4", "-c zip", typeid(TiffRowIterator_4_8Bit)},
        {"palette4", "-t", typeid(TiffTileRowIterator_4_8Bit)},
        {"gray16", "-c none", typeid(TiffRowIteratorUC16Bit)},
        {"gray16", "-c zip", typeid(TiffRowIterator16Bit)},
        {"gray16", "-t", typeid(TiffTileRowIterator16Bit)},
        {"gray16-alpha", "-c none", typeid(TiffRowIteratorUCFloat)},
        {"float32", "-c none", typeid(TiffRowIteratorUCFloat)},
        {"float32", "-c lzw", typeid(TiffRowIteratorFloat)},
        {"float32", "-c zip -t", typeid(TiffTileRowIteratorFloat)},
        {"rgb", "-c none", typeid(TiffRowIteratorUC32Bit)},
        {"rgb", "-c lzw", typeid(TiffRowIterator32Bit)},
        {"rgb", "-c lzw -t", typeid(TiffTileRowIterator32Bit)},
        {"rgb", "-c jpeg -r 16", typeid(TiffRowIterator32Bit)},  // the JPEG library makes RGB
        {"rgb", "-c jpeg -t", typeid(TiffTileRowIterator32Bit)},
        {"rgb", "-p separate", typeid(TiffEncodedRowIterator32Bit)},
        {"rgb", "-p separate -t", typeid(TiffEncodedTileRowIterator32Bit)},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string out = m_sources.file("choice" + std::to_string(n++) + ".tif");
        // Rows without -c leave the compression to tiffcp, which then keeps that of the source
        // file.
        ASSERT_TRUE(make("tiffcp " + c.options + " " + m_sources.path(c.source) + " " + out));
        const tiff_test::Frame f = tiff_test::openFrame(out);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        ASSERT_TRUE(rows) << c.source << " " << c.options;
        // typeid on a reference to a polymorphic object gives the class it was created as. The
        // match is exact: an iterator derived from the expected class would fail.
        const Pixa::RowIteratorInterface& chosen = *rows;
        EXPECT_EQ(typeid(chosen), c.iterator) << c.source << " " << c.options;
    }
    // The frame can be opened and described, but 16-bit colour has no row iterator, so callers
    // must be ready for null.
    EXPECT_EQ(tiff_test::openFrame(corpus("rgb-3c-16b.tiff")).frame->createRowIterator(), nullptr);
    // The temporary Frame ends with this statement, so from here on only the iterator's type is
    // looked at and no row is read.
    std::unique_ptr<Pixa::RowIteratorInterface> oldJpeg(
        tiff_test::openFrame(corpus("ojpeg_zackthecat_subsamp22_single_strip.tiff")).frame->createRowIterator());
    ASSERT_TRUE(oldJpeg);
    const Pixa::RowIteratorInterface& chosen = *oldJpeg;
    // The same class that serves tiles in separate planes, although no tile option was used to
    // make this file.
    EXPECT_EQ(typeid(chosen), typeid(TiffEncodedTileRowIterator32Bit));
}

TEST_F(TiffRowIteratorTest, FourBitLevelsSpreadOverTheByteAndRegionsClamp)
{
    // Five pixels: the fifth comes from the high half of the third byte.
    const std::string file = m_sources.file("five.tif");
    // Row 0 holds the levels 0, 3, 6, 9, 12 and row 1 holds 15, 14, 13, 12, 11. Five levels of
    // four bits fill two and a half bytes.
    ASSERT_TRUE(tiff_test::writeTiff(file, 5, 2, 4, 1, PHOTOMETRIC_MINISBLACK,
                                     [](uint32_t x, uint32_t y, uint16_t) { return y ? 15 - x : x * 3; },
                                     [](TIFF*) {}));
    const tiff_test::Frame f = tiff_test::openFrame(file);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    const tiff_test::Rows got = tiff_test::readRows(*rows, 5);
    // Each level is multiplied by 17, which repeats its four bits in both halves of the byte: 3
    // becomes 51, 12 becomes 204 and 15 becomes 255, so the full range is reached.
    EXPECT_EQ(got[0], (tiff_test::Bytes{0, 51, 102, 153, 204}));
    EXPECT_EQ(got[1], (tiff_test::Bytes{255, 238, 221, 204, 187}));

    auto* region = dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(rows.get());
    // Both corners lie partly outside an image of two rows and five columns. Row -4 becomes 0, row
    // 9 becomes 1 and column 99 becomes 4, while column 3 is valid and stays.
    region->setStart(-4, 3);
    region->setEnd(9, 99);
    int row = 0;
    int column = 0;
    // Reads back the limits the iterator will use, which are the clamped ones and not those passed
    // in.
    region->getStart(row, column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 3);
    region->getEnd(row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 4);
    // Columns 3 and 4 of the second row are the levels 12 and 11, so 204 and 187. The region
    // starts in the low half of a stored byte, where a reader working by whole bytes would deliver
    // the wrong level.
    EXPECT_EQ(tiff_test::readRows(*rows, 2)[1], (tiff_test::Bytes{204, 187}));
    // Drops the region, after which the same iterator answers for the full five by two image
    // again.
    region->resetRegion();
    EXPECT_EQ(rows->rowLength(), 5);
    EXPECT_EQ(rows->numRows(), 2);
}

// 16-bit gray levels, min-is-black and min-is-white, alone and with an alpha sample, in
// every layout the codec reads them from (whole rows, regions, tiles, the frame's direct
// tile reads): the levels ImageMagick reads from the same file, white at 65535 whatever the
// file stores, and after each level its alpha as ImageMagick reads it. (ImageMagick reads
// min-is-white levels beside alpha as stored: that file is min-is-black here.)
TEST_F(TiffRowIteratorTest, SixteenBitLevelsAreThoseImageMagickReads)
{
    // Only the tag of the copy is changed, so its stored samples equal those of gray16 while their
    // meaning is inverted. The reader has to deliver inverted levels for it.
    const std::string white = m_sources.file("gray16-white.tif");
    ASSERT_TRUE(make("tiffcp " + m_sources.path("gray16") + " " + white + " && tiffset -s 262 0 " + white));
    int n = 0;
    for (const std::string& source : {m_sources.path("gray16"), white, m_sources.path("gray16-alpha")})
        for (const std::string options :
             {"-c none", "-c zip -r 16", "-c none -t -w 64 -l 64", "-c zip -t -w 16 -l 16"}) {
            SCOPED_TRACE(source + " " + options);
            const std::string out = m_sources.file("levels" + std::to_string(n++) + ".tif");
            ASSERT_TRUE(make("tiffcp " + options + " " + source + " " + out));
            // Writes the levels to standard output as raw 16-bit little-endian numbers with no
            // header, so a pixel's place can be computed from its coordinates.
            const std::optional<std::string> magick =
                formats_test::runCommand("/usr/bin/convert " + out + " -depth 16 -endian LSB gray:-");
            const bool withAlpha = source == m_sources.path("gray16-alpha");
            // Run for sources without alpha as well, which keeps the size checks uniform; isLevel
            // looks at the result only when withAlpha is set.
            const std::optional<std::string> alpha =
                formats_test::runCommand("/usr/bin/convert " + out + " -alpha extract -depth 16 -endian LSB gray:-");
            ASSERT_TRUE(magick && alpha);
            const tiff_test::Frame f = tiff_test::openFrame(out);
            ASSERT_TRUE(f.frame);
            int height = 0;
            int width = 0;
            f.frame->getSize(height, width);
            // Two bytes for each of 157 * 151 pixels make 47414. The exact size also guards the
            // offsets that isLevel computes, which are not checked there.
            ASSERT_EQ(magick->size(), 2 * size_t(width) * size_t(height));
            ASSERT_EQ(alpha->size(), magick->size());
            // Whether the delivered pixel is the image's level at x, y (little-endian), and
            // its alpha after it.
            const size_t pixelBytes = withAlpha ? 4 : 2;
            // Takes a pointer to the delivered pixel and its place in the whole image, so rows,
            // regions and tiles can share it. Callers add the offset of their region or tile to x
            // and y.
            const auto isLevel = [&](const uint8_t* pixel, int x, int y) {
                // One offset serves both dumps, as each holds two bytes a pixel: column 13 of row
                // 70 is at 2 * (70 * 157 + 13) = 22006.
                const size_t at = 2 * (size_t(y) * size_t(width) + size_t(x));
                return std::memcmp(pixel, magick->data() + at, 2) == 0 &&
                       (!withAlpha || std::memcmp(pixel + 2, alpha->data() + at, 2) == 0);
            };
            std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
            ASSERT_TRUE(rows);
            const tiff_test::Rows whole = tiff_test::readRows(*rows, pixelBytes * size_t(width));
            int bad = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    bad += !isLevel(&whole[size_t(y)][pixelBytes * size_t(x)], x, y);
            EXPECT_EQ(bad, 0) << "levels differing from ImageMagick's";
            auto* region = dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(rows.get());
            ASSERT_TRUE(region);
            // The region used by expectLibtiffRows, 71 rows of 78 pixels, so pixel 0 of the first
            // delivered row is column 13 of row 70.
            region->setStart(70, 13);
            region->setEnd(140, 90);
            const tiff_test::Rows part = tiff_test::readRows(*rows, pixelBytes * 78);
            bad = 0;
            for (int y = 0; y < 71; ++y)
                for (int x = 0; x < 78; ++x)
                    bad += !isLevel(&part[size_t(y)][pixelBytes * size_t(x)], 13 + x, 70 + y);
            EXPECT_EQ(bad, 0) << "region levels differing from ImageMagick's";
            // Zero for the two layouts in strips, which skips the direct read for them.
            if (const int edge = f.frame->tileEdge(0)) {
                // Holds the full tile with no gap between rows, since these pixels are whole
                // bytes; pixel x, y is therefore found at y * edge + x.
                tiff_test::Bytes tile(pixelBytes * size_t(edge) * size_t(edge));
                // The tile at 1, 1 starts at column and row 64, or 16 for the small tiles, so an
                // error in either tile index moves the levels. It lies wholly inside the image in
                // both layouts.
                ASSERT_TRUE(f.frame->readTile(1, 1, tile.data()));
                bad = 0;
                for (int y = 0; y < edge && edge + y < height; ++y)
                    for (int x = 0; x < edge && edge + x < width; ++x)
                        bad += !isLevel(&tile[pixelBytes * size_t(y * edge + x)], edge + x, edge + y);
                EXPECT_EQ(bad, 0) << "tile levels differing from ImageMagick's";
            }
        }
}

// A caller may pass a buffer shorter than a row, and readRow has to cut the row to fit instead of
// refusing it.
TEST_F(TiffRowIteratorTest, AShortBufferGetsWhatFitsAndNothingMore)
{
    const tiff_test::Frame f = tiff_test::openFrame(m_sources.path("rgb"));
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    // Puts the iterator on its first row; this test calls readRow itself instead of going through
    // readRows.
    rows->start();
    // A full row is 157 * 4 = 628 bytes. Ten bytes end in the middle of the third pixel, so the
    // cut is made by bytes and not by whole pixels.
    Pixa::DataBuffer small(10);
    rows->readRow(small);
    const tiff_test::Rows expected = tiff_test::expectedRows(m_sources.path("rgb"), m_sources.folder());
    EXPECT_TRUE(std::equal(small.data(), small.data() + 10, expected[0].begin()));
}

// A second pass over one iterator gives the rows of the first, which are libtiff's: old
// JPEG strips too, which libtiff's decoder cannot go back to on the handle it read them
// through.
TEST(TiffRowIteratorPasses, ASecondPassReadsTheSameRows)
{
    // Old JPEG, an ordinary colour file and old-style LZW; the last two show that the rule does
    // not hold for the special JPEG path alone.
    for (const char* name : {"ojpeg_chewey_subsamp21_multi_strip.tiff", "rgb-3c-8b.tiff", "quad-lzw-compat.tiff"}) {
        SCOPED_TRACE(name);
        const std::string path = tiff_test::corpus(name);
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        ASSERT_TRUE(rows);
        // All three files are colour images delivered with 32 bits, hence four bytes a pixel.
        const size_t rowBytes = 4 * size_t(rows->rowLength());
        const tiff_test::Rows first = tiff_test::readRows(*rows, rowBytes);
        // Checked against libtiff before the second pass, since two passes that are wrong in the
        // same way would still agree with each other. Whole rows are compared here, fourth byte
        // included.
        EXPECT_EQ(first, tiff_test::libtiffRgba(path));
        // Uses the same iterator object again; a new one would open its own way into the file and
        // prove nothing about going back.
        EXPECT_EQ(tiff_test::readRows(*rows, rowBytes), first);
    }
}

}  // namespace
