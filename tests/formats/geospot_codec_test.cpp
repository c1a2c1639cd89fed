// The GeoSPOT codec: header, colour and rotation files as the tests write them, and raw
// images GDAL wrote as EHdr files (gray, 16-colour palette, RGB, 16-bit) whose headers
// the tests edit; rows are compared with GDAL's own reading of the same files.

#include "formats/geospatial/geospot/geospot_format_codec.h"
#include "formats/geospatial/geospot/spot_header.h"
#include "formats/geospatial/geospot/spot_properties.h"
#include "formats/geospatial/geospot/spot_read_file.h"
#include "formats_test_util.h"
#include "region_rows_test_util.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <memory>
#include <numbers>

using formats_test::TemporaryFolder;

namespace {

// The header parsed for a raw file of rawSize bytes, with these companions beside it.
SpotHeader parse(const TemporaryFolder& folder, const std::string& header, int64_t rawSize,
                 const std::string& colors = {}, const std::string& colorExtension = ".clr",
                 const std::string& rotation = {})
{
    // The counter gives each call its own base name. Without it a colour or rotation file from an
    // earlier case would be picked up by the next one.
    static int n = 0;
    const std::string base = folder.file(std::string("h") + std::to_string(n++));
    // The content is filler: the header is judged against the size of the raw file, not its bytes.
    formats_test::writeFile(base + ".bil", std::string(size_t(rawSize), 'r'));
    formats_test::writeFile(base + ".hdr", header);
    // An empty text means that no such file is written, not that an empty one is.
    if (!colors.empty())
        formats_test::writeFile(base + colorExtension, colors);
    if (!rotation.empty())
        formats_test::writeFile(base + ".rep", rotation);
    // The companions end with this call, so the header returned must hold the values it needs
    // itself.
    SpotCompanions companions(nullptr, formats_test::pathSpecifier(base + ".bil"), nullptr);
    return SpotHeader(companions, rawSize);
}

// 0 is a header the codec can read, 1 a consistent one whose layout is not supported, and 2 one
// that lacks a keyword or contradicts itself or the raw size.
TEST(SpotHeader, StatusesOfTheKeywordRules)
{
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::string header;
        int64_t rawSize;
        int status;
    };
    // Several sizes are chosen so that careless arithmetic would accept them. -4 columns by -2
    // rows gives 8, the size of the raw file; 8 bytes of rows with a skip of -8 gives 0; 65536
    // rows of 65536 bytes is 2^32, which is 0 in 32 bits. The others overfill a record: three band
    // rows of 4 bytes need 12 of 8, and four 16-bit samples need 8 of 4.
    const Case cases[] = {
        {"lower case keywords", "ncols 4\nnrows 2\n", 8, 0},
        {"no NROWS", "NCOLS 4\n", 8, 2},
        {"raw one byte longer", "NCOLS 4\nNROWS 2\n", 9, 2},
        {"big-endian", "BYTEORDER motorola\nNCOLS 4\nNROWS 2\n", 8, 1},
        {"three bands without BAND_RGB", "NCOLS 4\nNROWS 2\nNBANDS 3\n", 24, 1},
        {"three bands BAND_RGB 321", "NCOLS 4\nNROWS 2\nNBANDS 3\nBAND_RGB 321\n", 24, 0},
        {"BAND_RGB 2", "NCOLS 4\nNROWS 2\nNBANDS 3\nBAND_RGB 2\n", 24, 1},
        {"two bands", "NCOLS 4\nNROWS 2\nNBANDS 2\n", 16, 1},
        {"one band of 32 bits", "NCOLS 4\nNROWS 2\nNBITS 32\n", 32, 1},
        {"one band of 16 bits", "NCOLS 4\nNROWS 2\nNBITS 16\n", 16, 0},
        // A row record that wraps round in 32 bits matches an empty file there.
        {"rows × record past 32 bits", "NCOLS 1\nNROWS 65536\nTOTALROWBYTES 65536\n", 0, 2},
        {"band rows past the record", "NCOLS 4\nNROWS 1\nNBANDS 3\nBAND_RGB 1\nBANDROWBYTES 4\nTOTALROWBYTES 8\n", 8, 2},
        {"record skip past the record", "NCOLS 4\nNROWS 1\nRECORDSKIPBYTES 2\nTOTALROWBYTES 4\n", 4, 2},
        {"negative columns", "NCOLS -4\nNROWS -2\n", 8, 2},
        {"negative skip", "NCOLS 4\nNROWS 2\nSKIPBYTES -8\n", 0, 2},
        {"16-bit samples past the record", "NCOLS 4\nNROWS 1\nNBITS 16\nTOTALROWBYTES 4\n", 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(folder, c.header, c.rawSize).status(), c.status);
    }
}

TEST(SpotHeader, ValuesAfterTheKeyword)
{
    TemporaryFolder folder;
    // The character after the keyword is skipped whatever it is.
    SpotHeader h = parse(folder, "NCOLS=512\nNROWS 1\n", 512);
    EXPECT_EQ(h.status(), 0);
    // The equals sign stands where a blank would, so the number is read in full after it.
    EXPECT_EQ(h.columns(), 512);
    // On the last line, without a final line feed, the keyword is found anywhere in it.
    h = parse(folder, "NCOLS 4\nNROWS 2\nRECORDSKIPBYTES 10", 2 * 14 + 10);
    EXPECT_EQ(h.status(), 0);
    // RECORDSKIPBYTES contains SKIPBYTES, so on the last line both keywords find the same 10. The
    // raw size follows suit: two records of 4 + 10 bytes and 10 bytes skipped in front, 38 in all.
    EXPECT_EQ(h.skipBytes(), 10);
    EXPECT_EQ(h.recordSkipBytes(), 10);
    h = parse(folder, "NCOLS 4\nSKIPBYTES 0\nNROWS 2\nRECORDSKIPBYTES 10", 2 * 14);
    EXPECT_EQ(h.status(), 0);
    // SKIPBYTES now has a line of its own further up, which wins over the match inside the last
    // line. The raw size is therefore 28, with nothing skipped in front.
    EXPECT_EQ(h.skipBytes(), 0);
    // A keyword at the very end of the text has no value to read past.
    h = parse(folder, "NROWS 1\nNCOLS", 0);
    EXPECT_EQ(h.status(), 2);
}

TEST(SpotHeader, ResolutionUnitsInsertionAndRotation)
{
    TemporaryFolder folder;
    SpotHeader h = parse(folder, "NCOLS 4\nNROWS 2\nXDIM 30\nYDIM 30\nMAPUNITS meters\nULXMAP 100\nULYMAP 200\n", 8);
    // Resolution is pixels per centimetre: a pixel of 30 metres is 3000 centimetres, which gives
    // 1/3000.
    EXPECT_DOUBLE_EQ(h.resolutionX(), 1.0 / 3000);
    EXPECT_DOUBLE_EQ(h.resolutionY(), 1.0 / 3000);
    EXPECT_EQ(h.resolutionUnits(), SpotHeader::kCentimeters);
    EXPECT_DOUBLE_EQ(h.insertionX(), 100);
    // The insertion point is moved from the top of the image to its bottom, by the rows times the
    // vertical resolution: 2 / 3000.
    EXPECT_DOUBLE_EQ(h.insertionY(), 200 - 2.0 / 3000);

    h = parse(folder, "NCOLS 4\nNROWS 2\nXDIM 30\nMAPUNITS meters\n", 8);
    // XDIM without YDIM is not enough: the metres are not applied, no units are reported and the
    // vertical resolution is not 1/3000.
    EXPECT_EQ(h.resolutionUnits(), SpotHeader::kNoUnits);
    EXPECT_DOUBLE_EQ(h.resolutionY(), 0.5);
    EXPECT_DOUBLE_EQ(h.insertionX(), 0);

    h = parse(folder, "NCOLS 4\nNROWS 2\nXDIM 2\nYDIM 2\nMAPUNITS FEET\n", 8);
    EXPECT_EQ(h.resolutionUnits(), SpotHeader::kInches);
    // Feet are turned into inches: a pixel of 2 feet is 24 inches, so 1/24. The unit is written in
    // capitals here and in small letters above, and both are understood.
    EXPECT_DOUBLE_EQ(h.resolutionY(), 0.5 / 12);

    h = parse(folder, "NCOLS 4\nNROWS 2\n", 8, {}, {}, "PIXEL_ROTATION_SIN 0.5\n");
    // The rotation is kept in degrees: the arc sine of 0.5 is 30, and the arc cosine below gives
    // 60.
    EXPECT_NEAR(h.rotation(), 30, 1e-6);
    h = parse(folder, "NCOLS 4\nNROWS 2\n", 8, {}, {}, "PIXEL_ROTATION_COS 0.5");
    EXPECT_NEAR(h.rotation(), 60, 1e-6);
}

// A file whose entries are all grey becomes a lookup table, and one coloured entry is enough to
// make it a palette. In no case here are both sizes set, and a file without a usable line sets
// neither.
TEST(SpotHeader, ColourFiles)
{
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::string colors;
        const char* extension;
        int paletteEntries;
        int tableSize;
    };
    const Case cases[] = {
        {"all grey", "1 9 9 9\n2 8 8 8\n", ".clr", 0, 256},
        {"one coloured entry", "1 9 9 9\n2 8 7 8\n", ".pal", 256, 0},
        {"index 0 is not read", "0 1 2 3\n", ".clr", 0, 0},
        {"comment", "!1 1 2 3\n2 5 5 5\n", ".clr", 0, 256},
        {"line short of a colour", "1 1 2\n", ".clr", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpotHeader h = parse(folder, "NCOLS 4\nNROWS 2\n", 8, c.colors, c.extension);
        EXPECT_EQ(h.status(), 0);
        EXPECT_EQ(h.paletteEntries(), c.paletteEntries);
        EXPECT_EQ(h.colorTableSize(), c.tableSize);
        // Entry 0 keeps the grey ramp's black.
        EXPECT_EQ(h.palette()[0] + h.palette()[1] + h.palette()[2], 0);
    }
    const SpotHeader h = parse(folder, "NCOLS 4\nNROWS 2\n", 8, "!x\n1 9 9 9\n3 300 2 1\n");
    // Line "!x" is a comment. Index 2 is not listed and keeps the grey ramp's value, and 300 is
    // stored as 44, its low byte.
    EXPECT_EQ(h.channel(0)[1], 9);
    EXPECT_EQ(h.channel(0)[2], 2);
    EXPECT_EQ(h.channel(0)[3], 300 % 256);
}

// An EHdr image GDAL made, its header editable by the test, and GDAL's reading of it.
struct Ehdr {
    // The raw samples, the path handed to the codec; the header is looked for beside it.
    std::string bil;
    std::string hdr;
    std::string pixels;  // GDAL's rows, interleaved by pixel
};

class GeospotCodecTest : public ::testing::Test {
protected:
    // The fixtures are drawn by ImageMagick and converted by GDAL when the tests run, so without
    // either there is nothing to test.
    void SetUp() override
    {
        if (!formats_test::haveProgram("gdal_translate") || !formats_test::haveProgram("convert"))
            GTEST_SKIP() << "GDAL or ImageMagick missing";
    }

    // picture: ImageMagick's drawing and options; output: its format prefix ("PNG8:").
    Ehdr makeEhdr(const std::string& name, const std::string& picture, const std::string& gdalOptions = {},
                  const std::string& output = {})
    {
        // Failures in here are reported by EXPECT, because ASSERT returns without a value and
        // cannot be used in a function that returns one. A failed command therefore lets the test
        // go on, and the size checks after the call stop it.
        Ehdr e;
        const std::string png = folder.file(name + ".png");
        e.bil = folder.file(name + ".bil");
        e.hdr = folder.file(name + ".hdr");
        // GDAL's own reading, in a file whose header does not take the EHdr's name.
        const std::string raw = folder.file(name + "-gdal.raw");
        // The fixed seed keeps the random plasma picture the same from run to run.
        EXPECT_TRUE(formats_test::runCommand(std::string("convert -size ") + std::to_string(kWidth) + std::string("x") + std::to_string(kHeight) +
                                             " -seed 7 " + picture + " '" + output + png + "'"));
        EXPECT_TRUE(PixaTest::runGdal("gdal_translate -q -of EHdr " + gdalOptions + " '" + png + "' '" + e.bil + "'"));
        // Reads the .bil back instead of the PNG, so the comparison is with the very file the
        // codec opens. BIP interleaves by pixel, whatever the order in the file.
        EXPECT_TRUE(PixaTest::runGdal("gdal_translate -q -of ENVI -co INTERLEAVE=BIP '" + e.bil + "' '" + raw + "'"));
        e.pixels = formats_test::readFile(raw);
        return e;
    }

    // Rewrites the whole header with the lines at its end, so it must be called before the file is
    // opened.
    void appendToHeader(const Ehdr& e, const std::string& lines)
    {
        formats_test::writeFile(e.hdr, formats_test::readFile(e.hdr) + lines);
    }

    // The caller owns the reader. The finder is needed for the length of this call only.
    std::unique_ptr<Pixa::ReadImageFileInterface> open(const std::string& bil, Pixa::FindFileInterface* finder = nullptr)
    {
        return std::unique_ptr<Pixa::ReadImageFileInterface>(
            codec.openForRead(formats_test::pathSpecifier(bil), finder));
    }

    // Width and height are odd and unequal, so swapped sides or rows padded to an even length
    // would show.
    static constexpr int kWidth = 41;
    static constexpr int kHeight = 29;
    GeospotFormatCodec codec;
    TemporaryFolder folder;
};

std::string through(const std::string& bytes, const std::array<uint8_t, 256>& table)
{
    std::string out = bytes;
    // The cast to uint8_t matters: char may be signed, and a sample above 127 would then index
    // before the table.
    for (char& c : out)
        c = char(table[uint8_t(c)]);
    return out;
}

// The codec delivers four bytes a pixel; the fourth is an opaque 255. Reversed swaps the first and
// third byte, as BAND_RGB 321 does.
std::string rgbaOf(const std::string& rgb, bool reversed)
{
    std::string out;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const std::string px = rgb.substr(i, 3);
        out += reversed ? std::string{px[2], px[1], px[0]} : px;
        out += '\xff';
    }
    return out;
}

// A grey colour file splits the image into two frames: frame 0 delivers samples after the table,
// frame 1 the raw ones with the table as a property.
TEST_F(GeospotCodecTest, GrayWithAGreyColourFileHasATableAndARawPlane)
{
    const Ehdr e = makeEhdr("gray", "plasma:fractal -colorspace gray -depth 8", "-b 1");
    ASSERT_EQ(e.pixels.size(), size_t(kWidth * kHeight));
    std::string clr = "! inverted\n";
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // Entry 0 stays 0 although inversion would make it 255, because the codec does not take
        // index 0 from a colour file. The file written below leaves it out too.
        table[size_t(i)] = uint8_t(i == 0 ? 0 : 255 - i);
        if (i > 0)
            clr += std::to_string(i) + std::string(" ") + std::to_string(255 - i) + std::string(" ") + std::to_string(255 - i) + " " +
                   std::to_string(255 - i) + "\n";
    }
    formats_test::writeFile(folder.file("gray.clr"), clr);

    EXPECT_EQ(codec.identifyFile(formats_test::pathSpecifier(e.bil), nullptr), 0);
    auto file = open(e.bil);
    ASSERT_EQ(file->numFrames(), 2);
    // The raw file and its header are counted; the colour file is not.
    EXPECT_EQ(file->numFiles(), 2);
    EXPECT_EQ(formats_test::textOf(file->getFile(1).string()), e.hdr);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
    EXPECT_EQ(frame->dataModelType(), 3);
    EXPECT_EQ(frame->bitsPerPixel(), 8);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    EXPECT_EQ(formats_test::readRegionRows(*rows, 1), through(e.pixels, table));

    // A region from column 10 reads from byte 10 of each band row.
    auto& region = dynamic_cast<Pixa::SubRegionRowIteratorInterface&>(*rows);
    region.setStart(2, 10);
    // Both ends belong to the region: rows 2-5 are four rows and columns 10-20 eleven bytes each.
    region.setEnd(5, 20);
    std::string expected;
    for (int r = 2; r <= 5; ++r)
        expected += e.pixels.substr(size_t(r * kWidth + 10), 11);
    // The same iterator has already delivered the whole image and starts again with the new
    // region.
    EXPECT_EQ(formats_test::readRegionRows(*rows, 1), through(expected, table));

    std::unique_ptr<Pixa::ReadImageFileFrameInterface> plane(file->openFrame(1));
    EXPECT_EQ(plane->frameNumber(), 1);
    EXPECT_EQ(plane->dataModelType(), 0);
    rows.reset(plane->createRowIterator());
    // The plane skips the table, so its bytes equal GDAL's.
    EXPECT_EQ(formats_test::readRegionRows(*rows, 1), e.pixels);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> lookup(
        plane->getProperty(Pixa::AsciiStringBuffer("Color Loading table")));
    // The property comes back under its base class; the cast proves its kind before the table is
    // copied.
    const auto* tableProperty = dynamic_cast<const SpotTableLookup*>(lookup.get());
    ASSERT_TRUE(tableProperty);
    std::array<uint8_t, 256> copied{};
    tableProperty->copy(256, copied.data());
    EXPECT_EQ(copied, table);
    EXPECT_EQ(std::unique_ptr<Pixa::ReadImageFileFrameInterface>(file->openFrame(2)), nullptr);
}

// GDAL writes the colour file itself when it converts a picture with a palette, so this checks the
// codec on a colour file the test did not write.
TEST_F(GeospotCodecTest, PaletteFromGdalsColourFile)
{
    const Ehdr e = makeEhdr("palette", "plasma:fractal -colors 16", {}, "PNG8:");
    const std::string clr = formats_test::readFile(folder.file("palette.clr"));
    ASSERT_FALSE(clr.empty());
    auto file = open(e.bil);
    ASSERT_EQ(file->numFrames(), 1);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
    ASSERT_EQ(frame->dataModelType(), 2);
    ASSERT_EQ(frame->numPaletteEntries(), 256);
    std::vector<uint8_t> palette(256 * 3);
    frame->getPalette(256, palette.data());
    std::istringstream lines(clr);
    for (int index, r, g, b; lines >> index >> r >> g >> b;) {
        SCOPED_TRACE(index);
        // Entry 0 is expected black whatever GDAL wrote for it, since index 0 is not read.
        const int expected[3] = {index == 0 ? 0 : r, index == 0 ? 0 : g, index == 0 ? 0 : b};
        EXPECT_EQ(palette[size_t(3 * index)], expected[0]);
        EXPECT_EQ(palette[size_t(3 * index + 1)], expected[1]);
        EXPECT_EQ(palette[size_t(3 * index + 2)], expected[2]);
    }
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    // The rows are palette indexes and pass unchanged.
    EXPECT_EQ(formats_test::readRegionRows(*rows, 1), e.pixels);
}

TEST_F(GeospotCodecTest, RgbBandOrdersPlanesAndTables)
{
    const Ehdr e = makeEhdr("rgb", "plasma:fractal -depth 8");
    ASSERT_EQ(e.pixels.size(), size_t(kWidth * kHeight * 3));
    // Kept as GDAL wrote it, so that each pass adds one BAND_RGB line to a clean header and not a
    // second one to the last.
    const std::string header = formats_test::readFile(e.hdr);
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        formats_test::writeFile(e.hdr, header + (reversed ? "BAND_RGB 321\n" : "BAND_RGB 123\n"));
        auto file = open(e.bil);
        ASSERT_EQ(file->numFrames(), 1);
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
        EXPECT_EQ(frame->dataModelType(), 1);
        EXPECT_EQ(frame->bitsPerPixel(), 24);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
        EXPECT_EQ(formats_test::readRegionRows(*rows, 4), rgbaOf(e.pixels, reversed));
    }

    // A colour file gives each band a plane with its place and its channel's table.
    formats_test::writeFile(e.hdr, header + "BAND_RGB 321\n");
    formats_test::writeFile(folder.file("rgb.pal"), "1 10 20 30\n2 11 21 31\n");
    auto file = open(e.bil);
    // The combined RGB frame comes first, followed by one plane for each band.
    ASSERT_EQ(file->numFrames(), 4);
    for (int band = 0; band < 3; ++band) {
        SCOPED_TRACE(band);
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> plane(file->openFrame(band + 1));
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> mapping(
            plane->getProperty(Pixa::AsciiStringBuffer("Planar mapping")));
        ASSERT_TRUE(dynamic_cast<SpotPlanarMapping*>(mapping.get()));
        // The place of the band in the file, not its colour.
        EXPECT_EQ(dynamic_cast<SpotPlanarMapping&>(*mapping).getValue(), band);
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> lookup(
            plane->getProperty(Pixa::AsciiStringBuffer("Color Loading table")));
        std::array<uint8_t, 256> table{};
        dynamic_cast<SpotTableLookup&>(*lookup).copy(256, table.data());
        // Band 0 holds blue here, band 2 red.
        EXPECT_EQ(table[1], 30 - 10 * band);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(plane->createRowIterator());
        // GDAL's pixels are interleaved, so a band is every third byte from its own offset. The
        // plane is compared raw, without its table.
        std::string bandBytes;
        for (size_t i = size_t(band); i < e.pixels.size(); i += 3)
            bandBytes += e.pixels[i];
        EXPECT_EQ(formats_test::readRegionRows(*rows, 1), bandBytes);
    }
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    const std::string rgba = formats_test::readRegionRows(*rows, 4);
    // Red from band 2 through the red table: a sample of 1 becomes 10, of 2 11.
    for (size_t i = 0; i < size_t(kWidth * kHeight); ++i) {
        const uint8_t sample = uint8_t(e.pixels[3 * i + 2]);
        // Only indexes 1 and 2 are in the colour file; other samples pass through the grey ramp
        // unchanged.
        const uint8_t expected = sample == 1 ? 10 : sample == 2 ? 11 : sample;
        ASSERT_EQ(uint8_t(rgba[4 * i]), expected) << i;
    }
}

// A 16-bit band is offered as a single plane, and its two-byte samples are delivered in the order
// they have in the file.
TEST_F(GeospotCodecTest, SixteenBitImageIsOneBandPlane)
{
    const Ehdr e = makeEhdr("g16", "plasma:fractal -colorspace gray -depth 16", "-b 1 -ot UInt16");
    ASSERT_EQ(e.pixels.size(), size_t(kWidth * kHeight * 2));
    auto file = open(e.bil);
    ASSERT_EQ(file->numFrames(), 1);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> plane(file->openFrame(0));
    EXPECT_EQ(plane->bitsPerPixel(), 16);
    EXPECT_EQ(plane->pixelType(), 2);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(plane->createRowIterator());
    EXPECT_EQ(formats_test::readRegionRows(*rows, 2), e.pixels);
}

TEST_F(GeospotCodecTest, Georeference)
{
    const Ehdr e = makeEhdr("geo", "plasma:fractal -colorspace gray -depth 8", "-b 1");
    // The rotation file has to be there before the image is opened.
    formats_test::writeFile(folder.file("geo.rep"), "PIXEL_ROTATION_SIN 0.5\n");
    appendToHeader(e, "XDIM 30\nYDIM 30\nMAPUNITS meters\nULXMAP 1000\nULYMAP 2000\n");
    auto file = open(e.bil);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> byKind(frame->getPropertyByKind(7));
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> byName(
        frame->getProperty(Pixa::AsciiStringBuffer("Spot correlation")));
    // The same georeference can be asked for by name or by kind 7; the values below are read from
    // the second.
    ASSERT_TRUE(byName);
    const auto& correlation = dynamic_cast<const SpotCorrelation&>(*byKind);
    Pixa::Vector2d resolution;
    correlation.getResolution(resolution);
    EXPECT_DOUBLE_EQ(resolution.x, 1.0 / 3000);
    Pixa::FormatCodecCorrelation::Units units{};
    correlation.getResolutionUnits(units);
    EXPECT_EQ(units, Pixa::FormatCodecCorrelation::kCentimeters);
    Pixa::Point3d origin{};
    correlation.getInsertionPoint(origin);
    EXPECT_DOUBLE_EQ(origin.x, 1000);
    // The vertical insertion is lowered by the image height, 29 rows of 1/3000 each.
    EXPECT_DOUBLE_EQ(origin.y, 2000 - kHeight / 3000.0);
    double radians = 0;
    correlation.getRotation(radians);
    // The property answers in radians: a sine of 0.5 is 30 degrees, or pi / 6.
    EXPECT_NEAR(radians, std::numbers::pi / 6, 1e-9);
    EXPECT_EQ(std::unique_ptr<Pixa::FormatCodecPropertyInterface>(frame->getPropertyByKind(6)), nullptr);
}

// Hands out the header kept in another folder, and counts its calls.
class HeaderFinder : public Pixa::FindFileInterface {
public:
    explicit HeaderFinder(std::string header) : m_header(std::move(header)) {}
    // The extension may arrive with or without its dot. Other companions, such as colour files,
    // are answered with false, so the header is the one file it supplies.
    bool findNext(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::StringBuffer& pattern,
                  Pixa::FileSpecifier& next) override
    {
        // Counted before the pattern is looked at, so refused requests count as well.
        ++calls;
        const std::string extension = formats_test::textOf(pattern);
        if (extension != "hdr" && extension != ".hdr")
            return false;
        next = formats_test::pathSpecifier(m_header);
        return true;
    }
    bool check(const Pixa::ImageFormatCodec*, const Pixa::FileSpecifier&, const Pixa::FileSpecifier&,
               Pixa::FileSpecifier&) override
    {
        return false;
    }

    int calls = 0;

private:
    std::string m_header;
};

TEST_F(GeospotCodecTest, AFinderServesOnlyTheCallThatPassedIt)
{
    const Ehdr e = makeEhdr("found", "plasma:fractal -colorspace gray -depth 8", "-b 1");
    const std::string elsewhere = folder.file("elsewhere.hdr");
    // With the header moved away, a search beside the raw file must fail and only the finder can
    // supply it.
    std::filesystem::rename(e.hdr, elsewhere);
    const Pixa::FileSpecifier raw = formats_test::pathSpecifier(e.bil);

    // Declared outside the block so that the opened file outlives the finder. If the file or the
    // codec kept a pointer to it, the calls below would reach a dead object.
    std::unique_ptr<Pixa::ReadImageFileInterface> found;
    {
        HeaderFinder finder(elsewhere);
        EXPECT_EQ(codec.identifyFile(raw, &finder), 0);
        found = open(e.bil, &finder);
        EXPECT_GT(finder.calls, 0);
    }
    ASSERT_EQ(found->numFrames(), 1);
    EXPECT_EQ(formats_test::textOf(found->getFile(1).string()), elsewhere);
    // The finder is gone: later calls without one look beside the raw file only.
    EXPECT_EQ(codec.identifyFile(raw, nullptr), 2);
    // Opening without a usable header still gives a reader, one with no frames and not null.
    EXPECT_EQ(open(e.bil)->numFrames(), 0);
    // Opens from the reader that already knows its files, so the header in the other folder is
    // used again without a finder.
    std::unique_ptr<Pixa::ReadImageFileInterface> again(codec.openForReadFrom(*found));
    ASSERT_EQ(again->numFrames(), 1);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(again->openFrame(0));
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    EXPECT_EQ(formats_test::readRegionRows(*rows, 1), e.pixels);
}

// Each reader (gray, RGB from three band rows, one 16-bit band) delivers the rows the
// file still holds whole and fails at the first it cuts, however little is missing.
TEST_F(GeospotCodecTest, EveryReaderFailsAtTheFirstRowCut)
{
    struct Case {
        const char* name;
        const char* source;
        const char* bands;
        // Differs from the bytes in the file for RGB: a row is 3 * 41 = 123 bytes stored and 4 *
        // 41 = 164 delivered.
        int bytesPerPixel;  // delivered
        int recordBytes;
    };
    for (const Case& c : {Case{"g8", "plasma:fractal -colorspace gray -depth 8", "-b 1", 1, kWidth},
                          Case{"rgb8", "plasma:fractal -depth 8", "", 4, 3 * kWidth},
                          Case{"g16", "plasma:fractal -colorspace gray -depth 16", "-b 1 -ot UInt16", 2, 2 * kWidth}}) {
        SCOPED_TRACE(c.name);
        const Ehdr e = makeEhdr(c.name, c.source, c.bands);
        // Three bands are accepted only with their order stated.
        if (c.bytesPerPixel == 4)
            formats_test::writeFile(e.hdr, formats_test::readFile(e.hdr) + "BAND_RGB 123\n");
        auto file = open(e.bil);
        ASSERT_EQ(file->numFrames(), 1);
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
        std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
        // Read before any cut, as the reference for the rows that must survive. The same iterator
        // then goes on to read the shortened file.
        const std::string whole = formats_test::readRegionRows(*rows, c.bytesPerPixel);
        ASSERT_EQ(whole.size(), size_t(kWidth * kHeight * c.bytesPerPixel));
        // From the last row to the first, because each step shortens the file that the one before
        // left. Growing it again would fill the gap with zeros and not with the lost samples.
        for (const int cutRow : {kHeight - 1, 3, 0}) {
            // Leaves the cut row one byte short. For the gray image and row 28 that is 41 * 29 - 1
            // = 1188 bytes, so 28 rows are whole; for row 0 none is.
            std::filesystem::resize_file(e.bil, uintmax_t(c.recordBytes) * uintmax_t(cutRow + 1) - 1);
            const auto [got, code] = formats_test::regionRowsUntilFailure(*rows, c.bytesPerPixel);
            EXPECT_EQ(got, whole.substr(0, size_t(kWidth * c.bytesPerPixel * cutRow))) << cutRow;
            EXPECT_EQ(code, Pixa::kCodecCorruptImage) << cutRow;
        }
    }
}

TEST_F(GeospotCodecTest, DamagedCompanionsAndRowsCutAfterOpening)
{
    const Ehdr e = makeEhdr("cut", "plasma:fractal -colorspace gray -depth 8", "-b 1");
    // A colour file beyond the size limit is ignored; a cut header is not this format.
    formats_test::writeFile(folder.file("cut.clr"), std::string(SpotHeader::kMostTextBytes + 1, '\n'));
    auto file = open(e.bil);
    // One frame and not two: the oversized colour file gave no table, and the image still opens.
    ASSERT_EQ(file->numFrames(), 1);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    // Two rows whole, the third cut: the read fails there.
    std::filesystem::resize_file(e.bil, kWidth * 2 + 5);
    const auto [got, code] = formats_test::regionRowsUntilFailure(*rows, 1);
    EXPECT_EQ(got, e.pixels.substr(0, size_t(kWidth * 2)));
    EXPECT_EQ(code, Pixa::kCodecCorruptImage);

    const std::string header = formats_test::readFile(e.hdr);
    // Ends the header before NCOLS, a keyword it cannot do without. Identification answers 2, and
    // opening gives a reader without frames.
    formats_test::writeFile(e.hdr, header.substr(0, header.find("NCOLS")));
    EXPECT_EQ(codec.identifyFile(formats_test::pathSpecifier(e.bil), nullptr), 2);
    EXPECT_EQ(open(e.bil)->numFrames(), 0);
}

}  // namespace
