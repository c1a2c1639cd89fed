// The CALS codec: its header records and properties, files of ImageMagick and GDAL read
// to their pixels, ours read back by them, streams, and the writer's failures.
#include "ccitt_test_util.h"
#include "formats/raster/cals/cals_format_codec.h"
#include "formats/raster/cals/cals_header.h"
#include "formats/raster/cals/cals_properties.h"
#include "formats/raster/cals/cals_read_file.h"
#include "formats/raster/cals/cals_stream_io.h"
#include "formats/raster/cals/cals_write_file.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/data_streams.h"
#include "tests/support/iterator_rows.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>

namespace {

using namespace ccitt_test;

// Checks the codec by round trips: generated bitonal images are written and read through the
// codec, other tools' files are read and ours handed to those tools, and the packed rows are
// compared byte for byte. Header tests look straight into the 2048-byte block, while the rest go
// through readCals and writeCals, which hide the order of calls: a file or stream, its frame, then
// a row iterator. Tests on the CalsCodec fixture get a codec and a temporary folder of their own.
// Writer errors arrive as exceptions thrown by pointer, which the catching code must delete;
// damaged input is caught through catchPixa instead.
std::string patternName(Pattern pattern)
{
    // The names stand in the order of Pattern's numeric values, since the value is used directly
    // as the index; a new pattern needs its name here at the same position.
    static const char* names[] = {"text", "noise", "white", "black", "dithered"};
    return names[int(pattern)];
}
using formats_test::pathSpecifier;

std::string headerBytes(const CalsHeader& header)
{
    // The length is given explicitly, so a zero byte in the block would be kept rather than end
    // the string; the search for '\0' in the tests depends on this.
    return std::string(reinterpret_cast<const char*>(header.block()), CalsHeader::kBlockBytes);
}

std::string record(const CalsHeader& header, CalsHeader::Record r)
{
    // A Record's value is its position in the block and every record takes 128 bytes, so record 2
    // is bytes 256 to 383.
    return headerBytes(header).substr(size_t(r) * 128, 128);
}

std::vector<PixaTest::Bytes> rowsOf(Image image)
{
    // Each row is copied out whole, so the iterator built from the result does not depend on the
    // image, which is a by-value parameter and gone on return.
    std::vector<PixaTest::Bytes> rows;
    for (int32_t y = 0; y < image.height; ++y)
        rows.emplace_back(image.row(y), image.row(y) + image.rowBytes());
    return rows;
}

// Every row of the file's frame, packed; empty when it cannot be read.
Bytes readCals(Pixa::ReadImageFileInterface* file, int32_t* width = nullptr, int32_t* height = nullptr)
{
    // Takes ownership of the file at once. Locals are destroyed in reverse order, so the iterator
    // goes before its frame and the frame before its file. A null file gives a null frame, and so
    // an empty result.
    std::unique_ptr<Pixa::ReadImageFileInterface> owned(file);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file ? file->openFrame(0) : nullptr);
    if (!frame)
        return {};
    int h = 0;
    int w = 0;
    // The height comes first, here as in setSize; swapping the two would still compile.
    frame->getSize(h, w);
    if (width)
        *width = w;
    if (height)
        *height = h;
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
    Bytes out;
    // Each row is trimmed to the bytes its pixels need, as the iterator's rows may be longer: 13
    // pixels keep (13 + 7) / 8 = 2 bytes.
    for (const auto& row : PixaTest::readIteratorRows(*rows))
        out.insert(out.end(), row.begin(), row.begin() + (w + 7) / 8);
    return out;
}

// Writes the image through the codec; the exception's code when the writer throws.
int writeCals(Pixa::WriteImageFileInterface& writer, Image image, Pixa::WriteImageFileFrameInterface* frame = nullptr)
{
    // Without a frame from the caller, a fresh one is made and freed here. A caller's frame stays
    // the caller's, and keeps the properties set on it beforehand.
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> own(frame ? nullptr : writer.createFrame());
    frame = frame ? frame : own.get();
    frame->setSize(image.height, image.width);
    frame->setDataModelType(Pixa::DataModelAttributes::kBitonalModel);
    frame->setBitsPerPixel(1);
    PixaTest::MemoryRowIterator rows(image.width, rowsOf(image));
    try {
        // Success is -1 and any answer other than 1 is -2, because exception codes start at 0 and
        // must stay distinguishable: a null frame, for one, is reported as 0.
        return writer.writeFrame(frame, &rows) == 1 ? -1 : -2;
    } catch (Pixa::FormatCodecException* e) {
        // The code is read before the delete, as the exception lives on the heap and belongs to
        // whoever catches it.
        const int code = e->getError();
        delete e;
        return code;
    }
}

// GoogleTest builds a new fixture for each test, so file names may repeat between tests without
// meeting, which matters because the writer refuses a path that already exists.
class CalsCodec : public testing::Test {
protected:
    CalsFormatCodec codec;
    formats_test::TemporaryFolder folder;

    std::string writeFile(const std::string& name, const Image& image, int* code = nullptr)
    {
        const std::string path = folder.file(name);
        // The writer is local, so it is destroyed before the caller gets to use the path.
        std::unique_ptr<Pixa::WriteImageFileInterface> writer(codec.openForWrite());
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning a string does not allow.
        EXPECT_TRUE(writer->openFile(pathSpecifier(path)));
        const int result = writeCals(*writer, image);
        if (code)
            *code = result;
        return path;
    }
    // A bitmap of the image in the netpbm format, 1 = black as ours.
    std::string writePbm(const std::string& name, const Image& image)
    {
        const std::string path = folder.file(name);
        // P4 rows are packed to whole bytes with the first pixel in the highest bit, so the
        // image's bits follow the text header unchanged.
        formats_test::writeFile(path, "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) +
                                          "\n" + std::string(image.bits.begin(), image.bits.end()));
        return path;
    }
    // ImageMagick starts slowly: every conversion in one run of it.
    static bool convertAll(const std::vector<std::pair<std::string, std::string>>& conversions)
    {
        // Two pairs give "convert a -write b +delete c -write d +delete xc:white null:". Each
        // +delete drops the image just written so that the next is written alone, and the closing
        // pair gives convert the final image and output it insists on.
        std::string command = "/usr/bin/convert";
        for (const auto& [from, to] : conversions)
            command += " " + from + " -write " + to + " +delete";
        return formats_test::runCommand(command + " xc:white null:").has_value();
    }
    // Only the size of like is used. Text that is too short or has another header gives an empty
    // result, so the caller's comparison fails instead of matching shifted pixels.
    Bytes pbmPixels(const std::string& path, const Image& like)
    {
        const std::string text = formats_test::readFile(path);
        const std::string header =
            "P4\n" + std::to_string(like.width) + " " + std::to_string(like.height) + "\n";
        if (text.compare(0, header.size(), header) != 0)
            return {};
        return Bytes(text.begin() + std::ptrdiff_t(header.size()), text.end());
    }
};

TEST(CalsHeaderBlock, NewHeaderIsPlainText)
{
    const CalsHeader header;
    const std::string bytes = headerBytes(header);
    // The label and its value take 14 characters and 114 blanks fill the record to 128.
    EXPECT_EQ(bytes.substr(0, 128), "srcdocid: NONE" + std::string(114, ' '));
    // Eleven records of 128 bytes end at 1408; the remaining 640 bytes of the block are blanks as
    // well.
    EXPECT_EQ(bytes.substr(1408), std::string(640, ' '));
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    EXPECT_EQ(record(header, CalsHeader::kROrient).substr(0, 18), "rorient: 000, 270 ");
    EXPECT_EQ(record(header, CalsHeader::kRDensty).substr(0, 14), "rdensty: 0300 ");
    EXPECT_EQ(header.rtype(), 1);
}

TEST(CalsHeaderBlock, RecordsReadBack)
{
    CalsHeader header;
    header.setRPelCnt(1728, 2200);
    // Both counts are padded with zeros to six digits, and blanks follow the second.
    EXPECT_EQ(record(header, CalsHeader::kRPelCnt).substr(0, 25), "rpelcnt: 001728, 002200  ");
    int pixels = 0;
    int lines = 0;
    header.rpelcnt(pixels, lines);
    EXPECT_EQ(pixels, 1728);
    EXPECT_EQ(lines, 2200);
    // Blanks around a value do not survive reading back, whereas those inside it do.
    header.setText(CalsHeader::kFigId, "   figure 7   ");
    EXPECT_EQ(header.text(CalsHeader::kFigId), "figure 7");
    // An empty value reads back as empty and does not turn into the NONE of a fresh header.
    header.setText(CalsHeader::kNotes, "");
    EXPECT_EQ(header.text(CalsHeader::kNotes), "");
    // The label and its blank take 8 of the 128 bytes, so 120 characters of the 300 are kept; the
    // check of kDocCls shows that the excess did not reach that record.
    header.setText(CalsHeader::kSrcGph, std::string(300, 'x'));
    EXPECT_EQ(header.text(CalsHeader::kSrcGph), std::string(128 - 8, 'x'));
    EXPECT_EQ(header.text(CalsHeader::kDocCls), "NONE");
}

TEST(CalsHeaderBlock, DensityTakesOnlyEqualWholeValues)
{
    CalsDensityProperty density(200);
    EXPECT_TRUE(density.setValues(300, 300));
    EXPECT_EQ(density.density(), 300);
    // A refused call must leave the density as it was, which is why 300 is checked again after
    // both refusals.
    EXPECT_FALSE(density.setValues(300, 200));
    EXPECT_FALSE(density.setValues(300.5, 300.5));
    EXPECT_EQ(density.density(), 300);
    EXPECT_TRUE(density.setUnits(2));
    EXPECT_FALSE(density.setUnits(1));
}

TEST_F(CalsCodec, FileTestFindsTheHeader)
{
    CalsHeader header;
    std::string bytes = headerBytes(header);
    // Each call overwrites the same probe file, so the answers differ by content alone and not by
    // name.
    const auto answer = [&](const std::string& content) {
        const std::string path = folder.file("probe.cal");
        formats_test::writeFile(path, content);
        return codec.identifyFile(pathSpecifier(path), nullptr);
    };
    EXPECT_EQ(answer(bytes), Pixa::ImageFormatCodec::kIdentified);
    // Nine characters are just the label "srcdocid:"; with it overwritten and all else in place,
    // the header is still recognised.
    EXPECT_EQ(answer("xxxxxxxxx" + bytes.substr(9)), Pixa::ImageFormatCodec::kIdentified);
    // Here nine bytes are also inserted at 137. The second record's label at 128 stays in place,
    // but the third record now starts at 265 instead of 256, and so on for the rest, so the header
    // is not found.
    EXPECT_EQ(answer("xxxxxxxxx" + bytes.substr(9, 128) + "yyyyyyyyy" + bytes.substr(137)),
              Pixa::ImageFormatCodec::kNotThisFormat);
    header.setRType(2);
    EXPECT_EQ(answer(headerBytes(header)), Pixa::ImageFormatCodec::kUnsupportedVariant);
    // These bytes were taken before the type was changed to 2, so only the length, 700 of 2048
    // bytes, can cause this answer.
    EXPECT_EQ(answer(bytes.substr(0, 700)), Pixa::ImageFormatCodec::kNotThisFormat);
    EXPECT_EQ(codec.identifyFile(pathSpecifier(folder.file("missing.cal")), nullptr),
              Pixa::ImageFormatCodec::kNotThisFormat);
}

TEST_F(CalsCodec, OrientationFollowsTheOrientRecord)
{
    // The first eight cases give each of the codes 0 to 7 once. The last has a rotation that is no
    // quarter turn and falls back to 0.
    const struct {
        int rotation;
        int second;
        int code;
    } cases[] = {{0, 270, 0}, {0, 90, 2}, {90, 90, 4}, {90, 270, 6}, {180, 90, 1},
                 {180, 270, 3}, {270, 90, 7}, {270, 270, 5}, {45, 90, 0}};
    for (const auto& c : cases) {
        CalsHeader header;
        header.setROrient(c.rotation, c.second);
        // The stream holds the header alone, so opening the file and its frame must not need any
        // image data. It is a local declared before the file, and so outlives it.
        PixaTest::MemoryDataStream stream(Bytes(header.block(), header.block() + CalsHeader::kBlockBytes));
        std::unique_ptr<Pixa::ReadImageFileInterface> file(codec.openForRead(&stream));
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
        EXPECT_EQ(frame->orientation(), c.code) << c.rotation << " " << c.second;
        // There is one frame per file; asking for another gives null rather than an exception.
        EXPECT_EQ(file->openFrame(1), nullptr);
    }
}

TEST_F(CalsCodec, ImageMagickAndGdalFilesReadToTheirSource)
{
    struct Case {
        Image image;
        std::string magick;
        std::string gdal;
    };
    std::vector<Case> cases;
    std::vector<std::pair<std::string, std::string>> conversions;
    // Widths 1 and 13 leave 7 and 3 padding bits in a row's last byte, while 1728 fills its 216
    // bytes exactly.
    for (Pattern pattern : {Pattern::kText, Pattern::kDithered, Pattern::kBlack})
        for (int32_t width : {1, 13, 1728}) {
            const std::string name = patternName(pattern) + std::to_string(width);
            Case c{makeImage(pattern, width, 37), folder.file(name + "-magick.cal"), folder.file(name + "-gdal.cal")};
            // The conversion is only queued here, so the ImageMagick file does not exist until
            // convertAll has run. The CALS: prefix sets the output format whatever the extension.
            conversions.emplace_back(writePbm(name + ".pbm", c.image), "CALS:" + c.magick);
            // GDAL reads no netpbm bitmaps: it gets the same pixels as a bilevel TIFF (text
            // only: it starts slowly too).
            if (pattern == Pattern::kText) {
                const std::string tiff = folder.file(name + ".tif");
                ASSERT_TRUE(writeUncompressed(tiff, c.image, 8));
                ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -of CALS " + tiff + " " + c.gdal));
            } else {
                // With both paths the same, the checking loop needs no special case; it merely
                // reads that file twice.
                c.gdal = c.magick;
            }
            cases.push_back(std::move(c));
        }
    ASSERT_TRUE(convertAll(conversions));
    for (const Case& c : cases)
        for (const std::string& path : {c.magick, c.gdal}) {
            EXPECT_EQ(codec.identifyFile(pathSpecifier(path), nullptr), Pixa::ImageFormatCodec::kIdentified);
            EXPECT_EQ(readCals(codec.openForRead(pathSpecifier(path))), withoutPadding(c.image)) << path;
        }
}

// Image data cut short, or overwritten from its middle on with bytes no Group 4 row is
// coded in (each a vertical code followed by the extension code): the read fails with the
// codec's error where the rows cannot be decoded, the rows before it as written.
TEST_F(CalsCodec, DamagedImageDataFailsTheRead)
{
    const Image image = makeImage(Pattern::kText, 200, 60);
    const std::string written = formats_test::readFile(writeFile("whole.cal", image));
    const size_t header = 2048;
    // Ensures there is enough image data for its middle to lie well past the header, so that the
    // damage hits coded rows.
    ASSERT_GT(written.size(), header + 64);
    // The data is halved, not the file: 1000 bytes after the header would put the middle at 2548.
    const size_t middle = header + (written.size() - header) / 2;
    std::string overwritten = written;
    std::fill(overwritten.begin() + std::ptrdiff_t(middle), overwritten.end(), char(0x02));
    const Bytes expected = withoutPadding(image);
    for (const auto& [name, bytes] : {std::pair{"cut.cal", written.substr(0, middle)}, std::pair{"code.cal", overwritten}}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        formats_test::writeFile(path, bytes);
        // Opening, the frame and the iterator are outside catchPixa on purpose: damaged data must
        // not stop any of them, only the reading of rows.
        std::unique_ptr<Pixa::ReadImageFileInterface> file(codec.openForRead(pathSpecifier(path)));
        std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
        ASSERT_TRUE(frame);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(frame->createRowIterator());
        Bytes read;
        // The fax decoder reports damage on standard error. The capture is ended before the first
        // assertion after it, since GoogleTest allows one at a time and a failed ASSERT would
        // leave it open for later tests.
        testing::internal::CaptureStderr();
        const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] {
            Pixa::DataBuffer row(rows->bytesPerRow());
            rows->start();
            for (int y = 0; y < rows->numRows(); ++y, rows->nextRow()) {
                rows->readRow(row);
                // Reached only when readRow returned, so the row that failed is not included. 200
                // pixels take 25 bytes.
                read.insert(read.end(), row.data(), row.data() + 25);
            }
        });
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(error);
        EXPECT_EQ(Pixa::errorOf(*error), Pixa::kCodecCorruptImage);
        // At least one row must come out before the error, but not all 60, which would be 1500
        // bytes.
        ASSERT_GE(read.size(), 25u);
        ASSERT_LT(read.size(), expected.size());
        EXPECT_EQ(read, Bytes(expected.begin(), expected.begin() + std::ptrdiff_t(read.size())));
    }
}

TEST_F(CalsCodec, OurFilesReadInImageMagickAndGdal)
{
    const int32_t widths[] = {1, 13, 2480};
    std::vector<std::pair<std::string, std::string>> conversions;
    for (int32_t width : widths) {
        const std::string name = "ours" + std::to_string(width);
        conversions.emplace_back(writeFile(name + ".cal", makeImage(Pattern::kText, width, 29)),
                                 folder.file(name + "-magick.pbm"));
    }
    ASSERT_TRUE(convertAll(conversions));
    for (int32_t width : widths) {
        // The image is generated again instead of kept, which relies on makeImage giving the same
        // pixels for the same arguments.
        const Image image = makeImage(Pattern::kText, width, 29);
        const std::string name = "ours" + std::to_string(width);
        EXPECT_EQ(pbmPixels(folder.file(name + "-magick.pbm"), image), withoutPadding(image)) << width;
        // GDAL reads CALS as a band of 0 white and 1 black.
        const std::string gdal = folder.file(name + "-gdal.pgm");
        // The scale turns 0 into 255 and 1 into 0, so black is dark in the gray file as usual.
        ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -of PNM -scale 0 1 255 0 " +
                                             folder.file(name + ".cal") + " " + gdal));
        const std::string gray = formats_test::readFile(gdal);
        const std::string header = "P5\n" + std::to_string(width) + " 29\n255\n";
        // Fatal on a mismatch, because the pixel offsets below are counted from the end of exactly
        // this header.
        ASSERT_EQ(gray.compare(0, header.size(), header), 0);
        Image back{width, 29, Bytes(image.bits.size(), 0)};
        // There is one byte a pixel: at width 13, pixel (5, 2) is 2 * 13 + 5 = 31 bytes past the
        // header. The cast to uint8_t matters, as with a signed char white would be -1 and pass
        // for black.
        for (int32_t y = 0; y < 29; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (uint8_t(gray[header.size() + size_t(y) * size_t(width) + size_t(x)]) < 128)
                    back.set(x, y);
        EXPECT_EQ(back.bits, withoutPadding(image)) << width;
        EXPECT_EQ(readCals(codec.openForRead(pathSpecifier(folder.file(name + ".cal")))), withoutPadding(image));
    }
}

TEST_F(CalsCodec, StreamsCarryTheSameBytes)
{
    PixaTest::MemoryDataStream out;
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(codec.openForWrite(&out));
    // A writer made on a stream already has its destination and refuses a file.
    EXPECT_FALSE(writer->openFile(pathSpecifier(folder.file("no.cal"))));
    EXPECT_EQ(writeCals(*writer, makeImage(Pattern::kWhite, 8, 1)), -1);
    ASSERT_EQ(out.contents().size(), size_t(CalsHeader::kBlockBytes + 4));
    // A white row equals the white line assumed above the first, so it is the single bit 1. The
    // end of block adds 000000000001 twice, making 25 bits, padded with zeros to four bytes.
    EXPECT_EQ(Bytes(out.contents().begin() + CalsHeader::kBlockBytes, out.contents().end()),
              (Bytes{0x80, 0x08, 0x00, 0x80}));

    // At 99 pixels a row has 5 padding bits in its 13 bytes, so the two ways of writing must agree
    // on those too.
    const Image image = makeImage(Pattern::kNoise, 99, 17);
    PixaTest::MemoryDataStream second;
    std::unique_ptr<Pixa::WriteImageFileInterface> streamWriter(codec.openForWrite(&second));
    ASSERT_EQ(writeCals(*streamWriter, image), -1);
    const std::string path = writeFile("same.cal", image);
    EXPECT_EQ(formats_test::readFile(path), std::string(second.contents().begin(), second.contents().end()));
    PixaTest::MemoryDataStream in(second.contents());
    EXPECT_EQ(readCals(codec.openForRead(&in)), withoutPadding(image));
}

TEST_F(CalsCodec, PropertiesCarryTheRecords)
{
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(codec.openForWrite());
    const std::string path = folder.file("props.cal");
    ASSERT_TRUE(writer->openFile(pathSpecifier(path)));
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
    // What the writer's set hands out goes back in as it was changed.
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(frame->newPropertySetIterator());
    // The header's eight, the compatibility flag, then the output's side-file correlations.
    ASSERT_GE(set->numProperties(), 9);
    auto* figid = dynamic_cast<Pixa::FormatCodecStringProperty*>(set->getPropertyById(0));
    ASSERT_NE(figid, nullptr);
    // The lookup name includes the colon; without it the result is null, as checked on the reader
    // below. The property returned is the caller's to delete.
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> text(
        frame->getProperty(Pixa::AsciiStringBuffer("figid:")));
    auto* figure = dynamic_cast<Pixa::FormatCodecStringProperty*>(text.get());
    ASSERT_NE(figure, nullptr);
    figure->setValue(Pixa::AsciiStringBuffer("plate 3"));
    EXPECT_TRUE(frame->setProperty(*figure));
    EXPECT_TRUE(frame->setProperty(CalsDensityProperty(400)));
    // A property that matches no record is refused by a false answer, not an exception.
    EXPECT_FALSE(frame->setProperty(CalsStringProperty("x")));
    // The frame itself is passed, since one made by writeCals would lack the properties set above.
    ASSERT_EQ(writeCals(*writer, makeImage(Pattern::kText, 50, 10), frame.get()), -1);

    // The writer is still alive here, so writeFrame alone must have put the complete header and
    // data in the file.
    std::unique_ptr<Pixa::ReadImageFileInterface> file(codec.openForRead(pathSpecifier(path)));
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> read(file->openFrame(0));
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> figureBack(
        read->getProperty(Pixa::AsciiStringBuffer("figid:")));
    Pixa::StringBuffer value;
    dynamic_cast<Pixa::FormatCodecStringProperty&>(*figureBack).getValue(value);
    EXPECT_STREQ(value.c_str(), "plate 3");
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> density(read->getPropertyByKind(3));
    EXPECT_EQ(dynamic_cast<CalsDensityProperty&>(*density).density(), 400);
    EXPECT_EQ(read->getProperty(Pixa::AsciiStringBuffer("figid")), nullptr);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> readSet(read->createPropertySetIterator());
    // The reader offers the header's eight and nothing more, while the writer's set has at least
    // nine.
    EXPECT_EQ(readSet->numProperties(), 8);
}

TEST_F(CalsCodec, WriterFailuresLeaveNothing)
{
    const Image image = makeImage(Pattern::kText, 40, 10);
    // An existing file is never replaced.
    const std::string existing = folder.file("existing.cal");
    formats_test::writeFile(existing, "keep");
    std::unique_ptr<Pixa::WriteImageFileInterface> refused(codec.openForWrite());
    EXPECT_FALSE(refused->openFile(pathSpecifier(existing)));
    // Writing after the refused open fails with a code of its own and must not touch the existing
    // file.
    EXPECT_EQ(writeCals(*refused, image), 10);
    EXPECT_EQ(formats_test::readFile(existing), "keep");

    // A frame refused after the file was made: nothing is left of it.
    const std::string partial = folder.file("partial.cal");
    {
        std::unique_ptr<Pixa::WriteImageFileInterface> writer(codec.openForWrite());
        ASSERT_TRUE(writer->openFile(pathSpecifier(partial)));
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
        // The frame claims 41 pixels a row but the iterator supplies 40, and the writer refuses
        // the mismatch.
        frame->setSize(10, 41);
        PixaTest::MemoryRowIterator rows(40, rowsOf(image));
        try {
            writer->writeFrame(frame.get(), &rows);
            ADD_FAILURE();
        } catch (Pixa::FormatCodecException* e) {
            EXPECT_EQ(e->getError(), 3);
            delete e;
        }
        // The file is still there while the writer lives; destroying the writer at the end of this
        // scope is what removes it.
        EXPECT_TRUE(std::filesystem::exists(partial));
    }
    EXPECT_FALSE(std::filesystem::exists(partial));

    // One frame per file, even with a new frame.
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(codec.openForWrite());
    ASSERT_TRUE(writer->openFile(pathSpecifier(folder.file("once.cal"))));
    EXPECT_EQ(writeCals(*writer, image), -1);
    // writeCals makes a new frame on each call, so the refusal depends on the writer's state and
    // not on the frame.
    EXPECT_EQ(writeCals(*writer, image), 5);
    PixaTest::MemoryRowIterator rows(40, rowsOf(image));
    try {
        // Called directly, because writeCals would replace a null frame by its own. The writer has
        // already used up its one frame, yet the answer is 0 and not 5, so the null check comes
        // first.
        writer->writeFrame(nullptr, &rows);
        ADD_FAILURE();
    } catch (Pixa::FormatCodecException* e) {
        EXPECT_EQ(e->getError(), 0);
        delete e;
    }
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
    // The pointer is caught inside so that its code can be checked and the object freed; the int
    // thrown afterwards is what EXPECT_THROW looks for. If setDataModelType does not throw, no int
    // appears and the test fails.
    EXPECT_THROW(
        try { frame->setDataModelType(1); } catch (Pixa::FormatCodecException* e) {
            EXPECT_EQ(e->getError(), 6);
            delete e;
            throw 0;
        },
        int);
}

// A bilevel image of 100000 x 70000 pixels goes through the writer and the reader row by
// row: the memory taken grows with the width, not with the 875 MB of the image.
TEST_F(CalsCodec, HugeImageGoesRowByRow)
{
    constexpr int32_t kWidth = 100000;
    constexpr int32_t kLines = 70000;
    // Rows made on demand: a frame line every 1000 rows and a vertical line.
    class Rows : public Pixa::RowIteratorInterface {
    public:
        int bytesPerRow() override { return (kWidth + 7) / 8; }
        void readRow(Pixa::DataBuffer& row) override
        {
            // memset rather than std::fill: unoptimised, a fill takes a step a byte, and the
            // rows hold 875 MB.
            std::memset(row.data(), m_row % 1000 == 0 ? 0xFF : 0, size_t(row.numBytes()));
            // The mark moves one byte, or 8 pixels, to the right with each row and wraps after
            // 12500 rows: row 2 sets pixel 19, row 12500 pixel 3 again. In the full rows the bit
            // is already set.
            row.data()[m_row % (kWidth / 8)] |= 0x10;
        }
        // Answers true even past the last row, so whoever reads must stop by numRows.
        bool nextRow() override { return ++m_row, true; }
        int numRows() override { return kLines; }
        int rowLength() override { return kWidth; }
        void start() override { m_row = 0; }
        void finish() override {}

    private:
        int32_t m_row = 0;
    };
    // On Linux this is the highest resident size so far, in kilobytes. It never falls, so even
    // memory freed again before the last reading counts.
    const auto peakKilobytes = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    // Taken before the writer exists, so that writing and reading both fall under the limit.
    const long before = peakKilobytes();
    const std::string path = folder.file("huge.cal");
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(codec.openForWrite());
    ASSERT_TRUE(writer->openFile(pathSpecifier(path)));
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
    frame->setSize(kLines, kWidth);
    Rows rows;
    ASSERT_EQ(writer->writeFrame(frame.get(), &rows), 1);

    std::unique_ptr<Pixa::ReadImageFileInterface> file(codec.openForRead(pathSpecifier(path)));
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> read(file->openFrame(0));
    std::unique_ptr<Pixa::RowIteratorInterface> decoded(read->createRowIterator());
    Pixa::DataBuffer row(decoded->bytesPerRow());
    Pixa::DataBuffer expected(decoded->bytesPerRow());
    decoded->start();
    // Writing has moved the row counter on; rewinding it makes the same generator produce the
    // expected rows in step with the decoder.
    rows.start();
    // Differences are counted and checked once, so a broken codec gives one failure instead of up
    // to 70000.
    int32_t mismatches = 0;
    for (int32_t y = 0; y < kLines; ++y) {
        decoded->readRow(row);
        rows.readRow(expected);
        mismatches += std::memcmp(row.data(), expected.data(), size_t(row.numBytes())) != 0;
        decoded->nextRow();
        rows.nextRow();
    }
    decoded->finish();
    EXPECT_EQ(mismatches, 0);
    // The limit is 64 MB, about a thirteenth of the image, so holding the whole image in memory at
    // any point would exceed it.
    EXPECT_LT(peakKilobytes() - before, 64 * 1024);
}

}  // namespace
