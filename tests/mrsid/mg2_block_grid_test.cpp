// The block grid of the indexed decoder: the records a rectangle meets, found through
// the grid, against a search over every record.

#include "mg2_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Nimbrel;
using namespace Mg2Test;

namespace {

// Builds a random tiling, writes it to a forged stream and checks the indexed decoder against the
// edges and records it came from. makeGrid feeds both tests: the first compares the iterator's
// visits with a plain search through meets, the second compares the grid's shape and cells with
// the edges. An edge list has one entry more than there are columns or rows, so column c spans
// columnEdges[c] through columnEdges[c + 1] - 1.
struct Grid {
    Forge::Image image;
    std::vector<int32_t> columnEdges;  // every column's first x, then the end
    std::vector<int32_t> rowEdges;
};

// Subband 0 tiled by columns and rows of unequal sizes in an order other than raster,
// with some cells left out; subband 1 a single record; the rest without records.
Grid makeGrid(std::mt19937& random)
{
    Grid grid;
    grid.image.numBands = 1;
    grid.image.numLevels = 1;
    grid.image.subbands.resize(4);
    // Columns are 5 to 44 wide, except that the last is cut off at 200 and can be as narrow as 1.
    for (int32_t edge = 0; edge < 200; edge += 5 + int32_t(random() % 40))
        grid.columnEdges.push_back(edge);
    grid.columnEdges.push_back(200);
    for (int32_t edge = 0; edge < 150; edge += 3 + int32_t(random() % 50))
        grid.rowEdges.push_back(edge);
    grid.rowEdges.push_back(150);
    std::vector<Forge::Record> records;
    // A cell survives with a chance of four in five. Record corners are inclusive, hence the - 1:
    // edges 0 and 12 give x from 0 to 11, and the next column starts at 12.
    for (size_t c = 0; c + 1 < grid.columnEdges.size(); ++c)
        for (size_t r = 0; r + 1 < grid.rowEdges.size(); ++r)
            if (random() % 5 != 0)
                records.push_back(record(grid.columnEdges[c], grid.rowEdges[r], grid.columnEdges[c + 1] - 1,
                                         grid.rowEdges[r + 1] - 1));
    // Shuffling separates a record's index from its place, so a decoder that took stream order for
    // raster order would fail.
    std::shuffle(records.begin(), records.end(), random);
    for (auto& r : records)
        r.bands.resize(1);
    grid.image.subbands[0].records = records;
    Forge::Record single = record(0, 0, 9, 9);
    single.bands.resize(1);
    grid.image.subbands[1].records = {single};
    return grid;
}

// Both rectangles include their last column and row, so sharing one coordinate is enough: a record
// over x 0 to 9 meets a rectangle starting at 9 but not one starting at 10.
bool meets(const Forge::Record& r, const Rectangle& rect)
{
    return r.x0 <= rect.x1 && rect.x0 <= r.x1 && r.y0 <= rect.y1 && rect.y0 <= r.y1;
}

TEST(Mg2BlockGrid, RandomRectanglesVisitTheRecordsTheyMeetColumnByColumn)
{
    std::mt19937 random(5209);
    for (int round = 0; round < 8; ++round) {
        const Grid grid = makeGrid(random);
        const auto& records = grid.image.subbands[0].records;
        for (bool cache : {false, true}) {
            auto decoder = open(Kind::Indexed, Forge::write(grid.image).bytes, false, cache);
            decoder->beginAccess();
            for (int query = 0; query < 60; ++query) {
                int32_t xa = int32_t(random() % 200), xb = int32_t(random() % 200);
                int32_t ya = int32_t(random() % 150), yb = int32_t(random() % 150);
                const Rectangle rect(Point(std::min(xa, xb), std::min(ya, yb)), Point(std::max(xa, xb), std::max(ya, yb)));
                std::vector<uint32_t> expected;
                for (uint32_t j = 0; j < records.size(); ++j)
                    if (meets(records[j], rect))
                        expected.push_back(j);
                // The iterator must go down one column before moving to the next. Each cell gives
                // at most one record, so no two records share a corner and only one order is
                // right.
                std::sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
                    return std::pair(records[a].x0, records[a].y0) < std::pair(records[b].x0, records[b].y0);
                });
                std::vector<uint32_t> visited;
                for (auto it = decoder->createIterator(0, rect); it->current(); it->next()) {
                    visited.push_back(it->current()->getBlockIndex());
                    const Forge::Record& r = records[visited.back()];
                    EXPECT_EQ(it->current()->getRectangle(), Rectangle(Point(r.x0, r.y0), Point(r.x1, r.y1)));
                }
                ASSERT_EQ(visited, expected) << "round " << round << " rectangle " << rect.x0 << "," << rect.y0
                                             << " - " << rect.x1 << "," << rect.y1;
            }
            decoder->endAccess();
        }
    }
}

TEST(Mg2BlockGrid, GridShapeHolesAndSingleRecordSubbands)
{
    std::mt19937 random(17);
    const Grid grid = makeGrid(random);
    auto decoder = open(Kind::Indexed, Forge::write(grid.image).bytes);
    // The cast to a reference throws std::bad_cast if the decoder is not the indexed kind.
    const Mg2BlockGrid& g = dynamic_cast<Mg2IndexedDataDecoder&>(*decoder).getGrid();
    const uint32_t columns = uint32_t(grid.columnEdges.size() - 1);
    const uint32_t rows = uint32_t(grid.rowEdges.size() - 1);
    // These are assertions because the loops below pass column and row numbers taken from the
    // edges to the grid.
    ASSERT_EQ(g.getColumns(0), columns);
    ASSERT_EQ(g.getRows(0), rows);
    int32_t widest = 0;
    for (uint32_t c = 0; c < columns; ++c) {
        EXPECT_EQ(g.getColumnStart(0, c), grid.columnEdges[c]);
        widest = std::max(widest, grid.columnEdges[c + 1] - grid.columnEdges[c]);
    }
    EXPECT_EQ(g.getMaxColumnWidth(0), widest);
    const auto& records = grid.image.subbands[0].records;
    uint32_t holes = 0;
    for (uint32_t c = 0; c < columns; ++c)
        for (uint32_t r = 0; r < rows; ++r) {
            // A filled cell holds the record's index in its subband, which is its place in the
            // shuffled order.
            const uint32_t cell = g.getCell(0, c, r);
            if (cell == Mg2BlockGrid::kEmptyCell) {
                ++holes;
                continue;
            }
            EXPECT_EQ(records[cell].x0, grid.columnEdges[c]);
            EXPECT_EQ(records[cell].y0, grid.rowEdges[r]);
        }
    // Filled cells have matching, distinct corners, so this count proves that no record is missing
    // from the grid. With 30 cells and 24 records, 6 holes must remain.
    EXPECT_EQ(holes, columns * rows - records.size());
    // Guards the test itself: without a hole the empty-cell branch would go untried.
    EXPECT_GT(holes, 0u);

    decoder->beginAccess();
    EXPECT_EQ(g.getColumns(1), 1u);
    EXPECT_EQ(g.getRows(1), 1u);
    EXPECT_EQ(g.getColumnWidth(1, 0), 10);
    for (const Rectangle& rect : {Rectangle(Point(0, 0), Point(0, 0)), Rectangle(Point(3, 4), Point(9, 9)),
                                  Rectangle(Point(9, 0), Point(9, 0))}) {
        auto it = decoder->createIterator(1, rect);
        ASSERT_NE(it->current(), nullptr);
        EXPECT_EQ(it->current()->getBlockIndex(), 0u);
        it->next();
        EXPECT_EQ(it->current(), nullptr);
    }
    // A subband without records still gives an iterator, which is at its end from the start.
    EXPECT_EQ(decoder->createIterator(2, Rectangle(Point(0, 0), Point(5, 5)))->current(), nullptr);
    decoder->endAccess();
}

}  // namespace
