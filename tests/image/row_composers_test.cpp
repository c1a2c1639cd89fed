// Reads of tiled images through the row composers, in all eight orientations, checked
// against the same transform worked out on a picture held in memory.

#include "image_fixture.h"

#include "imaging/core/image/image.h"
#include "imaging/core/kernels/processor_features.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/paging/job_manager.h"
#include "imaging/core/pipeline/row_composer.h"
#include "platform/cpu.h"

#include <algorithm>
#include <vector>


using namespace Pixa;
using namespace ImageTest;

namespace {

struct Region {
    int x, y, w, h;
};

// Regions that matter to the band walk, in terms of the tile edge t.
std::vector<Region> regionsFor(const Size& image, int t)
{
    return {
        {0, 0, image.width, image.height},                   // whole image, partial last tiles
        {3, 5, 10, 7},                                       // inside one tile
        {t - 3, t - 2, t + 3, std::min(t + 2, image.height - t + 2)},  // right edge on a tile edge
        {5, 1, 2, 9},                                        // two columns of one tile: a pair
        {t - 1, 0, 2, image.height},                         // two columns in two tiles
        {image.width - 1, image.height - 3, 1, 3},           // the last column
        {0, 0, image.width, image.height / t * t},           // whole tiles down: rows of a band fill it
    };
}

bool checkerSkip(int tileRow, int tileColumn)
{
    return (tileRow + tileColumn) % 3 == 2;
}

class ComposerReads : public SessionTest, public ::testing::WithParamInterface<ModelCase> {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        const ModelCase& c = GetParam();
        std::unique_ptr<DataModel> model(c.makeModel());
        bits = bitsOf(model->basicPixelType());
        image = std::make_unique<Image>(c.imageSize, model.get(), ImagePixel(model->pixelType(), c.clearValue),
                                        c.tileSize);
        tiled = &tiledOf(*image);
    }
    void TearDown() override
    {
        image.reset();
        SessionTest::TearDown();
    }

    void expectReadsMatch(const Picture& picture)
    {
        for (const Region& r : regionsFor(tiled->size(), tiled->tileWidth())) {
            for (int orientation = 0; orientation < 8; ++orientation) {
                SCOPED_TRACE(::testing::Message() << "region " << r.x << "," << r.y << " " << r.w << "x" << r.h
                                                  << " orientation " << orientation);
                std::unique_ptr<RowProviderInterface> rows(tiled->read(Size(r.w, r.h), Offset(r.x, r.y), orientation));
                ASSERT_TRUE(rows && rows->isValid());
                EXPECT_TRUE(dynamic_cast<RowComposer*>(rows.get()));
                EXPECT_EQ(differenceFromOriented(*rows, bits, picture, r.x, r.y, r.w, r.h, orientation), "");
                EXPECT_EQ(rows->rowsRemaining(), 0);
            }
        }
    }

    int bits = 0;
    std::unique_ptr<Image> image;
    TiledImage* tiled = nullptr;
};

TEST_P(ComposerReads, BlankImageReadsClearColour)
{
    const Picture picture(tiled->size().width, tiled->size().height, GetParam().clearValue & maskOf(bits));
    expectReadsMatch(picture);
}

TEST_P(ComposerReads, WrittenTilesReadAsReferenceTransform)
{
    expectReadsMatch(writePattern(*tiled, GetParam().clearValue, checkerSkip));
}

TEST_P(ComposerReads, OneTileGrantsReadTheSame)
{
    const Picture picture = writePattern(*tiled, GetParam().clearValue, nullptr);
    session->setMemoryLimit(24);
    {
        std::unique_ptr<RowProviderInterface> rows(tiled->read(tiled->size(), Offset(0, 0), 4));
        DataBuffer row(rows->bytesPerRow());
        rows->getNextRow(row);
        // The job manager gives one tile where the composer asked for a band; a second
        // composer would wait for this one to go.
        EXPECT_EQ(dynamic_cast<Job*>(rows.get())->grant().units, 1);
    }
    expectReadsMatch(picture);
}

// A budget whose low mark holds two tiles but no band of three: the composer keeps one
// tile group and the rows it stitches ahead from each visit of the band.
TEST_P(ComposerReads, RowsStitchedAheadOfABandTooLargeReadTheSame)
{
    const Picture picture = writePattern(*tiled, GetParam().clearValue, checkerSkip);
    const int blocksPerTile = std::max(1, tiled->bytesPerTile() / 16384);
    session->setMemoryLimit(16 * 4 * blocksPerTile);
    {
        std::unique_ptr<RowProviderInterface> rows(tiled->read(tiled->size(), Offset(0, 0), 4));
        DataBuffer row(rows->bytesPerRow());
        rows->getNextRow(row);
        EXPECT_EQ(dynamic_cast<Job*>(rows.get())->grant().units, 2);
    }
    expectReadsMatch(picture);
}

// The narrower column kernels, which processors without AVX2 or SSE2 run, against the
// same reference as the widest one that runs by default.
TEST_P(ComposerReads, NarrowerKernelsReadTheSame)
{
    const Picture picture = writePattern(*tiled, GetParam().clearValue, checkerSkip);
    const ProcessorFeatureFlags saved = g_processorFeatures;
    for (bool sse2 : {true, false}) {
        SCOPED_TRACE(sse2 ? "SSE2" : "plain");
        platform::forceCpuFeaturesOff(platform::kCpuAvx2);
        g_processorFeatures.sse2 = sse2 ? kFeatureUsable : kFeatureUnusable;
        expectReadsMatch(picture);
    }
    platform::forceCpuFeaturesOff(0);
    g_processorFeatures = saved;
}

// Budgets from one tile to more than the longest band (of rows or of columns), with low
// marks at a third, two thirds and just above it: every way of holding tiles reads the
// same.
TEST_P(ComposerReads, EveryBudgetReadsTheSame)
{
    const Picture picture = writePattern(*tiled, GetParam().clearValue, checkerSkip);
    const int blocksPerTile = std::max(1, tiled->bytesPerTile() / 16384);
    int down = 0;
    int across = 0;
    tiled->tileGrid(down, across);
    const int bandBlocks = std::max(down, across) * blocksPerTile;
    for (int lowMarkBlocks : {bandBlocks / 3, bandBlocks * 2 / 3, bandBlocks + blocksPerTile}) {
        SCOPED_TRACE(::testing::Message() << "low mark " << lowMarkBlocks << " blocks, band " << bandBlocks);
        session->setMemoryLimit(std::max(24, 16 * (lowMarkBlocks * 4 / 3 + 1)));
        expectReadsMatch(picture);
    }
}

// Bands of seven tiles, the first and last in part, with less memory than a band: rows
// read a few lines of every tile of the band at a time, the last few fewer.
TEST_P(ComposerReads, WideBandsBelowTheBudgetReadTheSame)
{
    std::unique_ptr<DataModel> model(GetParam().makeModel());
    const int t = tiled->tileWidth();
    Image wide(Size(t * 15 / 2, t * 3 / 2), model.get(), ImagePixel(model->pixelType(), GetParam().clearValue),
               GetParam().tileSize);
    TiledImage& wideTiled = tiledOf(wide);
    const Picture picture = writePattern(wideTiled, GetParam().clearValue, checkerSkip);
    const int blocksPerTile = std::max(1, wideTiled.bytesPerTile() / 16384);
    session->setMemoryLimit(std::max(24, 16 * (8 * blocksPerTile / 3 + 1)));
    const Region r{t / 2 + 3, 5, wideTiled.size().width - t, wideTiled.size().height - 9};
    for (int orientation = 4; orientation < 8; ++orientation) {
        SCOPED_TRACE(orientation);
        std::unique_ptr<RowProviderInterface> rows(wideTiled.read(Size(r.w, r.h), Offset(r.x, r.y), orientation));
        DataBuffer first(rows->bytesPerRow());
        rows->getNextRow(first);
        EXPECT_LT(dynamic_cast<Job*>(rows.get())->grant().units, 7);
        rows.reset(wideTiled.read(Size(r.w, r.h), Offset(r.x, r.y), orientation));
        EXPECT_EQ(differenceFromOriented(*rows, bits, picture, r.x, r.y, r.w, r.h, orientation), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ComposerReads, ::testing::ValuesIn(modelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class ComposerBehaviour : public SessionTest {
protected:
    Image makeImage(Size size = Size(300, 300))
    {
        DataModel model(DataModelAttributes::kEightBit, 8);
        return Image(size, &model, ImagePixel(DataModelAttributes::kEightBit, 9), DataModelAttributes::kTile128);
    }
    int blocksInUse() { return dynamic_cast<WindowsJobManager*>(session->jobManager())->blocksInUse(); }
};

TEST_F(ComposerBehaviour, SkippingRowsLoadsNoTile)
{
    Image image = makeImage();
    const Picture picture = writePattern(tiledOf(image), 9, nullptr);
    for (int orientation : {0, 4, 7}) {
        std::unique_ptr<RowProviderInterface> rows(image.rep(image)->read(Size(300, 300), Offset(0, 0), orientation));
        auto* composer = dynamic_cast<RowComposer*>(rows.get());
        ASSERT_NE(composer, nullptr);
        // A whole band skipped takes no memory at all.
        for (int i = 0; i < 200; ++i)
            composer->skipRow();
        EXPECT_EQ(blocksInUse(), 0);
        EXPECT_EQ(rows->rowsRemaining(), 100);
        // Rows read after skips are the rows at that position.
        const Picture expected = orientedRegion(picture, 0, 0, 300, 300, orientation);
        DataBuffer row(rows->bytesPerRow());
        for (int r = 200; r < 300; ++r) {
            if (r % 2) {
                composer->skipRow();
                continue;
            }
            rows->getNextRow(row);
            for (int c = 0; c < 300; ++c)
                ASSERT_EQ(pixelAt(row.data(), c, 8), expected.at(c, r)) << orientation << " " << r << " " << c;
        }
        EXPECT_EQ(rows->rowsRemaining(), 0);
    }
}

// A band of columns 21 tiles long read with room for 12 tiles: most of the grant holds
// the columns stitched ahead, a tile at a time the rest.
TEST_F(ComposerBehaviour, LongBandsReadTheSameWithMostOfTheGrantAhead)
{
    Image image = makeImage(Size(300, 2600));
    const Picture picture = writePattern(tiledOf(image), 9, nullptr);
    session->setMemoryLimit(16 * 18);
    for (int orientation = 0; orientation < 8; ++orientation) {
        std::unique_ptr<RowProviderInterface> rows(Image::rep(image)->read(Size(300, 2600), Offset(0, 0), orientation));
        EXPECT_EQ(readAll(*rows, 8), orientedRegion(picture, 0, 0, 300, 2600, orientation)) << orientation;
    }
}

// Tiles written while a read is under way show from the next band the read reaches on;
// the rows of the band it holds whole stay as they were when it was read.
TEST_F(ComposerBehaviour, TilesWrittenWhileReadShowFromTheNextBandOn)
{
    for (int budget : {51200, 16 * 3, 24}) {
        for (int orientation = 0; orientation < 8; ++orientation) {
            SCOPED_TRACE(::testing::Message() << "budget " << budget << " orientation " << orientation);
            session->setMemoryLimit(budget);
            Image image = makeImage();
            TiledImage& tiled = tiledOf(image);
            const Picture before = writePattern(tiled, 9, nullptr);
            const Picture expectedBefore = orientedRegion(before, 0, 0, 300, 300, orientation);
            std::unique_ptr<RowProviderInterface> rows(tiled.read(Size(300, 300), Offset(0, 0), orientation));
            const auto bandOf = [&](int r) {
                const Offset at = orientedPosition(0, 0, 300, 300, orientation, r, 0);
                return (orientation < 4 ? at.x : at.y) / 128;
            };
            DataBuffer row(rows->bytesPerRow());
            for (int r = 0; r < 10; ++r)
                rows->getNextRow(row);
            std::vector<unsigned char> tile(size_t(tiled.bytesPerTile()), 0x33);
            for (int tileRow = 0; tileRow < 3; ++tileRow)
                for (int tileColumn = 0; tileColumn < 3; ++tileColumn)
                    tiled.writeTile({tileRow, tileColumn}, tile.data());
            for (int r = 10; r < 300; ++r) {
                rows->getNextRow(row);
                const bool firstBand = bandOf(r) == bandOf(0);
                if (firstBand && budget < 51200)
                    continue;  // read on each visit of the band: before or after the write
                for (int c = 0; c < 300; ++c)
                    ASSERT_EQ(pixelAt(row.data(), c, 8), firstBand ? expectedBefore.at(c, r) : 0x33u)
                        << "row " << r << " pixel " << c;
            }
        }
    }
}

TEST_F(ComposerBehaviour, ShapeAndJobFigures)
{
    Image image = makeImage();
    std::unique_ptr<RowProviderInterface> columns(Image::rep(image)->read(Size(100, 40), Offset(120, 10), 1));
    EXPECT_EQ(columns->size(), Size(40, 100));
    EXPECT_EQ(columns->bytesPerRow(), 40);
    EXPECT_FALSE(columns->hasSpans());
    int start = -1;
    int length = -1;
    EXPECT_TRUE(columns->getNextSpan(start, length));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 40);
    auto* job = dynamic_cast<Job*>(columns.get());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->bytesPerUnit(), 128 * 128);
    int counts[2] = {0, 0};
    job->getUnitCounts(counts);
    // Columns 120..219 touch tile columns 0 to 1; rows 10..49 one tile row.
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 1);

    std::unique_ptr<RowProviderInterface> rows(Image::rep(image)->read(Size(10, 10), Offset(0, 0), 4));
    DataBuffer row(rows->bytesPerRow());
    for (int i = 0; i < 10; ++i)
        rows->getNextRow(row);
    // After the last row the buffer is left alone.
    row.data()[0] = 77;
    rows->getNextRow(row);
    EXPECT_EQ(row.data()[0], 77);
    EXPECT_EQ(Image::rep(image)->read(Size(10, 10), Offset(0, 0), 8), nullptr);
}

TEST_F(ComposerBehaviour, RegionsOutsideTheImageAreRefused)
{
    Image image = makeImage(Size(100, 100));
    ImageRep* rep = Image::rep(image);
    const struct {
        Size size;
        Offset origin;
    } outside[] = {{{10, 10}, {95, 95}}, {{10, 10}, {-1, 0}}, {{0, 5}, {0, 0}}, {{101, 1}, {0, 0}},
                   {{1, 1}, {100, 0}}, {{0x7FFFFFFF, 1}, {5, 0}}};
    for (const auto& o : outside) {
        const PixaExceptionPtr e = catchPixa([&] { delete rep->read(o.size, o.origin, 4); });
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(errorOf(*e), 0);
        EXPECT_STREQ(static_cast<const char*>(e->getMessage().data()), "Image::read: Region Out Of Bounds");
    }
    std::unique_ptr<RowProviderInterface> edge(rep->read(Size(10, 10), Offset(90, 90)));
    EXPECT_EQ(edge->size(), Size(10, 10));
}

}  // namespace
