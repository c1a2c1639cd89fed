// The BMP reader: the corpus of valid and questionable files, files other programs write,
// the header variants and their data models, regions, and damaged files.

#include "test_paths.h"
#include "formats/framework/file_handle.h"
#include "formats/raster/bmp/bmp_format_codec.h"
#include "formats/raster/bmp/bmp_properties.h"
#include "formats/raster/bmp/bmp_read_file.h"
#include "raster_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using formats_test::TemporaryFolder;
using raster_test::Bytes;
using raster_test::RgbImage;
using A = Pixa::DataModelAttributes;

namespace {

std::string corpus(const std::string& name)
{
    return std::string(VEXI_CORPUS_DIR) + "/bmp/" + name;
}

// Writes the low bytes of value in little-endian order, as BMP stores its numbers: 0x1234 in two
// bytes becomes 34 12. The buffer is not grown, so the field must already lie inside it.
void put(Bytes& out, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// A BMP with a 40-byte info header: the palette (red, green, blue per entry) and the
// stored rows as given, bottom row first unless the height is negative.
struct BmpFile {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    // Written as given and not derived from the palette, so a test can claim more or fewer colours
    // than the table holds.
    uint32_t coloursUsed = 0;
    int32_t pixelsPerMetre = 0;
    Bytes palette = {};
    std::vector<uint32_t> masks = {};
    // Each row must bring its own padding to a multiple of four bytes; nothing here adds it or
    // checks it against the width.
    std::vector<Bytes> storedRows = {};

    std::string bytes() const
    {
        // A palette entry takes three bytes here but four in the file. A 256-entry ramp of 768
        // bytes thus becomes 1024, and the pixels start at 14 + 40 + 1024 = 1078.
        const size_t tables = palette.size() / 3 * 4 + masks.size() * 4;
        const size_t offset = 54 + tables;
        Bytes out(offset, 0);
        out[0] = 'B';
        out[1] = 'M';
        put(out, 10, uint32_t(offset), 4);
        put(out, 14, 40, 4);
        put(out, 18, uint32_t(width), 4);
        // The cast keeps the bit pattern of a negative number, so a height of -3 is stored as FD
        // FF FF FF.
        put(out, 22, uint32_t(height), 4);
        put(out, 26, 1, 2);
        put(out, 28, bits, 2);
        put(out, 30, compression, 4);
        put(out, 38, uint32_t(pixelsPerMetre), 4);
        put(out, 42, uint32_t(pixelsPerMetre), 4);
        put(out, 46, coloursUsed, 4);
        size_t at = 54;
        for (uint32_t mask : masks) {
            put(out, at, mask, 4);
            at += 4;
        }
        // Entries turn from red, green, blue to the file's blue, green, red, and the fourth byte
        // stays zero. The bound i + 2 makes an empty palette skip the loop.
        for (size_t i = 0; i + 2 < palette.size(); i += 3, at += 4) {
            out[at] = palette[i + 2];
            out[at + 1] = palette[i + 1];
            out[at + 2] = palette[i];
        }
        for (const Bytes& row : storedRows)
            out.insert(out.end(), row.begin(), row.end());
        put(out, 2, uint32_t(out.size()), 4);
        return std::string(out.begin(), out.end());
    }
};

Bytes grayRamp(int entries)
{
    Bytes palette;
    for (int i = 0; i < entries; ++i)
        palette.insert(palette.end(), 3, uint8_t(i));
    return palette;
}

class BmpReaderTest : public raster_test::CodecTest<BmpFormatCodec> {
protected:
    std::string save(const std::string& name, const BmpFile& contents) const
    {
        return CodecTest::save(name, contents.bytes());
    }

    // Every region of the list decodes to the same pixels as the whole image.
    void expectRegionsMatch(Pixa::ReadImageFileFrameInterface& frame, const RgbImage& whole)
    {
        // For a 37 by 23 picture the regions are (3, 1, 35, 20), (9, 2, 9, 22) and (19, 7, 36, 8).
        // Columns 3 and 9 lie inside a byte of 1-bit and 4-bit rows, so the reader has to shift
        // pixels. Column 9 must exist, so the picture needs at least ten columns.
        const int w = whole.width;
        const int h = whole.height;
        const int regions[][4] = {{3, 1, w - 2, h - 3}, {9, 2, 9, h - 1}, {w / 2 + 1, h / 3, w - 1, h / 3 + 1}};
        for (const auto& r : regions)
            EXPECT_EQ(raster_test::framePixels(frame, r[0], r[1], r[2], r[3]), whole.crop(r[0], r[1], r[2], r[3]))
                << "region from column " << r[0];
    }
};

// The bitonal frame's black and white as the other program's colours: a pixel of palette
// entry 0 is delivered as a set bit when the frame inverts.
RgbImage asBitonal(const RgbImage& decoded, const Bytes& palette, bool invert)
{
    RgbImage out = decoded;
    // Here set means that the bit is delivered as one, and a set bit is written as black. With
    // black as entry 0 and invert true, a black pixel matches entry 0, is set and stays black;
    // with white as entry 0 and no inversion, a white pixel is not set and stays white. Other
    // colours collapse to these two.
    for (size_t i = 0; i < out.rgb.size(); i += 3) {
        const bool first = std::equal(palette.begin(), palette.begin() + 3, decoded.rgb.begin() + ptrdiff_t(i));
        const bool set = invert ? first : !first;
        std::fill_n(out.rgb.begin() + ptrdiff_t(i), 3, set ? 0 : 255);
    }
    return out;
}

TEST_F(BmpReaderTest, ValidCorpusFilesDecodeAsOtherProgramsDecodeThem)
{
    // Compressed files and 32-bit bit fields are variants the reader does not decode.
    const std::set<std::string> unsupported = {"pal4rle.bmp", "pal8rle.bmp", "rgb32bf.bmp"};
    // Counts the files compared, so that an empty or shrunken corpus folder fails the final check
    // instead of passing with nothing decoded.
    int decoded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus("g"))) {
        const std::string name = entry.path().filename().string();
        const std::string path = entry.path().string();
        SCOPED_TRACE(name);
        if (unsupported.count(name)) {
            EXPECT_EQ(identify(path), Pixa::ImageFormatCodec::kUnsupportedVariant);
            continue;
        }
        ASSERT_EQ(identify(path), Pixa::ImageFormatCodec::kIdentified);
        raster_test::Frame f = open(path);
        ASSERT_TRUE(f.frame);
        RgbImage ours = raster_test::framePixels(*f.frame);
        // netpbm misreads 16-bit pixels; Pillow and ImageMagick scale 5- and 6-bit
        // channels differently (down and to nearest), and the reader scales as Pillow.
        const bool sixteen = f.frame->bitsPerPixel() == 24 && name.find("16") != std::string::npos;
        const auto expected = sixteen ? raster_test::pillowPixels(path) : raster_test::decodedBy("bmptopnm %s 2>/dev/null | ppmtoppm", path);
        ASSERT_TRUE(expected);
        if (f.frame->pixelType() == A::kOneBit) {
            Bytes palette(6);
            f.frame->getPalette(2, palette.data());
            const bool invert = dynamic_cast<BmpReadFileFrame&>(*f.frame).invertsBits();
            EXPECT_EQ(ours, asBitonal(*expected, palette, invert));
        } else {
            EXPECT_EQ(ours, *expected);
        }
        // Where neither channel scaling nor the black-and-white mapping plays a part, a second
        // program must agree as well.
        if (!sixteen && f.frame->pixelType() != A::kOneBit) {
            EXPECT_EQ(ours, raster_test::magickPixels(path));
        }
        expectRegionsMatch(*f.frame, ours);
        ++decoded;
    }
    EXPECT_GE(decoded, 18);
}

TEST_F(BmpReaderTest, QuestionableCorpusFilesDecodeOrAreRefused)
{
    for (const auto& entry : std::filesystem::directory_iterator(corpus("q"))) {
        const std::string path = entry.path().string();
        SCOPED_TRACE(entry.path().filename().string());
        // Whether such a file is accepted is left open: any answer from 0 to 3 will do. If a frame
        // opens, reading it has to give pixels or report corruption.
        const int answer = identify(path);
        EXPECT_GE(answer, 0);
        EXPECT_LE(answer, 3);
        raster_test::Frame f = open(path);
        if (f.frame)
            raster_test::expectPixelsOrCorrupt(*f.frame);
    }
}

TEST_F(BmpReaderTest, FilesOfOtherWritersDecodeToTheirSources)
{
    // A colour picture, its 16-colour and two-colour reductions, and a gray picture that
    // holds every level (so that ImageMagick writes the whole ramp as its palette).
    const std::string rgb = file("source.ppm");
    // The fixed seed keeps the picture the same from run to run. The width of 37 makes every depth
    // need padding: 24-bit rows grow from 111 to 112 bytes, 8-bit from 37 to 40, 4-bit from 19 to
    // 20, 1-bit from 5 to 8.
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 3 -size 37x23 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 16 -depth 8 ppm:" + file("pal16.ppm")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -monochrome -depth 8 ppm:" + file("bw.ppm")));
    // The first four rows alone reach all 256 levels, since x * 4 runs from 0 to 252 and y adds 0
    // to 3. ppmtoppm turns the gray file into a PPM like the other sources.
    ASSERT_TRUE(raster_test::make("/usr/bin/python3 -c \"import sys; sys.stdout.buffer.write(b'P5 64 20 255 ' + "
                                  "bytes((x * 4 + y) % 256 for y in range(20) for x in range(64)))\" | ppmtoppm > " +
                                  file("gray.ppm")));
    const struct {
        std::string source;
        std::string command;
        int model;
    } cases[] = {
        {rgb, "ppmtobmp -bpp 24 %in > %out", A::kRgbModel},
        {file("pal16.ppm"), "ppmtobmp -bpp 8 %in > %out", A::kPaletteModel},
        {file("pal16.ppm"), "ppmtobmp -bpp 4 %in > %out", A::kPaletteModel},
        {file("bw.ppm"), "ppmtobmp -bpp 1 %in > %out", A::kBitonalModel},
        {file("pal16.ppm"), "/usr/bin/convert %in -type Palette -compress none BMP3:%out", A::kPaletteModel},
        {file("gray.ppm"), "/usr/bin/convert %in +dither -type Grayscale -colors 256 -compress none BMP3:%out", A::kGrayModel},
        {file("bw.ppm"), "/usr/bin/convert %in -type Bilevel BMP3:%out", A::kBitonalModel},
        {rgb, "/usr/bin/convert %in BMP3:%out", A::kRgbModel},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string out = file("case" + std::to_string(n++) + ".bmp");
        std::string command = c.command;
        command.replace(command.find("%in"), 3, c.source);
        command.replace(command.find("%out"), 4, out);
        ASSERT_TRUE(raster_test::make(command));
        ASSERT_EQ(identify(out), Pixa::ImageFormatCodec::kIdentified);
        raster_test::Frame f = open(out);
        ASSERT_TRUE(f.frame);
        EXPECT_EQ(f.frame->dataModelType(), c.model);
        const RgbImage ours = raster_test::framePixels(*f.frame);
        EXPECT_EQ(ours, raster_test::parsePpm(formats_test::readFile(c.source)));
        expectRegionsMatch(*f.frame, ours);
    }
}

TEST_F(BmpReaderTest, HeadersGiveSizeDataModelAndPalette)
{
    // Three 24-bit pixels take 9 bytes, padded to 12. The fill values 1 and 2 tell the stored
    // order apart.
    const BmpFile rgb{.width = 3, .height = 2, .storedRows = {Bytes(12, 1), Bytes(12, 2)}};
    raster_test::Frame f = open(save("rgb.bmp", rgb));
    ASSERT_TRUE(f.frame);
    int height = 0;
    int width = 0;
    f.frame->getSize(height, width);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(f.frame->dataModelType(), A::kRgbModel);
    // Pixels are delivered as four bytes with alpha 255, yet bitsPerPixel counts only the 24
    // colour bits.
    EXPECT_EQ(f.frame->pixelType(), A::kThirtyTwoBit);
    EXPECT_EQ(f.frame->bitsPerPixel(), 24);
    EXPECT_EQ(f.frame->orientation(), 0);
    EXPECT_EQ(f.frame->numPaletteEntries(), 0);
    // Rows are stored bottom row first.
    EXPECT_EQ(rowsOf(file("rgb.bmp"), 4), (std::vector<Bytes>{{2, 2, 2, 255}, {1, 1, 1, 255}}));

    BmpFile gray{.width = 4, .height = 1, .bits = 8, .palette = grayRamp(256), .storedRows = {{0, 1, 2, 255}}};
    EXPECT_EQ(open(save("gray.bmp", gray)).frame->dataModelType(), A::kGrayModel);
    // Offset 22 is the green byte of entry 7, which becomes (7, 9, 7). One entry that is not gray
    // is enough to make the palette model.
    gray.palette[3 * 7 + 1] = 9;
    EXPECT_EQ(open(save("palette.bmp", gray)).frame->dataModelType(), A::kPaletteModel);

    const BmpFile five{.width = 2, .height = 1, .bits = 4, .coloursUsed = 5, .palette = grayRamp(5), .storedRows = {Bytes(4)}};
    EXPECT_EQ(open(save("five.bmp", five)).frame->numPaletteEntries(), 5);
    // More colours than the pixels can index: the table ends where the indexes do.
    const BmpFile many{.width = 2, .height = 1, .bits = 4, .coloursUsed = 300, .palette = grayRamp(256), .storedRows = {Bytes(4)}};
    EXPECT_EQ(open(save("many.bmp", many)).frame->numPaletteEntries(), 16);
}

TEST_F(BmpReaderTest, BitonalRowsAreOneForBlack)
{
    const Bytes stored = {0xA5, 0x0F, 0, 0};
    BmpFile bitonal{.width = 16, .height = 1, .bits = 1, .palette = {0, 0, 0, 255, 255, 255}, .storedRows = {stored}};
    // Black is entry 0, so stored zeros are black and the bits are inverted: 0xA5 becomes 0x5A and
    // 0x0F becomes 0xF0. With white first, the stored bits are already right.
    EXPECT_EQ(rowsOf(save("bw.bmp", bitonal), 2), (std::vector<Bytes>{{0x5A, 0xF0}}));
    bitonal.palette = {255, 255, 255, 0, 0, 0};
    EXPECT_EQ(rowsOf(save("wb.bmp", bitonal), 2), (std::vector<Bytes>{{0xA5, 0x0F}}));
    // A region starting inside a byte starts with its own first column.
    raster_test::Frame f = open(file("wb.bmp"));
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    auto& region = dynamic_cast<Pixa::SubRegionRowIteratorInterface&>(*rows);
    region.setStart(0, 3);
    region.setEnd(0, 12);
    // Columns 3 to 12 are ten pixels of 1010 0101 0000 1111. The first eight give 0010 1000, or
    // 0x28, and two remain for the high bits of the next byte, 01, so only those are compared.
    EXPECT_EQ(raster_test::readRows(region)[0][0], uint8_t(0xA5 << 3 | 0x0F >> 5));
    EXPECT_EQ(raster_test::readRows(region)[0][1] & 0xC0, (0x0F << 3) & 0xC0);
}

TEST_F(BmpReaderTest, FourBitPixelsBecomeBytes)
{
    // The high nibble is the left pixel: 0, 15, 3, 10, 5, then an unused nibble and a padding
    // byte.
    const Bytes stored = {0x0F, 0x3A, 0x50, 0};
    BmpFile gray{.width = 5, .height = 1, .bits = 4, .coloursUsed = 16, .palette = grayRamp(16), .storedRows = {stored}};
    // A gray palette yields scaled levels, index times 17 here, so 3 gives 51 and 15 gives 255.
    EXPECT_EQ(rowsOf(save("gray4.bmp", gray), 5), (std::vector<Bytes>{{0, 255, 51, 170, 85}}));
    // Entry 1 turns into (7, 1, 1), the palette is no longer gray, and the plain indexes are
    // delivered.
    gray.palette[3] = 7;
    EXPECT_EQ(rowsOf(save("pal4.bmp", gray), 5), (std::vector<Bytes>{{0, 15, 3, 10, 5}}));
    raster_test::Frame f = open(file("pal4.bmp"));
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    auto& region = dynamic_cast<Pixa::SubRegionRowIteratorInterface&>(*rows);
    region.setStart(0, 1);
    Bytes row = raster_test::readRows(region)[0];
    EXPECT_EQ(Bytes(row.begin(), row.begin() + 4), (Bytes{15, 3, 10, 5}));
}

TEST_F(BmpReaderTest, SixteenBitChannelsAreScaledToFullRange)
{
    // 5-6-5 masks of their own, and BMP's default 5-5-5 without them.
    const BmpFile masked{.width = 2, .height = 1, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
                         .storedRows = {{0xFF, 0xFF, 0x1F, 0xF8}}};
    // The second pixel is 0xF81F in little-endian order: red 31, green 0, blue 31. The five-bit
    // maximum 31 must become 255.
    EXPECT_EQ(rowsOf(save("565.bmp", masked), 8), (std::vector<Bytes>{{255, 255, 255, 255, 255, 0, 255, 255}}));
    // Longer info headers keep the masks inside, at the same place.
    const BmpFile longer{.width = 2, .height = 1, .bits = 16, .compression = 3,
                         .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}, .storedRows = {{0x00, 0x0F, 0xF0, 0x00}}};
    std::string bytes = longer.bytes();
    // A 56-byte header ends at 14 + 56 = 70, exactly where the four masks from 54 on end, so the
    // pixel offset stays right. The highest mask covers alpha, whose bits are zero in both pixels,
    // yet 255 is expected.
    bytes[14] = 56;
    formats_test::writeFile(file("v3.bmp"), bytes);
    EXPECT_EQ(rowsOf(file("v3.bmp"), 8), (std::vector<Bytes>{{255, 0, 0, 255, 0, 255, 0, 255}}));
    const BmpFile plain{.width = 2, .height = 1, .bits = 16, .storedRows = {{0xFF, 0x7F, 0x1F, 0x00}}};
    // 0x7FFF is white only in 5-5-5; read as 5-6-5 its red would be 15 of 31.
    EXPECT_EQ(rowsOf(save("555.bmp", plain), 8), (std::vector<Bytes>{{255, 255, 255, 255, 0, 0, 255, 255}}));
}

TEST_F(BmpReaderTest, NegativeHeightMeansRowsStoredTopDown)
{
    const BmpFile topDown{.width = 1, .height = -3, .bits = 8, .palette = grayRamp(256),
                          .storedRows = {{10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}}};
    raster_test::Frame f = open(save("topdown.bmp", topDown));
    ASSERT_TRUE(f.frame);
    int height = 0;
    int width = 0;
    f.frame->getSize(height, width);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(rowsOf(file("topdown.bmp"), 1), (std::vector<Bytes>{{10}, {20}, {30}}));
}

TEST_F(BmpReaderTest, RegionsAreClampedToTheImage)
{
    const BmpFile image{.width = 20, .height = 10, .bits = 8, .palette = grayRamp(256),
                        .storedRows = std::vector<Bytes>(10, Bytes(20))};
    raster_test::Frame f = open(save("image.bmp", image));
    std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
    auto& region = dynamic_cast<Pixa::SubRegionRowIteratorInterface&>(*rows);
    // Row -3 moves to 0 and column 1000 to 19, the last one. The end was never set and lies at the
    // last row and column, which leaves one column and ten rows.
    region.setStart(-3, 1000);
    int row = -1;
    int column = -1;
    region.getStart(row, column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 19);
    EXPECT_EQ(region.rowLength(), 1);
    EXPECT_EQ(region.numRows(), 10);
}

TEST_F(BmpReaderTest, DensityIsReportedInPixelsPerCentimetre)
{
    BmpFile image{.width = 1, .height = 1, .pixelsPerMetre = 3937, .storedRows = {Bytes(4)}};
    raster_test::Frame f = open(save("dense.bmp", image));
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> density(f.frame->getPropertyByKind(3));
    ASSERT_TRUE(dynamic_cast<BmpDensityProperty*>(density.get()));
    double x = 0;
    double y = 0;
    static_cast<BmpDensityProperty&>(*density).getValues(x, y);
    // 3937 pixels per metre are 39.37 per centimetre, about 100 per inch.
    EXPECT_DOUBLE_EQ(x, 39.37);
    EXPECT_DOUBLE_EQ(y, 39.37);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> named(f.frame->getProperty(density->getName()));
    EXPECT_TRUE(named);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(f.frame->createPropertySetIterator());
    EXPECT_EQ(set->numProperties(), 1);

    // Zero means that no density was stored, so the property is absent, not reported as zero.
    image.pixelsPerMetre = 0;
    raster_test::Frame none = open(save("none.bmp", image));
    EXPECT_EQ(none.frame->getPropertyByKind(3), nullptr);
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> empty(none.frame->createPropertySetIterator());
    EXPECT_EQ(empty->numProperties(), 0);
}

TEST_F(BmpReaderTest, VariantsAndDamageAreAnsweredByTheFileTest)
{
    const BmpFile good{.width = 3, .height = 2, .storedRows = {Bytes(12), Bytes(12)}};
    const std::string bytes = good.bytes();
    const auto answer = [&](const std::string& name, std::string changed) {
        formats_test::writeFile(file(name), changed);
        return identify(file(name));
    };
    using Codec = Pixa::ImageFormatCodec;
    EXPECT_EQ(answer("good.bmp", bytes), Codec::kIdentified);
    // Byte 30 is the low byte of the compression field. Value 3 is left out because it marks bit
    // fields, which are read for 16-bit pixels.
    for (const uint8_t compression : {1, 2, 4}) {
        std::string rle = bytes;
        rle[30] = char(compression);
        EXPECT_EQ(answer("rle.bmp", rle), Codec::kUnsupportedVariant);
    }
    // Each row has 9 pixel bytes and 3 of padding, so losing 4 bytes costs a pixel byte as well.
    EXPECT_EQ(answer("cut.bmp", bytes.substr(0, bytes.size() - 4)), Codec::kDamaged);
    EXPECT_EQ(answer("text.bmp", "BA" + bytes.substr(2)), Codec::kNotThisFormat);
    EXPECT_EQ(answer("short.bmp", bytes.substr(0, 20)), Codec::kNotThisFormat);

    // Sizes, palettes and offsets the file cannot back are refused before anything is
    // made for them: the file test calls them damaged and no frame opens.
    const auto with = [&](size_t at, uint32_t value) {
        std::string changed = bytes;
        for (size_t i = 0; i < 4; ++i)
            changed[at + i] = char(value >> (8 * i));
        return changed;
    };
    // The most negative height has no positive counterpart in 32 bits, so negating it for a
    // top-down file would overflow.
    const std::string damaged[] = {
        with(18, 0x7FFFFFFF),  // width
        with(22, 0x7FFFFFFF),  // height
        with(22, 0x80000000),  // the most negative height
        with(18, 0),           // no columns
        with(10, 0xFFFFFF00),  // pixel data beyond the end
        with(14, 0x10000),     // an info header longer than the file
    };
    for (const std::string& changed : damaged) {
        EXPECT_EQ(answer("damaged.bmp", changed), Codec::kDamaged);
        EXPECT_EQ(open(file("damaged.bmp")).frame, nullptr) << (&changed - damaged);
    }
    // The 200 claimed colours are within what 8 bits can index, so they are not cut down, and they
    // need 800 bytes where the file has 8 of palette and 4 of pixels.
    BmpFile palette{.width = 2, .height = 1, .bits = 8, .coloursUsed = 200, .palette = grayRamp(2), .storedRows = {Bytes(4)}};
    EXPECT_EQ(answer("palette.bmp", palette.bytes()), Codec::kDamaged);
    EXPECT_EQ(open(file("palette.bmp")).frame, nullptr);
}

TEST_F(BmpReaderTest, CutFilesAreDamagedUnlessOnlyTheLastPaddingIsMissing)
{
    const BmpFile image{.width = 1, .height = 3, .bits = 8, .palette = grayRamp(256),
                        .storedRows = {{10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}}};
    const std::string bytes = image.bytes();
    // Four bytes are the whole last stored row, three only its padding, because one 8-bit pixel
    // fills one byte of the four.
    formats_test::writeFile(file("cut.bmp"), bytes.substr(0, bytes.size() - 4));
    EXPECT_EQ(identify(file("cut.bmp")), Pixa::ImageFormatCodec::kDamaged);
    EXPECT_EQ(open(file("cut.bmp")).frame, nullptr);
    formats_test::writeFile(file("unpadded.bmp"), bytes.substr(0, bytes.size() - 3));
    EXPECT_EQ(identify(file("unpadded.bmp")), Pixa::ImageFormatCodec::kIdentified);
    EXPECT_EQ(rowsOf(file("unpadded.bmp"), 1), (std::vector<Bytes>{{30}, {20}, {10}}));
}

// Pixel data said to begin inside the headers, the palette or the bit-field masks is not
// where the file says: such files are damaged for the file test and open no frame.
TEST_F(BmpReaderTest, PixelsThatWouldBeginInsideTheTablesAreDamage)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 8 -size 13x5 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 60 ppm:- | ppmtobmp -bpp 8 > " +
                                  file("pal.bmp")));
    const auto offsetTo = [](std::string bytes, uint32_t offset) {
        for (size_t i = 0; i < 4; ++i)
            bytes[10 + i] = char(offset >> (8 * i));
        return bytes;
    };
    const std::string pal = formats_test::readFile(file("pal.bmp"));
    const std::string masks = formats_test::readFile(corpus("g/rgb16-565.bmp"));
    ASSERT_EQ(identify(file("pal.bmp")), Pixa::ImageFormatCodec::kIdentified);
    // Two bytes are enough: even a full 256-entry palette puts the offset at 1078. The check below
    // makes sure that 8 bytes back is still in the palette, past the 54 header bytes.
    const uint32_t palOffset = uint8_t(pal[10]) | uint8_t(pal[11]) << 8;
    ASSERT_GT(palOffset, 54u + 8u);
    // The info header covers bytes 14 to 53 and the three masks 54 to 65, so offsets 30 and 58
    // fall inside them.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"inside the palette", offsetTo(pal, palOffset - 8)},
        {"inside the info header", offsetTo(pal, 30)},
        {"inside the masks", offsetTo(masks, 58)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = file("offset.bmp");
        formats_test::writeFile(path, c.bytes);
        EXPECT_EQ(identify(path), Pixa::ImageFormatCodec::kDamaged);
        EXPECT_EQ(open(path).frame, nullptr);
    }
    EXPECT_EQ(uint8_t(masks[10]), 66);  // right after the masks
}

// A file cut after its frame was opened (being copied, say): the rows no longer in it fail
// the read, the rows before it read. Rows are stored bottom row first.
TEST_F(BmpReaderTest, RowsOfAFileCutAfterTheOpenFailTheRead)
{
    const BmpFile image{.width = 1, .height = 3, .bits = 8, .palette = grayRamp(256),
                        .storedRows = {{10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}}};
    const std::string path = save("later.bmp", image);
    const uintmax_t size = std::filesystem::file_size(path);
    // Cutting 4 bytes removes the row of 30. It is stored last but is the top row and so the first
    // one read, which is why no row comes before the failure.
    EXPECT_EQ(rowsOfFileCutLater(path, size - 4), std::make_pair(size_t(0), int(Pixa::kCodecCorruptImage)));
}

TEST_F(BmpReaderTest, DamagedCopiesNeverCrashTheReader)
{
    for (const char* name : {"g/pal8.bmp", "g/pal4.bmp", "g/rgb16-565.bmp", "g/pal8os2.bmp", "g/pal1.bmp"})
        raster_test::forEachDamagedCopy(corpus(name), file("damaged.bmp"), [&](const std::string& path) {
            // The answer is ignored, since a damaged copy may get any; what counts is that the
            // calls return. A null frame is a refusal, and an open one must give pixels or report
            // corruption.
            identify(path);
            raster_test::Frame f = open(path);
            if (f.frame)
                raster_test::expectPixelsOrCorrupt(*f.frame, 1, 1, 5, 3);
        });
}

}  // namespace
