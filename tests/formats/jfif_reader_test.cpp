// The JPEG reader against djpeg with the floating-point DCT on files cjpeg, ImageMagick
// and Pillow write: sampling factors, progressive, restart markers, gray, CMYK and YCCK,
// comments and density, data streams, damaged and truncated files.

#include "jfif_test_util.h"

#include "imaging/core/codec/read_row_provider.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/data_streams.h"

#include <jerror.h>

namespace {

using jfif_test::Bytes;

// Decodes JPEG files through the codec and checks the rows against what libjpeg or djpeg decodes
// from the same file, so no expected pictures are stored. The fixture writes the source images
// once into a shared folder; a test then runs a command on them with make(), opens the result and
// compares. File names recur between tests, so a test makes its file again before using it. The
// damage tests overwrite bytes counted from a marker they search for, which ties them to the
// layout of JPEG segments.
constexpr int kWidth = 45;
// Neither side is a multiple of 8 or 16, so the last blocks are only partly shown: 45 is 2 x 16 +
// 13 and 31 is 16 + 15. Halved sampling has to round up too, to 23 x 16.
constexpr int kHeight = 31;

uint32_t colourAt(int x, int y)
{
    // Packed as red, green, blue from the high byte down. The masks let steep ramps wrap and give
    // sharp edges: at x 10, y 8 the value is 66, 148, 199, while at x 44, y 30 red comes to 280
    // and wraps to 24.
    return uint32_t((x * 5 + y * 2) & 0xFF) << 16 | uint32_t((128 + x * y / 4) & 0xFF) << 8 |
           uint32_t((255 - y * 7) & 0xFF);
}

// CMYK ink as the codec turns it into colour: 255 (1 - min(1, x (1 - k) + k)) + 0.5.
uint8_t inkToColour(int x, int k)
{
    const double black = k / 255.0;
    // The 0.5 turns the cut to an integer into rounding. With x 100 and k 51, black is 0.2 and the
    // result 255 - 80 - 51 = 124.
    return uint8_t(255 * (1 - std::min(1.0, x / 255.0 * (1 - black) + black)) + 0.5);
}

class JfifReaderTest : public ::testing::Test {
protected:
    // GoogleTest calls this once before the suite's first test. It builds a new fixture object for
    // each test, so what the tests share has to be static.
    static void SetUpTestSuite()
    {
        s_folder = new formats_test::TemporaryFolder;
        formats_test::writeFile(s_folder->file("rgb.ppm"), png_test::ppm(kWidth, kHeight, 255, colourAt));
        formats_test::writeFile(s_folder->file("gray.pgm"),
                                png_test::pgm(kWidth, kHeight, 255, [](int x, int y) { return x * 3 + y * 5; }));
        // Neighbouring pixels are unlike each other, so the JPEG compresses badly and grows past
        // one 4096-byte read. The 32-bit product shifted by 8 leaves 24 bits, one byte for each
        // colour.
        formats_test::writeFile(s_folder->file("noise.ppm"), png_test::ppm(120, 90, 255, [](int x, int y) {
                                    return (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) * 2246822519u >> 8;
                                }));
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    // The JPEG a command writes to its standard output (%S: the sources folder).
    static std::string make(const std::string& name, const std::string& command)
    {
        std::string line = command;
        // The search starts again at the front after a replacement, so the loop ends only if the
        // folder's path holds no %S itself.
        for (size_t at; (at = line.find("%S")) != std::string::npos;)
            line.replace(at, 2, s_folder->path());
        const std::string path = s_folder->file(name);
        // A command without a result leaves an empty file, so its failure shows in the caller's
        // own checks rather than here.
        formats_test::writeFile(path, formats_test::runCommand(line).value_or(""));
        return path;
    }

    static formats_test::TemporaryFolder* s_folder;
};

formats_test::TemporaryFolder* JfifReaderTest::s_folder = nullptr;

TEST_F(JfifReaderTest, RowsEqualDjpegWithTheFloatingPointDct)
{
    const struct {
        const char* name;
        const char* command;
        int model;
    } cases[] = {
        {"444.jpg", "cjpeg -sample 1x1 %S/rgb.ppm", 1},
        {"422.jpg", "cjpeg -sample 2x1 %S/rgb.ppm", 1},
        {"420.jpg", "cjpeg -sample 2x2 -quality 50 %S/rgb.ppm", 1},
        {"progressive.jpg", "cjpeg -progressive %S/rgb.ppm", 1},
        {"restart.jpg", "cjpeg -restart 1 %S/rgb.ppm", 1},
        {"rgb-space.jpg", "cjpeg -rgb %S/rgb.ppm", 1},
        {"gray.jpg", "cjpeg %S/gray.pgm", 3},
        {"grayscale.jpg", "cjpeg -grayscale -progressive %S/rgb.ppm", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = make(c.name, c.command);
        png_test::Opened opened = jfif_test::open(path);
        ASSERT_TRUE(opened.frame);
        EXPECT_EQ(opened.frame->dataModelType(), c.model);
        EXPECT_EQ(opened.frame->bitsPerPixel(), c.model == 1 ? 24 : 8);
        int height = 0;
        int width = 0;
        opened.frame->getSize(height, width);
        EXPECT_EQ(height, kHeight);
        EXPECT_EQ(width, kWidth);
        const auto expected = jfif_test::djpegRows(path);
        // djpegRows answers an empty list when djpeg fails, and two empty lists would pass as
        // equal below.
        ASSERT_EQ(expected.size(), size_t(kHeight));
        EXPECT_EQ(jfif_test::rowsOf(*opened.frame), expected);
        // A second iterator from the same frame has to start decoding from the beginning, whatever
        // the first left behind.
        EXPECT_EQ(jfif_test::rowsOf(*opened.frame), expected) << "read again";
    }
}

TEST_F(JfifReaderTest, CmykAndYcckInkBecomesColour)
{
    // ImageMagick writes CMYK as YCCK; Pillow writes plain CMYK.
    const std::string ycck = make("ycck.jpg", "/usr/bin/convert %S/rgb.ppm -colorspace CMYK -quality 95 jpeg:-");
    const std::string cmyk = s_folder->file("cmyk.jpg");
    ASSERT_TRUE(formats_test::runCommand("/usr/bin/python3 -c \"from PIL import Image; Image.open('" +
                                         s_folder->file("rgb.ppm") + "').convert('CMYK').save('" + cmyk +
                                         "', quality=95)\"")
                    .has_value());
    for (const auto& [path, space] : {std::pair{ycck, JCS_YCCK}, std::pair{cmyk, JCS_CMYK}}) {
        SCOPED_TRACE(path);
        // libjpeg's own ink, decoded as the codec decodes it.
        std::vector<Bytes> ink;
        int stored = -1;
        ASSERT_TRUE(jfif_test::withLibjpeg(path, [&](jpeg_decompress_struct& info) {
            stored = info.jpeg_color_space;
            // These settings count only between reading the header, which withLibjpeg has done,
            // and jpeg_start_decompress. libjpeg turns YCCK into CMYK but not ink into RGB, so the
            // test asks for ink and does the rest itself.
            info.out_color_space = JCS_CMYK;
            info.dct_method = JDCT_FLOAT;
            jpeg_start_decompress(&info);
            Bytes row(size_t(info.output_width) * 4);
            while (info.output_scanline < info.output_height) {
                JSAMPROW line = row.data();
                jpeg_read_scanlines(&info, &line, 1);
                ink.push_back(row);
            }
            jpeg_finish_decompress(&info);
        }));
        EXPECT_EQ(stored, space);
        png_test::Opened opened = jfif_test::open(path);
        ASSERT_TRUE(opened.frame);
        EXPECT_EQ(opened.frame->dataModelType(), 1);
        const auto rows = jfif_test::rowsOf(*opened.frame);
        ASSERT_EQ(rows.size(), ink.size());
        // For a byte, v ^ 255 is 255 - v, so 200 becomes 55. The YCCK samples are turned over this
        // way before the ink formula; the CMYK ones go in as they are.
        const int flip = space == JCS_YCCK ? 255 : 0;
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < size_t(kWidth); ++x) {
                const uint8_t* i = &ink[y][4 * x];
                const Bytes want = {inkToColour(i[0] ^ flip, i[3] ^ flip), inkToColour(i[1] ^ flip, i[3] ^ flip),
                                    inkToColour(i[2] ^ flip, i[3] ^ flip), 255};
                ASSERT_EQ(Bytes(rows[y].begin() + ptrdiff_t(4 * x), rows[y].begin() + ptrdiff_t(4 * x + 4)), want)
                    << x << "," << y;
            }
    }
    EXPECT_EQ(inkToColour(0, 0), 255);
    EXPECT_EQ(inkToColour(255, 255), 0);
}

TEST_F(JfifReaderTest, CommentsAndDensity)
{
    const std::string plain = make("plain.jpg", "cjpeg %S/rgb.ppm");
    // The two comments are added in turn through a pipe, and the frame has to hand them out in
    // that same order.
    const std::string commented = make("commented.jpg", "wrjpgcom -comment 'first words' " + plain +
                                                            " | wrjpgcom -comment 'second'");
    const std::string dense = make("dense.jpg", "/usr/bin/convert %S/rgb.ppm -density 72 -units PixelsPerInch jpeg:-");

    png_test::Opened opened = jfif_test::open(plain);
    EXPECT_FALSE(opened.frame->getPropertyByKind(3)) << "1 by 1 without units is no density";
    opened = jfif_test::open(commented);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(opened.frame->createPropertySetIterator());
    std::vector<std::string> comments;
    for (set->start(); !set->endOfList(); set->step())
        if (const auto* comment = dynamic_cast<JfifComment*>(set->current())) {
            Pixa::StringBuffer text;
            comment->getValue(text);
            comments.push_back(formats_test::textOf(text));
        }
    EXPECT_EQ(comments, (std::vector<std::string>{"first words", "second"}));

    opened = jfif_test::open(dense);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(opened.frame->getPropertyByKind(3));
    const auto* density = dynamic_cast<JfifDensity*>(property.get());
    ASSERT_TRUE(density);
    double x = 0;
    double y = 0;
    int units = 0;
    density->getValues(x, y);
    density->getUnits(units);
    EXPECT_EQ(std::vector<double>({x, y}), std::vector<double>({72, 72}));
    // 2 is the codec's number for pixels per inch; the JFIF header itself writes 1 for it.
    EXPECT_EQ(units, 2);
}

// A stream that records how much each read asks for.
class CountingStream : public PixaTest::MemoryDataStream {
public:
    using MemoryDataStream::MemoryDataStream;
    void read(int count, void* buffer, int& bytesRead) override
    {
        // The size is noted before the call, so reads that bring fewer bytes, or none, count with
        // what they asked for.
        asked.push_back(count);
        MemoryDataStream::read(count, buffer, bytesRead);
    }
    std::vector<int> asked;
};

TEST_F(JfifReaderTest, StreamsAreReadIn4096ByteBlocks)
{
    const std::string path = make("stream.jpg", "cjpeg -quality 100 -sample 1x1 %S/noise.ppm");
    const std::string bytes = formats_test::readFile(path);
    ASSERT_GT(bytes.size(), 4096u);
    CountingStream stream(Bytes(bytes.begin(), bytes.end()));
    ASSERT_TRUE(stream.open(Pixa::DataStreamInterface::kRead));
    std::unique_ptr<Pixa::ReadImageFileInterface> file(jfif_test::streaming().openForRead(&stream));
    ASSERT_EQ(file->numFrames(), 1);
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(file->openFrame(0));
    EXPECT_EQ(jfif_test::rowsOf(*frame), jfif_test::djpegRows(path));
    // Not one request may differ from 4096, the last one included, where fewer bytes are left.
    EXPECT_EQ(std::count(stream.asked.begin(), stream.asked.end(), 4096), ptrdiff_t(stream.asked.size()));
    frame.reset();
    file.reset();
    EXPECT_EQ(stream.mode(), 0) << "closed with the read file";
}

TEST_F(JfifReaderTest, RowsComeInBatchesAndEndWithZeros)
{
    formats_test::writeFile(s_folder->file("five.pgm"), png_test::pgm(3, 5, 255, [](int, int y) { return 40 * y; }));
    const std::string path = make("five.jpg", "cjpeg -quality 100 %S/five.pgm");
    png_test::Opened opened = jfif_test::open(path);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(opened.frame->createRowIterator());
    const auto expected = jfif_test::djpegRows(path);
    Pixa::DataBuffer row(3);
    rows->start();
    // Six reads of five rows. The buffer still holds row 4 when the sixth begins, so the zeros
    // prove that readRow wrote them.
    for (int y = 0; y < 6; ++y) {
        rows->readRow(row);
        const Bytes got(row.data(), row.data() + 3);
        EXPECT_EQ(got, y < 5 ? expected[size_t(y)] : Bytes(3, 0)) << y;
        rows->nextRow();
    }
    rows->finish();
}

TEST_F(JfifReaderTest, FileTestReadsTheFirstBytes)
{
    const auto identify = [](const std::string& bytes) {
        const std::string path = s_folder->file("probe");
        formats_test::writeFile(path, bytes);
        return jfif_test::codec().identifyFile(formats_test::pathSpecifier(path), nullptr);
    };
    EXPECT_EQ(identify("\xFF\xD8\xFF\xE0"), 0);
    // The explicit length keeps the zero bytes; built from the literal alone the string would end
    // after two.
    EXPECT_EQ(identify(std::string("\xFF\xD8\x00\x00", 4)), 2);
    EXPECT_EQ(identify("\xFF\xD8\xFF"), 2);
    EXPECT_EQ(identify("BM"), 2);
}

TEST_F(JfifReaderTest, DamagedAndTruncatedFiles)
{
    const std::string good = make("good.jpg", "cjpeg -sample 1x1 %S/noise.ppm");
    const std::string bytes = formats_test::readFile(good);
    // A later scan of a progressive file names a component the frame does not have:
    // libjpeg gives up while decoding.
    std::string badScan = formats_test::readFile(make("progressive.jpg", "cjpeg -progressive %S/rgb.ppm"));
    // The inner search finds the first start of scan and the outer one the next, from two bytes
    // further on.
    const size_t sos = badScan.find("\xFF\xDA", badScan.find("\xFF\xDA") + 2);
    ASSERT_NE(sos, std::string::npos);
    // After the marker come two length bytes and one count byte, so the first component's number
    // stands at offset 5.
    badScan[sos + 5] = char(0x77);
    const std::string damaged = s_folder->file("damaged.jpg");
    formats_test::writeFile(damaged, badScan);
    png_test::Opened opened = jfif_test::open(damaged);
    ASSERT_TRUE(opened.frame);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(opened.frame->createRowIterator());
    const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] { rows->start(); });
    ASSERT_TRUE(dynamic_cast<Pixa::FormatCodecException*>(error.get()));
    EXPECT_EQ(Pixa::errorOf(*error), 8);
    EXPECT_EQ(formats_test::textOf(error->getMessage()), "Corrupt image file");
    // The iterator goes before opened is assigned again, which destroys the frame it came from.
    rows.reset();

    // Cut short: what libjpeg decodes of it, as djpeg gets it, and a warning.
    const std::string truncated = s_folder->file("truncated.jpg");
    formats_test::writeFile(truncated, bytes.substr(0, bytes.size() / 2));
    opened = jfif_test::open(truncated);
    ASSERT_TRUE(opened.frame);
    testing::internal::CaptureStderr();
    const auto got = jfif_test::rowsOf(*opened.frame);
    // The capture ends before djpegRows runs, as djpeg may write the same warning to the stderr it
    // inherits.
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(got == jfif_test::djpegRows(truncated));
    EXPECT_NE(warned.find("Premature end of JPEG file"), std::string::npos) << warned;

    // Data libjpeg refuses after the last row (a second start of image where the end
    // should be): the last row move reports it, and letting go of the rows is quiet.
    std::string restarted = bytes;
    restarted.replace(restarted.size() - 2, 2, "\xFF\xD8");
    const std::string afterRows = s_folder->file("after-rows.jpg");
    formats_test::writeFile(afterRows, restarted);
    opened = jfif_test::open(afterRows);
    ASSERT_TRUE(opened.frame);
    auto provider = std::make_unique<Pixa::ReadRowProviderImp>(opened.frame->createRowIterator(), nullptr);
    Pixa::DataBuffer row(120 * 4);
    const Pixa::PixaExceptionPtr late = Pixa::catchPixa([&] {
        while (provider->rowsRemaining() > 0)
            provider->getNextRow(row);
    });
    ASSERT_TRUE(late);
    EXPECT_EQ(Pixa::errorOf(*late), 8);
    // The move that failed is not counted as done, so a row still remains; a loop on
    // rowsRemaining() ends through the exception.
    EXPECT_GT(provider->rowsRemaining(), 0);
    provider.reset();

    // A header libjpeg refuses: no frame.
    std::string noSize = bytes;
    const size_t sof = noSize.find("\xFF\xC0");
    // Offsets 7 and 8 from the frame marker hold the width, after marker, length, precision and
    // height; a width of 0 is what libjpeg refuses.
    noSize[sof + 7] = 0;
    noSize[sof + 8] = 0;
    const std::string bad = s_folder->file("bad-header.jpg");
    formats_test::writeFile(bad, noSize);
    opened = jfif_test::open(bad);
    EXPECT_EQ(opened.file->numFrames(), 0);
}

// Files of several scans are decoded from the whole image's coefficients: a size the
// file's bytes cannot hold is refused before anything is allocated for it. At 40000 x
// 40000 libjpeg's own memory limit would refuse it too; at 10000 x 10000 (a gray image's
// 200 MB of coefficients, within that limit) only the file's own size shows it.
TEST_F(JfifReaderTest, ScanFilesLargerThanTheirDataAreRefused)
{
    // One component a line makes three separate scans, so the file is sequential and still has
    // more than one scan.
    formats_test::writeFile(s_folder->file("one-component-a-scan.txt"), "0;\n1;\n2;\n");
    const struct {
        const char* options;
        const char* source;
        const char* size;  // big-endian height and width
    } cases[] = {
        {"-progressive", "rgb.ppm", "\x9C\x40\x9C\x40"},
        {"-scans %S/one-component-a-scan.txt", "rgb.ppm", "\x9C\x40\x9C\x40"},
        {"-progressive", "gray.pgm", "\x27\x10\x27\x10"},
        {"-scans %S/one-component-a-scan.txt", "rgb.ppm", "\x27\x10\x27\x10"},
    };
    for (const auto& c : cases) {
        // The cast matters where char is signed: 0x9C is to print as 156, not -100. The first size
        // byte tells apart cases with the same options.
        SCOPED_TRACE(std::string(c.options) + " " + c.source + " " + std::to_string(uint8_t(c.size[0])));
        std::string file =
            formats_test::readFile(make("scans.jpg", std::string("cjpeg ") + c.options + " %S/" + c.source));
        ASSERT_LT(file.size(), 2000u);
        // c.options[1] is p only for -progressive, whose frame marker ends in C2; the scan script
        // gives a sequential file with C0.
        const size_t sof = file.find(std::string{char(0xFF), char(c.options[1] == 'p' ? 0xC2 : 0xC0)});
        ASSERT_NE(sof, std::string::npos);
        // Height and width are the four bytes at offset 5. 9C 40 is 40000 and 27 10 is 10000,
        // claimed by a file of under 2000 bytes.
        file.replace(sof + 5, 4, std::string(c.size, 4));
        const std::string huge = s_folder->file("huge.jpg");
        formats_test::writeFile(huge, file);
        png_test::Opened opened = jfif_test::open(huge);
        ASSERT_TRUE(opened.frame);
        std::unique_ptr<Pixa::RowIteratorInterface> rows(opened.frame->createRowIterator());
        const Pixa::PixaExceptionPtr error = Pixa::catchPixa([&] { rows->start(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(Pixa::errorOf(*error), 8);
    }
}

}  // namespace
