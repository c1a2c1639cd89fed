// The file-backed paging systems on their own: tiles decoded from files that
// ImageMagick and tiffcp wrote, checked against ImageMagick's raw pixels, with the
// codec's counters and a counting backing store showing what was read and kept where.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/delay_load_paging_system.h"
#include "imaging/core/image/direct_read_paging_system.h"
#include "imaging/core/paging/temp_paging_system.h"
#include "imaging/core/values/exceptions.h"
#include "tests/files/descriptor_fixtures.h"
#include "tests/image/filebacked_fixtures.h"
#include "tests/support/pnm_test_codec.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiled_tiff_test_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Pixa;
using namespace PixaTest;

namespace {

constexpr int kEdge = 64;  // tile code 0
// Gray tiles take one byte a pixel and color tiles four, so a gray tile is 64 x 64 = 4096 bytes
// and a color tile 256 x 64 = 16384.
constexpr int kGrayRowBytes = kEdge;
constexpr int kRgbRowBytes = 4 * kEdge;

// 380 x 200 gray: 6 tiles across, 4 down; the last column of tiles is 60 pixels wide and
// the last row of tiles 8 rows high.
constexpr Size kGraySize(380, 200);
// 300 x 270 RGB in 64-pixel tiles: 5 across, 5 down.
constexpr Size kRgbSize(300, 270);

// Gives -1 when nothing was thrown, so a check for a certain code also fails if the call went
// through.
int codeOf(const PixaExceptionPtr& e)
{
    return e ? errorOf(*e) : -1;
}

// True for E and for classes derived from it; a null pointer, which stands for no exception, gives
// false.
template <class E>
bool isA(const PixaExceptionPtr& e)
{
    return e && dynamic_cast<E*>(e.get());
}

class FileBackedPagingTest : public FixtureFolderTest<FileBackedPagingTest> {
public:
    // The order counts, as later commands read what earlier ones wrote: the raw files and the
    // tiled file come from the images made before them, and the broken file from the tiled one.
    // The fixed seeds make the noise repeatable.
    static std::vector<std::string> fixtureCommands()
    {
        return {
            "/usr/bin/convert -seed 3 -size 380x200 xc:gray +noise Random -colorspace Gray -depth 8 pgm:gray.pgm",
            "/usr/bin/convert gray.pgm -depth 8 gray:gray.raw",
            "/usr/bin/convert -seed 6 -size 300x270 xc:gray +noise Random -type TrueColor -alpha off -depth 8 rgb.tif",
            "/usr/bin/convert rgb.tif -depth 8 rgb:rgb.raw",
            "tiffcp -t -w 64 -l 64 rgb.tif rgb-t64.tif",
            // The same file with the second tile's data moved past the end of the file.
            "/usr/bin/python3 -c \"import struct\n"
            "b = bytearray(open('rgb-t64.tif', 'rb').read())\n"
            "ifd = struct.unpack_from('<I', b, 4)[0]\n"
            "for i in range(struct.unpack_from('<H', b, ifd)[0]):\n"
            "    tag, kind, count, value = struct.unpack_from('<HHII', b, ifd + 2 + 12 * i)\n"
            "    if tag == 324: struct.pack_into('<I', b, value + 4, len(b) + 4096)\n"
            "open('rgb-broken.tif', 'wb').write(b)\"",
        };
    }

protected:
    static Raster gray() { return Raster::fromRaw(readFileBytes(path("gray.raw")), kGraySize.width, kGraySize.height, 1); }
    // The raw file has three bytes a pixel while the tiles have four, so rows have to be widened
    // by Raster before they can be compared with a tile.
    static Raster rgb() { return Raster::fromRaw(readFileBytes(path("rgb.raw")), kRgbSize.width, kRgbSize.height, 3); }

    FileReadDescriptor descriptorOf(const std::string& name) { return FileReadDescriptor(fileSpecifierOf(path(name))); }

    // A delay-load table over the gray file with every tile in use, as an image makes it.
    PageHandle grayTable(bool keepInStore)
    {
        const FileReadDescriptor file = descriptorOf("gray.pgm");
        const PageHandle handle = m_delay.createPages(file, DataModelAttributes::kTile64, kGraySize,
                                                      DataModelAttributes::kEightBit, keepInStore);
        EXPECT_FALSE(m_delay.isInvalidHandle(handle));
        // Asking for a page is what puts its tile in use, so each test has 24 pages to release or
        // take over. Pages count along the tile rows: row 3, column 5 is page 6 * 3 + 5 = 23.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 6; ++column)
                EXPECT_EQ(m_delay.pageOf(handle, row, column), 6 * row + column);
        return handle;
    }

    // A direct-read table over a color file with its 25 tiles in use. A file with an unreadable
    // tile still gets a table, since the failure shows only when that tile is read.
    PageHandle rgbTable(const std::string& name)
    {
        const FileReadDescriptor file = descriptorOf(name);
        const PageHandle handle =
            m_direct.createPages(file, DataModelAttributes::kTile64, kRgbSize, DataModelAttributes::kThirtyTwoBit);
        EXPECT_FALSE(m_direct.isInvalidHandle(handle));
        // Called only to put the pages in use; the numbers returned are not looked at.
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 5; ++column)
                m_direct.pageOf(handle, row, column);
        return handle;
    }

    // Releases the pages from 0 up to, but not including, the given count, so a smaller count
    // leaves the last pages in use. It serves the tables and the backing store alike.
    static void releaseAll(PagingSystemInterface& system, PageHandle handle, int tiles)
    {
        for (int page = 0; page < tiles; ++page)
            system.releasePage(handle, page);
    }

    // The rows of a direct-read tile that lie in the image, against the raw pixels: what
    // the file stores right of the image is its own.
    static void expectRgbTile(const Bytes& tile, int page)
    {
        const Raster r = rgb();
        const int tileRow = page / 5;
        const int tileColumn = page % 5;
        // In the last tile column this is 300 - 4 * 64 = 44 pixels rather than 64. The loop below
        // stops early in the same way: the last tile row starts at 256, so 270 - 256 = 14 rows are
        // compared.
        const int columns = std::min(kEdge, r.width - tileColumn * kEdge);
        for (int y = 0; y < kEdge && tileRow * kEdge + y < r.height; ++y) {
            // Rows in the tile are always a full 256 bytes apart, even where fewer pixels are
            // compared.
            const auto first = tile.begin() + ptrdiff_t(y) * kRgbRowBytes;
            ASSERT_EQ(Bytes(first, first + 4 * columns), r.row(tileColumn * kEdge, tileRow * kEdge + y, columns))
                << "page " << page << " row " << y;
        }
    }

    PnmTestCodec m_pnm;
    TiledTiffTestCodec m_tiff;
    // The order of these members matters. The session is given pointers to both codecs, the
    // counting store wraps the session's paging system, and the delay-load system points to that
    // store. Members are destroyed in reverse order, so each one goes before those it refers to.
    CodecSession m_session{&m_tiff, &m_pnm};
    CountingPagingSystem m_backing{m_session.session()->pagingSystem()};
    DelayLoadPageSystem m_delay{&m_backing};
    DirectReadPagingSystem m_direct;
};

// ---- delay loading ---------------------------------------------------------------------

TEST_F(FileBackedPagingTest, ACornerTileTakesTheImageRowsItCoversAndZerosBelowAndBeside)
{
    const PageHandle handle = grayTable(false);
    m_pnm.resetCounts();
    // Filled with a value other than zero, so that a byte the read leaves alone cannot pass for
    // one it cleared.
    Bytes tile(size_t(kGrayRowBytes * kEdge), 0xCD);
    // Page 23 covers columns 320 to 379 and rows 192 to 199 of the image, which leaves 4 columns
    // at the side and 56 rows below to be zeros.
    m_delay.readPage(handle, 6 * 3 + 5, tile.data());
    EXPECT_EQ(tile, gray().tile(3, 5, kEdge, kGrayRowBytes));
    EXPECT_EQ(m_pnm.iteratorsStarted(), 1);
    EXPECT_EQ(m_pnm.rowsRead(), 8) << "rows 192 to 199 only";
}

TEST_F(FileBackedPagingTest, NeighbouringTilesOfATileRowAreDecodedInOnePass)
{
    for (const bool keepInStore : {false, true}) {
        SCOPED_TRACE(keepInStore ? "kept" : "not kept");
        const PageHandle handle = grayTable(keepInStore);
        // Pages 0 to 2 are neighbours in tile row 0, while page 7 is column 1 of tile row 1. One
        // request therefore makes two runs.
        const PageNumber pages[] = {0, 1, 2, 7};
        const Raster r = gray();
        Bytes expected;
        for (const PageNumber page : pages) {
            const Bytes tile = r.tile(int(page / 6), int(page % 6), kEdge, kGrayRowBytes);
            expected.insert(expected.end(), tile.begin(), tile.end());
        }

        m_pnm.resetCounts();
        // Zeroed once for all three requests that follow, so the counts checked after each of them
        // are running totals.
        m_backing.writes = m_backing.tilesWritten = m_backing.reads = 0;
        Bytes buffer(expected.size(), 0xCD);
        m_delay.readPages(handle, 4, pages, buffer.data());
        EXPECT_EQ(buffer, expected);
        EXPECT_EQ(m_pnm.iteratorsStarted(), 2) << "tiles 0 to 2, then tile 7";
        // Each pass decodes the 64 rows of its tile row once, however many tiles it fills: 128
        // rows here, where a pass for each tile would take 256.
        EXPECT_EQ(m_pnm.rowsRead(), 2 * kEdge);
        EXPECT_EQ(m_backing.writes, 0) << "a tile read once is not kept";

        // Again: from the file, and a table that keeps tiles keeps them now, a run a request.
        Bytes again(expected.size(), 0xCD);
        m_delay.readPages(handle, 4, pages, again.data());
        EXPECT_EQ(again, expected);
        EXPECT_EQ(m_pnm.iteratorsStarted(), 4);
        // Two writes carry four tiles, as tiles 0 to 2 go to the store together and tile 7 by
        // itself.
        EXPECT_EQ(m_backing.writes, keepInStore ? 2 : 0);
        EXPECT_EQ(m_backing.tilesWritten, keepInStore ? 4 : 0);

        // A third time: kept tiles come back from the store in one request, the others from
        // the file.
        m_delay.readPages(handle, 4, pages, again.data());
        EXPECT_EQ(again, expected);
        // With kept tiles the count stays at 4 because no decoding is started; without them two
        // more passes bring it to 6.
        EXPECT_EQ(m_pnm.iteratorsStarted(), keepInStore ? 4 : 6);
        EXPECT_EQ(m_backing.reads, keepInStore ? 1 : 0);
        releaseAll(m_delay, handle, 24);
    }
}

TEST_F(FileBackedPagingTest, WrittenTilesAreKeptOnlyByTablesThatKeepTiles)
{
    // Both tables lie over the same file and differ only in whether they keep tiles, so that
    // setting alone decides the different outcomes.
    const PageHandle kept = grayTable(true);
    const PageHandle passing = grayTable(false);
    EXPECT_TRUE(m_delay.isWritable(kept));
    EXPECT_FALSE(m_delay.isWritable(passing));

    const Bytes written(size_t(kGrayRowBytes * kEdge), 0x5A);
    m_delay.writePage(kept, 4, written.data());
    // Reset after the write, so that zero iterators below shows that the written tile came back
    // without decoding the file.
    m_pnm.resetCounts();
    Bytes tile(written.size());
    m_delay.readPage(kept, 4, tile.data());
    EXPECT_EQ(tile, written);
    EXPECT_EQ(m_pnm.iteratorsStarted(), 0);

    const PixaExceptionPtr refused = catchPixa([&] { m_delay.writePage(passing, 4, written.data()); });
    EXPECT_TRUE(isA<TemporaryFilePagingSystemException>(refused));
    releaseAll(m_delay, kept, 24);
    releaseAll(m_delay, passing, 24);
}

// Every page of the store goes back with its tile, loaded or not, so the store's
// allocation is given back too; the table itself goes with its last page.
TEST_F(FileBackedPagingTest, ReleasingTheLastPageEndsTheTableAndGivesBackTheStore)
{
    const PageHandle handle = grayTable(true);
    // The store's pages are taken when the tiles are put in use, not when they are loaded: all 24
    // are there before the first read.
    EXPECT_EQ(m_backing.pagesInUse(), 24u);
    Bytes tile(size_t(kGrayRowBytes * kEdge));
    m_delay.readPage(handle, 3, tile.data());
    // Releases pages 0 to 22, of which only page 3 was ever read.
    releaseAll(m_delay, handle, 23);
    EXPECT_EQ(m_backing.pagesInUse(), 1u);
    m_delay.readPage(handle, 23, tile.data());  // the table lives while a page is in use

    m_delay.releasePage(handle, 23);
    EXPECT_EQ(m_backing.pagesInUse(), 0u);
    // The ended handle is reported with code 3 both when asking for a page and when reading one.
    EXPECT_EQ(codeOf(catchPixa([&] { m_delay.pageOf(handle, 0, 0); })), 3);
    EXPECT_EQ(codeOf(catchPixa([&] { m_delay.readPage(handle, 0, tile.data()); })), 3);
    // Unlike the two calls above, releasing a page of an ended table must pass without an
    // exception, which would fail the test here.
    m_delay.releasePage(handle, 0);  // nothing left to release
}

TEST_F(FileBackedPagingTest, TakingOverTilesMovesThemToTheStoreForGood)
{
    const PageHandle handle = grayTable(true);
    // Has to be asked for before the loop, because the table ends when its last page is taken over
    // and the handle then gives code 3.
    const PageHandle store = m_delay.backingHandle(handle);
    const Raster r = gray();
    Bytes tile(size_t(kGrayRowBytes * kEdge));
    // Puts tile 0 in another state than the rest, so the loop covers tiles that were already read
    // once as well as tiles never loaded.
    m_delay.readPage(handle, 0, tile.data());  // tile 0 was read once, the others never

    for (PageNumber page = 0; page < 24; ++page) {
        Bytes buffer(tile.size(), 0xCD);
        PageNumber backingPage = -1;
        m_delay.takeOverPage(handle, page, buffer.data(), backingPage);
        // The tile is read back from the store itself, under the page number the call handed out,
        // rather than through the table.
        Bytes stored(tile.size());
        m_backing.readPage(store, backingPage, stored.data());
        ASSERT_EQ(stored, r.tile(int(page / 6), int(page % 6), kEdge, kGrayRowBytes)) << "page " << page;
    }
    // The table is gone; the pages in the store are the caller's now.
    EXPECT_EQ(codeOf(catchPixa([&] { m_delay.backingHandle(handle); })), 3);
    EXPECT_EQ(m_backing.pagesInUse(), 24u);
    // These pages no longer belong to a table, so they have to be released on the store directly.
    releaseAll(m_backing, store, 24);
}

TEST_F(FileBackedPagingTest, TablesThatCannotBeMadeGetTheInvalidHandle)
{
    const FileReadDescriptor file = descriptorOf("gray.pgm");
    const auto create = [&](int code, bool keep) {
        return m_delay.createPages(file, code, kGraySize, DataModelAttributes::kEightBit, keep);
    };
    EXPECT_TRUE(m_delay.isInvalidHandle(create(DataModelAttributes::kTileDefault, false)));
    // A plain allocation names no file to load from, so this system cannot serve it.
    EXPECT_TRUE(m_delay.isInvalidHandle(m_delay.allocate(4, 6, 4096)));
    // An image without width has no tiles, even though its height is 200.
    EXPECT_TRUE(m_delay.isInvalidHandle(
        m_delay.createPages(file, DataModelAttributes::kTile64, Size(0, 200), DataModelAttributes::kEightBit, false)));

    // This table is to keep its tiles and so depends on the store; when the store refuses, the
    // caller gets the invalid handle rather than an exception.
    m_backing.refuseAllocations = true;
    EXPECT_TRUE(m_delay.isInvalidHandle(create(DataModelAttributes::kTile64, true)));
    // Switched back so that the last case is turned down for its row iterators and not for the
    // store.
    m_backing.refuseAllocations = false;

    // Row iterators that read whole frames only cannot load single tiles.
    m_pnm.setRowIteratorKind(RowIteratorKind::kPlain);
    const FileReadDescriptor plain = descriptorOf("gray.pgm");
    EXPECT_TRUE(m_delay.isInvalidHandle(
        m_delay.createPages(plain, DataModelAttributes::kTile64, kGraySize, DataModelAttributes::kEightBit, false)));
}

// ---- direct reads ----------------------------------------------------------------------

TEST_F(FileBackedPagingTest, DirectReadsHandOutTheFilesTilesAndIgnoreWrites)
{
    const PageHandle handle = rgbTable("rgb-t64.tif");
    EXPECT_FALSE(m_direct.isWritable(handle));
    // Deliberately out of order: the buffer is filled in the order of the request and not by page
    // number. Page 24 is the corner tile, with 44 columns and 14 rows inside the image.
    const PageNumber pages[] = {24, 0, 7};
    Bytes buffer(size_t(3 * kRgbRowBytes * kEdge), 0xCD);
    m_tiff.resetCounts();
    m_direct.readPages(handle, 3, pages, buffer.data());
    EXPECT_EQ(m_tiff.tilesRead(), 3);
    for (int i = 0; i < 3; ++i)
        expectRgbTile(Bytes(buffer.begin() + i * kRgbRowBytes * kEdge, buffer.begin() + (i + 1) * kRgbRowBytes * kEdge),
                      int(pages[i]));

    const Bytes written(size_t(kRgbRowBytes * kEdge), 0x11);
    // Writes are dropped without an exception, and the read after them still finds the file's own
    // pixels in tile 7.
    m_direct.writePage(handle, 7, written.data());
    m_direct.writePages(handle, pages, 3, written.data());
    Bytes tile(written.size());
    m_direct.readPage(handle, 7, tile.data());
    expectRgbTile(tile, 7);

    releaseAll(m_direct, handle, 25);
    EXPECT_EQ(codeOf(catchPixa([&] { m_direct.readPage(handle, 7, tile.data()); })), 3);
}

TEST_F(FileBackedPagingTest, DirectReadsNeedTilesOfTheImagesEdge)
{
    const auto create = [&](const char* name, int code) {
        const FileReadDescriptor file = descriptorOf(name);
        return m_direct.createPages(file, code, kRgbSize, DataModelAttributes::kThirtyTwoBit);
    };
    // The file is tiled, but its 64-pixel tiles cannot be handed out as 128-pixel ones.
    EXPECT_TRUE(m_direct.isInvalidHandle(create("rgb-t64.tif", DataModelAttributes::kTile128)));
    EXPECT_TRUE(m_direct.isInvalidHandle(create("rgb.tif", DataModelAttributes::kTile64)));  // strips
    EXPECT_TRUE(m_direct.isInvalidHandle(m_direct.allocate(5, 5, 4096)));
    EXPECT_TRUE(m_direct.isInvalidHandle(-1));
    // This value is valid while -1 is not, which needs a handle type wider than 32 bits: in 32
    // bits both would be the same value.
    EXPECT_FALSE(m_direct.isInvalidHandle(0xFFFFFFFF));
}

// A tile the file cannot deliver is an error, and the buffer holds no bytes of anything
// read before.
TEST_F(FileBackedPagingTest, ATileTheFileCannotDeliverIsReportedAndLeavesZeros)
{
    const PageHandle handle = rgbTable("rgb-broken.tif");
    const size_t tileBytes = size_t(kRgbRowBytes * kEdge);
    Bytes tile(tileBytes, 0xCD);
    const PixaExceptionPtr failed = catchPixa([&] { m_direct.readPage(handle, 1, tile.data()); });
    EXPECT_TRUE(isA<FileIOException>(failed));
    EXPECT_EQ(codeOf(failed), kTileReadFailed);
    // The buffer held 0xCD before, so the zeros were put there by the failing read.
    EXPECT_EQ(tile, Bytes(tileBytes, 0));

    // The unreadable tile is in the middle. Tile 0 arrives before the failure and stays in the
    // buffer; tile 2 comes back as zeros although its own data was not moved.
    const PageNumber pages[] = {0, 1, 2};
    Bytes three(3 * tileBytes, 0xCD);
    EXPECT_EQ(codeOf(catchPixa([&] { m_direct.readPages(handle, 3, pages, three.data()); })), kTileReadFailed);
    expectRgbTile(Bytes(three.begin(), three.begin() + ptrdiff_t(tileBytes)), 0);
    EXPECT_EQ(Bytes(three.begin() + ptrdiff_t(tileBytes), three.end()), Bytes(2 * tileBytes, 0));
    releaseAll(m_direct, handle, 25);
}

// Threads reading different tiles of one image share the table's file.
TEST_F(FileBackedPagingTest, ThreadsReadTilesOfOneTableTogether)
{
    const PageHandle delayed = grayTable(true);
    const PageHandle direct = rgbTable("rgb-t64.tif");
    // Made before the threads start and only read by them, so it needs no lock.
    const Raster r = gray();
    std::vector<std::thread> threads;
    // One count for each thread. Different elements can be written at the same time without a
    // lock, and the counts are read only after the threads are joined.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<PageNumber> order(24);
            for (int i = 0; i < 24; ++i)
                order[size_t(i)] = i;
            // Seeded with the thread's number, so each thread has its own order and that order is
            // the same in every run.
            std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(t)));
            Bytes gray(size_t(kGrayRowBytes * kEdge));
            Bytes color(size_t(kRgbRowBytes * kEdge));
            for (const PageNumber page : order) {
                m_delay.readPage(delayed, page, gray.data());
                failures[size_t(t)] += gray != r.tile(int(page / 6), int(page % 6), kEdge, kGrayRowBytes);
                // Page numbers stop at 23 here, so the direct table's page 24 is put in use and
                // released but not read.
                m_direct.readPage(direct, page, color.data());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    // Releasing has to wait for the joins, since a table ends with its last page while a thread
    // might still be reading from it.
    releaseAll(m_delay, delayed, 24);
    releaseAll(m_direct, direct, 25);
}

}  // namespace
