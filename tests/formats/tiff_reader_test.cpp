// The TIFF reader: data models and palettes of the frames, direct tile reads, the KDX
// correlation record, side files and the frame's other answers.

#include "formats/framework/world_correlation.h"
#include "formats/raster/tiff/tiff_kdx_correlation.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "formats/raster/tiff/tiff_property_set.h"
#include "imaging/core/codec/format_codec_value_properties.h"
#include "side_file_test_util.h"
#include "tiff_test_util.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>

using formats_test::TemporaryFolder;
using tiff_test::corpus;
using tiff_test::make;
using A = Pixa::DataModelAttributes;

namespace {

// Sample callback for writeTiff where a test looks only at what the tags make the frame answer.
// Every pixel is 0, which in the palette files is index 0 and so a valid entry.
uint32_t zeroSample(uint32_t, uint32_t, uint16_t)
{
    return 0;
}

// Tag callback for files that need nothing beyond what writeTiff sets from its own arguments.
void noTags(TIFF*) {}

// GoogleTest builds a new fixture object for each test, so each has its own folder, and names such
// as rgba.tif or kdx.tif can be used again in another test without meeting an older file.
class TiffReaderTest : public ::testing::Test {
protected:
    // Gives a path only, whether or not the file exists yet. The same name has to give the same
    // string each time, since the data model test compares paths to pick out its floating-point
    // files.
    std::string file(const std::string& name) const { return m_folder.file(name); }

    TemporaryFolder m_folder;
};

// Makes one file for each way the reader can describe pixels, then runs them all through one table
// of expected answers. The making comes first because the table's paths point at the finished
// files.
TEST_F(TiffReaderTest, DescribesEachKindOfImageWithItsDataModel)
{
    const std::string gray = corpus("minisblack-1c-8b.tiff");
    const std::string rgb = corpus("rgb-3c-8b.tiff");
    ASSERT_TRUE(make("/usr/bin/convert " + gray + " -depth 4 " + file("gray4.tif")));
    // For RGB input tiffcp's plain jpeg scheme stores YCbCr. The table still expects the RGB model
    // with 24 bits used, so the colour conversion does not show in the frame's answers.
    ASSERT_TRUE(make("tiffcp -c jpeg -r 16 " + rgb + " " + file("ycbcr.tif")));
    ASSERT_TRUE(make("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + rgb +
                     "').convert('RGBA'); im.save('" + file("rgba.tif") + "')\""));
    // Tag 338 is ExtraSamples; the arguments 1 1 are a count of one and the value 1, associated
    // alpha. Only this tag differs from rgba.tif, yet the expected bits drop from 32 to 24,
    // because this kind of alpha is not counted.
    ASSERT_TRUE(make("cp " + file("rgba.tif") + " " + file("associated.tif") + " && tiffset -s 338 1 1 " +
                     file("associated.tif")));
    // Index i maps to the colour (i, i, i), so the palette is a plain gray ramp. The frame is
    // expected to call this a gray image while still reporting the 256 entries.
    ASSERT_TRUE(make("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + gray +
                     "').convert('P'); im.putpalette([i for i in range(256) for c in range(3)]); im.save('" +
                     file("ramp.tif") + "')\""));
    ASSERT_TRUE(tiff_test::writeTiff(file("gray2.tif"), 8, 8, 2, 1, PHOTOMETRIC_MINISBLACK, zeroSample, noTags));
    // Floating-point samples go out as they are stored; wide counts have no path.
    ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -ot Float32 " + gray + " " + file("float.tif")));
    // A sample range narrows no floating-point samples (a 32-bit pixel of 16 used bits is
    // a 16-bit level with its alpha).
    ASSERT_TRUE(tiff_test::writeTiff(file("floatrange.tif"), 8, 8, 32, 1, PHOTOMETRIC_MINISBLACK, zeroSample,
                                     [](TIFF* tif) {
                                         TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(SAMPLEFORMAT_IEEEFP));
                                         // 40000 lies between 32768 and 65535 and so needs 16
                                         // bits. If the range were applied here, the frame would
                                         // report 16 bits used instead of the expected 32.
                                         TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, uint16_t(40000));
                                     }));
    ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -ot UInt32 " + gray + " " + file("uint32.tif")));
    ASSERT_TRUE(make("/usr/bin/convert " + corpus("minisblack-1c-16b.tiff") + " -alpha set -depth 16 " +
                     file("gray16alpha.tif")));
    // In separate planes, the alpha is not read.
    ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -b 1 -b 1 -co ALPHA=NON-PREMULTIPLIED -co INTERLEAVE=BAND -co "
                     "PHOTOMETRIC=MINISBLACK " + file("gray16alpha.tif") + " " + file("gray16planes.tif")));
    // The bits used follow from the largest sample value: 4095 is 2^12 - 1 and gives 12, while 200
    // is below 256 and gives 8. The samples stay 16 bits wide in the file, so the pixel type must
    // not change.
    for (const int maximum : {4095, 200}) {
        const std::string name = file("max" + std::to_string(maximum) + ".tif");
        ASSERT_TRUE(tiff_test::writeTiff(name, 8, 8, 16, 1, PHOTOMETRIC_MINISBLACK, zeroSample, [&](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, uint16_t(maximum));
        }));
    }

    const struct {
        std::string path;
        int model;
        int pixelType;
        // Bits that carry image data, which can be fewer than the pixel type holds: 24 in a 32-bit
        // RGB pixel, 48 in a 64-bit one, 4 in a gray level delivered as a byte.
        int bits;
        int paletteEntries;
    } cases[] = {
        {corpus("miniswhite-1c-1b.tiff"), A::kBitonalModel, A::kOneBit, 1, 0},
        {gray, A::kGrayModel, A::kEightBit, 8, 0},
        {file("gray4.tif"), A::kGrayModel, A::kEightBit, 4, 0},
        {file("gray2.tif"), A::kGrayModel, A::kEightBit, 2, 0},  // rows of levels spread over a byte
        {corpus("minisblack-1c-16b.tiff"), A::kGeneric, A::kSixteenBit, 16, 0},
        {file("max4095.tif"), A::kGeneric, A::kSixteenBit, 12, 0},
        {file("max200.tif"), A::kGeneric, A::kSixteenBit, 8, 0},
        // A 16-bit level and its alpha a pixel: the level's bits used.
        {file("gray16alpha.tif"), A::kGeneric, A::kThirtyTwoBit, 16, 0},
        {file("gray16planes.tif"), A::kGeneric, A::kSixteenBit, 16, 0},
        {corpus("minisblack-2c-8b-alpha.tiff"), A::kGrayModel, A::kEightBit, 8, 0},
        {corpus("palette-1c-8b.tiff"), A::kPaletteModel, A::kEightBit, 8, 256},
        {corpus("palette-1c-4b.tiff"), A::kPaletteModel, A::kEightBit, 4, 16},
        {corpus("palette-1c-1b.tiff"), A::kPaletteModel, A::kEightBit, 1, 2},
        {file("ramp.tif"), A::kGrayModel, A::kEightBit, 8, 256},
        {rgb, A::kRgbModel, A::kThirtyTwoBit, 24, 0},
        {file("rgba.tif"), A::kRgbModel, A::kThirtyTwoBit, 32, 0},
        {file("associated.tif"), A::kRgbModel, A::kThirtyTwoBit, 24, 0},
        {file("ycbcr.tif"), A::kRgbModel, A::kThirtyTwoBit, 24, 0},
        {corpus("quad-tile.jpg.tiff"), A::kRgbModel, A::kThirtyTwoBit, 24, 0},
        {corpus("rgb-3c-16b.tiff"), A::kGeneric, A::kSixtyFourBit, 48, 0},
        {file("float.tif"), A::kGeneric, A::kThirtyTwoBit, 32, 0},
        {file("floatrange.tif"), A::kGeneric, A::kThirtyTwoBit, 32, 0},
    };
    for (const auto& c : cases) {
        const tiff_test::Frame f = tiff_test::openFrame(c.path);
        // Fatal on purpose, since the next lines go through the pointer; the path in the message
        // tells which row of the table failed.
        ASSERT_TRUE(f.frame) << c.path;
        EXPECT_EQ(f.frame->dataModelType(), c.model) << c.path;
        EXPECT_EQ(f.frame->pixelType(), c.pixelType) << c.path;
        EXPECT_EQ(f.frame->bitsPerPixel(), c.bits) << c.path;
        EXPECT_EQ(f.frame->numPaletteEntries(), c.paletteEntries) << c.path;
        // Only floating-point samples say what their format is.
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> format(f.frame->getPropertyByKind(14));
        // A null property stays null through the cast, so a missing property and one of another
        // class both end up as the -1 below.
        const auto* sample = dynamic_cast<const Pixa::FormatCodecSampleFormatProperty*>(format.get());
        int value = -1;
        const bool floating = c.path == file("float.tif") || c.path == file("floatrange.tif");
        // The two floating files must have the property and get 1 back from getFormat; for the
        // others the property itself must be absent. The number written to value is not checked.
        EXPECT_EQ(sample ? sample->getFormat(value) : -1, floating ? 1 : -1) << c.path;
    }
    // Both files hold 32-bit samples, so the codec has to tell them apart by sample format and not
    // by width: 0 for the floating one, non-zero for the unsigned counts.
    TiffFormatCodec codec;
    EXPECT_EQ(codec.identifyFile(formats_test::pathSpecifier(file("float.tif")), nullptr), 0);
    EXPECT_NE(codec.identifyFile(formats_test::pathSpecifier(file("uint32.tif")), nullptr), 0);
}

// A TIFF colour map has 16-bit entries, but some files fill them with 8-bit values. Two maps that
// differ in a single entry show that this one entry decides how the whole map is reduced to bytes.
TEST_F(TiffReaderTest, PaletteBytesAreTheHighOrTheLowHalvesOfTheColourMap)
{
    // libtiff's own colour map test: 16-bit entries when any entry is above 255.
    uint16_t low[3][16];
    // No entry exceeds 255: red ends at 15 * 16 = 240 and green starts at 255 exactly, the largest
    // value that still leaves the map an 8-bit one.
    for (int i = 0; i < 16; ++i) {
        low[0][i] = uint16_t(i * 16);
        low[1][i] = uint16_t(255 - i);
        low[2][i] = uint16_t(i);
    }
    ASSERT_TRUE(tiff_test::writeTiff(file("low.tif"), 4, 4, 4, 1, PHOTOMETRIC_PALETTE, zeroSample, [&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_COLORMAP, low[0], low[1], low[2]);
    }));
    uint16_t high[3][16];
    // Copies the three rows of 16 as one run of 48 entries, so the two maps are equal until the
    // next line.
    std::copy(&low[0][0], &low[0][0] + 48, &high[0][0]);
    // The one entry above 255. It switches the red and green entries to their high halves too,
    // although those did not change.
    high[2][15] = 256;
    ASSERT_TRUE(tiff_test::writeTiff(file("high.tif"), 4, 4, 4, 1, PHOTOMETRIC_PALETTE, zeroSample, [&](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_COLORMAP, high[0], high[1], high[2]);
    }));

    // Room for 18 colours of three bytes, two more than the palette has. The array starts
    // uninitialised, so a zero found past entry 15 must have been written by getPalette.
    unsigned char rgb[3 * 18];
    tiff_test::openFrame(file("low.tif")).frame->getPalette(18, rgb);
    // Entry 15 of the low map is red 15 * 16 = 240, green 255 - 15 = 240 and blue 15, passed on
    // unchanged.
    EXPECT_EQ(rgb[3 * 15], 240);
    EXPECT_EQ(rgb[3 * 15 + 1], 240);
    EXPECT_EQ(rgb[3 * 15 + 2], 15);
    EXPECT_EQ(rgb[3 * 16], 0);  // beyond the palette
    tiff_test::openFrame(file("high.tif")).frame->getPalette(16, rgb);
    // In the high map red 240 has a high half of 0, and blue 256 has a high half of 1.
    EXPECT_EQ(rgb[3 * 15], 0);
    EXPECT_EQ(rgb[3 * 15 + 2], 1);
}

TEST_F(TiffReaderTest, TilesAreDeliveredInTheRowsLayout)
{
    // Bilevel, 4-bit, extra-sample and YCbCr tiles come in the layout the row iterators
    // deliver, so a file looks the same whether the library reads tiles or rows.
    const std::string rgb = corpus("rgb-3c-8b.tiff");
    // The alpha is a gradient rather than a constant, so a lost, shifted or swapped alpha byte
    // would make rows differ.
    ASSERT_TRUE(make("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + rgb +
                     "').convert('RGBA'); a = Image.linear_gradient('L').resize(im.size); im.putalpha(a); im.save('" +
                     file("rgba.tif") + "')\""));
    const std::string sources[] = {
        corpus("miniswhite-1c-1b.tiff"), corpus("palette-1c-4b.tiff"), corpus("palette-1c-8b.tiff"),
        corpus("minisblack-1c-8b.tiff"), corpus("minisblack-1c-16b.tiff"), rgb, file("rgba.tif"),
    };
    int n = 0;
    std::vector<std::string> tiled;
    for (const std::string& source : sources) {
        tiled.push_back(file("tiled" + std::to_string(n++) + ".tif"));
        // Images of 157 by 151 pixels become three by three tiles of 64. The last column then has
        // 157 - 128 = 29 real columns and the last row 151 - 128 = 23 real rows, which exercises
        // the partly filled tiles.
        ASSERT_TRUE(make("tiffcp -c zip -t -w 64 -l 64 " + source + " " + tiled.back()));
    }
    tiled.push_back(file("ycbcr.tif"));
    ASSERT_TRUE(make("tiffcp -c jpeg -t -w 64 -l 64 " + rgb + " " + tiled.back()));

    for (const std::string& path : tiled) {
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame) << path;
        const tiff_test::Rows expected = tiff_test::expectedRows(path, m_folder.path());
        int height = 0;
        int width = 0;
        f.frame->getSize(height, width);
        ASSERT_EQ(expected.size(), size_t(height)) << path;
        const int edge = f.frame->tileEdge(0);
        ASSERT_EQ(edge, 64) << path;
        // The width of a delivered pixel, taken from the pixel type. The frame's bitsPerPixel()
        // would give the bits used, for example 24 where each pixel takes 32.
        const int bits = A::bitsPerPixel(f.frame->pixelType());
        // The step between rows of a tile comes from the full edge, also for tiles that hang over
        // the right side of the image; only the number of pixels compared is cut there.
        const size_t rowBytes = size_t(A::bytesPerRow(edge, f.frame->pixelType()));
        std::vector<unsigned char> tile(rowBytes * size_t(edge));
        int bad = 0;
        for (int r = 0; r * edge < height; ++r)
            for (int c = 0; c * edge < width; ++c) {
                ASSERT_TRUE(f.frame->readTile(r, c, tile.data())) << path;
                // Stops at the image's last row, because the rows below it in a bottom tile are
                // padding with no counterpart in the expected rows.
                for (int y = r * edge; y < std::min(height, (r + 1) * edge); ++y) {
                    const tiff_test::Bytes row(tile.begin() + ptrdiff_t(size_t(y - r * edge) * rowBytes),
                                               tile.begin() + ptrdiff_t(size_t(y - r * edge + 1) * rowBytes));
                    const size_t count = size_t(std::min(edge, width - c * edge));
                    // Counts differing rows so that a wrong layout gives one failure for the file
                    // instead of one for each row. The tile's pixel 0 is held against the image's
                    // pixel c * 64.
                    bad += !tiff_test::samePixels(row, 0, expected[size_t(y)], size_t(c * edge), count, bits);
                }
            }
        EXPECT_EQ(bad, 0) << path;
        // The number of columns rounded up is the first index outside the image: (157 + 63) / 64 =
        // 3, where the valid columns are 0 to 2. Such a tile must be refused, as must a negative
        // row.
        EXPECT_FALSE(f.frame->readTile(0, (width + edge - 1) / edge, tile.data()));
        EXPECT_FALSE(f.frame->readTile(-1, 0, tile.data()));
    }
}

// tileEdge has one number to describe a tile, so it answers 0 both for a file in strips and for
// tiles whose sides differ.
TEST_F(TiffReaderTest, OnlySquareTilesAreOfferedDirectly)
{
    const std::string gray = corpus("minisblack-1c-8b.tiff");
    ASSERT_TRUE(make("tiffcp -t -w 256 -l 128 " + gray + " " + file("wide.tif")));
    ASSERT_TRUE(make("tiffcp -t -w 256 -l 256 " + gray + " " + file("square.tif")));
    EXPECT_EQ(tiff_test::openFrame(file("wide.tif")).frame->tileEdge(256), 0);
    EXPECT_EQ(tiff_test::openFrame(file("square.tif")).frame->tileEdge(256), 256);
    EXPECT_EQ(tiff_test::openFrame(gray).frame->tileEdge(256), 0);
    // Takes both sizes that isTiled writes back; they are not checked, so one variable serves for
    // both.
    int unused = 0;
    // The wide file still counts as tiled although its tileEdge is 0, so a caller must not take a
    // zero edge to mean strips.
    EXPECT_TRUE(tiff_test::openFrame(file("wide.tif")).frame->isTiled(unused, unused));
    EXPECT_FALSE(tiff_test::openFrame(gray).frame->isTiled(unused, unused));
}

// A small image with private tag 33535 pointing at a KDX directory written after it.
struct KdxFixture {
    // With 18 the numbers open the block; with 14 the fixture puts eight bytes before them.
    uint16_t entryId = 18;
    TIFFDataType tagType = TIFF_LONG;
    // The last of the four numbers. The reader turns it into a resolution by taking its
    // reciprocal, so 0 has no usable result.
    double density = 300;
    // Applies to the tags and the directory, not to the numbers in the block.
    bool bigEndian = false;
    bool truncateBlock = false;
};

// Works in two steps: libtiff writes the image with a tag that already names a fixed offset, then
// the directory and its block are appended by hand at that offset. A failed assertion returns from
// this function only, so the calling test carries on.
void writeKdxFile(const std::string& path, const KdxFixture& k)
{
    // Has to lie beyond the end of the small image, whose size is not known when the tag is set.
    // It also fits in 16 bits, so the short form of the tag can hold the same number.
    constexpr uint32_t kDirectory = 4096;
    // The directory takes 2 + 2 * 12 = 26 bytes, well within the 64 left for it.
    constexpr uint32_t kBlock = kDirectory + 64;
    ASSERT_TRUE(tiff_test::writeTiff(
        path, 8, 8, 8, 1, PHOTOMETRIC_MINISBLACK, zeroSample,
        [&](TIFF* tif) {
            // libtiff refuses to set a tag it does not know, so the tag is first registered on
            // this handle with the type the case asks for.
            const TIFFFieldInfo info = {33535, 1, 1, k.tagType, FIELD_CUSTOM, 1, 0, const_cast<char*>("KDX")};
            TIFFMergeFieldInfo(tif, &info, 1);
            // TIFFSetField is variadic and reads its argument by the registered type: a 32-bit
            // value for a long, a promoted int for a short. The argument's type therefore has to
            // follow the tag's.
            if (k.tagType == TIFF_LONG)
                TIFFSetField(tif, 33535, kDirectory);
            else
                TIFFSetField(tif, 33535, int(kDirectory & 0xFFFF));
        },
        k.bigEndian ? "wb" : "wl"));
    std::string bytes = formats_test::readFile(path);
    // An image reaching past this offset would be cut by the resize below instead of padded.
    ASSERT_LT(bytes.size(), kDirectory);
    bytes.resize(kDirectory, '\0');
    // Appends the lowest size bytes of value in the file's byte order: put(2, 2) adds 00 02 to a
    // big-endian file and 02 00 to a little-endian one.
    auto put = [&](uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += char(k.bigEndian ? value >> (8 * (size - 1 - i)) : value >> (8 * i));
    };
    put(2, 2);  // entries
    // The entry under test comes second, so the reader has to compare ids and walk on from the
    // first. Each entry is 2 + 2 + 4 + 4 = 12 bytes.
    for (const uint16_t id : {uint16_t(5), k.entryId}) {
        put(id, 2);
        put(1, 2);
        put(256, 4);
        put(kBlock, 4);
    }
    bytes.resize(kBlock, '\0');
    if (k.entryId == 14)
        bytes.append(8, '\0');
    // In order: insertion x and y, scale, and density. The correlation test reads these same
    // numbers back.
    for (const double v : {1000.5, 2000.25, 2.0, k.density})
        for (int i = 0; i < 8; ++i)  // little-endian whatever the file's order
            bytes += char(std::bit_cast<uint64_t>(v) >> (8 * i));
    // A whole block is 32 + 240 = 272 bytes, or 280 with the eight leading ones. Without the tail
    // the file ends right after the numbers, and the record must be refused although they are all
    // there.
    if (!k.truncateBlock)
        bytes.append(240, '\0');
    formats_test::writeFile(path, bytes);
}

TEST_F(TiffReaderTest, KdxRecordGivesACorrelationInInches)
{
    const struct {
        KdxFixture fixture;
        bool found;
    } cases[] = {
        {{}, true},
        {{.entryId = 14}, true},
        {{.bigEndian = true}, true},
        {{.entryId = 14, .bigEndian = true}, true},
        {{.tagType = TIFF_SHORT}, false},
        {{.density = 0}, false},  // no infinite resolution
        {{.entryId = 14, .truncateBlock = true}, false},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file; the frame of the case before has gone out of scope
        // by then.
        const std::string path = file("kdx.tif");
        writeKdxFile(path, c.fixture);
        const tiff_test::Frame f = tiff_test::openFrame(path);
        ASSERT_TRUE(f.frame);
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(f.frame->getPropertyByKind(7));
        // Null both when there is no property and when it is another kind of correlation; either
        // counts as not found.
        const auto* kdx = dynamic_cast<TiffKdxCorrelation*>(property.get());
        EXPECT_EQ(kdx != nullptr, c.found) << c.fixture.entryId << " " << c.fixture.bigEndian;
        if (!kdx)
            continue;
        const formats_test::Georeference g = formats_test::georeferenceOf(*kdx);
        EXPECT_EQ(g.insertion.x, 1000.5);
        EXPECT_EQ(g.insertion.y, 2000.25);
        EXPECT_EQ(g.scale.x, 2.0);
        // A density of 300 to the inch makes a pixel 1/300 inch wide. The division is why this
        // comparison allows rounding, while 1000.5, 2000.25 and 2.0 are exact in binary and
        // compared exactly.
        EXPECT_DOUBLE_EQ(g.resolution.x, 1 / 300.0);
        EXPECT_DOUBLE_EQ(g.resolution.y, 1 / 300.0);
        EXPECT_EQ(g.units, Pixa::FormatCodecCorrelation::kInches);
    }
}

TEST_F(TiffReaderTest, PrivateTagsAreReadByName)
{
    writeKdxFile(file("kdx.tif"), {});
    const tiff_test::Frame f = tiff_test::openFrame(file("kdx.tif"));
    Pixa::StringBuffer name;
    // Properties are looked up by text, so the tag number has to be put into the name form the
    // frame recognises; the name checked below shows that form.
    privateTagPropertyName(33535, name);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(f.frame->getProperty(name));
    const auto* tag = dynamic_cast<TiffPrivateTag*>(property.get());
    ASSERT_NE(tag, nullptr);
    // One value of type long takes four bytes, which is what copyValue writes here. A tag with
    // more values would need a larger buffer.
    uint32_t value = 0;
    EXPECT_EQ(tag->fieldType(), TIFF_LONG);
    EXPECT_EQ(tag->valueCount(), 1u);
    EXPECT_TRUE(tag->copyValue(&value));
    // The tag's own value, the directory's offset, and not the record it leads to.
    EXPECT_EQ(value, 4096u);
    EXPECT_EQ(tiff_test::text(tag->getName()), "$TIFF_Private_Tag#33535");
    // A well-formed name for a tag the file lacks gives null rather than an empty property.
    privateTagPropertyName(40000, name);
    EXPECT_EQ(f.frame->getProperty(name), nullptr);
}

// GeoTIFF's ASCII parameters, a private text libtiff knows without a count, are read as the
// text with its terminating zero; the baseline texts are no private tags.
TEST_F(TiffReaderTest, PrivateTextsAreReadWithTheirZero)
{
    ASSERT_TRUE(tiff_test::writeTiff(file("texts.tif"), 8, 4, 8, 1, PHOTOMETRIC_MINISBLACK, zeroSample, [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "a scan");
        // The text has 29 characters, so sizeof gives 30 with the terminating zero, and that is
        // the count written to the tag.
        const char citation[] = "WGS 84 / UTM zone 33N|WGS 84|";
        EXPECT_TRUE(TiffPrivateTag(34737, TIFF_ASCII, sizeof citation, citation).writeTag(tif));
    }));
    const tiff_test::Frame f = tiff_test::openFrame(file("texts.tif"));
    // Hands the property to the caller, who must keep the returned pointer for as long as the cast
    // tag is used.
    const auto tagNamed = [&](int number) {
        Pixa::StringBuffer name;
        privateTagPropertyName(number, name);
        return std::unique_ptr<Pixa::FormatCodecPropertyInterface>(f.frame->getProperty(name));
    };
    const auto property = tagNamed(34737);
    const auto* tag = dynamic_cast<TiffPrivateTag*>(property.get());
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->fieldType(), TIFF_ASCII);
    const std::string text = "WGS 84 / UTM zone 33N|WGS 84|";
    ASSERT_EQ(tag->valueCount(), text.size() + 1);
    // Filled with x so that the zero compared below must come from copyValue and not from the
    // string's own start value.
    std::string value(text.size() + 1, 'x');
    EXPECT_TRUE(tag->copyValue(value.data()));
    EXPECT_EQ(value, text + '\0');
    // The description is present in the file, so null here means the name lookup leaves baseline
    // tags out.
    EXPECT_EQ(tagNamed(TIFFTAG_IMAGEDESCRIPTION), nullptr);
}

TEST_F(TiffReaderTest, ReportsByteOrderOrientationAndSideFiles)
{
    ASSERT_TRUE(tiff_test::writeTiff(file("big.tif"), 8, 4, 8, 1, PHOTOMETRIC_MINISBLACK, zeroSample, [](TIFF* tif) {
        // ORIENTATION_RIGHTTOP is 6 in libtiff, while the frame is expected to answer 5, counting
        // from 0.
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_RIGHTTOP));
    }, "wb"));
    ASSERT_TRUE(tiff_test::writeTiff(file("little.tif"), 8, 4, 8, 1, PHOTOMETRIC_MINISBLACK, zeroSample, noTags, "wl"));
    // A world file beside the image with the same base name: pixel width, two rotation terms,
    // negative pixel height, then x and y of the upper left pixel.
    formats_test::writeFile(file("little.tfw"), "2\n0\n0\n-2\n100\n200\n");

    // Walks the frame's property set for the text of the byte order kind and gives an empty string
    // if there is none. The iterator is owned here, while the properties it shows are only looked
    // at.
    auto byteOrder = [](TiffReadFileFrame& frame) {
        std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame.createPropertySetIterator());
        for (set->start(); !set->endOfList(); set->step())
            if (auto* t = dynamic_cast<TiffText*>(set->current()); t && t->kind() == TiffProperty::kByteOrderKind) {
                Pixa::StringBuffer value;
                t->getValue(value);
                return tiff_test::text(value);
            }
        return std::string();
    };
    const tiff_test::Frame big = tiff_test::openFrame(file("big.tif"));
    const tiff_test::Frame little = tiff_test::openFrame(file("little.tif"));
    EXPECT_EQ(byteOrder(*big.frame), tiff_test::catalogueText(14173));
    EXPECT_EQ(byteOrder(*little.frame), tiff_test::catalogueText(14174));
    EXPECT_EQ(big.frame->orientation(), 5);
    EXPECT_EQ(little.frame->orientation(), 0);

    // Kind 7 is also what the KDX test asks for, so one request covers both sources of a
    // correlation. Here it comes from the side file, and the big-endian file, with neither source,
    // gives null.
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> world(little.frame->getPropertyByKind(7));
    EXPECT_NE(dynamic_cast<FormatCodecWorldCorrelation*>(world.get()), nullptr);
    EXPECT_EQ(big.frame->getPropertyByKind(7), nullptr);
}

}  // namespace
