// The tile table: grids, copy-on-write, stores into shared and read-only storage, runs
// of stored tiles, and the locks of entries that a write replaced.

#include "image_fixture.h"

#include "imaging/core/image/tile_table.h"
#include "imaging/core/paging/temp_paging_system.h"
#include "imaging/core/services/run_time.h"

#include <numeric>

using namespace Pixa;
using namespace ImageTest;

namespace {

// A paging system in front of another that counts what it is asked and can claim that
// its pages take no writes, as storage over a source file does.
class CountingPaging : public PagingSystemInterface {
public:
    CountingPaging(PagingSystemInterface& target, bool writable) : m_target(target), m_writable(writable) {}

    bool isWritable(const PageHandle&) override { return m_writable; }
    PageHandle invalidHandle() override { return m_target.invalidHandle(); }
    bool isInvalidHandle(const PageHandle& h) override { return m_target.isInvalidHandle(h); }
    PageHandle allocate(int rows, int columns, int pageBytes) override
    {
        return m_target.allocate(rows, columns, pageBytes);
    }
    PageNumber pageOf(const PageHandle& h, int row, int column) override { return m_target.pageOf(h, row, column); }
    void releasePage(const PageHandle& h, const PageNumber& page) override
    {
        ++releases;
        m_target.releasePage(h, page);
    }
    void readPage(const PageHandle& h, const PageNumber& page, unsigned char* buffer) override
    {
        m_target.readPage(h, page, buffer);
    }
    void readPages(const PageHandle& h, int count, const PageNumber* pages, unsigned char* buffer) override
    {
        m_target.readPages(h, count, pages, buffer);
    }
    void writePage(const PageHandle& h, const PageNumber& page, const unsigned char* buffer) override
    {
        writes.push_back(1);
        m_target.writePage(h, page, buffer);
    }
    void writePages(const PageHandle& h, const PageNumber* pages, int count, const unsigned char* buffer) override
    {
        writes.push_back(count);
        m_target.writePages(h, pages, count, buffer);
    }

    int releases = 0;
    std::vector<int> writes;  // pages per write request

private:
    PagingSystemInterface& m_target;
    bool m_writable;
};

constexpr auto kEight = DataModelAttributes::kEightBit;
constexpr auto kTile128 = DataModelAttributes::kTile128;
constexpr int kPageBytes = 128 * 128;

std::vector<unsigned char> tileOf(unsigned char value, int count = 1)
{
    std::vector<unsigned char> bytes(size_t(kPageBytes) * size_t(count));
    for (int i = 0; i < count; ++i)
        std::fill_n(bytes.begin() + ptrdiff_t(i) * kPageBytes, kPageBytes, static_cast<unsigned char>(value + i));
    return bytes;
}

unsigned char firstByteOf(const TileTable& table, TileKey key)
{
    std::vector<unsigned char> buffer(kPageBytes, 0);
    EXPECT_TRUE(table.entry(key)->readInto(buffer.data()));
    return buffer[kPageBytes - 1];
}

PageHandle privateHandleOf(const TileTable& table)
{
    PagingSystemInterface* system = nullptr;
    PageHandle handle = 0;
    table.storage(system, handle);
    return handle;
}

using TileTableTest = SessionTest;

TEST_F(TileTableTest, GridCounts)
{
    TileTable wide;
    wide.allocateTiles(1000, 300, DataModelAttributes::kTile256, kEight);
    int down = 0;
    int across = 0;
    EXPECT_EQ(wide.tileGrid(down, across), 8);
    EXPECT_EQ(across, 4);
    EXPECT_EQ(down, 2);
    EXPECT_EQ(wide.pageBytes(), 256 * 256);
    EXPECT_TRUE(wide.entry({1, 3})->isBlank());

    TileTable single;
    single.allocateUnlockedTiles(1024, 1024, DataModelAttributes::kTile1024, DataModelAttributes::kOneBit);
    EXPECT_EQ(single.tileGrid(down, across), 1);
    EXPECT_EQ(single.pageBytes(), 128 * 1024);
    EXPECT_FALSE(single.isThreadSafe());
    EXPECT_EQ(single.entry({0, 0})->lock(), nullptr);
}

TEST_F(TileTableTest, CopyOnWriteMovesOnlyTheWrittenTile)
{
    TileTable first;
    first.allocateTiles(512, 256, kTile128, kEight);
    first.storeTiles({0, 0}, 4, tileOf(10, 4).data());
    TileTable copy;
    copy.copyTiles(first);
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(copy.entry({0, column}), first.entry({0, column}));
        EXPECT_EQ(copy.entry({0, column})->references(), 2);
    }
    EXPECT_TRUE(copy.isThreadSafe());
    EXPECT_TRUE(session->pagingSystem()->isInvalidHandle(privateHandleOf(copy)));

    copy.storeTile({0, 1}, tileOf(50).data());
    const PageHandle copyPrivate = privateHandleOf(copy);
    EXPECT_FALSE(session->pagingSystem()->isInvalidHandle(copyPrivate));
    EXPECT_NE(copy.entry({0, 1}), first.entry({0, 1}));
    EXPECT_EQ(copy.entry({0, 1})->pageHandle(), copyPrivate);
    EXPECT_EQ(first.entry({0, 1})->references(), 1);
    EXPECT_EQ(copy.entry({0, 2}), first.entry({0, 2}));
    EXPECT_EQ(firstByteOf(first, {0, 1}), 11);
    EXPECT_EQ(firstByteOf(copy, {0, 1}), 50);

    // A second tile reuses the same private allocation.
    copy.storeTile({0, 2}, tileOf(60).data());
    EXPECT_EQ(privateHandleOf(copy), copyPrivate);
    EXPECT_EQ(copy.entry({0, 2})->pageHandle(), copyPrivate);

    // The copied table writing a tile it still shares gets an allocation of its own.
    first.storeTile({0, 3}, tileOf(70).data());
    EXPECT_FALSE(session->pagingSystem()->isInvalidHandle(privateHandleOf(first)));
    EXPECT_NE(privateHandleOf(first), copyPrivate);
    EXPECT_EQ(firstByteOf(first, {0, 3}), 70);
    EXPECT_EQ(firstByteOf(copy, {0, 3}), 13);
}

TEST_F(TileTableTest, PrivateAllocationSharedByACopyIsNotReused)
{
    TileTable first;
    first.allocateTiles(256, 128, kTile128, kEight);
    TileTable second;
    second.copyTiles(first);
    second.storeTile({0, 0}, tileOf(1).data());  // second's private allocation
    TileTable third;
    third.copyTiles(second);
    // Tile 0 of second now lies in a private allocation that third shares.
    second.storeTile({0, 0}, tileOf(2).data());
    EXPECT_NE(second.entry({0, 0})->pageHandle(), third.entry({0, 0})->pageHandle());
    EXPECT_EQ(firstByteOf(third, {0, 0}), 1);
    EXPECT_EQ(firstByteOf(second, {0, 0}), 2);
}

// Two tiles, 5 and 6, in storage that takes no writes, as storage over a file.
struct ReadOnlyTiles {
    explicit ReadOnlyTiles(PagingSystemInterface& paging) : directRead(paging, false)
    {
        const PageHandle source = paging.allocate(1, 2, kPageBytes);
        table.attachTiles(256, 128, kTile128, kEight, &directRead, source);
        paging.writePage(source, table.entry({0, 0})->pageOffset(), tileOf(5).data());
        paging.writePage(source, table.entry({0, 1})->pageOffset(), tileOf(6).data());
    }

    CountingPaging directRead;
    TileTable table;
};

TEST_F(TileTableTest, WritingReadOnlyStorageMovesTheTileToPrivatePages)
{
    PagingSystemInterface& paging = *session->pagingSystem();
    ReadOnlyTiles tiles(paging);
    CountingPaging& directRead = tiles.directRead;
    TileTable& table = tiles.table;
    EXPECT_FALSE(table.entry({0, 0})->isBlank());
    EXPECT_EQ(firstByteOf(table, {0, 0}), 5);

    table.storeTile({0, 0}, tileOf(8).data());
    EXPECT_EQ(directRead.releases, 1);
    EXPECT_TRUE(directRead.writes.empty());
    EXPECT_EQ(table.entry({0, 0})->pagingSystem(), &paging);
    EXPECT_EQ(table.entry({0, 0})->pageHandle(), privateHandleOf(table));
    EXPECT_EQ(firstByteOf(table, {0, 0}), 8);
    EXPECT_EQ(table.entry({0, 1})->pagingSystem(), &directRead);
    table.release();
    EXPECT_EQ(directRead.releases, 2);
}

// A tile of read-only storage keeps its page until the private page it moves to is had:
// a write that finds no room fails and leaves the tile readable as it was.
TEST_F(TileTableTest, AWriteWithoutRoomLeavesReadOnlyTilesAsTheyWere)
{
    ReadOnlyTiles tiles(*session->pagingSystem());
    TileTable& table = tiles.table;
    session->pagingSystem()->setVolumeSizeLimit(0, 0);

    for (const bool run : {false, true}) {
        SCOPED_TRACE(run);
        const PixaExceptionPtr e = catchPixa([&] {
            if (run)
                table.storeTiles({0, 0}, 2, tileOf(8, 2).data());
            else
                table.storeTile({0, 0}, tileOf(8).data());
        });
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(errorOf(*e), 5);
        EXPECT_EQ(tiles.directRead.releases, 0);
        EXPECT_EQ(table.entry({0, 0})->pagingSystem(), &tiles.directRead);
        EXPECT_EQ(firstByteOf(table, {0, 0}), 5);
        EXPECT_EQ(firstByteOf(table, {0, 1}), 6);
    }
}

TEST_F(TileTableTest, StoresWriteOneRequestPerRun)
{
    PagingSystemInterface& paging = *session->pagingSystem();
    const PageHandle source = paging.allocate(1, 5, kPageBytes);
    CountingPaging counted(paging, true);
    auto first = std::make_unique<TileTable>();
    first->attachTiles(640, 128, kTile128, kEight, &counted, source);
    TileTable copy;
    copy.copyTiles(*first);
    copy.storeTile({0, 1}, tileOf(1).data());
    copy.storeTile({0, 2}, tileOf(2).data());
    first.reset();
    EXPECT_EQ(copy.entry({0, 3})->references(), 1);

    counted.writes.clear();
    copy.storeTiles({0, 1}, 4, tileOf(20, 4).data());
    // Tiles 1 and 2 went to the private allocation in one request; 3 and 4, left alone
    // in the first image's allocation and now the copy's alone, in one more.
    EXPECT_EQ(counted.writes, std::vector<int>{2});
    EXPECT_EQ(copy.entry({0, 3})->pagingSystem(), &counted);
    for (int column = 1; column <= 4; ++column)
        EXPECT_EQ(firstByteOf(copy, {0, column}), 20 + column - 1);
}

TEST_F(TileTableTest, ClearGivesSharedTilesFreshBlankEntries)
{
    TileTable first;
    first.allocateTiles(256, 128, kTile128, kEight);
    first.storeTiles({0, 0}, 2, tileOf(30, 2).data());
    TileTable copy;
    copy.copyTiles(first);
    TileEntry* shared = first.entry({0, 1});
    copy.clearTiles();
    EXPECT_TRUE(copy.entry({0, 0})->isBlank());
    EXPECT_TRUE(copy.entry({0, 1})->isBlank());
    EXPECT_NE(copy.entry({0, 1}), shared);
    EXPECT_EQ(shared->references(), 1);
    EXPECT_FALSE(first.entry({0, 1})->isBlank());
    EXPECT_EQ(firstByteOf(first, {0, 1}), 31);
    // A cleared tile written again is an ordinary private tile.
    copy.storeTile({0, 1}, tileOf(90).data());
    EXPECT_EQ(firstByteOf(copy, {0, 1}), 90);
    EXPECT_EQ(firstByteOf(first, {0, 1}), 31);
}

TEST_F(TileTableTest, ReadLockStaysWithTheEntryAWriteReplaced)
{
    TileTable first;
    first.allocateTiles(128, 128, kTile128, kEight);
    TileTable copy;
    copy.copyTiles(first);
    TileEntry* held = copy.lockForRead({0, 0});
    // The write gives the copy a new entry while a reader still holds the old one.
    copy.storeTile({0, 0}, tileOf(3).data());
    EXPECT_NE(copy.entry({0, 0}), held);
    copy.unlockRead(held);
    // The old entry, still first's, is free again, and the new one was never read-locked.
    EXPECT_TRUE(held->lock()->lockWrite(0));
    held->lock()->unlockWrite();
    EXPECT_TRUE(copy.entry({0, 0})->lock()->lockWrite(0));
    copy.entry({0, 0})->lock()->unlockWrite();
}

// A change in place keeps every byte it does not touch: of a blank tile (the fill), of a
// stored one, of a page that left memory for the volume, of a tile shared with a copy
// (which keeps its own) and of a tile in read-only storage (which moves to private pages).
TEST_F(TileTableTest, ChangesInPlaceKeepTheRestOfTheTile)
{
    auto& paging = dynamic_cast<WindowsTempPagingSystem&>(*session->pagingSystem());
    const auto setByte = [](size_t at, unsigned char value) {
        return [=](unsigned char* bytes) { bytes[at] = value; };
    };
    const auto fill = [](unsigned char value) {
        return [=](unsigned char* bytes) { std::fill_n(bytes, kPageBytes, value); };
    };
    const auto bytesOf = [](const TileTable& table, TileKey key) {
        std::vector<unsigned char> bytes(kPageBytes, 0);
        EXPECT_TRUE(table.entry(key)->readInto(bytes.data()));
        return bytes;
    };
    // Memory for one page, so that changing two tiles in turn sends each to the volume and
    // brings it back; then none at all.
    for (const int64_t resident : {int64_t(kPageBytes), int64_t(0)}) {
        SCOPED_TRACE(resident);
        paging.setResidentLimit(resident);
        TileTable table;
        table.allocateTiles(256, 128, kTile128, kEight);
        table.storeTile({0, 1}, tileOf(20).data());
        std::vector<unsigned char> blank(kPageBytes, 3);
        std::vector<unsigned char> stored = tileOf(20);
        for (size_t i = 0; i < 4; ++i) {
            table.changeTile({0, 0}, setByte(i * 1000, 9), fill(3));
            blank[i * 1000] = 9;
            table.changeTile({0, 1}, setByte(i * 1000 + 1, 8), fill(0));
            stored[i * 1000 + 1] = 8;
        }
        EXPECT_FALSE(table.entry({0, 0})->isBlank());
        EXPECT_EQ(bytesOf(table, {0, 0}), blank);
        EXPECT_EQ(bytesOf(table, {0, 1}), stored);

        TileTable copy;
        copy.copyTiles(table);
        copy.changeTile({0, 1}, setByte(7, 1), fill(0));
        EXPECT_NE(copy.entry({0, 1}), table.entry({0, 1}));
        EXPECT_EQ(bytesOf(table, {0, 1}), stored);
        stored[7] = 1;
        EXPECT_EQ(bytesOf(copy, {0, 1}), stored);
    }

    ReadOnlyTiles tiles(paging);
    tiles.table.changeTile({0, 1}, setByte(0, 1), fill(0));
    EXPECT_TRUE(tiles.directRead.writes.empty());
    EXPECT_EQ(tiles.table.entry({0, 1})->pageHandle(), privateHandleOf(tiles.table));
    std::vector<unsigned char> moved = tileOf(6);
    moved[0] = 1;
    EXPECT_EQ(bytesOf(tiles.table, {0, 1}), moved);
}

}  // namespace
