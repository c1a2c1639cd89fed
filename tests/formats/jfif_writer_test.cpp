// The JPEG writer: gray and colour images decoded by djpeg and ImageMagick, quality as
// cjpeg sets it, comments, density and progressive output, new files only, data streams
// in 4096-byte blocks, and the frame's parameter checks.

#include "jfif_test_util.h"

#include "formats/framework/module_functions.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/data_streams.h"

#include <filesystem>

namespace {

using jfif_test::Bytes;
using png_test::Source;

// Writes images through the codec and compares the files with cjpeg's for the same pixels, or
// reads them back with other tools. writeJpeg is the common path: it opens a new file, sets up a
// frame, hands over the properties and passes the rows to writeFrame. Tests that need to see a
// step by itself, such as a failed write, a stream or a refused parameter, call the codec
// directly. A path has to be free before a write, because existing files are refused.
constexpr int kWidth = 40;
constexpr int kHeight = 24;

Source colour()
{
    Source s{1, 32, 24, kWidth, {}, {}};
    for (int y = 0; y < kHeight; ++y) {
        Bytes row;
        // The fourth byte is 0x55 and not 255. netpbm() leaves it out of cjpeg's input, so equal
        // files show that it has no part in what the codec writes.
        for (int x = 0; x < kWidth; ++x)
            row.insert(row.end(), {uint8_t(x * 6), uint8_t(y * 10), uint8_t(128 + x - y), 0x55});
        s.rows.push_back(row);
    }
    return s;
}

Source gray()
{
    Source s{3, 8, 8, kWidth, {}, {}};
    for (int y = 0; y < kHeight; ++y) {
        Bytes row;
        // The sum passes 255 only near the last corner: x 39, y 23 gives 264, stored as 8.
        for (int x = 0; x < kWidth; ++x)
            row.push_back(uint8_t(x * 5 + y * 3));
        s.rows.push_back(row);
    }
    return s;
}

// The source as a netpbm file, for cjpeg.
std::string netpbm(const Source& s)
{
    if (s.model == 3)
        return png_test::pgm(s.width, int(s.rows.size()), 255, [&](int x, int y) { return s.rows[size_t(y)][size_t(x)]; });
    return png_test::ppm(s.width, int(s.rows.size()), 255, [&](int x, int y) {
        const uint8_t* p = &s.rows[size_t(y)][4 * size_t(x)];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    });
}

// Writes through the codec; writeFrame's answer, or -1 when the file cannot be opened.
int writeJpeg(const std::string& path, const Source& source,
              const std::vector<const Pixa::FormatCodecPropertyInterface*>& properties = {})
{
    std::unique_ptr<Pixa::WriteImageFileInterface> file(jfif_test::codec().openForWrite());
    if (!file->openFile(formats_test::pathSpecifier(path)))
        return -1;
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setBitsPerPixel(source.sourceBits);
    frame->setBitsUsed(source.storedBits);
    frame->setDataModelType(source.model);
    // setSize takes the height first, then the width.
    frame->setSize(int(source.rows.size()), source.width);
    for (const auto* property : properties)
        EXPECT_TRUE(frame->setProperty(*property));
    PixaTest::MemoryRowIterator rows(source.width, source.rows);
    // On return the rows, the frame and then the file are destroyed, in that order, so the file is
    // finished before the caller looks at it.
    return file->writeFrame(frame.get(), &rows);
}

class JfifWriterTest : public ::testing::Test {
protected:
    // A member, not a static: GoogleTest makes a new fixture object for each test, so no test
    // meets the file names of another.
    formats_test::TemporaryFolder m_folder;
};

TEST_F(JfifWriterTest, WritesWhatCjpegWritesAtTheSameQuality)
{
    for (const Source& source : {colour(), gray()})
        for (int quality : {100, 75, 20}) {
            SCOPED_TRACE(std::to_string(source.model) + " at " + std::to_string(quality));
            const std::string ours = m_folder.file("ours.jpg");
            // The codec refuses a path that exists, and the loop uses the same one six times.
            std::filesystem::remove(ours);
            JfifCompression compression;
            compression.setValue(quality);
            ASSERT_EQ(writeJpeg(ours, source, {&compression}), 1);
            formats_test::writeFile(m_folder.file("source.pnm"), netpbm(source));
            // -baseline holds table entries to one byte. That matters at quality 20, which scales
            // the standard tables by 250 percent: the entry 121 would become 303 and is held at
            // 255.
            const auto theirs = formats_test::runCommand("cjpeg -dct float -baseline -quality " + std::to_string(quality) +
                                                         " " + m_folder.file("source.pnm"));
            ASSERT_TRUE(theirs);
            EXPECT_TRUE(formats_test::readFile(ours) == *theirs);
            // ImageMagick reads it as the same image.
            const auto size = formats_test::runCommand("identify -format '%w %h %[channels]' '" + ours + "'");
            // The six characters end with a blank, so a height of 240 would not pass for 24; the
            // channel list after them is left out.
            EXPECT_EQ(size.value_or("").substr(0, 6), "40 24 ");
        }
}

TEST_F(JfifWriterTest, CommentsDensityAndProgressiveOutput)
{
    JfifComment comment(Pixa::AsciiStringBuffer("abc"));
    JfifDensity density(72, 72, 2);
    JfifProgressiveOutput progressive(true);
    const std::string path = m_folder.file("chunks.jpg");
    ASSERT_EQ(writeJpeg(path, colour(), {&comment, &density, &progressive}), 1);

    const std::string bytes = formats_test::readFile(path);
    const size_t com = bytes.find("\xFF\xFE");
    ASSERT_NE(com, std::string::npos);
    // The length counts its own two bytes: 2 + 3 letters + the zero = 6. The literal is split
    // because a, b and c are hex digits and would join the escape before them; the length argument
    // keeps the zeros.
    EXPECT_EQ(bytes.substr(com + 2, 6), std::string("\x00\x06" "abc\0", 6)) << "4 data bytes";
    EXPECT_NE(bytes.find("\xFF\xC2"), std::string::npos) << "progressive";
    // The comment keeps its terminating zero, which rdjpgcom shows.
    EXPECT_EQ(formats_test::runCommand("rdjpgcom '" + path + "'").value_or(""), std::string("abc\\000\n"));
    const std::string verbose = formats_test::runCommand("identify -verbose '" + path + "'").value_or("");
    EXPECT_NE(verbose.find("Resolution: 72x72"), std::string::npos);
    EXPECT_NE(verbose.find("Units: PixelsPerInch"), std::string::npos);
    EXPECT_NE(verbose.find("Interlace: JPEG"), std::string::npos);

    png_test::Opened opened = jfif_test::open(path);
    ASSERT_TRUE(opened.frame);
    EXPECT_TRUE(jfif_test::rowsOf(*opened.frame) == jfif_test::djpegRows(path));
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> back(opened.frame->getPropertyByKind(3));
    ASSERT_TRUE(dynamic_cast<JfifDensity*>(back.get()));
    int units = 0;
    static_cast<JfifDensity&>(*back).getUnits(units);
    EXPECT_EQ(units, 2);
}

TEST_F(JfifWriterTest, NeverOverwritesAndLeavesNothingWhenAWriteFails)
{
    const std::string existing = m_folder.file("taken.jpg");
    formats_test::writeFile(existing, "keep me");
    EXPECT_EQ(writeJpeg(existing, gray()), -1);
    EXPECT_EQ(formats_test::readFile(existing), "keep me");

    std::unique_ptr<Pixa::WriteImageFileInterface> file(jfif_test::codec().openForWrite());
    const std::string path = m_folder.file("out.jpg");
    ASSERT_TRUE(file->openFile(formats_test::pathSpecifier(path)));
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(file->createFrame());
    const Source g = gray();
    frame->setDataModelType(3);
    frame->setSize(kHeight, kWidth);
    // Two rows for a frame of 24: writeFrame has to answer 0.
    PixaTest::MemoryRowIterator shortRows(kWidth, {g.rows.begin(), g.rows.begin() + 2});
    EXPECT_EQ(file->writeFrame(frame.get(), &shortRows), 0);
    frame.reset();
    file.reset();
    EXPECT_FALSE(std::filesystem::exists(path)) << "a write that failed leaves no file";

    // The same path opens only if the failed attempt really left nothing there.
    file.reset(jfif_test::codec().openForWrite());
    ASSERT_TRUE(file->openFile(formats_test::pathSpecifier(path)));
    frame.reset(file->createFrame());
    frame->setDataModelType(3);
    frame->setSize(kHeight, kWidth);
    PixaTest::MemoryRowIterator rows(kWidth, g.rows);
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    EXPECT_EQ(file->writeFrame(frame.get(), &rows), 0) << "one frame a file";
    frame.reset();
    file.reset();
    // The refused second frame must not take the finished file with it.
    EXPECT_TRUE(std::filesystem::exists(path));
}

// A stream that records the size of every write.
class CountingStream : public PixaTest::MemoryDataStream {
public:
    bool write(int count, const void* buffer) override
    {
        sizes.push_back(count);
        return MemoryDataStream::write(count, buffer);
    }
    std::vector<int> sizes;
};

TEST_F(JfifWriterTest, StreamsTakeTheFileIn4096ByteBlocks)
{
    constexpr int kSide = 96;
    Source noisy{1, 32, 24, kSide, {}, std::vector<Bytes>(kSide, Bytes(4 * kSide))};
    // Unsigned 32-bit factors wrap by definition, where int would overflow. The top byte of the
    // product is noise, so the file needs more than one block.
    for (uint32_t y = 0; y < uint32_t(kSide); ++y)
        for (uint32_t i = 0; i < uint32_t(4 * kSide); ++i)
            noisy.rows[y][i] = uint8_t((i * 2654435761u ^ y * 40503u) * 2246822519u >> 24);
    const std::string path = m_folder.file("file.jpg");
    // No value is set, so the default quality applies; the same object goes into both writes, or
    // their bytes could differ.
    JfifCompression best;
    ASSERT_EQ(writeJpeg(path, noisy, {&best}), 1);

    CountingStream stream;
    ASSERT_TRUE(stream.open(Pixa::DataStreamInterface::kWrite));
    {
        // The block ends the file object before the stream's contents and mode are checked.
        std::unique_ptr<Pixa::WriteImageFileInterface> file(jfif_test::streaming().openForWrite(&stream));
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(file->createFrame());
        frame->setDataModelType(1);
        frame->setSize(kSide, kSide);
        frame->setProperty(best);
        PixaTest::MemoryRowIterator rows(kSide, noisy.rows);
        EXPECT_EQ(file->writeFrame(frame.get(), &rows), 1);
    }
    const std::string bytes = formats_test::readFile(path);
    EXPECT_TRUE(std::string(stream.contents().begin(), stream.contents().end()) == bytes);
    ASSERT_GT(stream.sizes.size(), 1u);
    // end() - 1 leaves out the last write, which may be shorter; the ASSERT before it makes sure
    // there is one to leave out.
    EXPECT_EQ(std::count(stream.sizes.begin(), stream.sizes.end() - 1, 4096), ptrdiff_t(stream.sizes.size() - 1));
    EXPECT_EQ(stream.mode(), 0) << "closed once written";
}

TEST_F(JfifWriterTest, FramesCheckTheirParameters)
{
    std::unique_ptr<Pixa::WriteImageFileInterface> file(jfif_test::codec().openForWrite());
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(file->createFrame());
    frame->setDataModelType(1);
    // Both depths suit the colour model; a throw here would be outside catchPixa and fail the
    // test.
    frame->setBitsUsed(24);
    frame->setBitsUsed(32);
    const auto code = [](auto call) {
        const Pixa::PixaExceptionPtr error = Pixa::catchPixa(call);
        // -1 stands for no error and for an error of another type alike.
        return error && dynamic_cast<Pixa::FormatCodecException*>(error.get()) ? Pixa::errorOf(*error) : -1;
    };
    EXPECT_EQ(code([&] { frame->setBitsUsed(16); }), 7);
    EXPECT_EQ(code([&] { frame->setBitsPerPixel(8); }), 7);
    EXPECT_EQ(code([&] { frame->setPalette(nullptr); }), 6);
    EXPECT_EQ(code([&] { frame->setNumPaletteEntries(2); }), 6);
    // A property of another codec is turned down by the answer false, not by an exception.
    EXPECT_FALSE(frame->setProperty(PngText(1)));

    Pixa::StringBuffer name;
    loadResourceString(7110, name);
    // The frame finds the compression by its resource name even though this test never set one.
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> quality(frame->getProperty(name));
    EXPECT_TRUE(dynamic_cast<JfifCompression*>(quality.get()));

    const JfifComment comment;
    const JfifDensity density;
    EXPECT_TRUE(jfif_test::codec().supportsProperty(0, &comment));
    // The codec answers false for the density although a frame's setProperty takes it, as the
    // progressive test above shows.
    EXPECT_FALSE(jfif_test::codec().supportsProperty(0, &density));
    EXPECT_FALSE(jfif_test::codec().supportsProperty(3, &density));
    Pixa::DataModel rgb(Pixa::DataModelAttributes::kRgbModel, Pixa::DataModelAttributes::kThirtyTwoBit, 24);
    Pixa::DataModel palette(Pixa::DataModelAttributes::kPaletteModel, Pixa::DataModelAttributes::kEightBit, 8);
    EXPECT_TRUE(jfif_test::codec().canWrite(rgb, Pixa::Size(10, 10)));
    EXPECT_FALSE(jfif_test::codec().canWrite(palette, Pixa::Size(10, 10)));
}

}  // namespace
