// The orders of subblocks in a Planeset, the cursor that walks planes through them, the
// plane lists, and the geometry of a subblock.

#include "mrsid/kit/exceptions.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_data.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_geometry.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_iter.h"
#include "tests/support/mrsid/mg3_forge.h"
#include "tests/support/mrsid/mg3_plane_forge.h"
#include "tests/support/mrsid/pipeline_order_steps.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>
#include <string>

using namespace Nimbrel;

namespace {

Mg3ImageInfo imageOf(uint32_t width, uint32_t height, uint8_t levels, uint16_t subblockSize,
                     uint16_t components = 1, uint8_t planes = 8,
                     Mg3KernelType kernel = Mg3KernelType::k53HV)
{
    Mg3ImageInfo info = PixaTest::forgeImageInfo(0, width, height, levels, subblockSize);
    info.numComponents = components;
    info.numPlanes = planes;
    info.kernelType = kernel;
    return info;
}

// The walk of an iterator as "subband:subblock" entries.
std::vector<std::pair<int, uint32_t>> walk(Mg3SubblockIterator& iterator)
{
    std::vector<std::pair<int, uint32_t>> visited;
    iterator.reset();
    while (!iterator.key().isEnd()) {
        visited.emplace_back(iterator.key().subband, iterator.key().subblock);
        const int64_t next = iterator.advance(1);
        EXPECT_EQ(next, iterator.key().isEnd() ? -1 : int64_t(iterator.key().subblock));
    }
    return visited;
}

}  // namespace

TEST(Mg3SubblockOrders, ThePipelinedExampleOf640By480)
{
    const Mg3ImageInfo info = imageOf(640, 480, 2, 64);
    ASSERT_EQ(info.numSubblocks, 110u);
    auto iterator = makeSubblockIterator(Mg3PipelineOrder::kPipelined);
    ASSERT_TRUE(iterator->init(info));
    // subband:row groups, each row's subblocks from column 0 on.
    const std::vector<std::pair<int, int>> groups = {
        {5, 0}, {6, 0}, {7, 0}, {8, 0}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0},
        {5, 2}, {6, 2}, {7, 2}, {8, 2}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 3}, {6, 3}, {7, 3}, {8, 3}};
    std::vector<std::pair<int, uint32_t>> expected;
    for (const auto& [subband, row] : groups) {
        const uint32_t across = subband >= 5 ? 5 : 3;
        for (uint32_t column = 0; column < across; ++column)
            expected.emplace_back(subband, row * across + column);
    }
    EXPECT_EQ(walk(*iterator), expected);
}

TEST(Mg3SubblockOrders, PositionsAndKeysAreInverseForAnySize)
{
    std::mt19937 random(165);
    for (int round = 0; round < 400; ++round) {
        const uint8_t levels = uint8_t(random() % 7);
        const uint16_t size = uint16_t(16 + random() % 49);
        // Small images too, where the high-pass bands of the coarse levels hold no sample.
        const uint32_t width = round % 4 == 0 ? 1 + random() % 6 : 1 + random() % 3000;
        const uint32_t height = round % 4 == 1 ? 1 + random() % 6 : 1 + random() % 3000;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " levels " +
                     std::to_string(levels) + " size " + std::to_string(size));
        const Mg3ImageInfo info = imageOf(width, height, levels, size);
        Mg3PipelineOrderMap map(size, levels, height, width);
        // A band without samples has no subblock here, as in the subband table.
        ASSERT_EQ(map.count(), info.numSubblocks);
        // Each subblock's place once: a flag for every subblock of every band, the bands'
        // subblocks one after another.
        std::vector<uint64_t> firstOfBand;
        uint64_t subblocks = 0;
        for (const Mg3SubbandInfo& band : info.subbands()) {
            firstOfBand.push_back(subblocks);
            subblocks += uint64_t(band.blocksAcross) * band.blocksDown;
        }
        std::vector<bool> seen(subblocks);
        for (uint64_t position = 0; position < info.numSubblocks; ++position) {
            Mg3PipelineOrderMap::Place place;
            ASSERT_TRUE(map.keyAt(position, place)) << position;
            ASSERT_LT(place.subband, info.subbands().size());
            const Mg3SubbandInfo& band = info.subbands()[place.subband];
            ASSERT_LT(place.row, band.blocksDown);
            ASSERT_LT(place.column, band.blocksAcross);
            ASSERT_EQ(map.positionOf(place.subband, place.row, place.column), position);
            const uint64_t flag = firstOfBand[place.subband] + uint64_t(place.row) * band.blocksAcross + place.column;
            ASSERT_FALSE(seen[flag]) << "subband " << place.subband << " row " << place.row << " column "
                                     << place.column << " twice";
            seen[flag] = true;
        }
        Mg3PipelineOrderMap::Place place;
        EXPECT_FALSE(map.keyAt(info.numSubblocks, place));
    }
}

// The order map beside the position steps written out apart, over sizes, subblock sizes
// and depths where the coarser levels' carried row runs down to the stop of the steps.
TEST(Mg3SubblockOrders, PositionsFollowTheTranscribedSteps)
{
    std::mt19937 random(5165);
    for (int round = 0; round < 300; ++round) {
        const uint8_t levels = uint8_t(random() % 8);
        const uint16_t size = uint16_t(16 + random() % 49);
        const uint32_t width = round % 5 == 0 ? 1 + random() % 40 : 1 + random() % 4000;
        const uint32_t height = round % 5 == 1 ? 1 + random() % 40 : 1 + random() % 4000;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " levels " +
                     std::to_string(levels) + " size " + std::to_string(size));
        const Mg3ImageInfo info = imageOf(width, height, levels, size);
        const Mg3PipelineOrderMap map(size, levels, height, width);
        const PixaTest::PipelineOrderSteps steps(size, levels, height, width);
        for (std::size_t s = 0; s < info.subbands().size(); ++s) {
            const Mg3SubbandInfo& band = info.subbands()[s];
            for (uint32_t r = 0; r < band.blocksDown; ++r)
                for (uint32_t c = 0; c < band.blocksAcross; ++c)
                    ASSERT_EQ(int64_t(map.positionOf(uint32_t(s), r, c)), steps.positionOf(int(s), r, c))
                        << "subband " << s << " row " << r << " column " << c;
        }
        // The iterator walks what the forge lays out from the steps.
        auto iterator = makeSubblockIterator(Mg3PipelineOrder::kPipelined);
        ASSERT_TRUE(iterator->init(info));
        const auto forged = PixaTest::forgeSubblockOrder(info, Mg3PipelineOrder::kPipelined);
        const std::vector<std::pair<int, uint32_t>> expected(forged.begin(), forged.end());
        ASSERT_EQ(walk(*iterator), expected);
    }
}

TEST(Mg3SubblockOrders, BandOrdersWalkSubbandsInRasterOrder)
{
    // 2 levels of 100 × 60 with subblocks of 16: subbands of 25 × 15 (2 × 1 subblocks)
    // and 50 × 30 (4 × 2).
    const Mg3ImageInfo info = imageOf(100, 60, 2, 16);
    const auto countOf = [&](int s) {
        return uint32_t(info.subbands()[s].blocksAcross) * info.subbands()[s].blocksDown;
    };
    std::vector<std::pair<int, uint32_t>> coarseFirst, fineFirst;
    for (int s = 0; s <= 8; ++s)
        for (uint32_t b = 0; b < countOf(s); ++b)
            coarseFirst.emplace_back(s, b);
    for (int s = 8; s >= 0; --s)
        for (uint32_t b = 0; b < countOf(s); ++b)
            fineFirst.emplace_back(s, b);
    auto sbcp = makeSubblockIterator(Mg3PipelineOrder::kSbcp);
    auto nopipe = makeSubblockIterator(Mg3PipelineOrder::kNopipe);
    ASSERT_TRUE(sbcp->init(info));
    ASSERT_TRUE(nopipe->init(info));
    EXPECT_EQ(walk(*sbcp), coarseFirst);
    EXPECT_EQ(walk(*nopipe), fineFirst);

    // Without levels every order is the raster order of subband 0.
    const Mg3ImageInfo flat = imageOf(50, 40, 0, 16);
    std::vector<std::pair<int, uint32_t>> raster;
    for (uint32_t b = 0; b < 12; ++b)
        raster.emplace_back(0, b);
    for (const auto order : {Mg3PipelineOrder::kSbcp, Mg3PipelineOrder::kNopipe, Mg3PipelineOrder::kPipelined}) {
        auto iterator = makeSubblockIterator(order);
        ASSERT_TRUE(iterator->init(flat));
        EXPECT_EQ(walk(*iterator), raster) << int(order);
    }

    // A step of many subblocks crosses subbands; one past the last ends the walk.
    sbcp->reset();
    EXPECT_EQ(sbcp->advance(countOf(0) + 1), 1);
    EXPECT_EQ(sbcp->key().subband, 1);
    EXPECT_EQ(sbcp->advance(UINT64_MAX), -1);
    EXPECT_TRUE(sbcp->key().isEnd());
}

TEST(Mg3SubblockOrders, EmptyBandsAreSkippedAndOrdersOutsideTheSetRefused)
{
    // One sample wide: the horizontally high-pass bands have no subblock.
    const Mg3ImageInfo thin = imageOf(1, 40, 2, 16);
    for (const auto order : {Mg3PipelineOrder::kSbcp, Mg3PipelineOrder::kNopipe, Mg3PipelineOrder::kPipelined}) {
        auto iterator = makeSubblockIterator(order);
        ASSERT_TRUE(iterator->init(thin));
        const auto visited = walk(*iterator);
        EXPECT_EQ(visited.size(), thin.numSubblocks);
        for (const auto& [subband, subblock] : visited)
            EXPECT_TRUE((Mg3PlaneKey{subblock, 0, uint8_t(subband), 0}.isValid(thin)));
    }
    EXPECT_EQ(makeSubblockIterator(Mg3PipelineOrder::kNone), nullptr);
    EXPECT_EQ(makeSubblockIterator(Mg3PipelineOrder::kPipelined97), nullptr);
    auto pipelined = makeSubblockIterator(Mg3PipelineOrder::kPipelined);
    EXPECT_THROW(pipelined->init(imageOf(64, 64, 1, 16, 1, 8, Mg3KernelType::k97HV)), UnimplementedException);
    EXPECT_THROW(pipelined->init(imageOf(64, 64, 1, 16, 1, 8, Mg3KernelType::k97VH)), UnimplementedException);
    EXPECT_FALSE(pipelined->init(imageOf(64, 64, 1, 16, 1, 8, Mg3KernelType::kUnset)));
    EXPECT_EQ(pipelined->advance(1), -1);
    Mg3PlaneCursor cursor;
    EXPECT_FALSE(cursor.init(imageOf(64, 64, 1, 16), Mg3PipelineOrder::kNone));
    EXPECT_TRUE(cursor.key().isEnd());
}

TEST(Mg3PlaneCursor, StepsPlanesThenComponentsThenSubblocks)
{
    const Mg3ImageInfo info = imageOf(64, 64, 1, 32, 3, 8);
    Mg3PlaneCursor cursor;
    ASSERT_TRUE(cursor.init(info, Mg3PipelineOrder::kSbcp));
    cursor.reset();
    EXPECT_EQ(cursor.key(), (Mg3PlaneKey{0, 0, 0, 0}));
    cursor.advance(2 * 8 + 6);
    EXPECT_EQ(cursor.key(), (Mg3PlaneKey{0, 2, 0, 6}));
    cursor.advance(3);
    EXPECT_EQ(cursor.key(), (Mg3PlaneKey{0, 0, 1, 1}));
    // Many positions at once: two subblocks, one component and two planes on.
    cursor.advance(2 * 24 + 8 + 2);
    EXPECT_EQ(cursor.key(), (Mg3PlaneKey{0, 1, 3, 3}));
    // Past the end: the walk ends and leaves component and plane as they were.
    cursor.advance(24 * 5);
    EXPECT_TRUE(cursor.key().isEnd());
}

TEST(Mg3PlaneList, AppendsInOrderAndTransfersOwnership)
{
    Mg3PlaneList list(32);
    Mg3PlaneRecord empty;
    bool take = true;
    EXPECT_FALSE(list.append(1, empty, take));
    EXPECT_EQ(list.lastIndex(), -1);
    EXPECT_EQ(list.firstPresent(), -1);
    EXPECT_TRUE(list.append(0, empty, take));
    EXPECT_FALSE(take);

    auto bytes = std::make_unique<uint8_t[]>(3);
    const uint8_t* address = bytes.get();
    Mg3PlaneRecord owned;
    owned.adopt(std::move(bytes), 3, true);
    owned.setReserved(77);
    take = true;
    EXPECT_TRUE(list.append(1, owned, take));
    EXPECT_TRUE(take);
    EXPECT_FALSE(owned.ownsData());
    ASSERT_NE(list.record(1), nullptr);
    EXPECT_EQ(list.record(1)->data(), address);
    EXPECT_TRUE(list.record(1)->ownsData());
    EXPECT_TRUE(list.record(1)->isRaw());
    EXPECT_EQ(list.record(1)->reserved(), 77u);
    EXPECT_EQ(list.record(2), nullptr);
    EXPECT_EQ(list.firstPresent(), 1);
    EXPECT_EQ(list.lastIndex(), 1);
    EXPECT_FALSE(list.append(1, empty, take));
}

TEST(Mg3SubblockGeometry, SizesAndCodedRectangles)
{
    // 100 × 100, three levels, subblocks of 64: the coarsest low-pass band is 13 × 13 at
    // three halvings, the finest diagonal band 50 × 50 at one; both coded whole.
    const Mg3ImageInfo info = imageOf(100, 100, 3, 64);
    int32_t lower, upper;
    Mg3SubblockGeometry::bandRange(3, 0, 100, 0, 99, lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 12);
    Mg3SubblockGeometry::bandRange(1, 1, 100, 0, 99, lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 49);
    Mg3SubblockGeometry coarse(info, 0, 0);
    EXPECT_EQ(coarse.codedRectangle(), (Mg3SubblockGeometry::Rectangle{0, 12, 0, 12}));
    Mg3SubblockGeometry fine(info, 12, 0);
    EXPECT_EQ(fine.width, 50);
    EXPECT_EQ(fine.codedRectangle(), (Mg3SubblockGeometry::Rectangle{0, 49, 0, 49}));

    // A subband 130 wide: subblocks 64, 64 and 2 wide.
    const Mg3ImageInfo wide = imageOf(260, 40, 1, 64);
    ASSERT_EQ(wide.subbands()[1].width, 130u);
    for (const auto& [subblock, width] : {std::pair{0u, 64}, {1u, 64}, {2u, 2}}) {
        Mg3SubblockGeometry geometry(wide, 1, subblock);
        EXPECT_EQ(geometry.width, width);
        EXPECT_EQ(geometry.column, subblock);
        EXPECT_EQ(geometry.height, 20);
    }

    // A support right of the first subblock column: its columns are not coded; high-pass
    // bands start one coefficient before where the support's edge maps.
    Mg3ImageInfo virtualImage = imageOf(512, 128, 1, 64);
    virtualImage.hasVirtualImageProps = true;
    virtualImage.virtualSupport = {200, 0, 400, 127};
    Mg3SubblockGeometry left(virtualImage, 1, 0);
    const auto empty = left.codedRectangle();
    EXPECT_EQ(empty.x0, 1);
    EXPECT_EQ(empty.x1, 0);
    Mg3SubblockGeometry lowPass(virtualImage, 1, 1);
    EXPECT_EQ(lowPass.codedRectangle().x0, 100 - 64);
    Mg3SubblockGeometry highPass(virtualImage, 2, 1);
    EXPECT_EQ(highPass.codedRectangle().x0, 99 - 64);
    EXPECT_EQ(highPass.codedRectangle().x1, 63);
    Mg3SubblockGeometry::bandRange(2, 1, 512, 200, 400, lower, upper);
    EXPECT_EQ(lower, (200 >> 2) - 1);
}
