// The PCX codec: files of other writers decoded as netpbm decodes them, the header's
// data models and palettes, run-length details, damaged files, and the writer.

#include "formats/raster/pcx/pcx_format_codec.h"
#include "formats/raster/pcx/pcx_properties.h"
#include "formats/raster/pcx/pcx_write_file.h"
#include "imaging/core/values/exceptions.h"
#include "raster_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

using formats_test::pathSpecifier;
using formats_test::TemporaryFolder;
using raster_test::Bytes;
using raster_test::RgbImage;
using A = Pixa::DataModelAttributes;
using Codec = Pixa::ImageFormatCodec;

namespace {

// A PCX file: the header fields given, then the encoded data and what follows it.
struct PcxFile {
    int width = 1;
    int height = 1;
    int bitsPerPlane = 8;
    int planes = 1;
    int bytesPerLine = 0;  // 0: as the width needs
    int paletteInfo = 1;
    int dpi = 0;
    Bytes headerPalette = {};
    Bytes data = {};

    std::string bytes() const
    {
        Bytes out(128, 0);
        out[0] = 10;
        out[1] = 5;
        out[2] = 1;
        out[3] = uint8_t(bitsPerPlane);
        const auto put = [&](size_t at, int v) {
            out[at] = uint8_t(v);
            out[at + 1] = uint8_t(v >> 8);
        };
        put(8, width - 1);
        put(10, height - 1);
        put(12, dpi);
        put(14, dpi);
        std::copy(headerPalette.begin(), headerPalette.end(), out.begin() + 16);
        out[65] = uint8_t(planes);
        put(66, bytesPerLine ? bytesPerLine : (width * bitsPerPlane + 7) / 8);
        put(68, paletteInfo);
        out.insert(out.end(), data.begin(), data.end());
        return std::string(out.begin(), out.end());
    }
};


class PcxCodecTest : public raster_test::CodecTest<PcxFormatCodec> {
protected:
    using CodecTest::save;
    std::string save(const std::string& name, const PcxFile& contents) const
    {
        return CodecTest::save(name, contents.bytes());
    }

};

TEST_F(PcxCodecTest, FilesOfOtherWritersDecodeAsPcxtoppmDecodesThem)
{
    // Pillow's PCX of the picture in the mode that follows.
    static constexpr char kPillow[] =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "Image.open(sys.argv[1]).convert(sys.argv[3]).save(sys.argv[2], 'PCX')\" %in %out ";
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 5 -size 37x23 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 16 -depth 8 ppm:" + file("pal16.ppm")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 200 -depth 8 ppm:" + file("pal200.ppm")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -monochrome -depth 8 ppm:" + file("bw.ppm")));
    const struct {
        std::string source;
        std::string command;
        int bits;
    } cases[] = {
        {file("bw.ppm"), "ppmtopcx %in > %out", 1},
        {file("pal16.ppm"), "ppmtopcx -planes 4 %in > %out", 4},
        {file("pal16.ppm"), "ppmtopcx -packed %in > %out", 4},
        {file("pal200.ppm"), "ppmtopcx -8bit %in > %out", 8},
        {rgb, "ppmtopcx -24bit %in > %out", 24},
        {rgb, "/usr/bin/convert %in PCX:%out", 24},
        {file("pal200.ppm"), "/usr/bin/convert %in -type Palette PCX:%out", 8},
        // Pillow pads each line of the odd width to an even count of bytes.
        {rgb, kPillow + std::string("'RGB'"), 24},
        {file("bw.ppm"), kPillow + std::string("'1'"), 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string out = file("case" + std::to_string(n++) + ".pcx");
        std::string command = c.command;
        command.replace(command.find("%in"), 3, c.source);
        command.replace(command.find("%out"), 4, out);
        ASSERT_TRUE(raster_test::make(command));
        ASSERT_EQ(identify(out), Codec::kIdentified);
        raster_test::Frame f = open(out);
        ASSERT_TRUE(f.frame);
        EXPECT_EQ(f.frame->bitsPerPixel(), c.bits);
        const RgbImage ours = raster_test::framePixels(*f.frame);
        EXPECT_EQ(ours, raster_test::decodedBy("pcxtoppm %s 2>/dev/null", out));
        EXPECT_EQ(ours, raster_test::parsePpm(formats_test::readFile(c.source)));
    }
}

TEST_F(PcxCodecTest, PalettesAndDataModelsFollowTheHeader)
{
    // A version-5 8-bit file with a palette at its end, marked gray: each index becomes
    // the red of its entry.
    PcxFile gray{.width = 3, .paletteInfo = 2, .data = {0, 1, 2, 12}};
    for (int i = 0; i < 256; ++i)
        gray.data.insert(gray.data.end(), 3, uint8_t(255 - i));
    raster_test::Frame f = open(save("gray.pcx", gray));
    ASSERT_TRUE(f.frame);
    EXPECT_EQ(f.frame->dataModelType(), A::kGrayModel);
    EXPECT_EQ(f.frame->numPaletteEntries(), 256);
    EXPECT_EQ(rowsOf(file("gray.pcx"), 3), (std::vector<Bytes>{{255, 254, 253}}));
    gray.paletteInfo = 1;
    EXPECT_EQ(open(save("palette.pcx", gray)).frame->dataModelType(), A::kPaletteModel);

    // A 1-bit file whose header palette is all zero is black and white; set bits in the
    // file are white.
    const PcxFile bitonal{.width = 8, .bitsPerPlane = 1, .data = {0x0F}};
    raster_test::Frame b = open(save("bitonal.pcx", bitonal));
    ASSERT_TRUE(b.frame);
    EXPECT_EQ(b.frame->dataModelType(), A::kBitonalModel);
    Bytes palette(6);
    b.frame->getPalette(2, palette.data());
    EXPECT_EQ(palette, (Bytes{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(rowsOf(file("bitonal.pcx"), 1), (std::vector<Bytes>{{0xF0}}));

    // A 24-bit file holds a red, a green and a blue plane per row.
    const PcxFile rgb{.width = 2, .planes = 3, .data = {1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(rowsOf(save("rgb.pcx", rgb), 8), (std::vector<Bytes>{{1, 3, 5, 255, 2, 4, 6, 255}}));
}


TEST_F(PcxCodecTest, RunsRepeatTheirByteWithinTheirLine)
{
    // 0xC5 7: five bytes of 7, the last of them the last of the line; a run of none adds
    // nothing.
    const PcxFile runs{.width = 6, .height = 2, .data = {1, 0xC5, 7, 0xC0, 5, 0xC2, 9, 1, 2, 3, 4}};
    EXPECT_EQ(rowsOf(save("runs.pcx", runs), 6), (std::vector<Bytes>{{1, 7, 7, 7, 7, 7}, {9, 9, 1, 2, 3, 4}}));
    // The line is every plane of a row: a run goes on from the red plane into the green.
    const PcxFile planes{.width = 2, .planes = 3, .data = {0xC3, 1, 0xC3, 2}};
    EXPECT_EQ(rowsOf(save("planes.pcx", planes), 8), (std::vector<Bytes>{{1, 1, 2, 255, 1, 2, 2, 255}}));
}

// Each line is encoded on its own (Pillow refuses a run that crosses the end of one, and
// netpbm data left before the palette at the end): either means a byte of the data was
// changed and the runs after it moved across the lines, which read as garbled rows.
TEST_F(PcxCodecTest, RunsAcrossLineEndsAndDataLeftBeforeThePaletteAreDamage)
{
    Bytes palette{12};
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), 3, uint8_t(i));
    const auto withPalette = [&](Bytes data) {
        data.insert(data.end(), palette.begin(), palette.end());
        return data;
    };
    const struct {
        const char* name;
        PcxFile file;
        std::vector<Bytes> rowsBefore;  // read before the row that fails
    } cases[] = {
        {"a run into the next row", {.width = 6, .height = 2, .data = {0xC5, 7, 0xC3, 9, 1, 2, 3, 4}}, {}},
        {"a run past the image", {.width = 4, .height = 3, .data = {0xFF, 1}}, {}},
        {"a run without its byte", {.width = 2, .height = 2, .data = {1, 2, 0xC2}}, {{1, 2}}},
        {"the padding byte's run into the next row",
         {.width = 3, .height = 2, .bytesPerLine = 4, .data = {1, 2, 3, 0xC2, 0, 5, 6, 0}},
         {}},
        {"a run into the next row of a file with its palette",
         {.width = 2, .height = 3, .data = withPalette({1, 2, 0xC3, 3, 4, 5})},
         {{1, 2}}},
        {"a byte left before the palette",
         {.width = 2, .height = 3, .data = withPalette({1, 2, 3, 4, 5, 6, 0})},
         {{1, 2}, {3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsUntilFailure(save("damaged.pcx", c.file), size_t(c.file.width)),
                  std::make_pair(c.rowsBefore, int(Pixa::kCodecCorruptImage)));
    }
    // The same rows with nothing left over read whole, and so do rows followed by more
    // in a file without a palette at its end (its end is not known).
    const PcxFile whole{.width = 2, .height = 3, .data = withPalette({1, 2, 3, 4, 5, 6})};
    EXPECT_EQ(rowsOf(save("whole.pcx", whole), 2), (std::vector<Bytes>{{1, 2}, {3, 4}, {5, 6}}));
    const PcxFile more{.width = 2, .height = 3, .data = {1, 2, 3, 4, 5, 6, 7}};
    EXPECT_EQ(rowsOf(save("more.pcx", more), 2), (std::vector<Bytes>{{1, 2}, {3, 4}, {5, 6}}));
}

// Every byte of the encoded lines of a netpbm file changed by its lowest bit, which moves
// a run's end by one: what netpbm and Pillow both refuse fails the read, what both read
// reads as they read it.
TEST_F(PcxCodecTest, ChangedBytesFailWherePeersRefuseThem)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 6 -size 23x11 plasma:fractal -colors 12 -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("ppmtopcx -8bit " + rgb + " > " + file("pal.pcx")));
    const std::string bytes = formats_test::readFile(file("pal.pcx"));
    std::string names;
    std::vector<std::string> paths;
    for (size_t at = 128; at + 769 < bytes.size(); ++at) {
        std::string changed = bytes;
        changed[at] = char(changed[at] ^ 1);
        paths.push_back(file("changed" + std::to_string(at) + ".pcx"));
        formats_test::writeFile(paths.back(), changed);
        names += " '" + paths.back() + "'";
    }
    const auto netpbm = formats_test::runCommand("for f in" + names +
                                                 "; do pcxtoppm \"$f\" >/dev/null 2>&1 && echo 1 || echo 0; done");
    const auto pillow = formats_test::runCommand(
        "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
        "  try: Image.open(f).load(); print(1)\n  except Exception: print(0)\"" + names);
    ASSERT_TRUE(netpbm && pillow);
    ASSERT_EQ(netpbm->size(), 2 * paths.size());
    ASSERT_EQ(pillow->size(), 2 * paths.size());
    int refused = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const char netpbmReads = (*netpbm)[2 * i];
        if (netpbmReads != (*pillow)[2 * i])
            continue;
        SCOPED_TRACE(paths[i]);
        raster_test::Frame f = open(paths[i]);
        ASSERT_TRUE(f.frame);
        RgbImage ours;
        const int code = raster_test::errorCode([&] { ours = raster_test::framePixels(*f.frame); });
        if (netpbmReads == '1') {
            EXPECT_EQ(code, -1);
            EXPECT_EQ(ours, raster_test::decodedBy("pcxtoppm %s 2>/dev/null", paths[i]));
        } else {
            EXPECT_EQ(code, Pixa::kCodecCorruptImage);
            ++refused;
        }
    }
    EXPECT_GT(refused, 10);
}

// Files whose encoded lines end before their last row (cut short, or the rows before the
// palette at the end missing) fail the read with the codec's error at the first row the
// data does not hold, the rows before it read as in the whole file.
TEST_F(PcxCodecTest, RowsTheDataEndsBeforeFailTheRead)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 4 -size 17x9 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("ppmtopcx -24bit " + rgb + " > " + file("rgb.pcx")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 40 ppm:- | ppmtopcx -8bit > " + file("pal.pcx")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 16 ppm:- | ppmtopcx > " + file("planes.pcx")));
    const struct {
        const char* name;
        size_t rowBytes;  // of a delivered row
        size_t cut;       // bytes taken out of the encoded lines: about one row's
        bool endPalette;
    } cases[] = {{"rgb.pcx", 68, 51, false}, {"pal.pcx", 17, 17, true}, {"planes.pcx", 17, 12, false},
                 {"empty", 2, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string whole = c.cut ? formats_test::readFile(file(c.name)) : PcxFile{.width = 2, .height = 2}.bytes();
        std::string bytes = whole;
        const size_t end = bytes.size() - (c.endPalette ? 769 : 0);
        bytes.erase(end - c.cut, c.cut);
        const auto [rows, error] = rowsUntilFailure(save("cut.pcx", bytes), c.rowBytes);
        EXPECT_EQ(error, Pixa::kCodecCorruptImage);
        if (!c.cut)
            continue;
        const std::vector<Bytes> expected = rowsOf(save("whole.pcx", whole), c.rowBytes);
        ASSERT_EQ(expected.size(), 9u);
        ASSERT_GE(rows.size(), 7u);
        ASSERT_LT(rows.size(), expected.size());
        EXPECT_EQ(rows, std::vector<Bytes>(expected.begin(), expected.begin() + std::ptrdiff_t(rows.size())));
    }
    // The last byte of the last line missing: the rows before it read, that one fails.
    const PcxFile lastByte{.width = 2, .height = 2, .data = {1, 2, 3}};
    EXPECT_EQ(rowsUntilFailure(save("last.pcx", lastByte), 2),
              std::make_pair(std::vector<Bytes>{{1, 2}}, int(Pixa::kCodecCorruptImage)));
}

TEST_F(PcxCodecTest, FileTestAnswers)
{
    EXPECT_EQ(identify(save("ok.pcx", PcxFile{.width = 2})), Codec::kIdentified);
    EXPECT_EQ(identify(save("two.pcx", PcxFile{.width = 2, .bitsPerPlane = 2})), Codec::kUnsupportedVariant);
    EXPECT_EQ(identify(save("four.pcx", PcxFile{.width = 2, .planes = 4})), Codec::kUnsupportedVariant);
    // Lines too short for the row, and sizes that end before they begin.
    EXPECT_EQ(identify(save("line.pcx", PcxFile{.width = 20, .planes = 3, .bytesPerLine = 19})), Codec::kDamaged);
    EXPECT_EQ(open(file("line.pcx")).frame, nullptr);
    EXPECT_EQ(identify(save("size.pcx", PcxFile{.width = 0})), Codec::kDamaged);
    std::string bytes = PcxFile{}.bytes();
    bytes[1] = 4;
    formats_test::writeFile(file("version.pcx"), bytes);
    EXPECT_EQ(identify(file("version.pcx")), Codec::kNotThisFormat);
    formats_test::writeFile(file("short.pcx"), bytes.substr(0, 100));
    EXPECT_EQ(identify(file("short.pcx")), Codec::kNotThisFormat);
}

TEST_F(PcxCodecTest, DensityIsTheHeadersDotsPerInch)
{
    raster_test::Frame f = open(save("dpi.pcx", PcxFile{.dpi = 300, .data = {0}}));
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> density(f.frame->getPropertyByKind(3));
    ASSERT_TRUE(dynamic_cast<PcxDensityProperty*>(density.get()));
    double x = 0;
    double y = 0;
    static_cast<PcxDensityProperty&>(*density).getValues(x, y);
    EXPECT_EQ(x, 300);
    EXPECT_FALSE(static_cast<PcxDensityProperty&>(*density).setValues(1.5, 2));
    raster_test::Frame none = open(save("none.pcx", PcxFile{.data = {0}}));
    EXPECT_EQ(none.frame->getPropertyByKind(3), nullptr);
}

TEST_F(PcxCodecTest, DamagedCopiesNeverCrashTheReader)
{
    const std::string rgb = file("source.ppm");
    ASSERT_TRUE(raster_test::make("/usr/bin/convert -seed 2 -size 17x9 plasma:fractal -depth 8 " + rgb));
    ASSERT_TRUE(raster_test::make("ppmtopcx -24bit " + rgb + " > " + file("rgb.pcx")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 16 ppm:- | ppmtopcx > " + file("planes.pcx")));
    ASSERT_TRUE(raster_test::make("/usr/bin/convert " + rgb + " -colors 40 ppm:- | ppmtopcx -8bit > " + file("pal.pcx")));
    for (const char* name : {"rgb.pcx", "planes.pcx", "pal.pcx"})
        raster_test::forEachDamagedCopy(file(name), file("damaged.pcx"), [&](const std::string& path) {
            identify(path);
            raster_test::Frame f = open(path);
            if (f.frame)
                raster_test::expectPixelsOrCorrupt(*f.frame);
        });
}

TEST_F(PcxCodecTest, RowsAreEncodedAsRunsAndLiterals)
{
    const auto encode = [](Bytes row) {
        std::vector<uint8_t> out;
        PixaFormats::encodePcxRow(row.data(), row.size(), out);
        return out;
    };
    EXPECT_EQ(encode(Bytes(70, 5)), (Bytes{255, 5, 199, 5}));
    EXPECT_EQ(encode(Bytes{1, 200, 2}), (Bytes{1, 193, 200, 2}));
}

class PcxWriterTest : public PcxCodecTest {
protected:
    // Writes rows of the given model as the library's write descriptor would.
    int write(const std::string& path, int type, int width, const std::vector<Bytes>& rows, const Bytes& palette = {},
              const std::function<void(Pixa::WriteImageFileFrameInterface&)>& extra = {})
    {
        std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
        if (!writer->openFile(pathSpecifier(path)))
            return -100;
        std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
        const int bits = type == A::kBitonalModel ? 1 : 8;
        int answer = 0;
        const int code = raster_test::errorCode([&] {
            frame->setSize(int(rows.size()), width);
            frame->setBitsPerPixel(bits);
            frame->setBitsUsed(bits);
            frame->setDataModelType(type);
            if (!palette.empty()) {
                frame->setNumPaletteEntries(int(palette.size() / 3));
                frame->setPalette(palette.data());
            }
            if (extra)
                extra(*frame);
            raster_test::MemoryRows iterator(width, rows);
            answer = writer->writeFrame(frame.get(), &iterator);
        });
        return code >= 0 ? -1 - code : answer;
    }
};

TEST_F(PcxWriterTest, WrittenFilesDecodeInOtherProgramsToTheirPixels)
{
    std::vector<Bytes> indexes;
    std::vector<Bytes> bits;
    Bytes palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    RgbImage colours{21, 5, {}};
    RgbImage grays{21, 5, {}};
    RgbImage bitonal{21, 5, {}};
    for (int y = 0; y < 5; ++y) {
        Bytes row;
        Bytes packed(3, 0);
        for (int x = 0; x < 21; ++x) {
            const uint8_t v = uint8_t(x * 12 + y * 50 + (x == 3 ? 200 : 0));
            row.push_back(x < 10 ? 7 : v);  // a run, then literals, some of 192 or more
            colours.rgb.insert(colours.rgb.end(), &palette[3 * size_t(row.back())], &palette[3 * size_t(row.back())] + 3);
            grays.rgb.insert(grays.rgb.end(), 3, row.back());
            const bool black = (x * y) % 3 == 1;
            packed[size_t(x) / 8] |= uint8_t(black ? 0x80 >> (x % 8) : 0);
            bitonal.rgb.insert(bitonal.rgb.end(), 3, black ? 0 : 255);
        }
        indexes.push_back(row);
        bits.push_back(packed);
    }
    ASSERT_EQ(write(file("palette.pcx"), A::kPaletteModel, 21, indexes, palette), 1);
    ASSERT_EQ(write(file("gray.pcx"), A::kGrayModel, 21, indexes), 1);
    ASSERT_EQ(write(file("bitonal.pcx"), A::kBitonalModel, 21, bits), 1);
    for (const auto& [name, expected] : {std::pair{"palette.pcx", colours}, {"gray.pcx", grays}, {"bitonal.pcx", bitonal}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raster_test::decodedBy("pcxtoppm %s 2>/dev/null", file(name)), expected);
        // ImageMagick reads 1-bit files inverted.
        if (std::string(name) != "bitonal.pcx") {
            EXPECT_EQ(raster_test::magickPixels(file(name)), expected);
        }
        raster_test::Frame f = open(file(name));
        ASSERT_TRUE(f.frame);
        EXPECT_EQ(raster_test::framePixels(*f.frame), expected);
    }
}

TEST_F(PcxWriterTest, LayoutOfAGrayFrame)
{
    ASSERT_EQ(write(file("gray.pcx"), A::kGrayModel, 3, {{1, 2, 3}, {4, 4, 4}}), 1);
    const std::string bytes = formats_test::readFile(file("gray.pcx"));
    ASSERT_EQ(bytes.size(), 128u + 3 + 2 + 769);
    EXPECT_EQ(bytes[66], 3);
    EXPECT_EQ(bytes.substr(128, 5), std::string("\1\2\3\xc3\4", 5));
    EXPECT_EQ(bytes[133], 12);
}

TEST_F(PcxWriterTest, ParameterErrors)
{
    std::unique_ptr<Pixa::WriteImageFileInterface> writer(m_codec.openForWrite());
    ASSERT_TRUE(writer->openFile(pathSpecifier(file("frame.pcx"))));
    std::unique_ptr<Pixa::WriteImageFileFrameInterface> frame(writer->createFrame());
    EXPECT_EQ(raster_test::errorCode([&] { frame->setSize(0, 10); }), 9);
    EXPECT_EQ(raster_test::errorCode([&] { frame->setSize(10, 70000); }), 9);
    EXPECT_EQ(raster_test::errorCode([&] { frame->setDataModelType(A::kRgbModel); }), 6);
    EXPECT_EQ(raster_test::errorCode([&] { frame->setBitsUsed(4); }), 7);
    EXPECT_EQ(write(file("short.pcx"), A::kPaletteModel, 2, {{0, 1}, {1, 0}}, Bytes(255 * 3)), -1 - 4);
    EXPECT_FALSE(std::filesystem::exists(file("short.pcx")));
    EXPECT_EQ(write(file("row.pcx"), A::kGrayModel, 2, {{0, 1}}), -1 - 4);
    EXPECT_EQ(write(file("size.pcx"), A::kGrayModel, 2, {{0, 1}, {1, 0}}, {}, [](auto& f) { f.setSize(3, 2); }),
              -1 - 3);
    // A write the file system refuses fails the frame and leaves no file.
    int answer = 0;
    raster_test::withFileSizeLimit(500, [&] {
        answer = write(file("full.pcx"), A::kGrayModel, 100, std::vector<Bytes>(100, Bytes(100, 1)));
    });
    EXPECT_EQ(answer, -1 - 10);
    EXPECT_FALSE(std::filesystem::exists(file("full.pcx")));
}

}  // namespace
