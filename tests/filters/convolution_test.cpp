// Convolution and median filters against plain references: every kernel of the catalogue
// and callers' kernels computed cell by cell in double precision, medians by sorting, on
// random gray images including ones narrower and lower than the kernel; the worked
// edge values; and what cannot be built.

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/internal/convolve_matrix.h"
#include "imaging/filters/internal/matrix_filter.h"
#include "tests/filters/row_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Pixa;
using namespace PixaTest;
using InternalFilters::ConvolveMatrix;
using InternalFilters::MatrixFilter;

namespace {

using Gray = std::vector<std::vector<uint8_t>>;  // [y][x]

Gray randomGray(int width, int height, uint32_t seed)
{
    Gray image(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[size_t(y)][size_t(x)] = noise(uint32_t(x), uint32_t(y), seed);
    return image;
}

// The filter that receives the returned pointer takes it over. The row function keeps its own copy
// of the image, so rows stay readable after the caller's image is gone.
RowProviderInterface* rowsOfGray(const Gray& image, const DataModel& model = RgbGrayModel())
{
    const int width = image.empty() ? 0 : int(image[0].size());
    return new GeneratedRows(model, Size(width, int(image.size())), [image](int y, uint8_t* row) {
        std::copy(image[size_t(y)].begin(), image[size_t(y)].end(), row);
    });
}

// Pulls rows until rowsRemaining is 0. The image needs at least one row, since image[0] gives the
// width. An invalid filter is reported without stopping; it yields no rows, so the caller's size
// comparison fails as well.
Gray filtered(const Gray& image, const InternalFilters::MatrixInterface& matrix)
{
    MatrixFilter filter(rowsOfGray(image), &matrix);
    EXPECT_TRUE(filter.isValid());
    Gray out;
    DataBuffer row(filter.bytesPerRow());
    while (filter.rowsRemaining() > 0) {
        filter.getNextRow(row);
        // bytesPerRow may exceed the width, so the copy ends at the image's last pixel and leaves
        // padding out.
        out.emplace_back(row.data(), row.data() + image[0].size());
    }
    return out;
}

// The cells of pixel (x, y)'s neighbourhood that lie inside the image, with their
// kernel index.
void forNeighbourhood(const Gray& image, int x, int y, int rows, int columns,
                      const std::function<void(int cell, uint8_t value)>& f)
{
    const int height = int(image.size());
    const int width = int(image[0].size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Integer halving centres an odd kernel on the pixel: 5 rows reach from y - 2 to y +
            // 2. At corner (0, 0) a 3x3 kernel loses its first row and column, and f is called for
            // cells 4, 5, 7 and 8.
            const int iy = y - rows / 2 + r;
            const int ix = x - columns / 2 + c;
            if (iy >= 0 && iy < height && ix >= 0 && ix < width)
                f(r * columns + c, image[size_t(iy)][size_t(ix)]);
        }
}

// Sums weight times level over the cells inside the image and divides by the full divisor even at
// the border, so an absent cell counts as 0. Levels are read from the input and not from out,
// where earlier results would leak into later sums.
Gray referenceConvolution(const Gray& image, int rows, int columns, int divisor, const std::vector<int>& weights)
{
    Gray out = image;
    for (int y = 0; y < int(image.size()); ++y)
        for (int x = 0; x < int(image[0].size()); ++x) {
            double sum = 0;
            forNeighbourhood(image, x, y, rows, columns,
                             [&](int cell, uint8_t v) { sum += double(weights[size_t(cell)]) * v; });
            // Truncation goes toward zero: 809 / 9 = 89.9 becomes 89, and -0.5 becomes 0. The
            // clamp must precede the cast, because converting a double outside the range of
            // uint8_t is undefined.
            out[size_t(y)][size_t(x)] = uint8_t(std::clamp(std::trunc(sum / divisor), 0.0, 255.0));
        }
    return out;
}

Gray referenceMedian(const Gray& image, int rows, int columns)
{
    Gray out = image;
    for (int y = 0; y < int(image.size()); ++y)
        for (int x = 0; x < int(image[0].size()); ++x) {
            std::vector<uint8_t> values;
            forNeighbourhood(image, x, y, rows, columns, [&](int, uint8_t v) { values.push_back(v); });
            std::sort(values.begin(), values.end());
            // An even count gives the lower of the two middle values: 9 cells pick index 4, 6 pick
            // index 2, 4 pick index 1. The list is never empty, as the pixel itself lies inside
            // the image.
            out[size_t(y)][size_t(x)] = values[(values.size() - 1) / 2];
        }
    return out;
}

// One kernel with rows x columns weights, row by row: cell (r, c) is at r * columns + c, the index
// forNeighbourhood hands out.
struct CatalogueEntry {
    int rows;
    int columns;
    int divisor;
    std::vector<int> weights;
};

// The catalogue as written down for callers, kept apart from the library's own table.
const std::vector<CatalogueEntry>& catalogue()
{
    // A kernel's position here is its code, from 0 to 24. Reordering entries would compare kernels
    // with the wrong weights; the tests below refer to codes 1, 4, 11 and 23 by the same
    // numbering.
    static const std::vector<CatalogueEntry> entries = {
        {3, 3, 6, {0, 1, 0, 1, 2, 1, 0, 1, 0}},
        {3, 3, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {3, 3, 10, {1, 1, 1, 1, 2, 1, 1, 1, 1}},
        {3, 3, 16, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
        {3, 3, 1, {0, -1, 0, -1, 5, -1, 0, -1, 0}},
        {3, 3, 9, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
        {3, 3, 1, {1, -2, 1, -2, 5, -2, 1, -2, 1}},
        {3, 3, 1, {0, 0, 0, -1, 1, 0, 0, 0, 0}},
        {3, 3, 1, {0, -1, 0, 0, 1, 0, 0, 0, 0}},
        {3, 3, 1, {-1, 0, 0, 0, 1, 0, 0, 0, 0}},
        {3, 3, 1, {0, 1, 0, 1, -4, 1, 0, 1, 0}},
        {3, 3, 1, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
        {3, 3, 1, {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
        {3, 3, 1, {1, -2, 1, -2, 4, -2, 1, -2, 1}},
        {3, 3, 1, {1, 1, 1, 1, -2, 1, -1, -1, -1}},
        {3, 3, 1, {1, 1, 1, -1, -2, 1, -1, -1, 1}},
        {3, 3, 1, {-1, 1, 1, -1, -2, 1, -1, 1, 1}},
        {3, 3, 1, {-1, -1, 1, -1, -2, 1, 1, 1, 1}},
        {3, 3, 1, {-1, -1, -1, 1, -2, 1, 1, 1, 1}},
        {3, 3, 1, {1, -1, -1, 1, -2, -1, 1, 1, 1}},
        {3, 3, 1, {1, 1, -1, 1, -2, -1, 1, 1, -1}},
        {3, 3, 1, {1, 1, 1, 1, -2, -1, 1, -1, -1}},
        {3, 3, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {5, 3, 1, {-1, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1}},
        {3, 5, 1, {-1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
    };
    return entries;
}

// Sizes that put every pixel at an edge, a few that leave an interior, and ones narrower
// or lower than the kernels.
const Size kSizes[] = {{1, 1}, {2, 7}, {7, 2}, {3, 3}, {4, 5}, {37, 23}, {64, 9}};

// ASSERT leaves this function but not the test that called it, so the caller goes on with its next
// size after a mismatch. The casts to int make a failing pixel print as a number, not a character.
void expectSame(const Gray& actual, const Gray& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t y = 0; y < expected.size(); ++y)
        for (size_t x = 0; x < expected[y].size(); ++x)
            ASSERT_EQ(int(actual[y][x]), int(expected[y][x])) << what << " at (" << x << ", " << y << ")";
}

TEST(Convolution, EveryCatalogueKernelEqualsTheReference)
{
    // Each code below kCatalogueSize indexes the list above, so a kernel added to the library
    // needs an entry there too, or the index runs past the end.
    for (int code = 0; code < ConvolveMatrix::kCatalogueSize; ++code) {
        const CatalogueEntry& k = catalogue()[size_t(code)];
        const ConvolveMatrix matrix(code);
        ASSERT_EQ(matrix.numRows(), k.rows);
        ASSERT_EQ(matrix.numColumns(), k.columns);
        for (const Size& size : kSizes) {
            const Gray image = randomGray(size.width, size.height, uint32_t(code));
            expectSame(filtered(image, matrix), referenceConvolution(image, k.rows, k.columns, k.divisor, k.weights),
                       "kernel " + std::to_string(code) + " on " + std::to_string(size.width) + "x" +
                           std::to_string(size.height));
        }
    }
}

TEST(Convolution, CallersKernelsEqualTheReference)
{
    // Any size; a negative divisor; weights whose sums pass the float-exact range, and
    // weights whose sums would overflow 32 bits.
    const struct {
        int rows;
        int columns;
        int divisor;
        std::vector<int> weights;
    } kernels[] = {
        {1, 1, 1, {2}},
        {5, 5, 25, std::vector<int>(25, 1)},
        {3, 7, -3, {1, -2, 3, -4, 5, -6, 7, 7, -6, 5, -4, 3, -2, 1, 0, 1, 0, 2, 0, 3, 0}},
        {3, 3, 7, {100000, -90000, 1, 2, 3, 4, 5, 6, -70001}},
        {3, 3, 1000000007, {2000000000, 2000000000, -2000000000, 5, 6, 7, 8, 9, 10}},
    };
    // In the fourth kernel 100000 x 255 = 25500000 passes 2^24 = 16777216, beyond which float
    // skips integers. In the last, 2000000000 x 255 = 510000000000 needs 39 bits. Both stay far
    // below 2^53, so the reference sums in double are exact.
    for (const auto& k : kernels) {
        const ConvolveMatrix matrix(k.rows, k.columns, k.divisor, k.weights.data());
        for (const Size& size : kSizes) {
            const Gray image = randomGray(size.width, size.height, 7);
            expectSame(filtered(image, matrix), referenceConvolution(image, k.rows, k.columns, k.divisor, k.weights),
                       std::to_string(k.rows) + "x" + std::to_string(k.columns) + " on " +
                           std::to_string(size.width) + "x" + std::to_string(size.height));
        }
    }
}

TEST(Convolution, MedianOfEverySizeEqualsSorting)
{
    const Size kernelSizes[] = {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {3, 5}, {5, 1}, {9, 3}};
    for (const Size& k : kernelSizes) {
        // A median has no size until setSize is called, which must happen before the filter gets
        // it. setSize takes rows first while Size is width first: {5, 1} becomes 1 row of 5
        // columns.
        ConvolveMatrix matrix(ConvolveMatrix::kMedian);
        matrix.setSize(k.height, k.width);
        for (const Size& size : kSizes) {
            const Gray image = randomGray(size.width, size.height, 3);
            expectSame(filtered(image, matrix), referenceMedian(image, k.height, k.width),
                       "median " + std::to_string(k.height) + "x" + std::to_string(k.width));
        }
    }
}

// The median of a photograph-like image whose values repeat often, where ties matter.
TEST(Convolution, MedianWithManyEqualValues)
{
    Gray image = randomGray(41, 17, 11);
    // Leaves the four levels 0, 64, 128 and 192; for example 200 / 64 * 64 = 192.
    for (auto& row : image)
        for (auto& v : row)
            v = uint8_t(v / 64 * 64);
    ConvolveMatrix matrix(ConvolveMatrix::kMedian);
    matrix.setSize(3, 3);
    expectSame(filtered(image, matrix), referenceMedian(image, 3, 3), "median of four levels");
}

TEST(Convolution, WorkedEdgeValues)
{
    const Gray uniform(5, std::vector<uint8_t>(6, 90));
    // Kernel 1 keeps the interior and darkens the border: a corner has four of nine
    // cells, an edge six, and the divisor stays 9.
    const Gray box = filtered(uniform, ConvolveMatrix(1));
    EXPECT_EQ(box[2][2], 90);
    EXPECT_EQ(box[0][0], 40);
    EXPECT_EQ(box[0][2], 60);
    // Kernel 11 gives 0 in the interior; at a corner 8 x 90 - 3 x 90 = 450, clamped.
    const Gray edges = filtered(uniform, ConvolveMatrix(11));
    EXPECT_EQ(edges[2][2], 0);
    EXPECT_EQ(edges[0][0], 255);

    // The median of a corner takes its four set cells and returns the second smallest.
    const Gray corner = {{9, 1, 200}, {5, 3, 200}, {200, 200, 200}};
    ConvolveMatrix median(ConvolveMatrix::kMedian);
    median.setSize(3, 3);
    // The set cells 9, 1, 5 and 3 sort to 1, 3, 5, 9, and index (4 - 1) / 2 = 1 holds 3. Counting
    // the five absent cells as 0 would return 0 instead.
    EXPECT_EQ(filtered(corner, median)[0][0], 3);
}

TEST(Convolution, MatrixCellsAndClones)
{
    ConvolveMatrix matrix(4);  // sharpen, divisor 1
    const uint8_t row[] = {10, 20, 30};
    // Every matrix row gets the levels 10, 20, 30, so the neighbours above and below the centre
    // are both 20 and the value is 100 - 80 = 20.
    for (int r = 0; r < 3; ++r)
        matrix.setRow(r, row);
    EXPECT_EQ(matrix.value(), 20 * 5 - 20 - 10 - 30 - 20);
    matrix.clearValue(1, 0);  // the left neighbour goes
    EXPECT_EQ(matrix.value(), 20 * 5 - 20 - 30 - 20);
    matrix.clearRow(0);
    matrix.setValue(0, 1, 1);
    // The left neighbour is still cleared, and the single 1 stands in for the whole top row: 100 -
    // 51 = 49.
    EXPECT_EQ(matrix.value(), 20 * 5 - 1 - 30 - 20);

    ConvolveMatrix median(ConvolveMatrix::kMedian);
    median.setSize(5, 3);
    std::unique_ptr<InternalFilters::MatrixInterface> copy(median.clone());
    EXPECT_EQ(copy->numRows(), 5);
    EXPECT_EQ(copy->numColumns(), 3);
    EXPECT_EQ(copy->value(), 0);  // nothing set yet

    const int weights[] = {1, 2, 3};
    ConvolveMatrix own(1, 3, 2, weights);
    // The clone has to bring the weights and the divisor with it: 10 x 1 + 20 x 2 + 30 x 3 = 140,
    // halved to 70.
    std::unique_ptr<InternalFilters::MatrixInterface> ownCopy(own.clone());
    ownCopy->setRow(0, row);
    EXPECT_EQ(ownCopy->value(), (10 + 40 + 90) / 2);
}

// Gives the code of an ImageFilterException, and -1 both when f throws nothing and when it throws
// another Pixa exception, so comparing with the expected code fails in either case.
int errorOfThrow(const std::function<void()>& f)
{
    const PixaExceptionPtr e = catchPixa(f);
    if (!e || !dynamic_cast<ImageFilterException*>(e.get()))
        return -1;
    return errorOf(*e);
}

TEST(Convolution, RefusesWhatCannotBeBuilt)
{
    const int weights[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Covers codes outside the catalogue, a zero divisor, even, zero, negative and too long sides,
    // null weights, a size set on a catalogue kernel, and cells outside the matrix. Kernel 23 has
    // rows 0 to 4, so row 5 is the first beyond it. The last median has no size yet, hence no cell
    // (0, 0).
    const std::function<void()> refused[] = {
        [] { ConvolveMatrix(26); },
        [] { ConvolveMatrix(-1); },
        [] { ConvolveMatrix(1000); },
        [&] { ConvolveMatrix(3, 3, 0, weights); },
        [&] { ConvolveMatrix(2, 3, 1, weights); },
        [&] { ConvolveMatrix(3, 0, 1, weights); },
        [] { ConvolveMatrix(3, 3, 1, nullptr); },
        [] { ConvolveMatrix(257, 1, 1, std::vector<int>(257, 1).data()); },
        [] { ConvolveMatrix(ConvolveMatrix::kMedian).setSize(2, 3); },
        [] { ConvolveMatrix(ConvolveMatrix::kMedian).setSize(3, 4); },
        [] { ConvolveMatrix(ConvolveMatrix::kMedian).setSize(257, 3); },
        [] { ConvolveMatrix(ConvolveMatrix::kMedian).setSize(-1, 3); },
        [] { ConvolveMatrix(3).setSize(3, 3); },
        [] { ConvolveMatrix(3).setValue(3, 0, 1); },
        [] { ConvolveMatrix(3).clearValue(0, -1); },
        [] { ConvolveMatrix(23).clearRow(5); },
        [] {
            const uint8_t data[4] = {};
            ConvolveMatrix(3).setRow(0, 1, 3, data);
        },
        [] { ConvolveMatrix(ConvolveMatrix::kMedian).setValue(0, 0, 1); },
    };
    for (size_t i = 0; i < std::size(refused); ++i)
        EXPECT_EQ(errorOfThrow(refused[i]), 2) << "case " << i;
}

TEST(Convolution, FilterRefusesAMedianWithoutSizeAndKeepsNoInput)
{
    const ConvolveMatrix median(ConvolveMatrix::kMedian);
    bool deleted = false;
    // The constructor throws, so no MatrixFilter destructor runs; the flag shows that the input
    // handed over is deleted all the same.
    const PixaExceptionPtr e = catchPixa([&] {
        MatrixFilter filter(new GeneratedRows(RgbGrayModel(), Size(4, 4), [](int, uint8_t*) {}, &deleted), &median);
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(errorOf(*e), 2);
    EXPECT_STREQ(e->getMessage().c_str(), "MatrixFilter");
    EXPECT_TRUE(deleted);

    // Still true from the first half, the flag must be reset before it can tell anything about the
    // null matrix.
    deleted = false;
    EXPECT_EQ(errorOfThrow([&] {
                  MatrixFilter filter(new GeneratedRows(RgbGrayModel(), Size(4, 4), [](int, uint8_t*) {}, &deleted),
                                      nullptr);
              }),
              2);
    EXPECT_TRUE(deleted);
}

TEST(Convolution, InputsOtherThanEightBitGrayAreNotFiltered)
{
    const ConvolveMatrix box(1);
    bool deleted = false;
    {
        // Unlike a bad matrix, an unsuitable input raises no exception: the filter is built,
        // reports itself invalid and offers 0 rows, so a pull loop ends at once. The block ends
        // the filter's life before the flag is read.
        MatrixFilter rgb(new GeneratedRows(RgbModel(), Size(4, 4), [](int, uint8_t*) {}, &deleted), &box);
        EXPECT_FALSE(rgb.isValid());
        EXPECT_EQ(rgb.rowsRemaining(), 0);
    }
    EXPECT_TRUE(deleted);

    // Generic 8-bit rows are taken as gray levels.
    const Gray image = randomGray(9, 6, 5);
    MatrixFilter generic(rowsOfGray(image, DataModel(DataModelAttributes::kGeneric, DataModelAttributes::kEightBit)),
                         &box);
    ASSERT_TRUE(generic.isValid());
    const std::vector<Bytes> rows = pullAll(generic);
    const Gray expected = referenceConvolution(image, 3, 3, 9, catalogue()[1].weights);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t y = 0; y < rows.size(); ++y)
        EXPECT_TRUE(std::equal(expected[y].begin(), expected[y].end(), rows[y].begin())) << "row " << y;
}

// A matrix of the caller's own kind goes through the interface for every pixel; one that
// derives from the library's matrix must not be mistaken for it.
class CountingMedian : public ConvolveMatrix {
public:
    // Setting the size here makes a new object usable at once, which clone relies on. The clone
    // starts with no cells set.
    CountingMedian() : ConvolveMatrix(kMedian) { setSize(3, 3); }
    MatrixInterface* clone() const override { return new CountingMedian; }
    // 255 - m differs from m for every whole m, so a pixel computed without this override fails
    // the test.
    unsigned char value() override { return uint8_t(255 - ConvolveMatrix::value()); }
};

TEST(Convolution, DerivedMatricesDecideEveryPixel)
{
    const Gray image = randomGray(20, 6, 9);
    const CountingMedian inverted;
    const Gray out = filtered(image, inverted);
    const Gray expected = referenceMedian(image, 3, 3);
    for (size_t y = 0; y < out.size(); ++y)
        for (size_t x = 0; x < out[y].size(); ++x)
            ASSERT_EQ(out[y][x], 255 - expected[y][x]);
}

}  // namespace
