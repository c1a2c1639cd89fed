/*
 * Checks a PNM codec's reading, cropping, size reduction, writing and refusals against rasters
 * obtained without it. Outside tools make the fixtures, and pnmnoraw writes plain-text twins that
 * are parsed here and turned into the row bytes the library is expected to give. Most reading
 * tests open a frame, take a row iterator from it and compare its rows; written images go back
 * through pnmnoraw and the same parser. The codec object and the output folder belong to a single
 * test, so codec settings and written files do not carry over.
 */
#include "tests/support/pnm_test_codec.h"

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/data_streams.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/iterator_rows.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Pixa;
using namespace PixaTest;

namespace {

// A raster as netpbm's plain format spells it (pnmnoraw), read without the codec.
struct PlainRaster {
    char type = 0;  // '1', '2' or '3'
    int width = 0;
    int height = 0;
    // Bitmap headers carry no maximum, so they keep this 1, and the round trip can compare maxima
    // for bitmaps too.
    int maxValue = 1;
    std::vector<int> samples;

    int channels() const { return type == '3' ? 3 : 1; }
    // In a colour raster 47 wide, row 2, column 5, channel 1 is sample (2 * 47 + 5) * 3 + 1 = 298.
    // A text that ended early makes at() throw, but a column past the width lands in the next row.
    int sample(int row, int column, int channel = 0) const
    {
        return samples.at(size_t((row * width + column) * channels() + channel));
    }
};

// Takes the header fields and then samples until the text ends or stops being numbers. Their count
// is not checked against the size; a shortage shows when sample() is called. An empty text makes
// magic.at(1) throw.
PlainRaster plainRasterOf(const std::string& file)
{
    const Bytes bytes = readFileBytes(file);
    std::stringstream text(std::string(bytes.begin(), bytes.end()));
    std::string magic;
    PlainRaster raster;
    text >> magic >> raster.width >> raster.height;
    raster.type = magic.at(1);
    if (raster.type != '1')
        text >> raster.maxValue;
    if (raster.type == '1') {  // bits may run together without blanks
        // A char extraction skips blanks and takes one digit, so 0110 gives four samples where an
        // int would give the single number 110.
        for (char bit; text >> bit;)
            raster.samples.push_back(bit - '0');
    } else {
        for (int v; text >> v;)
            raster.samples.push_back(v);
    }
    return raster;
}

// The library's row of the given stored row and columns: bitonal 1 black, gray bytes,
// native 16-bit words, RGB words with alpha 255.
Bytes libraryRow(const PlainRaster& raster, int row, const std::vector<int>& columns)
{
    Bytes out;
    const size_t n = columns.size();
    switch (raster.type) {
    case '1':
        // Rounded up to whole bytes: 45 columns take (45 + 7) / 8 = 6, and the three bits left
        // over in the last byte stay 0.
        out.assign((n + 7) / 8, 0);
        // The leftmost column goes to the highest bit, so index 10 sets 0x80 >> 2 = 0x20 in byte
        // 1. Bits count from the first column asked for, so a region starting at column 9 is
        // shifted to a byte boundary.
        for (size_t i = 0; i < n; ++i)
            if (raster.sample(row, columns[i]) == 1)
                out[i / 8] |= uint8_t(0x80 >> (i % 8));
        break;
    case '2':
        for (int c : columns) {
            const int v = raster.sample(row, c);
            // The same limit at which raw PNM goes from one byte to two per sample. Values keep
            // their stored scale: 4095 in a 12-bit file stays 4095 in the word.
            if (raster.maxValue > 255) {
                const uint16_t word = uint16_t(v);
                // Copies the word in the machine's own byte order, while raw PNM stores the high
                // byte first, so on a little-endian machine the codec has to swap to match.
                out.insert(out.end(), reinterpret_cast<const uint8_t*>(&word), reinterpret_cast<const uint8_t*>(&word) + 2);
            } else {
                out.push_back(uint8_t(v));
            }
        }
        break;
    default:
        for (int c : columns)
            out.insert(out.end(), {uint8_t(raster.sample(row, c, 0)), uint8_t(raster.sample(row, c, 1)),
                                   uint8_t(raster.sample(row, c, 2)), 255});
        break;
    }
    return out;
}

std::vector<int> span(int first, int last)
{
    std::vector<int> columns;
    for (int c = first; c <= last; ++c)
        columns.push_back(c);
    return columns;
}

// Corners go row before column with the last ones included, so a whole image ends at height - 1
// and width - 1. Nothing is clamped here; callers pass corners inside the raster.
std::vector<Bytes> expectedRegion(const PlainRaster& raster, int row0, int column0, int row1, int column1)
{
    std::vector<Bytes> rows;
    for (int r = row0; r <= row1; ++r)
        rows.push_back(libraryRow(raster, r, span(column0, column1)));
    return rows;
}

struct Fixture {
    const char* name;
    const char* command;  // writes the file named by $OUT
    int dataModelType;
    DataModelAttributes::PixelType pixelType;
    // Counts the bits that carry the value, not the storage: 12 for a maximum of 4095 kept in
    // 16-bit words, 24 for colour kept in 32-bit ones.
    int bitsPerPixel;
};

// Later tests rely on the sizes written here, such as 47 by 23 in the region cases. Widths of 45
// and 47 make bitonal rows end inside a byte. An added entry needs one $OUT in its command: the
// builder replaces the first it finds, and replace() throws when there is none.
const Fixture kFixtures[] = {
    {"ramp.pgm", "pgmramp -diag 61 37 > $OUT", 3, DataModelAttributes::kEightBit, 8},
    {"ramp12.pgm", "pgmramp -diag 61 37 | pamdepth 4095 > $OUT", 0, DataModelAttributes::kSixteenBit, 12},
    {"camo.ppm", "ppmpat -camo -randomseed=7 53 29 > $OUT", 1, DataModelAttributes::kThirtyTwoBit, 24},
    {"dither.pbm", "pgmramp -lr 45 19 | pgmtopbm -fs > $OUT", 4, DataModelAttributes::kOneBit, 1},
    {"plasma.ppm", "/usr/bin/convert -seed 4 -size 47x23 plasma: -depth 8 ppm:$OUT", 1,
     DataModelAttributes::kThirtyTwoBit, 24},
    {"plasma16.pgm", "/usr/bin/convert -seed 4 -size 47x23 plasma: -colorspace Gray -depth 16 pgm:$OUT", 0,
     DataModelAttributes::kSixteenBit, 16},
    {"checks.pbm", "/usr/bin/convert -size 47x23 pattern:checkerboard -monochrome pbm:$OUT", 4,
     DataModelAttributes::kOneBit, 1},
};

// Every fixture with its plain-text twin (pnmnoraw), made once for the area.
const SharedFixture kFixtureFiles("pnm-test-codec", [](const std::string& folder) {
    for (const Fixture& f : kFixtures) {
        std::string command = f.command;
        const std::string out = folder + "/" + f.name;
        command.replace(command.find("$OUT"), 4, out);
        // The twin keeps the full name and adds .txt, which plain() counts on. The first command
        // that fails ends the work with false.
        if (!runCommand(command) || !runCommand("pnmnoraw " + out + " > " + out + ".txt"))
            return false;
    }
    return true;
});

// GoogleTest makes a new object of this class for each test, so the codec's settings and counters
// start fresh, while the static path() and plain() look into the shared fixtures. Frames and
// iterators come as raw pointers owned by the caller, which the helpers put into unique_ptr at
// once.
class PnmTestCodecTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(kFixtureFiles.folder().empty()); }

    // Fixtures are shared by the area's tests and only read; what a test writes goes to a
    // folder of its own.
    static std::string path(const std::string& name) { return kFixtureFiles.file(name); }
    std::string output(const std::string& name) const { return m_out.file(name); }
    static PlainRaster plain(const std::string& name) { return plainRasterOf(path(name) + ".txt"); }

    // The reader is destroyed on return, so the frame has to work without it. The result is null
    // when there is no such frame; the reader is used unchecked, as openForRead() gives one even
    // for a missing file.
    std::unique_ptr<ReadImageFileFrameInterface> openFrame(const std::string& name, int index = 0)
    {
        std::unique_ptr<ReadImageFileInterface> reader(m_codec.openForRead(fileSpecifierOf(path(name))));
        return std::unique_ptr<ReadImageFileFrameInterface>(reader->openFrame(index));
    }
    std::unique_ptr<SubSamplingRowIteratorInterface> iteratorOf(ReadImageFileFrameInterface& frame)
    {
        auto* rows = dynamic_cast<SubSamplingRowIteratorInterface*>(frame.createRowIterator());
        EXPECT_NE(rows, nullptr);
        return std::unique_ptr<SubSamplingRowIteratorInterface>(rows);
    }

    PnmTestCodec m_codec;
    TemporaryFolder m_out;
};

TEST_F(PnmTestCodecTest, ReadsWhatNetpbmAndImageMagickWrite)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(m_codec.identifyFile(fileSpecifierOf(path(f.name)), nullptr), 0);
        const PlainRaster raster = plain(f.name);
        auto frame = openFrame(f.name);
        ASSERT_NE(frame, nullptr);
        int height = 0, width = 0;
        // Height comes first here and in setSize(), whereas Size is built from the width first.
        frame->getSize(height, width);
        EXPECT_EQ(height, raster.height);
        EXPECT_EQ(width, raster.width);
        EXPECT_EQ(frame->dataModelType(), f.dataModelType);
        EXPECT_EQ(frame->pixelType(), f.pixelType);
        EXPECT_EQ(frame->bitsPerPixel(), f.bitsPerPixel);
        EXPECT_EQ(frame->orientation(), 0);
        auto rows = iteratorOf(*frame);
        EXPECT_EQ(rows->numRows(), raster.height);
        EXPECT_EQ(rows->rowLength(), raster.width);
        EXPECT_EQ(readIteratorRows(*rows), expectedRegion(raster, 0, 0, raster.height - 1, raster.width - 1));
    }
}

TEST_F(PnmTestCodecTest, ReadsRegionsClampedToTheFrame)
{
    struct Region {
        int row, column, lastRow, lastColumn;       // as asked
        int row0, column0, row1, column1;           // after clamping to a 23 by 47 frame
    };
    // In the second case column 9 is the second bit of its stored byte and has to come out as the
    // top bit of a one-byte row. In the third, -4 and -1 become 0, and 99 becomes 22 for the row
    // and 46 for the column.
    const Region regions[] = {
        {3, 5, 20, 30, 3, 5, 20, 30},
        {7, 9, 7, 9, 7, 9, 7, 9},            // one pixel, not on a byte boundary
        {-4, -1, 99, 99, 0, 0, 22, 46},      // clamped on every side
        {22, 34, 40, 50, 22, 34, 22, 46},
    };
    // These three are 47 by 23, as the clamped corners in the table require, and cover rows of
    // bits, of 32-bit words and of 16-bit words.
    for (const char* name : {"checks.pbm", "plasma.ppm", "plasma16.pgm"}) {
        const PlainRaster raster = plain(name);
        auto frame = openFrame(name);
        ASSERT_NE(frame, nullptr);
        auto rows = iteratorOf(*frame);
        // One iterator takes the regions in turn, so a new region has to replace the old one
        // rather than be cut by it. The order keeps each new start within the previous end; a case
        // that breaks this would also test setStart() beyond the current end.
        for (const Region& r : regions) {
            SCOPED_TRACE(std::string(name) + " from " + std::to_string(r.row) + "," + std::to_string(r.column));
            rows->setStart(r.row, r.column);
            rows->setEnd(r.lastRow, r.lastColumn);
            int a = -1, b = -1;
            rows->getStart(a, b);
            EXPECT_EQ(a, r.row0);
            EXPECT_EQ(b, r.column0);
            rows->getEnd(a, b);
            EXPECT_EQ(a, r.row1);
            EXPECT_EQ(b, r.column1);
            EXPECT_EQ(readIteratorRows(*rows), expectedRegion(raster, r.row0, r.column0, r.row1, r.column1));
        }
        // The last region left a single row, 22, so getting 23 rows again shows that the region is
        // gone.
        rows->resetRegion();
        EXPECT_EQ(readIteratorRows(*rows).size(), size_t(raster.height));
    }
}

// Pillow's nearest-neighbour resize of a box takes the pixel under each output pixel's
// centre, as the codec's reduction does; odd box sizes keep every centre off the pixel
// borders, so no rounding can tell the two apart.
TEST_F(PnmTestCodecTest, SubSamplingTakesThePixelsPillowsNearestResizeTakes)
{
    struct Case {
        const char* name;
        int row, column, lastRow, lastColumn;
        Size output;
    };
    // Reducing 47 columns to 10 puts centre i at (2i + 1) * 47 / 20: 2.35 for the first, giving
    // column 2, and 44.65 for the last, giving column 44. An odd box size makes the numerator odd
    // over an even denominator, so no centre is a whole number. The last case keeps the full size.
    const Case cases[] = {
        {"plasma.ppm", 0, 0, 22, 46, Size(10, 7)},
        {"plasma.ppm", 3, 5, 19, 35, Size(13, 4)},
        {"ramp.pgm", 1, 2, 35, 58, Size(20, 11)},
        {"ramp.pgm", 0, 0, 36, 60, Size(61, 37)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(c.output.width) + "x" + std::to_string(c.output.height));
        const std::string out = output("nearest.raw");
        std::ostringstream script;
        // Pillow's box has exclusive right and lower edges, hence the + 1: the second case becomes
        // (5, 3, 36, 20). Converting RGB to RGBA adds alpha 255, the layout the codec gives, while
        // gray stays at one byte per pixel.
        script << "from PIL import Image\n"
               << "im = Image.open('" << path(c.name) << "')\n"
               << "im = im.resize((" << c.output.width << ", " << c.output.height << "), Image.Resampling.NEAREST, box=("
               << c.column << ", " << c.row << ", " << c.lastColumn + 1 << ", " << c.lastRow + 1 << "))\n"
               << "im = im.convert('RGBA') if im.mode == 'RGB' else im\n"
               << "open('" << out << "', 'wb').write(im.tobytes())\n";
        const std::string program = script.str();
        writeFileBytes(output("nearest.py"), Bytes(program.begin(), program.end()));
        ASSERT_TRUE(runCommand("/usr/bin/python3 " + output("nearest.py")));
        const Bytes pillow = readFileBytes(out);

        auto frame = openFrame(c.name);
        auto rows = iteratorOf(*frame);
        rows->setStart(c.row, c.column);
        rows->setEnd(c.lastRow, c.lastColumn);
        // The output size applies to the region set just before, not to the whole frame.
        rows->setSubSampling(c.output);
        EXPECT_EQ(rows->numRows(), c.output.height);
        EXPECT_EQ(rows->rowLength(), c.output.width);
        Bytes ours;
        for (const Bytes& row : readIteratorRows(*rows))
            ours.insert(ours.end(), row.begin(), row.end());
        EXPECT_EQ(ours, pillow);
    }
    auto frame = openFrame("ramp.pgm");
    auto rows = iteratorOf(*frame);
    rows->setSubSampling(Size(5, 5));
    rows->clearSubSampling();
    EXPECT_EQ(rows->numRows(), 37);
    EXPECT_EQ(rows->rowLength(), 61);
}

// Raw PNM images may follow one another directly in a file, so cat is enough to build one. The
// parts differ in size and pixel kind, so a value carried over from the frame before would spoil
// the comparison.
TEST_F(PnmTestCodecTest, ImagesOneAfterAnotherAreFrames)
{
    const std::vector<std::string> parts = {"ramp.pgm", "camo.ppm", "dither.pbm", "plasma16.pgm"};
    std::string command = "cat";
    for (const std::string& part : parts)
        command.append(" ").append(path(part));
    ASSERT_TRUE(runCommand(command + " > " + output("several.pnm")));

    std::unique_ptr<ReadImageFileInterface> reader(m_codec.openForRead(fileSpecifierOf(output("several.pnm"))));
    ASSERT_EQ(reader->numFrames(), int(parts.size()));
    EXPECT_EQ(reader->openFrame(int(parts.size())), nullptr);
    EXPECT_EQ(reader->openFrame(-1), nullptr);
    for (int i = 0; i < int(parts.size()); ++i) {
        SCOPED_TRACE(parts[size_t(i)]);
        std::unique_ptr<ReadImageFileFrameInterface> frame(reader->openFrame(i));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->frameNumber(), i);
        const PlainRaster raster = plain(parts[size_t(i)]);
        std::unique_ptr<RowIteratorInterface> rows(frame->createRowIterator());
        EXPECT_EQ(readIteratorRows(*rows), expectedRegion(raster, 0, 0, raster.height - 1, raster.width - 1));
    }
}

TEST_F(PnmTestCodecTest, ReadsStreamsFromMemoryAndFiles)
{
    ASSERT_TRUE(m_codec.supportsFeature(ImageFormatCodec::kFeatureStreaming));
    const PlainRaster raster = plain("camo.ppm");
    MemoryDataStream memory(readFileBytes(path("camo.ppm")));
    FileDataStream file(path("camo.ppm"));
    // The element type is spelled out because the two pointers have different types and a bare
    // braced list could not be deduced.
    for (DataStreamInterface* stream : std::initializer_list<DataStreamInterface*>{&memory, &file}) {
        ASSERT_TRUE(stream->open(DataStreamInterface::kRead));
        std::unique_ptr<ReadImageFileInterface> reader(m_codec.openForRead(stream));
        // Closed before the first frame is opened, so the reader has to take what it needs during
        // openForRead().
        stream->close();
        EXPECT_EQ(reader->fileSpecifier().kind(), FileSpecifier::kNone);
        ASSERT_EQ(reader->numFrames(), 1);
        std::unique_ptr<ReadImageFileFrameInterface> frame(reader->openFrame(0));
        std::unique_ptr<RowIteratorInterface> rows(frame->createRowIterator());
        EXPECT_EQ(readIteratorRows(*rows), expectedRegion(raster, 0, 0, raster.height - 1, raster.width - 1));
    }
    // The cast picks the overload for streams. A null stream gives a reader without frames, not a
    // null reader.
    std::unique_ptr<ReadImageFileInterface> empty(m_codec.openForRead(static_cast<DataStreamInterface*>(nullptr)));
    EXPECT_EQ(empty->numFrames(), 0);
}

// Every fixture read by the codec, written back by it (to a file and to a stream) and
// read by netpbm gives the fixture's raster.
TEST_F(PnmTestCodecTest, WritesWhatNetpbmReadsBack)
{
    struct Model {
        const char* name;
        int type, storageBits, bitsUsed;
    };
    // The 12 used bits of ramp12.pgm have to lead to a maximum of 2^12 - 1 = 4095, or the
    // comparison of maxima fails. Colour goes in with 24 or 32 used bits and has to come back as
    // three channels, without alpha, both times.
    const Model models[] = {
        {"ramp.pgm", 3, 8, 8},     {"ramp12.pgm", 0, 16, 12}, {"camo.ppm", 1, 32, 24},
        {"dither.pbm", 4, 1, 1},   {"plasma.ppm", 1, 32, 32}, {"plasma16.pgm", 0, 16, 16},
    };
    for (const Model& m : models) {
        for (bool toStream : {false, true}) {
            SCOPED_TRACE(std::string(m.name) + (toStream ? " to a stream" : " to a file"));
            auto frame = openFrame(m.name);
            std::unique_ptr<RowIteratorInterface> source(frame->createRowIterator());
            const PlainRaster raster = plain(m.name);
            // Holding the rows in memory separates the writer from the reading iterator, and this
            // iterator counts how often it is started and finished.
            MemoryRowIterator rows(raster.width, readIteratorRows(*source));

            const std::string out = output(std::string("written-") + (toStream ? "s-" : "f-") + m.name);
            MemoryDataStream stream;
            ASSERT_TRUE(stream.open(DataStreamInterface::kWrite));
            // A stream is bound when the writer is made, a file afterwards by openFile(), which
            // the assertion below skips for streams.
            std::unique_ptr<WriteImageFileInterface> writer(toStream ? m_codec.openForWrite(&stream)
                                                                     : m_codec.openForWrite());
            ASSERT_TRUE(toStream || writer->openFile(fileSpecifierOf(out)));
            std::unique_ptr<WriteImageFileFrameInterface> description(writer->createFrame());
            description->setSize(raster.height, raster.width);
            description->setBitsPerPixel(m.storageBits);
            description->setBitsUsed(m.bitsUsed);
            description->setDataModelType(m.type);
            ASSERT_TRUE(description->isComplete());
            EXPECT_EQ(writer->writeFrame(description.get(), &rows), 1);
            EXPECT_EQ(rows.starts, 1);
            EXPECT_EQ(rows.finishes, 1);
            // The writer is destroyed before its output is looked at, so whatever it does at its
            // end is part of the comparison.
            writer.reset();
            if (toStream) {
                ASSERT_TRUE(writeFileBytes(out, stream.contents()));
            }
            ASSERT_TRUE(runCommand("pnmnoraw " + out + " > " + out + ".txt"));
            const PlainRaster back = plainRasterOf(out + ".txt");
            EXPECT_EQ(back.type, raster.type);
            EXPECT_EQ(back.width, raster.width);
            EXPECT_EQ(back.height, raster.height);
            EXPECT_EQ(back.maxValue, raster.maxValue);
            EXPECT_EQ(back.samples, raster.samples);
        }
    }
}

// Follows one writer through its binding: two refusals leave it unbound and usable, the first
// success creates the file at once, and a further openFile() is refused. Destroying it without a
// written frame removes the file it created.
TEST_F(PnmTestCodecTest, WriterNeverOverwritesAndLeavesNoEmptyFile)
{
    const std::string existing = output("existing.pgm");
    ASSERT_TRUE(writeFileBytes(existing, Bytes{'k', 'e', 'e', 'p'}));
    std::unique_ptr<WriteImageFileInterface> writer(m_codec.openForWrite());
    EXPECT_FALSE(writer->openFile(fileSpecifierOf(existing)));
    EXPECT_FALSE(writer->openFile(FileSpecifier()));
    EXPECT_EQ(readFileBytes(existing), (Bytes{'k', 'e', 'e', 'p'}));

    const std::string fresh = output("fresh.pgm");
    ASSERT_TRUE(writer->openFile(fileSpecifierOf(fresh)));
    EXPECT_FALSE(writer->openFile(fileSpecifierOf(output("second.pgm")))) << "bound already";
    EXPECT_EQ(pathOf(writer->fileSpecifier()), fresh);
    EXPECT_EQ(writer->numFiles(), 1);
    EXPECT_TRUE(fileExists(fresh));
    writer.reset();
    EXPECT_FALSE(fileExists(fresh)) << "no frame was written";

    EXPECT_TRUE(m_codec.canCreateFile(fileSpecifierOf(fresh)));
    EXPECT_FALSE(fileExists(fresh));
    EXPECT_FALSE(m_codec.canCreateFile(fileSpecifierOf(existing)));
    // The path is free, but a specifier of kind kNone does not count as a file.
    EXPECT_FALSE(m_codec.canCreateFile(FileSpecifier(AsciiStringBuffer(fresh.c_str()), FileSpecifier::kNone)));
    EXPECT_FALSE(m_codec.canCreateFile(fileSpecifierOf(output("no-such-folder/x.pgm"))));
}

TEST_F(PnmTestCodecTest, WriterRefusesFramesAndRowsThatDoNotMatch)
{
    struct Case {
        const char* what;
        int height, width, type;
        int iteratorRows, iteratorLength;
        bool nullFrame, bound;
        int code;
    };
    // The starting point is a 2 by 3 gray frame with a matching source and a bound writer. Each
    // case departs from it in one respect, so the expected code has one cause.
    const Case cases[] = {
        {"no frame", 2, 3, 3, 2, 3, true, true, kNullParameter},
        {"palette frame", 2, 3, 2, 2, 3, false, true, kRequiredPropertiesNotSet},
        {"empty iterator", 2, 3, 3, 0, 3, false, true, kInvalidRowIteratorDimensions},
        {"narrower iterator", 2, 3, 3, 2, 2, false, true, kRowIteratorMismatch},
        {"unbound writer", 2, 3, 3, 2, 3, false, false, kNoOutput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = output(std::string("refused-") + c.what);
        std::unique_ptr<WriteImageFileInterface> writer(m_codec.openForWrite());
        if (c.bound) {
            ASSERT_TRUE(writer->openFile(fileSpecifierOf(out)));
        }
        std::unique_ptr<WriteImageFileFrameInterface> frame(writer->createFrame());
        frame->setSize(c.height, c.width);
        frame->setBitsPerPixel(8);
        frame->setBitsUsed(8);
        frame->setDataModelType(c.type);
        MemoryRowIterator rows(c.iteratorLength, std::vector<Bytes>(size_t(c.iteratorRows), Bytes(3, 7)));
        PixaExceptionPtr e = catchPixa([&] { writer->writeFrame(c.nullFrame ? nullptr : frame.get(), &rows); });
        ASSERT_NE(e, nullptr);
        EXPECT_NE(dynamic_cast<FormatCodecException*>(e.get()), nullptr);
        EXPECT_EQ(errorOf(*e), c.code);
        // The refusal has to come before the source is started.
        EXPECT_EQ(rows.starts, 0);
        writer.reset();
        EXPECT_FALSE(fileExists(out));
    }
}

// nextRow answering false (a progress callback's stop) ends the image; a file keeps only
// the images written completely.
TEST_F(PnmTestCodecTest, StoppedWritesLeaveOnlyCompleteImages)
{
    // Writes one gray image of 4 rows by 5 and gives back what writeFrame() answered: 1 when
    // complete, 0 when stopped. A stopAfter of -1 lets the source run through. The source has to
    // be finished once either way.
    auto write = [&](WriteImageFileInterface& writer, int stopAfter) {
        std::unique_ptr<WriteImageFileFrameInterface> frame(writer.createFrame());
        frame->setSize(4, 5);
        frame->setBitsPerPixel(8);
        frame->setBitsUsed(8);
        frame->setDataModelType(3);
        MemoryRowIterator rows(5, std::vector<Bytes>(4, Bytes{1, 2, 3, 4, 5}), stopAfter);
        const int result = writer.writeFrame(frame.get(), &rows);
        EXPECT_EQ(rows.finishes, 1);
        return result;
    };
    const std::string first = output("stopped-first.pgm");
    std::unique_ptr<WriteImageFileInterface> writer(m_codec.openForWrite());
    ASSERT_TRUE(writer->openFile(fileSpecifierOf(first)));
    EXPECT_EQ(write(*writer, 2), 0);
    // Already empty while the writer still lives, so the partial image is taken back at the stop,
    // and destroying the writer then removes the file.
    EXPECT_TRUE(readFileBytes(first).empty());
    writer.reset();
    EXPECT_FALSE(fileExists(first));

    const std::string second = output("stopped-second.pgm");
    writer.reset(m_codec.openForWrite());
    ASSERT_TRUE(writer->openFile(fileSpecifierOf(second)));
    EXPECT_EQ(write(*writer, -1), 1);
    // Kept to show that a stop in the next image cuts the file back to exactly the bytes of the
    // first, and that a third attempt then continues from there.
    const Bytes one = readFileBytes(second);
    EXPECT_EQ(write(*writer, 3), 0);
    EXPECT_EQ(readFileBytes(second), one);
    EXPECT_EQ(write(*writer, -1), 1);
    writer.reset();
    std::unique_ptr<ReadImageFileInterface> reader(m_codec.openForRead(fileSpecifierOf(second)));
    EXPECT_EQ(reader->numFrames(), 2);
    EXPECT_EQ(m_codec.identifyFile(fileSpecifierOf(second), nullptr), 0);
}

// Copies by length and not up to a zero, which the TIFF header case with its embedded zeros needs.
Bytes bytesOf(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Every answer of identification, and reading each file as far as it goes never fails
// in any other way than the codec's own.
TEST_F(PnmTestCodecTest, IdentifiesDamagedUnsupportedAndForeignFiles)
{
    const std::string gray = "P5 4 2 255\n" + std::string(8, '\x41');
    struct Case {
        const char* what;
        std::string bytes;
        // 0 for a file that can be read, 1 for a recognised kind that is not supported, 2 for a
        // foreign or absent file, 3 for a damaged one.
        int answer;
        // Images counted even when the answer is not 0: a whole image followed by xyz gives answer
        // 3 and one frame.
        int frames;
    };
    // The size checks are the delicate ones. 100000 * 100000 is beyond 32 bits, so a product kept
    // in an int would go wrong before being compared with the eight bytes present. 600000000
    // colour pixels take 1.8e9 bytes as stored, which fits a signed 32-bit int, but 2.4e9 as
    // 32-bit words, which does not. The TIFF header comes with its length, as the literal would
    // otherwise end at its first zero.
    const Case cases[] = {
        {"plain header", gray, 0, 1},
        {"comments between fields", "P5\n# made by hand\n4 2\n#max\n255\n" + std::string(8, 'A'), 0, 1},
        {"blanks after the raster", gray + "\n\n ", 0, 1},
        {"two images", gray + "\n" + gray, 0, 2},
        {"16-bit gray", "P5 2 1 1023\n" + std::string(4, '\x01'), 0, 1},
        {"raster cut short", gray.substr(0, gray.size() - 1), 3, 0},
        {"header cut short", "P5 4 2", 3, 0},
        {"no blank after the maximum", "P5 4 2 255", 3, 0},
        {"width beyond 32 bits", "P5 99999999999 1 255\n" + std::string(8, 'A'), 3, 0},
        {"rows far beyond the file", "P5 100000 100000 255\n" + std::string(8, 'A'), 3, 0},
        {"width too wide for a row", "P6 600000000 1 255\n" + std::string(8, 'A'), 3, 0},
        {"zero width", "P5 0 2 255\n", 3, 0},
        {"maximum 0", "P5 4 2 0\n" + std::string(8, 'A'), 3, 0},
        {"maximum beyond 16 bits", "P5 4 2 70000\n" + std::string(16, 'A'), 3, 0},
        {"garbage after an image", gray + "xyz", 3, 1},
        {"second image cut short", gray + "P5 4 2 255\n" + std::string(3, 'A'), 3, 1},
        {"plain gray", "P2 2 1 255 0 0\n", 1, 0},
        {"arbitrary map", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\nA", 1, 0},
        {"gray maximum 15", "P5 4 2 15\n" + std::string(8, '\x01'), 1, 1},
        {"16-bit colour", "P6 1 1 65535\n" + std::string(6, '\x01'), 1, 1},
        {"empty file", "", 2, 0},
        {"unknown magic", "P9 1 1 255\nA", 2, 0},
        {"text", "hello, world\n", 2, 0},
        {"TIFF header", std::string("II*\0\x08\0\0\0", 8), 2, 0},
        {"PNG signature", "\x89PNG\r\n\x1a\n", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = output("identify.pnm");
        ::unlink(file.c_str());
        ASSERT_TRUE(writeFileBytes(file, bytesOf(c.bytes)));
        EXPECT_EQ(m_codec.identifyFile(fileSpecifierOf(file), nullptr), c.answer);
        std::unique_ptr<ReadImageFileInterface> reader(m_codec.openForRead(fileSpecifierOf(file)));
        EXPECT_EQ(reader->numFrames(), c.frames);
        for (int i = 0; i < reader->numFrames(); ++i) {
            std::unique_ptr<ReadImageFileFrameInterface> frame(reader->openFrame(i));
            // An image can be counted and still not open; then there are no rows to read.
            if (!frame)
                continue;
            std::unique_ptr<RowIteratorInterface> rows(frame->createRowIterator());
            const size_t n = size_t(rows->numRows());
            EXPECT_EQ(readIteratorRows(*rows).size(), n);
        }
    }
    EXPECT_EQ(m_codec.identifyFile(fileSpecifierOf(output("missing.pgm")), nullptr), 2);
    EXPECT_EQ(m_codec.identifyFile(fileSpecifierOf(kFixtureFiles.folder()), nullptr), 2) << "a folder";
    EXPECT_EQ(m_codec.identifyFile(FileSpecifier(), nullptr), 2);
    EXPECT_EQ(m_codec.identifyFile(FileSpecifier(AsciiStringBuffer(path("ramp.pgm").c_str()), FileSpecifier::kNone),
                                   nullptr),
              2);
    std::unique_ptr<ReadImageFileInterface> missing(m_codec.openForRead(fileSpecifierOf(output("missing.pgm"))));
    EXPECT_EQ(missing->numFrames(), 0);
}

TEST_F(PnmTestCodecTest, ReadingPastTheRowsOrIntoAShortBufferThrows)
{
    auto frame = openFrame("plasma.ppm");
    auto rows = iteratorOf(*frame);
    DataBuffer buffer(DataModelAttributes::bytesPerRow(47, DataModelAttributes::kThirtyTwoBit));
    // Gives the error code of what f throws, or -1 when it throws nothing.
    auto codeOf = [&](auto f) {
        PixaExceptionPtr e = catchPixa(f);
        return e ? errorOf(*e) : -1;
    };
    EXPECT_EQ(codeOf([&] { rows->readRow(buffer); }), kBadRowRequest) << "before start";
    rows->start();
    // A row needs 47 * 4 = 188 bytes, and this buffer is one short.
    DataBuffer shortBuffer(47 * 4 - 1);
    EXPECT_EQ(codeOf([&] { rows->readRow(shortBuffer); }), kBadRowRequest);
    // start() stands on row 0, so 23 steps go one past row 22.
    for (int i = 0; i < 23; ++i)
        rows->nextRow();
    EXPECT_EQ(codeOf([&] { rows->readRow(buffer); }), kBadRowRequest) << "after the last row";
    rows->finish();
}

TEST_F(PnmTestCodecTest, KnobsShapeFramesAndIterators)
{
    // Settings are taken over when a file is opened, so they come before openFrame().
    m_codec.setOrientation(5);
    m_codec.setRowIteratorKind(RowIteratorKind::kSubRegion);
    auto frame = openFrame("camo.ppm");
    m_codec.setOrientation(0);  // an open reader keeps what it was opened with
    EXPECT_EQ(frame->orientation(), 5);
    EXPECT_EQ(dynamic_cast<SubSamplingInterface*>(frame.get()), nullptr);
    std::unique_ptr<RowIteratorInterface> rows(frame->createRowIterator());
    EXPECT_NE(dynamic_cast<SubRegionRowIteratorInterface*>(rows.get()), nullptr);
    EXPECT_EQ(dynamic_cast<SubSamplingRowIteratorInterface*>(rows.get()), nullptr);

    m_codec.setRowIteratorKind(RowIteratorKind::kPlain);
    m_codec.setFrameSubSampling(true);
    frame = openFrame("camo.ppm");
    rows.reset(frame->createRowIterator());
    EXPECT_EQ(dynamic_cast<SubRegionRowIteratorInterface*>(rows.get()), nullptr);
    // Reset after the iterator is made and before it runs, so the counters below show one start
    // and the 29 rows of the frame.
    m_codec.resetCounts();
    EXPECT_EQ(readIteratorRows(*rows), expectedRegion(plain("camo.ppm"), 0, 0, 28, 52));
    EXPECT_EQ(m_codec.iteratorsStarted(), 1);
    EXPECT_EQ(m_codec.rowsRead(), 29);

    auto* sampling = dynamic_cast<SubSamplingInterface*>(frame.get());
    ASSERT_NE(sampling, nullptr);
    Size below, atLeast;
    // Sizes up to the frame's own are available as asked, so both bounds equal the request. 60 by
    // 10 is wider than the 53 columns there are, so both become the full size, although 10 rows
    // alone would fit.
    EXPECT_TRUE(sampling->nearestSubSampling(Size(53, 29), Size(20, 10), below, atLeast));
    EXPECT_EQ(below, Size(20, 10));
    EXPECT_EQ(atLeast, Size(20, 10));
    EXPECT_TRUE(sampling->nearestSubSampling(Size(53, 29), Size(60, 10), below, atLeast));
    EXPECT_EQ(below, Size(53, 29));
    EXPECT_EQ(atLeast, Size(53, 29));
}

TEST_F(PnmTestCodecTest, AnswersTheCodecQuestions)
{
    int major = 0, minor = 0, build = 0;
    EXPECT_EQ(m_codec.getCodecVersion(major, minor, build), build);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
    m_codec.getApiVersion(major, minor);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(m_codec.accessModes(), 17);
    EXPECT_FALSE(m_codec.supportsFeature(0));
    EXPECT_FALSE(m_codec.isLateProbe());
    EXPECT_FALSE(m_codec.supportsProperty(5, nullptr));

    const BitonalModel bitonal;
    const RgbGrayModel gray;
    const RgbModel rgb24(24), rgb32(32);
    const DataModel twelveBits(DataModelAttributes::kSixteenBit, 12), eightIn16(DataModelAttributes::kSixteenBit, 8),
        thirtyTwo(DataModelAttributes::kThirtyTwoBit, 32);
    const RgbPaletteModel palette(8, 0, nullptr);
    struct Case {
        const DataModel* model;
        Size size;
        bool writable;
    };
    // 16-bit words are taken with 12 used bits but not with 8, and a plain 32-bit model is not
    // taken where RgbModel(32) is. The last three pair an accepted model with a size that is empty
    // or too wide.
    const Case cases[] = {
        {&bitonal, Size(9, 1), true},       {&gray, Size(1, 9), true},
        {&rgb24, Size(3, 3), true},         {&rgb32, Size(3, 3), true},
        {&twelveBits, Size(3, 3), true},    {&eightIn16, Size(3, 3), false},
        {&thirtyTwo, Size(3, 3), false},    {&palette, Size(3, 3), false},
        {&gray, Size(0, 3), false},         {&gray, Size(3, 0), false},
        {&gray, Size(INT32_MAX, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_codec.canWrite(*c.model, c.size), c.writable)
            << "type " << c.model->dataModelType() << ", " << c.size.width << " by " << c.size.height;
}

}  // namespace
