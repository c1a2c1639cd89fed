// Several threads on one image and its copy at once: readers see whole tiles, copies
// stay apart, and the job manager serialises the composers' memory.

#include "image_fixture.h"

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_reactor.h"

#include <atomic>
#include <thread>

using namespace Pixa;
using namespace ImageTest;

namespace {

// Threads work on an image while the main thread waits or writes, and each compares what it reads
// with a picture known beforehand. Threads only count their failures in an atomic, and the main
// thread checks the count after joining them. The first test sets readers of an image against a
// writer of its copy; the second sets readers and a writer on the very same tile.
constexpr auto kEight = DataModelAttributes::kEightBit;

using ConcurrencyTest = SessionTest;

TEST_F(ConcurrencyTest, ReadersOfAnImageAndWritersOfItsCopy)
{
    session->setMemoryLimit(256);  // less than every reader asks for at once
    DataModel eight(kEight, 8);
    Image original(Size(400, 300), &eight, ImagePixel(kEight, 5), DataModelAttributes::kTile128);
    const Picture pattern = writePattern(tiledOf(original), 5, nullptr);
    // Copied after the pattern is written, so both images start with the same content and any
    // write that leaked from the copy would spoil the readers' comparison.
    Image copy(original);
    TiledImage& source = tiledOf(original);
    TiledImage& target = tiledOf(copy);
    TileModifiedReactor marks(&target);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int orientation : {0, 3, 4, 6}) {
        // The orientation is captured by value because the loop variable changes; everything else
        // is shared by reference and must outlive the join.
        threads.emplace_back([&, orientation] {
            for (int round = 0; round < 2; ++round) {
                std::unique_ptr<RowProviderInterface> rows(source.read(Size(400, 300), Offset(0, 0), orientation));
                if (readAll(*rows, 8) != orientedRegion(pattern, 0, 0, 400, 300, orientation))
                    ++mismatches;
            }
        });
    }
    threads.emplace_back([&] {
        const std::vector<unsigned char> tile(128 * 128, 200);
        int down = 0;
        int across = 0;
        target.tileGrid(down, across);
        // A 400 by 300 image in tiles of 128 has 3 rows of 4 tiles. All are overwritten, then
        // cleared to 5, and only tile row 1, column 0 is written again.
        for (int row = 0; row < down; ++row)
            for (int column = 0; column < across; ++column)
                target.writeTile({row, column}, tile.data());
        target.clear();
        target.writeTiles({1, 0}, 1, tile.data());
    });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(mismatches.load(), 0);
    std::unique_ptr<RowProviderInterface> rows(source.read(Size(400, 300), Offset(0, 0)));
    EXPECT_EQ(readAll(*rows, 8), pattern);
    rows.reset(target.read(Size(2, 2), Offset(127, 127)));
    // The four pixels meet at a tile corner: (127,127), (128,127) and (128,128) lie in cleared
    // tiles, and (127,128) in the rewritten one.
    EXPECT_EQ(readAll(*rows, 8).pixels, (std::vector<uint64_t>{5, 5, 200, 5}));
    // This is the last tile of the grid; its mark is still set after the clear.
    EXPECT_TRUE(marks.isTileModified(2, 3));
}

TEST_F(ConcurrencyTest, ReadsSeeWholeTiles)
{
    DataModel eight(kEight, 8);
    Image image(Size(256, 128), &eight, ImagePixel(kEight, 1), DataModelAttributes::kTile128);
    TiledImage& tiled = tiledOf(image);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&, i] {
            while (!done.load()) {
                std::unique_ptr<RowProviderInterface> rows(tiled.read(Size(128, 128), Offset(128, 0), i == 0 ? 0 : 4));
                const Picture read = readAll(*rows, 8);
                // Each write fills the tile with a single value, as does the clear colour before
                // the first, so two values in one read mean that it mixed two states of the tile.
                if (std::count(read.pixels.begin(), read.pixels.end(), read.pixels[0]) != 128 * 128)
                    ++torn;
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        const std::vector<unsigned char> tile(128 * 128, static_cast<unsigned char>(round));
        tiled.writeTile({0, 1}, tile.data());
    }
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
