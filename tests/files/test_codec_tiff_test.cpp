/*
 * Checks a TIFF codec that gives direct access to tiles as well as rows. Pillow writes random
 * pixels together with their raw bytes, and tiffcp lays the same pixels out as tiles or strips, so
 * the raw bytes stay the truth for each layout. Tiles are compared with libtiff's own decoding and
 * with those bytes, rows and regions with the bytes alone. Small TIFF files are also put together
 * byte by byte to test damaged and unsupported input.
 */
#include "tests/support/tiled_tiff_test_codec.h"

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/iterator_rows.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Pixa;
using namespace PixaTest;

namespace {

// Random pixels written by Pillow, with their raw bytes beside them as the truth, then
// retiled, restripped and recompressed by tiffcp.
const char kPillowScript[] = R"(
import random, sys
from PIL import Image
random.seed(11)
folder = sys.argv[1]
for name, mode, size in [('gray', 'L', (300, 200)), ('rgb', 'RGB', (300, 270)), ('rgba', 'RGBA', (150, 100))]:
    im = Image.frombytes(mode, size, random.randbytes(size[0] * size[1] * len(mode)))
    im.save(folder + '/' + name + '.tif')
    open(folder + '/' + name + '.raw', 'wb').write(im.tobytes())
Image.new('1', (20, 10)).save(folder + '/bilevel.tif')
Image.new('I;16', (20, 10)).save(folder + '/gray16.tif')
Image.new('P', (20, 10)).save(folder + '/palette.tif')
)";

// The list runs in order inside the fixture folder, hence the bare names; multi.tif is joined from
// two earlier results and has to come after them. One layout has tiles of 256 by 128, which the
// codec does not offer for direct reading.
const char* const kTiffcp[] = {
    "-t -w 256 -l 256 gray.tif gray-t256.tif",
    "-t -w 256 -l 128 gray.tif gray-t256x128.tif",
    "-c lzw -t -w 256 -l 256 rgb.tif rgb-t256-lzw.tif",
    "-c lzw -r 16 rgb.tif rgb-strips-lzw.tif",
    "-c zip -t -w 64 -l 64 rgba.tif rgba-t64-zip.tif",
    "gray-t256.tif rgb-t256-lzw.tif multi.tif",
};

// An image as Pillow's tobytes() gives it: rows from the top without padding, samples of a pixel
// side by side. The sizes repeat those in the script and have to change with them.
struct Truth {
    std::string raw;
    int width, height, samples;
};

const Truth kGray{"gray.raw", 300, 200, 1};
const Truth kRgb{"rgb.raw", 300, 270, 3};
const Truth kRgba{"rgba.raw", 150, 100, 4};

// Stored pixels in the library's layout: RGB gains alpha 255, gray and RGBA stay.
Bytes libraryPixels(const uint8_t* stored, int count, int samples)
{
    // count is in pixels: two RGB pixels are 6 stored bytes and become 8.
    Bytes out;
    for (int i = 0; i < count; ++i) {
        out.insert(out.end(), stored + i * samples, stored + (i + 1) * samples);
        if (samples == 3)
            out.push_back(255);
    }
    return out;
}

// Pillow's files and tiffcp's tiled copies of them, made once for the area.
const SharedFixture kTiffFiles("tiled-tiff-test-codec", [](const std::string& folder) {
    const std::string script = folder + "/make.py";
    // The - 1 leaves out the zero that ends the literal, which would otherwise end up in the
    // Python file.
    if (!writeFileBytes(script, Bytes(std::begin(kPillowScript), std::end(kPillowScript) - 1)) ||
        !runCommand("/usr/bin/python3 " + script + " " + folder))
        return false;
    for (const char* arguments : kTiffcp)
        if (!runCommand("cd " + folder + " && tiffcp " + arguments))
            return false;
    return true;
});

class TiledTiffTestCodecTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(kTiffFiles.folder().empty()); }

    static std::string path(const std::string& name) { return kTiffFiles.file(name); }

    // The reader is destroyed on return, so the frame has to work without it; a null result means
    // there is no such frame.
    std::unique_ptr<ReadImageFileFrameInterface> openFrame(const std::string& name, int index = 0)
    {
        std::unique_ptr<ReadImageFileInterface> reader(m_codec.openForRead(fileSpecifierOf(path(name))));
        return std::unique_ptr<ReadImageFileFrameInterface>(reader->openFrame(index));
    }

    // Corners are included and have to lie inside the image, as nothing is clamped. Row 5, column
    // 60 of the RGB image starts at byte (5 * 300 + 60) * 3 = 4680 of the raw file.
    static std::vector<Bytes> expectedRegion(const Truth& truth, int row0, int column0, int row1, int column1)
    {
        const Bytes raw = readFileBytes(path(truth.raw));
        std::vector<Bytes> rows;
        for (int r = row0; r <= row1; ++r)
            rows.push_back(libraryPixels(raw.data() + (size_t(r) * truth.width + column0) * truth.samples,
                                         column1 - column0 + 1, truth.samples));
        return rows;
    }

    TiledTiffTestCodec m_codec;
};

// Two witnesses check a tile: libtiff for its whole width, the filling beyond the image's right
// edge included, and Pillow's bytes for the part inside the image.
TEST_F(TiledTiffTestCodecTest, TilesReadAsLibtiffDecodesThem)
{
    struct Case {
        const char* file;
        const Truth& truth;
        int edge;
    };
    const Case cases[] = {{"gray-t256.tif", kGray, 256}, {"rgb-t256-lzw.tif", kRgb, 256}, {"rgba-t64-zip.tif", kRgba, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto frame = openFrame(c.file);
        ASSERT_NE(frame, nullptr);
        auto* tiles = dynamic_cast<DirectTileReadInterface*>(frame.get());
        ASSERT_NE(tiles, nullptr);
        int ignored = 0;
        EXPECT_TRUE(frame->isTiled(ignored, ignored));
        ASSERT_EQ(tiles->tileEdge(c.edge), c.edge);

        TIFF* tif = TIFFOpen(path(c.file).c_str(), "r");
        ASSERT_NE(tif, nullptr);
        Bytes stored(size_t(TIFFTileSize(tif)));
        const int pixelBytes = c.truth.samples == 1 ? 1 : 4;
        // The distance between rows in the library's buffer. It is asked for and not computed from
        // pixelBytes, so rows may be padded; just the pixel bytes are compared below.
        const size_t rowBytes = size_t(DataModelAttributes::bytesPerRow(c.edge, frame->pixelType()));
        const std::vector<Bytes> truth = expectedRegion(c.truth, 0, 0, c.truth.height - 1, c.truth.width - 1);
        // Tiles at the edges are partly filled and still visited: 300 columns with an edge of 256
        // give tile columns 0 and 1, the second with 300 - 256 = 44 columns of image.
        for (int tileRow = 0; tileRow * c.edge < c.truth.height; ++tileRow) {
            for (int tileColumn = 0; tileColumn * c.edge < c.truth.width; ++tileColumn) {
                SCOPED_TRACE("tile " + std::to_string(tileRow) + "," + std::to_string(tileColumn));
                // Filled with a value other than 0, so that rows readTile() leaves untouched are
                // not mistaken for the zeros expected below the image.
                Bytes tile(rowBytes * size_t(c.edge), 0xCD);
                ASSERT_TRUE(tiles->readTile(tileRow, tileColumn, tile.data()));
                // libtiff takes pixel positions, column first, where readTile() takes tile
                // numbers, row first.
                ASSERT_GT(TIFFReadTile(tif, stored.data(), uint32_t(tileColumn * c.edge), uint32_t(tileRow * c.edge), 0, 0), 0);
                for (int y = 0; y < c.edge; ++y) {
                    const int imageRow = tileRow * c.edge + y;
                    const Bytes ours(tile.begin() + ptrdiff_t(y * rowBytes), tile.begin() + ptrdiff_t(y * rowBytes + size_t(c.edge * pixelBytes)));
                    // Rows below the image have to be zero whatever the file stores there; in the
                    // 200-row gray image that is rows 200 to 255.
                    if (imageRow >= c.truth.height) {
                        ASSERT_EQ(ours, Bytes(ours.size(), 0)) << "row " << y << " lies below the image";
                        continue;
                    }
                    ASSERT_EQ(ours, libraryPixels(stored.data() + size_t(y * c.edge * c.truth.samples), c.edge, c.truth.samples))
                        << "row " << y;
                    const int inside = std::min(c.edge, c.truth.width - tileColumn * c.edge);
                    const Bytes& row = truth[size_t(imageRow)];
                    ASSERT_EQ(Bytes(ours.begin(), ours.begin() + inside * pixelBytes),
                              Bytes(row.begin() + tileColumn * c.edge * pixelBytes,
                                    row.begin() + (tileColumn * c.edge + inside) * pixelBytes));
                }
            }
        }
        TIFFClose(tif);
        // The tallest layout here has two rows of tiles, so row 5 does not exist.
        EXPECT_FALSE(tiles->readTile(5, 0, std::vector<uint8_t>(rowBytes * size_t(c.edge)).data()));
        EXPECT_FALSE(tiles->readTile(0, -1, std::vector<uint8_t>(rowBytes * size_t(c.edge)).data()));
    }
}

TEST_F(TiledTiffTestCodecTest, RowsAndRegionsAreThePixelsPillowWrote)
{
    struct Case {
        const char* file;
        const Truth& truth;
    };
    const Case cases[] = {
        {"gray.tif", kGray},          {"gray-t256.tif", kGray},       {"gray-t256x128.tif", kGray},
        {"rgb-t256-lzw.tif", kRgb},   {"rgb-strips-lzw.tif", kRgb},   {"rgba-t64-zip.tif", kRgba},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto frame = openFrame(c.file);
        ASSERT_NE(frame, nullptr);
        std::unique_ptr<RowIteratorInterface> plain(frame->createRowIterator());
        auto* rows = dynamic_cast<SubRegionRowIteratorInterface*>(plain.get());
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(readIteratorRows(*rows), expectedRegion(c.truth, 0, 0, c.truth.height - 1, c.truth.width - 1));
        // Across tile and strip borders, then clamped at the far corner.
        rows->setStart(c.truth.height / 2 - 7, c.truth.width / 2 - 9);
        // The end is two rows and one column short of the last pixel. In the RGB image this covers
        // rows 128 to 267 and columns 141 to 298, which crosses the tile borders at 256 both ways.
        rows->setEnd(c.truth.height - 3, c.truth.width - 2);
        EXPECT_EQ(readIteratorRows(*rows), expectedRegion(c.truth, c.truth.height / 2 - 7, c.truth.width / 2 - 9,
                                                          c.truth.height - 3, c.truth.width - 2));
        rows->setStart(5, 60);
        rows->setEnd(9999, 9999);
        int lastRow = 0, lastColumn = 0;
        rows->getEnd(lastRow, lastColumn);
        EXPECT_EQ(lastRow, c.truth.height - 1);
        EXPECT_EQ(lastColumn, c.truth.width - 1);
        EXPECT_EQ(readIteratorRows(*rows), expectedRegion(c.truth, 5, 60, c.truth.height - 1, c.truth.width - 1));
    }
}

TEST_F(TiledTiffTestCodecTest, ReportsLayoutAndDataModel)
{
    struct Case {
        const char* file;
        bool tiled;
        int edge, type;
        DataModelAttributes::PixelType pixelType;
        int bits;
    };
    // tileEdge(256) answers with the file's real edge, 64 for one of them, and with 0 when there
    // are no square tiles: strips, or 256 by 128, which still counts as tiled.
    const Case cases[] = {
        {"gray.tif", false, 0, 3, DataModelAttributes::kEightBit, 8},
        {"gray-t256x128.tif", true, 0, 3, DataModelAttributes::kEightBit, 8},
        {"rgb-strips-lzw.tif", false, 0, 1, DataModelAttributes::kThirtyTwoBit, 24},
        {"rgb-t256-lzw.tif", true, 256, 1, DataModelAttributes::kThirtyTwoBit, 24},
        {"rgba-t64-zip.tif", true, 64, 1, DataModelAttributes::kThirtyTwoBit, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto frame = openFrame(c.file);
        ASSERT_NE(frame, nullptr);
        int ignored = 0;
        EXPECT_EQ(frame->isTiled(ignored, ignored), c.tiled);
        EXPECT_EQ(frame->dataModelType(), c.type);
        EXPECT_EQ(frame->pixelType(), c.pixelType);
        EXPECT_EQ(frame->bitsPerPixel(), c.bits);
        EXPECT_EQ(frame->numPaletteEntries(), 0);
        auto& tiles = dynamic_cast<DirectTileReadInterface&>(*frame);
        EXPECT_EQ(tiles.tileEdge(256), c.edge);
        if (c.edge == 0) {
            std::vector<uint8_t> buffer(256 * 256 * 4);
            EXPECT_FALSE(tiles.readTile(0, 0, buffer.data()));
        }
    }
}

TEST_F(TiledTiffTestCodecTest, OrientationTagGivesTheFrameCode)
{
    // Indexed by tag value minus one. The two numberings differ in order, not just by one: tag 3
    // gives 3, tag 4 gives 2 and tag 8 gives 6.
    const int codes[] = {0, 1, 3, 2, 4, 5, 7, 6};
    for (int tag = 1; tag <= 8; ++tag) {
        // tiffset changes a file in place, so it works on a copy and leaves the shared
        // gray-t256.tif as it was. Tag 274 is TIFF's orientation field.
        const std::string name = "oriented-" + std::to_string(tag) + ".tif";
        ASSERT_TRUE(runCommand("cd " + kTiffFiles.folder() + " && cp gray-t256.tif " + name + " && tiffset -s 274 " +
                               std::to_string(tag) + " " + name));
        auto frame = openFrame(name);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->orientation(), codes[tag - 1]) << "tag value " << tag;
    }
}

TEST_F(TiledTiffTestCodecTest, DirectoriesAreFrames)
{
    std::unique_ptr<ReadImageFileInterface> reader(m_codec.openForRead(fileSpecifierOf(path("multi.tif"))));
    EXPECT_EQ(reader->formatCodec(), &m_codec);
    EXPECT_EQ(reader->numFiles(), 1);
    EXPECT_EQ(pathOf(reader->getFile(0)), path("multi.tif"));
    ASSERT_EQ(reader->numFrames(), 2);
    EXPECT_EQ(reader->openFrame(2), nullptr);
    std::unique_ptr<ReadImageFileFrameInterface> second(reader->openFrame(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->frameNumber(), 1);
    int height = 0, width = 0;
    second->getSize(height, width);
    EXPECT_EQ(height, kRgb.height);
    EXPECT_EQ(width, kRgb.width);
    std::unique_ptr<ReadImageFileInterface> again(m_codec.openForReadFrom(*reader));
    EXPECT_EQ(again->numFrames(), 2);
    reader.reset();
    std::unique_ptr<RowIteratorInterface> rows(second->createRowIterator());
    EXPECT_EQ(readIteratorRows(*rows), expectedRegion(kRgb, 0, 0, kRgb.height - 1, kRgb.width - 1))
        << "a frame outlives its reader";
}

// A little-endian TIFF with one directory of single values; a value of kAtData points
// at the data that follows the directory.
constexpr uint32_t kAtData = 0xFFFFFFFF;

// Writes the eight-byte header, the directory and then the data. Entries go out in the order
// given, and TIFF wants them sorted by tag, so the caller lists them that way. The count fills one
// byte, which allows up to 255 fields.
Bytes handMadeTiff(std::vector<std::pair<uint16_t, uint32_t>> fields, const Bytes& data)
{
    // Header 8, field count 2, 12 bytes per field, 4 for the offset of the next directory. Eight
    // fields put the data at 110.
    const uint32_t dataOffset = uint32_t(8 + 2 + 12 * fields.size() + 4);
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0, uint8_t(fields.size()), 0};
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    };
    for (auto [tag, value] : fields) {
        // Type 4 is a 32-bit and type 3 a 16-bit value. A 16-bit one sits at the front of the
        // four-byte slot, and in little-endian order writing it as four bytes does just that.
        const bool isLong = tag == TIFFTAG_TILEOFFSETS || tag == TIFFTAG_TILEBYTECOUNTS || value > 0xFFFF;
        put(tag, 2);
        put(isLong ? 4 : 3, 2);
        put(1, 4);
        put(value == kAtData ? dataOffset : value, 4);
    }
    put(0, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// One 16 by 16 tile that is the whole image, 256 bytes at 8 bits and 512 at 16. Compression and
// samples per pixel are not given, so TIFF's defaults hold: uncompressed, one sample.
std::vector<std::pair<uint16_t, uint32_t>> grayTile(uint32_t bits, uint32_t photometric, uint32_t offset)
{
    return {{TIFFTAG_IMAGEWIDTH, 16},      {TIFFTAG_IMAGELENGTH, 16},  {TIFFTAG_BITSPERSAMPLE, bits},
            {TIFFTAG_PHOTOMETRIC, photometric}, {TIFFTAG_TILEWIDTH, 16}, {TIFFTAG_TILELENGTH, 16},
            {TIFFTAG_TILEOFFSETS, offset}, {TIFFTAG_TILEBYTECOUNTS, 16 * 16 * bits / 8}};
}

TEST_F(TiledTiffTestCodecTest, IdentifiesDamagedUnsupportedAndForeignFilesQuietly)
{
    const Bytes tileBytes(256, 0x5A);
    const Bytes whole = readFileBytes(path("rgb-t256-lzw.tif"));
    struct Case {
        const char* what;
        Bytes bytes;
        int answer;
    };
    // Damage is told from lack of support: 3 when the structure or the pixels are cut off or point
    // outside the file, 1 when the pixel layout is not handled. The big-endian case puts its
    // directory at offset 256 of an eight-byte file.
    const std::vector<Case> cases = {
        {"hand-made gray tile", handMadeTiff(grayTile(8, 1, kAtData), tileBytes), 0},
        {"tile beyond the end", handMadeTiff(grayTile(8, 1, 100000), tileBytes), 3},
        {"16-bit gray", handMadeTiff(grayTile(16, 1, kAtData), Bytes(512, 1)), 1},
        {"white is zero", handMadeTiff(grayTile(8, 0, kAtData), tileBytes), 1},
        {"file cut in half", Bytes(whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 2)), 3},
        {"header alone", Bytes{'I', 'I', 42, 0}, 3},
        {"directory beyond the end", Bytes{'M', 'M', 0, 42, 0, 0, 1, 0}, 3},
        {"bilevel", readFileBytes(path("bilevel.tif")), 1},
        {"16-bit gray by Pillow", readFileBytes(path("gray16.tif")), 1},
        {"palette", readFileBytes(path("palette.tif")), 1},
        {"netpbm", Bytes{'P', '5', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 0}, 2},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, 2},
        {"empty", Bytes{}, 2},
    };
    // libtiff prints errors to stderr unless told otherwise, so the capture spans the whole test
    // and the last check expects it empty.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path("identify.tif");
        ASSERT_TRUE(writeFileBytes(file, c.bytes));
        EXPECT_EQ(m_codec.identifyFile(fileSpecifierOf(file), nullptr), c.answer);
        std::unique_ptr<ReadImageFileInterface> reader(m_codec.openForRead(fileSpecifierOf(file)));
        std::unique_ptr<ReadImageFileFrameInterface> frame(reader->openFrame(0));
        // The tile beyond the end is the exception: its directory is complete, so the frame opens,
        // and the damage appears when pixels are read.
        EXPECT_EQ(frame != nullptr, c.answer == 0 || std::string(c.what) == "tile beyond the end");
    }
    EXPECT_EQ(m_codec.identifyFile(fileSpecifierOf(path("missing.tif")), nullptr), 2);
    EXPECT_EQ(m_codec.identifyFile(FileSpecifier(), nullptr), 2);

    // What lies outside the file is a read error, never a crash.
    const std::string file = path("beyond.tif");
    ASSERT_TRUE(writeFileBytes(file, handMadeTiff(grayTile(8, 1, 100000), tileBytes)));
    auto frame = openFrame("beyond.tif");
    ASSERT_NE(frame, nullptr);
    std::vector<uint8_t> tile(16 * 16);
    // The two ways of reading report the same damage differently: readTile() answers false, the
    // row iterator throws kReadFailed.
    EXPECT_FALSE(dynamic_cast<DirectTileReadInterface&>(*frame).readTile(0, 0, tile.data()));
    std::unique_ptr<RowIteratorInterface> rows(frame->createRowIterator());
    PixaExceptionPtr e = catchPixa([&] { readIteratorRows(*rows); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(errorOf(*e), kReadFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libtiff must not print";
}

TEST_F(TiledTiffTestCodecTest, AnswersTheCodecQuestions)
{
    int major = 0, minor = 0, build = 0;
    m_codec.getCodecVersion(major, minor, build);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
    m_codec.getApiVersion(major, minor);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(m_codec.accessModes(), 1);
    EXPECT_FALSE(m_codec.supportsFeature(ImageFormatCodec::kFeatureStreaming));
    // This codec has no writer to give; canCreateFile() still answers for the path alone, and
    // leaves no file behind.
    EXPECT_EQ(m_codec.openForWrite(), nullptr);
    EXPECT_FALSE(m_codec.canWrite(DataModel(DataModelAttributes::kEightBit, 8), Size(4, 4)));
    const std::string fresh = path("fresh.tif");
    EXPECT_TRUE(m_codec.canCreateFile(fileSpecifierOf(fresh)));
    EXPECT_FALSE(fileExists(fresh));
    EXPECT_FALSE(m_codec.canCreateFile(fileSpecifierOf(path("gray.tif"))));

    m_codec.resetCounts();
    auto frame = openFrame("gray-t256.tif");
    std::vector<uint8_t> tile(256 * 256);
    // The tile starts at column 256 and reaches past the image's 300 columns, yet it is a real
    // tile. Reading it counts once and starts no row iterator.
    ASSERT_TRUE(dynamic_cast<DirectTileReadInterface&>(*frame).readTile(0, 1, tile.data()));
    EXPECT_EQ(m_codec.tilesRead(), 1);
    EXPECT_EQ(m_codec.iteratorsStarted(), 0);
}

}  // namespace
