// The DOQ codec: the keyword header read line by line, rows of gray and RGB files (from
// ImageMagick's raw rows) whole and by region, properties and georeference, GDAL's own
// reading of the same files, and files whose sizes do not hold.

#include "formats/framework/module_functions.h"
#include "formats/geospatial/doq/doq_format_codec.h"
#include "formats/geospatial/doq/doq_header_reader.h"
#include "formats/geospatial/doq/doq_properties.h"
#include "formats/geospatial/doq/doq_read_file.h"
#include "formats_test_util.h"
#include "region_rows_test_util.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/support/doq_writer.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

using formats_test::TemporaryFolder;
using PixaTest::DoqLine;
using PixaTest::DoqWriter;

namespace {

// Holds a file and its first frame together for one test. Members are destroyed in reverse order,
// so at the end of a scope the frame goes before the file it came from.
struct OpenDoq {
    std::unique_ptr<Pixa::ReadImageFileInterface> file;
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame;
};

// Opens the path and then frame 0. When the file does not open, the frame stays null as well, so a
// test can check the frame alone and knows that both steps worked.
OpenDoq openDoq(DoqFormatCodec& codec, const std::string& path)
{
    OpenDoq doq;
    doq.file.reset(codec.openForRead(formats_test::pathSpecifier(path)));
    if (doq.file)
        doq.frame.reset(doq.file->openFrame(0));
    return doq;
}

// Raw rows of an ImageMagick picture: "gray" or "rgb" samples, 8 bits each.
std::string magickRows(int width, int height, const std::string& kind)
{
    // The fixed seed makes ImageMagick draw the same picture for the same size, and the "-" after
    // the kind sends the bare samples to standard output, with no image header to strip.
    const auto rows = formats_test::runCommand(std::string("convert -size ") + std::to_string(width) + std::string("x") + std::to_string(height) +
                                               " -seed 4 plasma:fractal -depth 8 " + kind + ":-");
    // A failed command gives an empty string, which the size checks of the callers turn into a
    // test failure.
    std::string pixels = rows ? *rows : std::string();
    // The header's last line break takes every CR and LF after it: rows written right
    // after the header must not begin with one.
    if (!pixels.empty() && (pixels[0] == '\r' || pixels[0] == '\n'))
        pixels[0] = 0;
    return pixels;
}

// RGB samples as the codec hands them: red, green, blue, 255.
std::string withAlpha(const std::string& rgb)
{
    // Each three bytes become four, so two pixels of 6 bytes come out as 8. The loop condition
    // drops an incomplete pixel at the end instead of reading past the string.
    std::string out;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out += rgb.substr(i, 3) + '\xff';
    return out;
}

// Rows of a region of an image of width × bytesPerPixel bytes per row.
std::string regionOf(const std::string& image, int width, int bytesPerPixel, int row0, int col0, int row1, int col1)
{
    // Both corners belong to the region, hence the + 1 in the length. With width 37, one byte per
    // pixel and columns 10 to 30, row 3 starts at byte 3 * 37 + 10 = 121 and gives 21 bytes.
    std::string out;
    for (int r = row0; r <= row1; ++r)
        out += image.substr(size_t((r * width + col0) * bytesPerPixel), size_t((col1 - col0 + 1) * bytesPerPixel));
    return out;
}

// Gives each header test a reader on bytes made in memory. The reader opens files by path, so the
// bytes are written to disk first.
class DoqHeaderTest : public ::testing::Test {
protected:
    // A reader on the bytes, kept in a file of the test's folder.
    DoqHeaderReader& readerOn(const std::string& bytes)
    {
        // The counter gives each call a new file name, so a second call in the same test does not
        // write over a file that the previous reader may still have open.
        const std::string path = m_folder.file(std::string("h") + std::to_string(m_files++) + ".doq");
        formats_test::writeFile(path, bytes);
        m_reader = std::make_unique<DoqHeaderReader>();
        EXPECT_TRUE(m_reader->open(formats_test::pathSpecifier(path)));
        // The reference lasts until the next call of readerOn, which replaces the reader. A test
        // that needs two headers must finish with the first before asking for the second.
        return *m_reader;
    }

    // Declared before the reader so that it is destroyed after it: the reader is gone by the time
    // its folder goes.
    TemporaryFolder m_folder;
    std::unique_ptr<DoqHeaderReader> m_reader;
    int m_files = 0;
};

// Puts the same header through both line breaks and expects the same values, whatever the length
// of the line ending.
TEST_F(DoqHeaderTest, LineBreaksQuotesAndRepeatedKeywordsReadAlike)
{
    for (const std::string lineBreak : {"\n", "\r\n"}) {
        // The length tells the two runs apart in a failure message: 1 for LF, 2 for CR LF. The
        // characters themselves would not be readable there.
        SCOPED_TRACE(lineBreak.size());
        DoqWriter writer(lineBreak);
        writer.addQuoted("QUADRANGLE_NAME", "LITTLE CREEK")
            .add("QUADRANT", "LITTLE CREEK")
            .addShort("continued")
            .add("STATE", "OH")
            .add("STATE", "WV")
            .addLayout(6000, 7000, true)
            .add("PRODUCTION_DATE", "1998 7 21")
            .add("WEST_LONGITUDE", "-81 7 30.5");
        DoqHeaderReader& header = readerOn(writer.file(std::string(200, 'x')));
        ASSERT_TRUE(header.isValidHeader());
        // The pixels begin right where the written header ends. The filler is the letter x, so no
        // line break among the data can move that offset.
        EXPECT_EQ(header.dataOffset(), int64_t(writer.header().size()));
        std::string name;
        std::string quadrant;
        ASSERT_TRUE(header.getQuadrangleName(name) && header.getQuadrant(quadrant));
        EXPECT_EQ(name, "LITTLE CREEK");
        // The same text was written twice: the quoted value keeps its blank, while the unquoted
        // one ends at it and gives just the first word. The short line that follows QUADRANT adds
        // nothing to the value.
        EXPECT_EQ(quadrant, "LITTLE");
        int samples = 0;
        int lines = 0;
        ASSERT_TRUE(header.getSamplesAndLines(samples, lines));
        EXPECT_EQ(samples, 6000);
        EXPECT_EQ(lines, 7000);
        int flags = 0;
        EXPECT_TRUE(header.getBandContent(flags));
        // The colour layout reads as 14, where BLACK&WHITE reads as 1 in the next test.
        EXPECT_EQ(flags, 14);
        int count = 0;
        EXPECT_TRUE(header.countKeyword(DoqKeyword::kState, count));
        EXPECT_EQ(count, 2);
        std::vector<std::unique_ptr<Pixa::StringBuffer>> states;
        // The repeated STATE lines come back in file order, so index 1 is the second one.
        ASSERT_TRUE(header.getStrings(DoqKeyword::kState, states, 2));
        EXPECT_EQ(formats_test::textOf(*states[1]), "WV");
        // Asking for more entries than the header has fails as a whole, so a caller should take
        // the number from countKeyword first.
        EXPECT_FALSE(header.getStrings(DoqKeyword::kState, states, 3));
        DoqDate date;
        ASSERT_TRUE(header.getProductionDate(date));
        // Packs the date into one number so that a single check covers its three parts: 1998 *
        // 10000 + 7 * 100 + 21 = 19980721.
        EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, 19980721);
        DoqAngle west;
        ASSERT_TRUE(header.getWestLongitude(west));
        // The sign is carried by the degrees alone; minutes and seconds stay positive. Code that
        // makes decimal degrees must therefore apply the sign to the whole sum.
        EXPECT_EQ(west.degrees, -81);
        EXPECT_EQ(west.minutes, 7u);
        EXPECT_DOUBLE_EQ(west.seconds, 30.5);
        int organization = 0;
        EXPECT_TRUE(header.getBandOrganization(organization));
        EXPECT_EQ(organization, kDoqBip);
    }
}

TEST_F(DoqHeaderTest, HeaderCheckAndValueForms)
{
    struct Case {
        const char* name;
        DoqWriter writer;
        bool valid;
    };
    // These three layout keywords can each be read, yet they do not make a valid header by
    // themselves.
    DoqWriter noRasterOrder;
    noRasterOrder.add("BAND_CONTENT", "BLACK&WHITE").add("BITS_PER_PIXEL", "8").add("SAMPLES_AND_LINES", "4 4");
    DoqWriter complete;
    complete.addLayout(4, 4, false);
    for (const Case& c : {Case{"no RASTER_ORDER", noRasterOrder, false}, Case{"complete", complete, true}}) {
        SCOPED_TRACE(c.name);
        // The 100 bytes after the header let its last line be read, as a line needs that many from
        // its start. Without them the complete header could fail for its length and not for its
        // keywords.
        EXPECT_EQ(readerOn(c.writer.file(std::string(100, '\0'))).isValidHeader(), c.valid);
    }

    // The organization's words: SINGLE FILE only in quotes.
    struct Organization {
        DoqLine line;
        int code;
    };
    // An unquoted SINGLE FILE is not recognised and gives code 0, while the quoted one counts as
    // kDoqBip. BIL and BSQ are single words and read without quotes.
    for (const Organization& o : {Organization{{"BAND_ORGANIZATION", "SINGLE FILE", true}, kDoqBip},
                                  Organization{{"BAND_ORGANIZATION", "SINGLE FILE"}, 0},
                                  Organization{{"BAND_ORGANIZATION", "BIL"}, kDoqBil},
                                  Organization{{"BAND_ORGANIZATION", "BSQ"}, kDoqBsq}}) {
        DoqWriter writer;
        DoqHeaderReader& header = readerOn(writer.line(o.line) + std::string(100, ' '));
        // Starts at a value that no case expects, so the check below also proves that a failed
        // read sets the code to 0 and does not leave it untouched.
        int code = -1;
        EXPECT_EQ(header.getBandOrganization(code), o.code != 0);
        EXPECT_EQ(code, o.code);
    }
    DoqWriter gray;
    gray.add("BAND_CONTENT", "BLACK&WHITE");
    int flags = 0;
    EXPECT_TRUE(readerOn(gray.header() + std::string(100, ' ')).getBandContent(flags));
    EXPECT_EQ(flags, 1);
}

// Pins the limit from both sides: one byte short of a hundred fails, exactly a hundred reads.
TEST_F(DoqHeaderTest, ALineNeedsAHundredBytes)
{
    DoqWriter writer;
    // The keyword line starts at 80: the file must hold 100 bytes from there.
    const std::string bytes = writer.line({"BEGIN_USGS_DOQ_HEADER"}) + writer.line({"BITS_PER_PIXEL", "8"}) +
                              std::string(20, ' ');
    int bits = 0;
    // Cut to 179 bytes, the file has 99 left from offset 80, so the keyword is not found although
    // its line is complete.
    EXPECT_FALSE(readerOn(bytes.substr(0, 80 + 99)).getBitsPerPixel(bits));
    // The 80 bytes of the line and 20 blanks make exactly 100.
    EXPECT_TRUE(readerOn(bytes).getBitsPerPixel(bits));
    EXPECT_EQ(bits, 8);
    // A short line without an asterisk is its blank alone and reads; a line that is
    // neither does not.
    std::string text;
    // The offset is passed in as the place to read from and can be changed by the call, so it is
    // set back to 0 before the second read.
    int64_t offset = 0;
    EXPECT_TRUE(readerOn(" no asterisk" + std::string(120, 'y')).readLine(offset, text));
    EXPECT_EQ(text, " ");
    offset = 0;
    EXPECT_FALSE(readerOn("NOT A LINE" + std::string(120, 'y')).readLine(offset, text));
    // A failed read leaves the offset where it was.
    EXPECT_EQ(offset, 0);
}

// Shares one codec and one folder among the steps of a test. GoogleTest builds a new fixture for
// each test, so no files carry over.
class DoqCodecTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so without ImageMagick the whole fixture
    // is skipped, including tests that make their pixels by hand.
    void SetUp() override
    {
        if (!formats_test::haveProgram("convert"))
            GTEST_SKIP() << "ImageMagick missing";
    }

    DoqFormatCodec codec;
    TemporaryFolder folder;
};

TEST_F(DoqCodecTest, GrayAndRgbRowsWholeAndByRegionEqualTheBytesWritten)
{
    struct Case {
        const char* name;
        bool rgb;
        const char* lineBreak;
    };
    // An odd width gives rows of 37 or 111 bytes, neither a multiple of 4, so any padding of rows
    // to a word boundary would shift the later rows and show up.
    const int width = 37;
    const int height = 23;
    for (const Case& c : {Case{"gray", false, "\n"}, Case{"rgb", true, "\r\n"}}) {
        SCOPED_TRACE(c.name);
        const std::string pixels = magickRows(width, height, c.rgb ? "rgb" : "gray");
        // Guards the comparisons below: a failed or short picture would otherwise appear as a
        // codec error.
        ASSERT_EQ(pixels.size(), size_t(width * height * (c.rgb ? 3 : 1)));
        DoqWriter writer(c.lineBreak);
        writer.addQuoted("QUADRANGLE_NAME", "LITTLE CREEK").addLayout(width, height, c.rgb);
        const std::string path = folder.file(std::string(c.name) + ".doq");
        formats_test::writeFile(path, writer.file(pixels));

        EXPECT_EQ(codec.identifyFile(formats_test::pathSpecifier(path), nullptr), 0);
        OpenDoq doq = openDoq(codec, path);
        ASSERT_TRUE(doq.frame);
        int rows = 0;
        int columns = 0;
        doq.frame->getSize(rows, columns);
        EXPECT_EQ(rows, height);
        EXPECT_EQ(columns, width);
        // The numbers differ by layout: RGB is data model 1 with pixel type 3, gray is data model
        // 3 with pixel type 1. RGB reports 32 bits because the codec adds a fourth byte to each
        // pixel.
        EXPECT_EQ(doq.frame->dataModelType(), c.rgb ? 1 : 3);
        EXPECT_EQ(doq.frame->pixelType(), c.rgb ? 3 : 1);
        EXPECT_EQ(doq.frame->bitsPerPixel(), c.rgb ? 32 : 8);
        const std::string expected = c.rgb ? withAlpha(pixels) : pixels;
        const int outBytes = c.rgb ? 4 : 1;

        std::unique_ptr<Pixa::RowIteratorInterface> rowsOf(doq.frame->createRowIterator());
        ASSERT_TRUE(rowsOf);
        // Counts the bytes of a row in the file, not those handed out: an RGB row is 37 * 3 = 111
        // bytes here, but 37 * 4 = 148 in the caller's buffer. Buffers must be sized for the
        // latter.
        EXPECT_EQ(rowsOf->bytesPerRow(), width * (c.rgb ? 3 : 1));
        EXPECT_EQ(formats_test::readRegionRows(*rowsOf, outBytes), expected);

        auto* region = dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(rowsOf.get());
        ASSERT_TRUE(region);
        region->setStart(3, 10);
        region->setEnd(15, 30);
        // The end corner is part of the region: rows 3 to 15 are 13 rows and columns 10 to 30 are
        // 21 pixels.
        EXPECT_EQ(region->numRows(), 13);
        EXPECT_EQ(region->rowLength(), 21);
        EXPECT_EQ(formats_test::readRegionRows(*rowsOf, outBytes), regionOf(expected, width, outBytes, 3, 10, 15, 30));
        // Corners beyond the image are clamped to it.
        region->setStart(-5, -5);
        region->setEnd(1000, 1000);
        int r = 0;
        int col = 0;
        region->getEnd(r, col);
        EXPECT_EQ(r, height - 1);
        EXPECT_EQ(col, width - 1);
        // The same iterator gives the full image again after a smaller region, so setting the
        // corners anew leaves nothing behind from the earlier read.
        EXPECT_EQ(formats_test::readRegionRows(*rowsOf, outBytes), expected);
    }
}

TEST_F(DoqCodecTest, FramesOfEachLayout)
{
    DoqWriter bil;
    bil.addLayout(8, 4, true, "BIL");
    const std::string bilPath = folder.file("bil.doq");
    formats_test::writeFile(bilPath, bil.file(std::string(8 * 4 * 3, 'a')));
    OpenDoq doq = openDoq(codec, bilPath);
    ASSERT_TRUE(doq.frame);
    EXPECT_EQ(doq.frame->bitsPerPixel(), 32);
    // A BIL file opens and describes itself, but gives no row iterator. Callers must check for
    // null here even when the frame opened.
    EXPECT_EQ(std::unique_ptr<Pixa::RowIteratorInterface>(doq.frame->createRowIterator()), nullptr);

    DoqWriter gray;
    gray.addLayout(8, 4, false);
    const std::string grayPath = folder.file("gray.doq");
    formats_test::writeFile(grayPath, gray.file(std::string(32, 'g')));
    doq = openDoq(codec, grayPath);
    ASSERT_TRUE(doq.file);
    EXPECT_EQ(doq.file->numFrames(), 1);
    // Index 1 opens although the file reports a single frame, with the same data model as the gray
    // frame 0; index 2 gives null.
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> second(doq.file->openFrame(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->dataModelType(), 3);
    EXPECT_EQ(std::unique_ptr<Pixa::ReadImageFileFrameInterface>(doq.file->openFrame(2)), nullptr);
}

TEST_F(DoqCodecTest, SizesTheFileCannotHoldOpenNoFrame)
{
    struct Case {
        const char* name;
        std::string size;
        size_t pixels;
        int answer;
    };
    // The header's last line is read 100 bytes at a time: every file holds 100 pixels.
    for (const Case& c : {Case{"zero samples", "0 10", 100, 2}, Case{"negative lines", "10 -10", 100, 2},
                          Case{"absurd", "2000000000 2000000000", 100, 3}, Case{"cut rows", "10 10", 99, 3},
                          Case{"whole", "10 10", 100, 0}, Case{"unreadable", "ten 10", 100, 2}}) {
        SCOPED_TRACE(c.name);
        DoqWriter writer;
        // The layout is written out line by line because the size must be free text here, such as
        // "ten 10".
        writer.add("RASTER_ORDER", "LEFT_RIGHT/TOP_BOTTOM")
            .add("BAND_ORGANIZATION", "BIP")
            .add("BAND_CONTENT", "BLACK&WHITE")
            .add("BITS_PER_PIXEL", "8")
            .add("SAMPLES_AND_LINES", c.size);
        const std::string path = folder.file(std::string(c.name) + ".doq");
        formats_test::writeFile(path, writer.file(std::string(c.pixels, 'p')));
        EXPECT_EQ(codec.identifyFile(formats_test::pathSpecifier(path), nullptr), c.answer);
        // Opening must agree with identifying: a frame comes back exactly when the answer is 0.
        EXPECT_EQ(openDoq(codec, path).frame != nullptr, c.answer == 0);
    }
}

// Opening checks the size of the file, but the file can shrink afterwards. Rows before the cut
// must still arrive, and the first incomplete one must raise an error.
TEST_F(DoqCodecTest, RowsCutAfterOpeningFailAtTheFirstRowCut)
{
    DoqWriter writer;
    writer.addLayout(6, 3, true);
    const std::string path = folder.file("cut.doq");
    const std::string header = writer.header();
    formats_test::writeFile(path, header + std::string(6 * 3 * 3, 'z'));
    OpenDoq doq = openDoq(codec, path);
    ASSERT_TRUE(doq.frame);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(doq.frame->createRowIterator());
    std::string pixelRow;
    for (int i = 0; i < 6; ++i)
        pixelRow += std::string("zzz\xff", 4);
    // Row 2 missing its last byte; row 1 missing 14 of its 18.
    for (const auto& [kept, rowsWhole] : {std::pair{3 * 18 - 1, 2}, std::pair{18 + 4, 1}}) {
        // The file is cut while the iterator exists: first to 53 data bytes, then to 22. The order
        // matters, since resizing upwards would fill the gap with zeros instead of bringing the
        // old bytes back.
        std::filesystem::resize_file(path, header.size() + size_t(kept));
        const auto [got, code] = formats_test::regionRowsUntilFailure(*rows, 4);
        std::string expected;
        for (int r = 0; r < rowsWhole; ++r)
            expected += pixelRow;
        EXPECT_EQ(got, expected) << kept;
        EXPECT_EQ(code, Pixa::kCodecCorruptImage) << kept;
    }

    // A buffer shorter than the row takes whole pixels only, and nothing past its end.
    rows->start();
    // Seven bytes hold one pixel of four and three bytes of a second, which must not be written in
    // part. Row 0 is still whole in the file at this point.
    Pixa::DataBuffer small(7);
    rows->readRow(small);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(small.data()), 7), std::string("zzz\xff", 4) + std::string(3, '\0'));
    // Row 2 lies wholly past the end: even its first pixel fails.
    rows->nextRow();
    // Two steps are needed because row 1 still has 4 bytes, enough for the single pixel this small
    // buffer takes. Row 2 would start at data byte 36, beyond the 22 kept.
    rows->nextRow();
    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { rows->readRow(small); });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(Pixa::errorOf(*failure), Pixa::kCodecCorruptImage);
}

// Lists the set in its own order as plain numbers. A property that is not a DoqProperty appears as
// its negated id, so the two kinds of number cannot be confused.
std::vector<int> propertyNumbers(Pixa::FormatCodecPropertySetIterator& set)
{
    std::vector<int> numbers;
    for (set.start(); !set.endOfList(); set.step()) {
        const auto* own = dynamic_cast<const DoqProperty*>(set.current());
        numbers.push_back(own ? own->propertyNumber() : -set.current()->getId());
    }
    return numbers;
}

// Builds a gray header of 8 by 4 pixels that fills the property groups; callers add 32 bytes of
// pixels. The units are the one part that varies.
DoqWriter describedDoq(const std::string& units)
{
    DoqWriter writer;
    writer.addQuoted("QUADRANGLE_NAME", "LITTLE CREEK")
        .add("QUADRANT", "NE")
        .add("WEST_LONGITUDE", "-81 7 30.0")
        .add("EAST_LONGITUDE", "-81 0 0.0")
        .add("NORTH_LATITUDE", "40 0 0.0")
        .add("SOUTH_LATITUDE", "39 52 30.0")
        .add("PRODUCTION_DATE", "1998 7 21")
        .addLayout(8, 4, false)
        .add("HORIZONTAL_DATUM", "NAD83")
        .add("HORIZONTAL_COORDINATE_SYSTEM", "UTM")
        .add("COORDINATE_ZONE", "17")
        .add("HORIZONTAL_UNITS", units)
        .add("HORIZONTAL_RESOLUTION", "1.5")
        .add("SECONDARY_HORIZONTAL_DATUM", "NAD27")
        .add("XY_ORIGIN", "500000.0 4400000.0")
        .add("SECONDARY_XY_ORIGIN", "499990.0 4399780.0")
        .add("NATION", "US")
        .add("STATE", "OH")
        .add("STATE", "WV");
    // The eight corners share the same pair of numbers, so they serve to make the properties
    // present and not to tell the corners apart.
    for (const char* corner : {"NW_QUAD_CORNER_XY", "NE_QUAD_CORNER_XY", "SE_QUAD_CORNER_XY", "SW_QUAD_CORNER_XY",
                               "SECONDARY_NW_QUAD_XY", "SECONDARY_NE_QUAD_XY", "SECONDARY_SE_QUAD_XY",
                               "SECONDARY_SW_QUAD_XY"})
        writer.add(corner, "1.0 2.0");
    writer.add("RMSE_XY", "0.7")
        .add("IMAGE_SOURCE", "CIR")
        .add("SOURCE_IMAGE_ID", "A1")
        .add("SOURCE_IMAGE_ID", "A2")
        .add("SOURCE_IMAGE_DATE", "1997 4 2")
        .add("SOURCE_DEM_DATE", "1990 1 1")
        .add("AGENCY", "USGS")
        .add("PRODUCER", "USGS")
        .add("PRODUCTION_SYSTEM", "DOQ")
        .add("STANDARD_VERSION", "1996 12")
        .add("METADATA_DATE", "1998 7 22");
    return writer;
}

TEST_F(DoqCodecTest, PropertiesInTheirOrderWithGroupsAndGeoreference)
{
    const std::string path = folder.file("described.doq");
    formats_test::writeFile(path, describedDoq("METERS").file(std::string(32, 'p')));
    OpenDoq doq = openDoq(codec, path);
    ASSERT_TRUE(doq.frame);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(doq.frame->createPropertySetIterator());
    // Pins both content and order. The entry -7 is the one property that is not a DoqProperty; its
    // id is 7.
    EXPECT_EQ(propertyNumbers(*set), (std::vector<int>{5, 4, 7, 1, 10, 11, 12, 14, 9, 13, 16, 17, 2, 8, -7, 3, 6}));

    std::unique_ptr<Pixa::FormatCodecPropertyInterface> p(doq.frame->getPropertyByKind(7));
    const auto* correlation = dynamic_cast<const DoqCorrelation*>(p.get());
    ASSERT_TRUE(correlation);
    Pixa::Point3d origin{};
    // The origin comes from XY_ORIGIN, not from the secondary one, whose x of 499990 would differ
    // here.
    correlation->getInsertionPoint(origin);
    EXPECT_EQ(origin.x, 500000.0);
    EXPECT_EQ(origin.y, 4400000.0);
    Pixa::Vector2d resolution;
    correlation->getResolution(resolution);
    EXPECT_EQ(resolution.x, 1.5);
    Pixa::FormatCodecCorrelation::Units units{};
    correlation->getResolutionUnits(units);
    EXPECT_EQ(units, Pixa::FormatCodecCorrelation::kMeters);
    ASSERT_TRUE(correlation->hasCoordinateText());
    Pixa::StringBuffer text;
    Pixa::StringBuffer expected;
    correlation->getCoordinateText(text);
    // The expected text is made by the function itself, so a change of wording does not break the
    // test, while a wrong zone does; 17 is the COORDINATE_ZONE of the header.
    describeZoneSystem(expected, 2, 2, 17);
    EXPECT_EQ(formats_test::textOf(text), formats_test::textOf(expected));

    // Groups hand out their members.
    for (set->start(); !set->endOfList(); set->step()) {
        // The casts pick the groups out of the set by type, and the other entries pass by
        // unchecked.
        if (const auto* quadrangle = dynamic_cast<const DoqQuadrangle*>(set->current())) {
            std::unique_ptr<Pixa::FormatCodecStringProperty> name(quadrangle->name());
            ASSERT_TRUE(name);
            Pixa::StringBuffer value;
            name->getValue(value);
            EXPECT_EQ(formats_test::textOf(value), "LITTLE CREEK");
            std::unique_ptr<Pixa::FormatCodecLatLonProperty> nw(quadrangle->northWest());
            double lat = 0;
            double lon = 0;
            ASSERT_TRUE(nw && nw->getDegrees(lat, lon));
            EXPECT_DOUBLE_EQ(lat, 40);
            // The north-west corner joins NORTH_LATITUDE with WEST_LONGITUDE. The header's -81 7
            // 30.0 means 81 degrees plus 7.5 minutes, all negative: -81.125, not -80.875.
            EXPECT_DOUBLE_EQ(lon, -(81 + 7.5 / 60));
        }
        if (const auto* states = dynamic_cast<const DoqStateList*>(set->current())) {
            EXPECT_EQ(states->count(), 2);
            // Indexes start at 0, so 2 is just past the two states and gives null.
            EXPECT_EQ(std::unique_ptr<Pixa::FormatCodecStringProperty>(states->stringAt(2)), nullptr);
        }
        if (const auto* images = dynamic_cast<const DoqImageIdList*>(set->current())) {
            // Two ids, one date: the date serves both.
            EXPECT_EQ(images->count(), 2);
            std::unique_ptr<Pixa::FormatCodecDateProperty> date(images->dateAt(1));
            EXPECT_TRUE(date);
        }
    }

    formats_test::writeFile(path, describedDoq("FEET").file(std::string(32, 'p')));
    doq = openDoq(codec, path);
    p.reset(doq.frame->getPropertyByKind(7));
    // The variable still holds kMeters from the first file, so the check below shows that FEET
    // actively sets kNoUnits. A cast to a reference throws if the property has another type.
    dynamic_cast<const DoqCorrelation&>(*p).getResolutionUnits(units);
    EXPECT_EQ(units, Pixa::FormatCodecCorrelation::kNoUnits);
}

// Compares the codec with an independent reader, so a mistake shared by the codec and the test's
// own writer has a chance to show.
TEST_F(DoqCodecTest, GdalReadsTheSameRowsAndGeoreference)
{
    // GDAL is needed in addition to ImageMagick, which SetUp has already checked, so this test can
    // be skipped while the others run.
    if (!formats_test::haveProgram("gdal_translate"))
        GTEST_SKIP() << "GDAL missing";
    const int width = 500;
    const int height = 510;
    for (const bool rgb : {false, true}) {
        SCOPED_TRACE(rgb);
        const std::string pixels = magickRows(width, height, rgb ? "rgb" : "gray");
        DoqWriter writer;
        writer.addLayout(width, height, rgb)
            .add("HORIZONTAL_DATUM", "NAD83")
            .add("HORIZONTAL_COORDINATE_SYSTEM", "UTM")
            .add("COORDINATE_ZONE", "17")
            .add("HORIZONTAL_UNITS", "METERS")
            .add("HORIZONTAL_RESOLUTION", "2.5")
            .add("XY_ORIGIN", "500010.0 4400020.0");
        const std::string path = folder.file(rgb ? "gdal-rgb.doq" : "gdal-gray.doq");
        const std::string envi = folder.file(rgb ? "gdal-rgb.raw" : "gdal-gray.raw");
        formats_test::writeFile(path, writer.file(pixels, true));
        // ENVI output keeps its description in a separate file, so the raw file is nothing but
        // samples. BIP interleaving puts the three bands of a pixel side by side, as withAlpha
        // expects them.
        ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -of ENVI -co INTERLEAVE=BIP '" + path + "' '" + envi + "'"));
        const std::string gdalRows = formats_test::readFile(envi);
        // Three bytes per pixel for RGB, or 500 * 510 * 3 = 765000 in all, and a third of that for
        // gray. An added or missing band would fail here before the rows are compared.
        ASSERT_EQ(gdalRows.size(), pixels.size());

        OpenDoq doq = openDoq(codec, path);
        ASSERT_TRUE(doq.frame);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(doq.frame->createRowIterator());
        EXPECT_EQ(formats_test::readRegionRows(*rows, rgb ? 4 : 1), rgb ? withAlpha(gdalRows) : gdalRows);

        // GDAL's order is x origin, pixel width, row rotation, y origin, column rotation, pixel
        // height.
        const std::vector<double> transform = formats_test::gdalGeoTransform(path);
        ASSERT_EQ(transform.size(), 6u);
        std::unique_ptr<Pixa::FormatCodecPropertyInterface> p(doq.frame->getPropertyByKind(7));
        const auto& correlation = dynamic_cast<const Pixa::FormatCodecCorrelation&>(*p);
        Pixa::Point3d origin{};
        Pixa::Vector2d resolution;
        correlation.getInsertionPoint(origin);
        correlation.getResolution(resolution);
        EXPECT_DOUBLE_EQ(origin.x, transform[0]);
        EXPECT_DOUBLE_EQ(origin.y, transform[3]);
        EXPECT_DOUBLE_EQ(resolution.x, transform[1]);
        // In a north-up image y falls as rows go down, so GDAL gives a negative height. The codec
        // reports it as positive, hence the change of sign: 2.5 against -2.5.
        EXPECT_DOUBLE_EQ(resolution.y, -transform[5]);
    }
}

TEST_F(DoqCodecTest, CodecAnswers)
{
    // A file that does not exist gets the same answer 2 as a header with unusable sizes; the call
    // returns it and does not throw.
    EXPECT_EQ(codec.identifyFile(formats_test::pathSpecifier(folder.file("missing.doq")), nullptr), 2);
    Pixa::StringBuffer name;
    Pixa::StringBuffer expected;
    ASSERT_TRUE(codec.getPropertyName(17, name));
    loadResourceString(16157, expected);
    EXPECT_TRUE(Pixa::stringBuffersEqual(name, expected));
    // Property 17 is the last that has a name here, so 18 must be refused.
    EXPECT_FALSE(codec.getPropertyName(18, name));
    int major = 0;
    int minor = 0;
    int build = 0;
    codec.getCodecVersion(major, minor, build);
    // Folds the three parts into one number to check them at once; 1, 1 and 510, for example, give
    // 10000 + 1000 + 510 = 11510.
    EXPECT_EQ(major * 10000 + minor * 1000 + build, 11510);
}

}  // namespace
