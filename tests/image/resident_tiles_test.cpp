// Tiles kept resident in memory change no byte that reads deliver: an image changed tile
// by tile through a context, with memory for only a few tiles, reads the same in every
// orientation and through every resampling kernel as with no tiles resident, on one
// thread and on several at once.
#include "image_fixture.h"

#include "imaging/core/image/image_context.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/paging/job_manager.h"
#include "imaging/core/paging/temp_paging_system.h"
#include "imaging/filters/transform/make_resample_filter.h"

#include <algorithm>
#include <array>
#include <memory>
#include <thread>
#include <vector>

using namespace ImageTest;

namespace {

constexpr int kKernels = 7;  // nearest neighbour to Mitchell
constexpr int kOrientations = 8;

// Every orientation, upright and through every kernel, of the whole image.
using Reads = std::array<std::array<Picture, kKernels + 1>, kOrientations>;

Reads readEverything(Pixa::TiledImage& image)
{
    Reads reads;
    for (int orientation = 0; orientation < kOrientations; ++orientation) {
        reads[size_t(orientation)][0] = readImage(image, orientation);
        for (int kernel = 0; kernel < kKernels; ++kernel) {
            Pixa::RowProviderInterface* rows = image.read(image.size(), Pixa::Offset(0, 0), orientation);
            const Pixa::Size size = rows->size();
            std::unique_ptr<Pixa::RowProviderInterface> resampled(Pixa::makeResampleFilter(
                rows, Pixa::Size(size.width * 3 / 4, size.height * 4 / 3), kernel, false, false));
            reads[size_t(orientation)][size_t(kernel + 1)] = readAll(*resampled, 32);
        }
    }
    return reads;
}

Pixa::WindowsTempPagingSystem& temporaryPaging(Pixa::PIXASession& session)
{
    return dynamic_cast<Pixa::WindowsTempPagingSystem&>(*session.pagingSystem());
}

class ResidentTiles : public SessionTest {};

}  // namespace

TEST_F(ResidentTiles, ReadsAreTheSameWithAndWithoutResidentTilesAndOnSeveralThreads)
{
    // Room for six of the image's 20 tiles of 16 KB: tiles come and go while it is changed.
    temporaryPaging(*session).setResidentLimit(6 * 16384);
    Pixa::RgbModel model;
    Pixa::Image image(Pixa::Size(300, 220), &model, Pixa::ImagePixel(DataModelAttributes::kRgb, 0x10203040),
                      DataModelAttributes::kTile64);
    Pixa::TiledImage& tiled = tiledOf(image);
    Picture expected = writePattern(tiled, 0x10203040, nullptr);
    {
        // A diagonal of crosses visits the tiles one after another and comes back to them.
        std::unique_ptr<Pixa::ImageContext> context(image.createContext(Pixa::kReadWriteAccess, 4));
        for (int i = 0; i < 400; ++i) {
            const int x = (i * 37) % 300;
            const int y = (i * 53) % 220;
            const uint32_t value = 0xff000000u | uint32_t(i) * 2654435761u >> 8;
            context->put32(x, y, value);
            expected.at(x, y) = value;
            if (i % 7 == 0)
                context->flush();
        }
    }
    const Reads resident = readEverything(tiled);
    for (int orientation = 0; orientation < kOrientations; ++orientation)
        ASSERT_EQ(resident[size_t(orientation)][0], orientedRegion(expected, 0, 0, 300, 220, orientation))
            << "orientation " << orientation;

    std::array<Reads, 4> threaded;
    {
        std::vector<std::thread> threads;
        for (Reads& reads : threaded)
            threads.emplace_back([&] { reads = readEverything(tiled); });
        for (std::thread& thread : threads)
            thread.join();
    }
    for (const Reads& reads : threaded)
        EXPECT_TRUE(reads == resident);

    temporaryPaging(*session).setResidentLimit(0);
    EXPECT_TRUE(readEverything(tiled) == resident);
}

namespace {

// Writes tile (tileRow, tileColumn) of a 32-bit image alone, with values from seed, and
// notes them in picture.
void writeOneTile(Pixa::TiledImage& image, Picture& picture, int tileRow, int tileColumn, uint32_t seed)
{
    const int side = image.tileWidth();
    std::vector<unsigned char> tile(size_t(image.bytesPerTile()));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int px = tileColumn * side + x;
            const int py = tileRow * side + y;
            const uint64_t value = patternAt(px, py, 32) ^ seed;
            setPixel(tile.data() + size_t(y) * size_t(image.bytesPerTileRow()), x, 32, value);
            picture.at(px, py) = value;
        }
    }
    image.writeTile({tileRow, tileColumn}, tile.data());
}

}  // namespace

// Resident tiles and the bands of reads share one memory budget: resident tiles give
// memory back when a read wants its band, and take only what the band leaves while it is
// held. Nothing written is lost on the way.
TEST_F(ResidentTiles, ResidentTilesAndBandsStayWithinOneBudget)
{
    constexpr int kBudgetKilobytes = 1024;
    session->setMemoryLimit(kBudgetKilobytes);
    auto& manager = dynamic_cast<Pixa::WindowsJobManager&>(*session->jobManager());
    Pixa::WindowsTempPagingSystem& paging = temporaryPaging(*session);
    int64_t peak = 0;
    const auto note = [&] {
        peak = std::max(peak, int64_t(manager.blocksInUse()) * 16384 + paging.bytesHeld());
    };

    // 128 tiles of 16 KB, twice the budget; a band of 16 tiles is a quarter of it.
    Pixa::RgbModel model;
    Pixa::Image image(Pixa::Size(1024, 512), &model, Pixa::ImagePixel(DataModelAttributes::kRgb, 0),
                      DataModelAttributes::kTile64);
    Pixa::TiledImage& tiled = tiledOf(image);
    Picture expected(1024, 512);
    for (int tileRow = 0; tileRow < 8; ++tileRow) {
        for (int tileColumn = 0; tileColumn < 16; ++tileColumn) {
            writeOneTile(tiled, expected, tileRow, tileColumn, 0);
            note();
        }
    }
    EXPECT_GT(paging.bytesHeld(), kBudgetKilobytes * 1024 / 2) << "resident tiles fill what the bands leave";

    {
        std::unique_ptr<Pixa::RowProviderInterface> rows(tiled.read(tiled.size(), Pixa::Offset(0, 0), 4));
        Pixa::DataBuffer row(rows->bytesPerRow());
        for (int r = 0; r < 512; ++r) {
            rows->getNextRow(row);
            if (r == 0) {
                EXPECT_EQ(dynamic_cast<Pixa::Job*>(rows.get())->grant().units, 16) << "the band comes whole";
            }
            note();
            // Tiles of bands read already change while the band is held.
            if (r % 64 == 10 && r >= 64) {
                for (int tileColumn = 0; tileColumn < 16; ++tileColumn) {
                    writeOneTile(tiled, expected, r / 64 - 1, tileColumn, 0x5A5A5A5A);
                    note();
                }
            }
        }
    }
    EXPECT_LE(peak, kBudgetKilobytes * 1024);
    EXPECT_EQ(readImage(tiled), expected);
}

// With less memory than a band of rows, reads take only the lines they need of each tile.
// Tiles changed while such a read is under way are held in memory, newer there than in
// the paging volume: the bands read after the change show them, in every row order.
TEST_F(ResidentTiles, TilesChangedDuringReadsBelowABandShowFromTheNextBandOn)
{
    // A band of rows is 16 tiles of 16 KB; the read is granted 11 of them, and changed
    // tiles are held in what it leaves of the budget.
    session->setMemoryLimit(256);
    Pixa::WindowsTempPagingSystem& paging = temporaryPaging(*session);
    paging.setResidentLimit(4 * 16384);
    Pixa::RgbModel model;
    Pixa::Image image(Pixa::Size(1000, 250), &model, Pixa::ImagePixel(DataModelAttributes::kRgb, 0x01020304),
                      DataModelAttributes::kTile64);
    Pixa::TiledImage& tiled = tiledOf(image);
    Picture expected = writePattern(tiled, 0x01020304, nullptr);
    for (int orientation = 4; orientation < kOrientations; ++orientation) {
        SCOPED_TRACE(orientation);
        std::unique_ptr<Pixa::RowProviderInterface> rows(tiled.read(tiled.size(), Pixa::Offset(0, 0), orientation));
        Pixa::DataBuffer row(rows->bytesPerRow());
        rows->getNextRow(row);
        EXPECT_LT(dynamic_cast<Pixa::Job*>(rows.get())->grant().units, 16);
        {
            std::unique_ptr<Pixa::ImageContext> context(image.createContext(Pixa::kReadWriteAccess, 4));
            for (int i = 0; i < 60; ++i) {
                const int x = (i * 211 + orientation) % 1000;
                const int y = (i * 37 + orientation * 5) % 250;
                const uint32_t value = 0xff000000u | uint32_t(i + orientation * 61) * 2654435761u >> 8;
                context->put32(x, y, value);
                expected.at(x, y) = value;
            }
        }
        EXPECT_GT(paging.bytesHeld(), 0) << "changed tiles are held beside the read";
        const Picture now = orientedRegion(expected, 0, 0, 1000, 250, orientation);
        const int firstBand = orientation < 6 ? 0 : 249 / 64;
        for (int r = 1; r < 250; ++r) {
            rows->getNextRow(row);
            const int y = orientation < 6 ? r : 249 - r;
            if (y / 64 == firstBand)
                continue;  // read before or after the change
            for (int x = 0; x < 1000; ++x)
                ASSERT_EQ(pixelAt(row.data(), x, 32), now.at(x, r)) << "row " << r << " pixel " << x;
        }
    }
    paging.setResidentLimit(0);
    EXPECT_EQ(readImage(tiled), expected);
}
