// Images built from files that ImageMagick and tiffcp wrote: which storage each gets,
// what is read from the file and when, writes, and leaving the file behind. Pixels are
// checked against ImageMagick's raw decoding, file reads against the test codecs'
// counters.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/delay_load_paging_system.h"
#include "imaging/core/image/direct_read_paging_system.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/image/tile_entry.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/paging/temp_paging_system.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/exceptions.h"
#include "tests/files/descriptor_fixtures.h"
#include "tests/image/filebacked_fixtures.h"
#include "tests/pipeline/fake_rows.h"
#include "tests/support/pnm_test_codec.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiled_tiff_test_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Pixa;
using namespace PixaTest;

namespace {

constexpr auto kDefaultTiles = DataModelAttributes::kTileDefault;

TiledImage& tiledOf(const Image& image)
{
    return *dynamic_cast<TiledImage*>(Image::rep(image));
}

// Packed gray pixels of a region of the image, row after row.
Bytes readRegion(const Image& image, const Size& size, const Offset& origin)
{
    const std::unique_ptr<RowProviderInterface> rows(Image::rep(image)->read(size, origin));
    Bytes out;
    for (const Bytes& row : pullAll(*rows))
        out.insert(out.end(), row.begin(), row.begin() + size.width);
    return out;
}

// The same pixel by pixel through a read-only context, which copies each tile it reaches
// once from the image's storage (it keeps up to 16: as many as a region here reaches).
Bytes readThroughTiles(const Image& image, const Size& size, const Offset& origin)
{
    const std::unique_ptr<ImageContext> context(
        const_cast<Image&>(image).createContext(kReadOnlyAccess, size, origin, 16));
    Bytes out;
    out.reserve(size_t(size.width) * size_t(size.height));
    for (int y = origin.y; y < origin.y + size.height; ++y)
        for (int x = origin.x; x < origin.x + size.width; ++x)
            out.push_back(context->get8(x, y));
    return out;
}

Bytes regionOf(const Raster& raster, const Size& size, const Offset& origin)
{
    Bytes out;
    for (int y = origin.y; y < origin.y + size.height; ++y) {
        const Bytes row = raster.row(origin.x, y, size.width);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes wholeOf(const Image& image)
{
    return readRegion(image, Image::rep(image)->size(), Offset(0, 0));
}

PagingSystemInterface* storageOf(const Image& image)
{
    PagingSystemInterface* system = nullptr;
    PageHandle handle = 0;
    tiledOf(image).storage(system, handle);
    return system;
}

// Writes a tile of one value, as the raster then holds it.
void writeTile(Image& image, Raster& expected, const TileKey& key, uint8_t value)
{
    TiledImage& tiled = tiledOf(image);
    tiled.writeTile(key, Bytes(size_t(tiled.bytesPerTile()), value).data());
    const int edge = tiled.tileWidth();
    for (int y = key.tileRow * edge; y < std::min(expected.height, (key.tileRow + 1) * edge); ++y)
        for (int x = key.tileColumn * edge; x < std::min(expected.width, (key.tileColumn + 1) * edge); ++x)
            expected.pixels[size_t(y) * size_t(expected.width) + size_t(x)] = value;
}

// ---- a large tiled file ----------------------------------------------------------------

class LargeTiledFileTest : public FixtureFolderTest<LargeTiledFileTest> {
public:
    static std::vector<std::string> fixtureCommands()
    {
        return {
            "/usr/bin/convert -seed 1 -size 3000x3000 xc:gray +noise Random -colorspace Gray -depth 8 big.tif",
            "/usr/bin/convert big.tif -depth 8 gray:big.raw",
            "tiffcp -t -w 256 -l 256 big.tif tiled.tif",
        };
    }

protected:
    PnmTestCodec m_pnm;
    TiledTiffTestCodec m_tiff;
    CodecSession m_session{&m_tiff, &m_pnm};
};

// The image lies over the file's own 256-pixel tiles: nothing is read until pixels are
// asked for, a region reads the tiles it touches, and a tile written goes alone into
// temporary storage.
TEST_F(LargeTiledFileTest, ATiledFileIsReadTileByTileAndWrittenTilesMoveAlone)
{
    FileReadDescriptor descriptor(fileSpecifierOf(path("tiled.tif")));
    m_tiff.resetCounts();
    Image image(descriptor, kDefaultTiles);
    PIXASession& session = *m_session.session();
    ASSERT_EQ(storageOf(image), session.directReadPagingSystem());
    EXPECT_NE(tiledOf(image).readDescriptor(), nullptr);
    EXPECT_EQ(m_tiff.tilesRead(), 0);

    Raster expected = Raster::fromRaw(readFileBytes(path("big.raw")), 3000, 3000, 1);
    const Size region(100, 100);
    EXPECT_EQ(readRegion(image, region, Offset(250, 500)), regionOf(expected, region, Offset(250, 500)));
    EXPECT_EQ(m_tiff.tilesRead(), 4) << "columns 250 to 349 and rows 500 to 599 cross four tiles";

    writeTile(image, expected, {1, 1}, 0x77);
    TileTable& table = tiledOf(image).tileTable();
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 12; ++column) {
            const bool written = row == 1 && column == 1;
            ASSERT_EQ(table.entry({row, column})->pagingSystem(),
                      written ? static_cast<PagingSystemInterface*>(session.pagingSystem()) : storageOf(image))
                << row << "," << column;
        }
    m_tiff.resetCounts();
    EXPECT_EQ(readRegion(image, Size(256, 256), Offset(300, 300)), regionOf(expected, Size(256, 256), Offset(300, 300)));
    EXPECT_EQ(m_tiff.tilesRead(), 3) << "the written tile comes from temporary storage";
}

// With less memory than a band, the file's own tiles come whole (only temporary storage
// reads parts of tiles): a few rows are stitched from each visit of the band, in every row
// orientation, also where a written tile lies among the file's.
TEST_F(LargeTiledFileTest, RowsWithLessMemoryThanABandReadTheFilesTilesWhole)
{
    FileReadDescriptor descriptor(fileSpecifierOf(path("tiled.tif")));
    Image image(descriptor, kDefaultTiles);
    Raster expected = Raster::fromRaw(readFileBytes(path("big.raw")), 3000, 3000, 1);
    writeTile(image, expected, {1, 1}, 0x77);
    m_session.session()->setMemoryLimit(256);  // two tiles of a band of twelve
    const Size size(2990, 600);
    const Offset origin(5, 100);
    for (int orientation = 4; orientation < 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::unique_ptr<RowProviderInterface> rows(Image::rep(image)->read(size, origin, orientation));
        int row = 0;
        for (const Bytes& got : pullAll(*rows)) {
            Bytes want(size_t(size.width));
            for (int pixel = 0; pixel < size.width; ++pixel) {
                const bool mirrored = orientation == 5 || orientation == 7;
                const bool upward = orientation >= 6;
                const int x = origin.x + (mirrored ? size.width - 1 - pixel : pixel);
                const int y = origin.y + (upward ? size.height - 1 - row : row);
                want[size_t(pixel)] = *expected.at(x, y);
            }
            ASSERT_EQ(Bytes(got.begin(), got.begin() + size.width), want) << "row " << row;
            ++row;
        }
        EXPECT_EQ(row, size.height);
    }
}

// ---- stripped and tiled files of middle size -------------------------------------------

constexpr Size kNoiseSize(1100, 1000);  // more pixels than are read whole
constexpr Size kSmallSize(1000, 1000);  // read whole

class FileImageTest : public FixtureFolderTest<FileImageTest> {
public:
    static std::vector<std::string> fixtureCommands()
    {
        return {
            "/usr/bin/convert -seed 11 -size 1100x1000 xc:gray +noise Random -colorspace Gray -depth 8 noise.tif",
            "/usr/bin/convert noise.tif -depth 8 gray:noise.raw",
            "tiffcp -s -r 16 noise.tif strips.tif",
            "tiffcp -t -w 128 -l 128 noise.tif tiles.tif",
            "/usr/bin/convert noise.tif pgm:noise.pgm",
            "/usr/bin/convert -seed 12 -size 1100x1000 xc:gray +noise Random -depth 8 colours.ppm",
            "/usr/bin/convert colours.ppm -depth 8 rgb:colours.raw",
            "/usr/bin/convert noise.tif -crop 1000x1000+0+0 +repage small.tif",
            "cp small.tif upside.tif && tiffset -s 274 3 upside.tif",
        };
    }

protected:
    static Raster noise() { return Raster::fromRaw(readFileBytes(path("noise.raw")), kNoiseSize.width, kNoiseSize.height, 1); }

    // The file copied to a name of its own, for tests that delete it.
    std::string copyOf(const std::string& name)
    {
        const std::string copy = m_scratch.file(name);
        EXPECT_TRUE(writeFileBytes(copy, readFileBytes(path(name))));
        return copy;
    }

    Image imageOf(const std::string& file)
    {
        FileReadDescriptor descriptor(fileSpecifierOf(file));
        m_tiff.resetCounts();
        m_pnm.resetCounts();
        return Image(descriptor, kDefaultTiles);
    }

    PIXASession& session() { return *m_session.session(); }

    TemporaryFolder m_scratch;
    PnmTestCodec m_pnm;
    TiledTiffTestCodec m_tiff;
    CodecSession m_session{&m_tiff, &m_pnm};
};

TEST_F(FileImageTest, LargeFilesLoadOnDemandAndSmallOnesAreReadWhole)
{
    const Image large = imageOf(path("strips.tif"));
    EXPECT_EQ(storageOf(large), session().delayLoadPagingSystem());
    EXPECT_EQ(m_tiff.iteratorsStarted(), 0);
    const Raster all = noise();
    EXPECT_EQ(readRegion(large, Size(10, 10), Offset(600, 600)), regionOf(all, Size(10, 10), Offset(600, 600)));
    EXPECT_EQ(m_tiff.iteratorsStarted(), 1);
    EXPECT_EQ(m_tiff.rowsRead(), 10) << "the region's rows, straight from the file";
    EXPECT_EQ(readThroughTiles(large, Size(10, 10), Offset(600, 600)), regionOf(all, Size(10, 10), Offset(600, 600)));
    EXPECT_EQ(m_tiff.rowsRead(), 10 + 256) << "one tile of 256 rows";

    const Image small = imageOf(path("small.tif"));
    EXPECT_EQ(storageOf(small), session().pagingSystem());
    EXPECT_EQ(m_tiff.rowsRead(), 1000);
    EXPECT_EQ(wholeOf(small), regionOf(all, kSmallSize, Offset(0, 0)));
    EXPECT_EQ(m_tiff.rowsRead(), 1000) << "nothing more from the file";
}

// Mode 0 keeps a tile once it is read from the file again (a tile a reader comes back
// to; a pass that reads it once stores nothing), mode 1 reads tiles from the file each
// time, mode 2 reads the file whole when the image is built. The region lies on three
// tiles, each read alone by a context; a read of the region itself takes its rows from
// the file whatever the mode.
TEST_F(FileImageTest, FileImageModesDecideWhatIsKept)
{
    const Raster all = noise();
    const Size region(300, 20);
    const Offset origin(500, 700);
    const struct {
        int mode;
        int rowsAtConstruction;
        int rowsOfPass[3];
    } cases[] = {{0, 0, {768, 768, 0}}, {1, 0, {768, 768, 768}}, {2, 1000, {0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        session().setFileImageMode(c.mode);
        const Image image = imageOf(path("strips.tif"));
        int rows = c.rowsAtConstruction;
        EXPECT_EQ(m_tiff.rowsRead(), rows);
        for (int pass = 0; pass < 3; ++pass) {
            EXPECT_EQ(readThroughTiles(image, region, origin), regionOf(all, region, origin));
            EXPECT_EQ(m_tiff.rowsRead(), rows += c.rowsOfPass[pass]) << "pass " << pass;
        }
        EXPECT_EQ(readRegion(image, region, origin), regionOf(all, region, origin));
        EXPECT_EQ(m_tiff.rowsRead(), rows + (c.mode == 2 ? 0 : region.height));
    }
}

// A tile written into an image whose file storage keeps tiles stays there; one written
// into storage that only reads the file moves alone into temporary storage.
TEST_F(FileImageTest, WrittenTilesOfDelayLoadedImages)
{
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        session().setFileImageMode(mode);
        Image image = imageOf(path("strips.tif"));
        Raster expected = noise();
        writeTile(image, expected, {2, 3}, 0x3C);
        TileTable& table = tiledOf(image).tileTable();
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 5; ++column) {
                const bool moved = mode == 1 && row == 2 && column == 3;
                ASSERT_EQ(table.entry({row, column})->pagingSystem(),
                          moved ? static_cast<PagingSystemInterface*>(session().pagingSystem()) : storageOf(image));
            }
        EXPECT_EQ(wholeOf(image), expected.pixels);
    }
}

class CountingProgress : public ProgressCallbackInterface {
public:
    bool onProcessRow(int done, int total) override
    {
        calls.push_back(done);
        last = total;
        return false;  // asked to stop, the detach still moves every tile
    }
    std::vector<int> calls;
    int last = 0;
};

// After detaching, the file can go: every pixel of the image and of a copy sharing its
// tiles still reads, tiles written before included.
TEST_F(FileImageTest, DetachedImagesNoLongerNeedTheirFile)
{
    CountingProgress progress;
    session().setProgressCallback(&progress);
    const struct {
        const char* file;
        int mode;
        const char* storage;
    } cases[] = {{"tiles.tif", 0, "direct"}, {"strips.tif", 0, "kept"}, {"strips.tif", 1, "passing"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storage);
        session().setFileImageMode(c.mode);
        const std::string file = copyOf(c.file);
        Image image = imageOf(file);
        Raster expected = noise();
        EXPECT_EQ(readRegion(image, Size(10, 10), Offset(5, 5)), regionOf(expected, Size(10, 10), Offset(5, 5)));
        writeTile(image, expected, {1, 2}, 0xA5);
        const Image copy(image);
        progress.calls.clear();

        session().detachFromSourceFile(copy);
        ASSERT_EQ(std::remove(file.c_str()), 0);
        m_tiff.resetCounts();
        EXPECT_EQ(wholeOf(image), expected.pixels);
        EXPECT_EQ(wholeOf(copy), expected.pixels);
        EXPECT_EQ(m_tiff.rowsRead() + m_tiff.tilesRead(), 0);
        // Each of the two images reports its walk over the 20 tiles.
        std::vector<int> walks;
        for (int i = 0; storageOf(image) == session().delayLoadPagingSystem() && i < 40; ++i)
            walks.push_back(i % 20);
        EXPECT_EQ(progress.calls, walks);
        EXPECT_EQ(progress.last, progress.calls.empty() ? 0 : 20);
    }
    session().setProgressCallback(nullptr);
}

// Clearing marks tiles blank; leaving the file keeps them so.
TEST_F(FileImageTest, ClearedTilesStayClearWhenTheFileIsLeft)
{
    session().setFileImageMode(1);
    Image image = imageOf(path("strips.tif"));
    Image::rep(image)->clear();
    session().detachFromSourceFile(image);
    EXPECT_EQ(wholeOf(image), Bytes(size_t(kNoiseSize.width) * size_t(kNoiseSize.height), 0));
}

// Frames that decode regions themselves are read straight from the file while nothing
// was written and the image has not left its file.
TEST_F(FileImageTest, UnwrittenImagesOverFramesThatReduceReadRegionsFromTheFile)
{
    m_pnm.setFrameSubSampling(true);
    Image image = imageOf(path("noise.pgm"));
    ASSERT_EQ(storageOf(image), session().delayLoadPagingSystem());
    EXPECT_FALSE(session().delayLoadPagingSystem()->isWritable(tiledOf(image).tileTable().entry({0, 0})->pageHandle()))
        << "tiles of frames that reduce are not kept";
    Raster expected = noise();
    const Size region(10, 10);
    const Offset origin(600, 600);
    EXPECT_EQ(readRegion(image, region, origin), regionOf(expected, region, origin));
    EXPECT_EQ(m_pnm.rowsRead(), 10);

    writeTile(image, expected, {0, 0}, 1);
    m_pnm.resetCounts();
    EXPECT_EQ(readRegion(image, region, origin), regionOf(expected, region, origin));
    EXPECT_EQ(m_pnm.rowsRead(), 256) << "through the tiles";

    // A detached image has left its file for good.
    const Image detached = imageOf(path("noise.pgm"));
    session().detachFromSourceFile(detached);
    m_pnm.resetCounts();
    EXPECT_EQ(readRegion(detached, region, origin), regionOf(noise(), region, origin));
    EXPECT_EQ(m_pnm.rowsRead(), 0);
}

// A copy shares the tiles written into the image it copies: it reads them, not the
// file below them, even though nothing was written into the copy itself.
TEST_F(FileImageTest, CopiesOfWrittenImagesReadTheTilesTheyShare)
{
    m_pnm.setFrameSubSampling(true);
    Image image = imageOf(path("noise.pgm"));
    Raster expected = noise();
    writeTile(image, expected, {0, 0}, 1);
    const Image copy(image);
    EXPECT_FALSE(Image::rep(copy)->isModified());
    const Size region(10, 10);
    const Offset origin(250, 250);
    EXPECT_EQ(readRegion(copy, region, origin), regionOf(expected, region, origin));
    const Image copyOfCopy(copy);
    EXPECT_EQ(readRegion(copyOfCopy, region, origin), regionOf(expected, region, origin));
}

// A one-pass reader may take a region straight from any file whose frame reads regions
// while the pixels still come from it: the tiles are neither loaded nor kept. Written
// into, copied from a written image or detached, the image answers none.
TEST_F(FileImageTest, RegionsFromTheFileWhileThePixelsStillComeFromIt)
{
    const Raster all = noise();
    const Size region(30, 12);
    const Offset origin(1050, 600);
    Image image = imageOf(path("strips.tif"));
    ASSERT_EQ(storageOf(image), session().delayLoadPagingSystem());
    std::unique_ptr<RowProviderInterface> rows(tiledOf(image).readRegionFromFile(region, origin));
    ASSERT_NE(rows, nullptr);
    Bytes got;
    for (const Bytes& row : pullAll(*rows))
        got.insert(got.end(), row.begin(), row.begin() + region.width);
    EXPECT_EQ(got, regionOf(all, region, origin));
    EXPECT_EQ(m_tiff.rowsRead(), region.height);
    m_tiff.resetCounts();
    EXPECT_EQ(readThroughTiles(image, region, origin), regionOf(all, region, origin));
    EXPECT_EQ(m_tiff.rowsRead(), 256) << "no tile was loaded by the read from the file";
    const PixaExceptionPtr outside = catchPixa([&] { delete tiledOf(image).readRegionFromFile(Size(2, 2), Offset(1099, 0)); });
    ASSERT_NE(dynamic_cast<ImageException*>(outside.get()), nullptr);
    EXPECT_EQ(errorOf(*outside), 0);

    const Image copy(image);
    Raster expected = noise();
    writeTile(image, expected, {0, 0}, 9);
    EXPECT_EQ(tiledOf(image).readRegionFromFile(region, origin), nullptr);
    const Image copyOfWritten(image);
    EXPECT_EQ(tiledOf(copyOfWritten).readRegionFromFile(region, origin), nullptr);
    rows.reset(tiledOf(copy).readRegionFromFile(region, origin));
    EXPECT_NE(rows, nullptr) << "the copy made before the write still reads the file";
    rows.reset();
    session().detachFromSourceFile(copy);
    EXPECT_EQ(tiledOf(copy).readRegionFromFile(region, origin), nullptr);
}

// A region of an image whose pixels still come from its file is an image over that file
// too: nothing is read when it is made, every pixel is the file's at the region's place,
// through its tiles and straight from the file, for a region of the region and copies as
// well, in each mode that loads tiles on demand. Written into, it keeps its tiles apart
// from the image, which still reads its file; detached, it needs the file no more. None
// is made of an image written into, for a region not inside it, or opaque for pixels that
// are not RGB without alpha.
TEST_F(FileImageTest, RegionsOfAnImageOverItsFileAreImagesOverTheFile)
{
    const Raster all = noise();
    const Offset at(37, 250);
    const Size size(1003, 700);
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        session().setFileImageMode(mode);
        const std::string file = copyOf("strips.tif");
        Image image = imageOf(file);
        Image region = Image::fileRegion(image, at, size, false);
        ASSERT_NE(Image::rep(region), nullptr);
        EXPECT_EQ(m_tiff.rowsRead(), 0);
        EXPECT_EQ(Image::rep(region)->size(), size);
        EXPECT_EQ(Image::rep(region)->readDescriptor(), nullptr) << "the file is not the region's picture";
        EXPECT_EQ(storageOf(region), session().delayLoadPagingSystem());
        EXPECT_EQ(wholeOf(region), regionOf(all, size, at));
        EXPECT_EQ(m_tiff.rowsRead(), size.height) << "straight from the file";
        const Size part(300, 300);
        EXPECT_EQ(readThroughTiles(region, part, Offset(700, 390)), regionOf(all, part, Offset(737, 640)));
        m_tiff.resetCounts();
        EXPECT_EQ(readThroughTiles(region, Size(13, 10), Offset(990, 690)), regionOf(all, Size(13, 10), Offset(1027, 940)));
        EXPECT_EQ(m_tiff.rowsRead(), 700 - 512) << "the last tile row holds the region's rows, no more";
        const Image inner = Image::fileRegion(region, Offset(600, 300), Size(403, 400), false);
        ASSERT_NE(Image::rep(inner), nullptr);
        const Image copy(inner);
        EXPECT_EQ(Image::rep(copy)->readDescriptor(), nullptr);
        EXPECT_EQ(wholeOf(copy), regionOf(all, Size(403, 400), Offset(637, 550)));
        EXPECT_EQ(readThroughTiles(copy, part, Offset(100, 100)), regionOf(all, part, Offset(737, 650)));

        EXPECT_NE(Image::rep(Image::fileRegion(image, Offset(97, 0), Size(1003, 1000), false)), nullptr);
        EXPECT_EQ(Image::rep(Image::fileRegion(image, Offset(98, 0), Size(1003, 10), false)), nullptr);
        EXPECT_EQ(Image::rep(Image::fileRegion(image, Offset(0, 1), Size(10, 1000), false)), nullptr);
        EXPECT_EQ(Image::rep(Image::fileRegion(image, Offset(0, -1), Size(10, 10), false)), nullptr);
        EXPECT_EQ(Image::rep(Image::fileRegion(image, Offset(0, 0), Size(10, 10), true)), nullptr);

        Raster expected{size.width, size.height, 1, regionOf(all, size, at)};
        writeTile(region, expected, {1, 2}, 0xA5);
        EXPECT_EQ(wholeOf(region), expected.pixels);
        EXPECT_EQ(Image::rep(Image::fileRegion(region, Offset(0, 0), Size(10, 10), false)), nullptr);
        EXPECT_EQ(wholeOf(image), all.pixels);
        EXPECT_TRUE(tiledOf(image).readsFromFile());
        session().detachFromSourceFile(region);
        ASSERT_EQ(std::remove(file.c_str()), 0);
        m_tiff.resetCounts();
        EXPECT_EQ(wholeOf(region), expected.pixels);
        EXPECT_EQ(m_tiff.rowsRead() + m_tiff.tilesRead(), 0);
    }
}

// An opaque region of RGB without alpha is RGB with alpha, every pixel shown, straight
// from the file and through its tiles, and so are a region of it and copies, whatever
// the reader left in the fourth byte of a pixel.
TEST_F(FileImageTest, OpaqueRegionsOfRgbShowEveryPixel)
{
    m_pnm.setFrameSubSampling(true);
    m_pnm.setRgbFourthByte(0);
    const Raster all = Raster::fromRaw(readFileBytes(path("colours.raw")), 1100, 1000, 3);
    Image image = imageOf(path("colours.ppm"));
    ASSERT_EQ(storageOf(image), session().delayLoadPagingSystem());
    ASSERT_EQ(Image::rep(image)->dataModel()->bitsUsed(), 24);
    const Offset at(37, 250);
    const Size size(1003, 700);
    const Image region = Image::fileRegion(image, at, size, true);
    ASSERT_NE(Image::rep(region), nullptr);
    const Image inner = Image::fileRegion(region, Offset(600, 300), Size(403, 400), false);
    ASSERT_NE(Image::rep(inner), nullptr);
    const Image copy(inner);
    const auto pixelsOf = [](const Image& of, bool throughTiles) {
        const Size whole = Image::rep(of)->size();
        Bytes out;
        if (throughTiles) {
            const std::unique_ptr<ImageContext> context(
                const_cast<Image&>(of).createContext(kReadOnlyAccess, whole, Offset(0, 0), 16));
            for (int y = 0; y < whole.height; ++y)
                for (int x = 0; x < whole.width; ++x)
                    for (int byte = 0; byte < 4; ++byte)
                        out.push_back(uint8_t(context->get32(x, y) >> (8 * byte)));
            return out;
        }
        const std::unique_ptr<RowProviderInterface> rows(Image::rep(of)->read(whole, Offset(0, 0)));
        for (const Bytes& row : pullAll(*rows))
            out.insert(out.end(), row.begin(), row.begin() + 4 * whole.width);
        return out;
    };
    for (const bool throughTiles : {false, true}) {
        SCOPED_TRACE(throughTiles);
        EXPECT_EQ(Image::rep(region)->dataModel()->bitsUsed(), 32);
        EXPECT_EQ(pixelsOf(region, throughTiles), regionOf(all, size, at));
        EXPECT_EQ(Image::rep(inner)->dataModel()->bitsUsed(), 32);
        EXPECT_EQ(pixelsOf(inner, throughTiles), regionOf(all, Size(403, 400), Offset(637, 550)));
        EXPECT_EQ(pixelsOf(copy, throughTiles), regionOf(all, Size(403, 400), Offset(637, 550)));
    }
    EXPECT_EQ(Image::rep(Image::fileRegion(region, Offset(0, 0), Size(10, 10), true)), nullptr)
        << "its pixels have an alpha already";
}

// Rows read straight from the file are the image's, whole or reduced: they carry the
// model the image was given, not the one the file describes.
TEST_F(FileImageTest, RegionsReadFromTheFileCarryTheImagesModel)
{
    m_pnm.setFrameSubSampling(true);
    Image image = imageOf(path("noise.pgm"));
    RgbGrayModel holes;
    holes.setTransparent(7);
    Image::rep(image)->setDataModel(holes);
    const std::unique_ptr<RowProviderInterface> rows(Image::rep(image)->read(Size(10, 10), Offset(600, 600)));
    const std::unique_ptr<RowProviderInterface> reduced(
        tiledOf(image).readReducedFromFile(Size(100, 100), Offset(600, 600), Size(10, 10)));
    for (RowProviderInterface* read : {rows.get(), reduced.get()}) {
        ASSERT_NE(read, nullptr);
        const auto* gray = dynamic_cast<const RgbGrayModel*>(read->dataModel());
        ASSERT_NE(gray, nullptr);
        EXPECT_TRUE(gray->isTransparent(7));
        EXPECT_EQ(pullAll(*read).size(), 10u);
    }
    EXPECT_EQ(m_pnm.rowsRead(), 20) << "straight from the file";
}

// Frames stored in another orientation are read whole and turned upright; the image
// keeps their descriptor whatever the session says.
TEST_F(FileImageTest, FramesStoredInAnotherOrientationAreTurnedUpright)
{
    session().setKeepReadDescriptors(false);
    const Image image = imageOf(path("upside.tif"));
    EXPECT_NE(tiledOf(image).readDescriptor(), nullptr);
    const Raster all = noise();
    const Bytes upright = wholeOf(image);
    ASSERT_EQ(upright.size(), size_t(kSmallSize.width) * size_t(kSmallSize.height));
    for (int y = 0; y < kSmallSize.height; y += 37)
        for (int x = 0; x < kSmallSize.width; x += 41)
            ASSERT_EQ(upright[size_t(y) * kSmallSize.width + size_t(x)], *all.at(999 - x, 999 - y)) << x << "," << y;

    const Image delayed = imageOf(path("strips.tif"));
    EXPECT_EQ(tiledOf(delayed).readDescriptor(), nullptr);
}

// Threads reading one image over a file read its rows and load its tiles together.
TEST_F(FileImageTest, ThreadsReadAnImageOverAFileTogether)
{
    for (const char* file : {"strips.tif", "tiles.tif"}) {
        SCOPED_TRACE(file);
        const Image image = imageOf(path(file));
        const Raster all = noise();
        std::vector<int> mismatches(4, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                // Bands in a different order on each thread.
                for (int band = 0; band < 4; ++band) {
                    const Offset origin(0, ((band + t) % 4) * 250);
                    const Bytes want = regionOf(all, Size(1100, 250), origin);
                    mismatches[size_t(t)] += readRegion(image, Size(1100, 250), origin) != want;
                    mismatches[size_t(t)] += readThroughTiles(image, Size(1100, 250), origin) != want;
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(mismatches, std::vector<int>(4, 0));
    }
}

// No room for the tiles a delay-loaded image keeps: the image is not built.
TEST_F(FileImageTest, AnImageWhoseFilePagesCannotBeHadIsNotBuilt)
{
    session().pagingSystem()->setVolumeSizeLimit(0, 4096);
    FileReadDescriptor descriptor(fileSpecifierOf(path("strips.tif")));
    const PixaExceptionPtr e = catchPixa([&] { Image image(descriptor, kDefaultTiles); });
    ASSERT_NE(e, nullptr);
    EXPECT_NE(dynamic_cast<ImageConstructionException*>(e.get()), nullptr);
    EXPECT_EQ(errorOf(*e), 5);
    EXPECT_EQ(session().imageCount(), 0);
}

}  // namespace
