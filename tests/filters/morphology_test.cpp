// Erosion and dilation against a pixel-by-pixel reference of their rules (neighbours
// beyond the ends set for erosion and unset for dilation, the row itself above the
// first and below the last), on random bitonal images dense and sparse and on gray
// images made bitonal first; the worked cases; and the chains of buildMorphology.

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/values/data_model.h"
#include "imaging/filters/internal/morphology.h"
#include "tests/filters/row_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Pixa;
using namespace PixaTest;
using InternalFilters::Dilate;
using InternalFilters::Erode;

namespace {

using Bits = std::vector<std::vector<uint8_t>>;  // [y][x], 0 or 1

// density: set pixels per 256.
Bits randomBits(int width, int height, int density, uint32_t seed)
{
    // The same arguments must give the same noise, since the gray test calls noise a second time
    // to build its expected image.
    Bits image(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[size_t(y)][size_t(x)] = noise(uint32_t(x), uint32_t(y), seed) < density ? 1 : 0;
    return image;
}

RowProviderInterface* rowsOfBits(const Bits& image, bool* deleted = nullptr)
{
    const int width = int(image[0].size());
    // The lambda holds its own copy of the image, so the provider may outlive the caller's. At
    // least one row is needed, because the width comes from row 0.
    return new GeneratedRows(
        BitonalModel(), Size(width, int(image.size())),
        [image](int y, uint8_t* row) {
            // The leftmost pixel is the top bit: pixel 10 sets 0x20 in byte 1. Bits are only ORed
            // in, so the row buffer has to arrive cleared.
            for (size_t x = 0; x < image[size_t(y)].size(); ++x)
                if (image[size_t(y)][x])
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
        },
        deleted);
}

Bits pulled(RowProviderInterface& provider)
{
    // Undoes the packing of rowsOfBits and uses the provider up. For a width of 9, bits 0 to 8
    // become pixels and bits 9 to 15 are checked as padding.
    Bits out;
    const int width = provider.size().width;
    for (const Bytes& row : pullAll(provider)) {
        std::vector<uint8_t> bits(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x)
            bits[size_t(x)] = row[size_t(x) / 8] >> (7 - x % 8) & 1;
        // Bits past the width stay clear.
        for (size_t x = size_t(width); x < row.size() * 8; ++x)
            EXPECT_EQ(row[x / 8] >> (7 - x % 8) & 1, 0) << "padding bit " << x;
        out.push_back(bits);
    }
    return out;
}

// The neighbourhood byte of (x, y), bit 0 upper left, clockwise.
uint8_t neighbourhood(const Bits& image, int x, int y, int outside)
{
    const int height = int(image.size());
    const int width = int(image[0].size());
    // Read in pairs, these give bit 1 above, bit 3 right, bit 5 below and bit 7 left, with the
    // corners on the even bits. An element of 0x08 therefore selects the right neighbour and 0x80
    // the left.
    static const int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    static const int dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    uint8_t byte = 0;
    for (int b = 0; b < 8; ++b) {
        const int nx = x + dx[b];
        // In row 0 the upper three neighbours are read from row 0 itself, so bit 1 sees the
        // pixel's own value and bits 0 and 2 its left and right neighbours.
        const int ny = std::clamp(y + dy[b], 0, height - 1);  // the row stands in for itself
        // Only columns can be outside at this point, since the row was clamped before.
        const int v = nx < 0 || nx >= width ? outside : image[size_t(ny)][size_t(nx)];
        if (v)
            byte |= uint8_t(1 << b);
    }
    return byte;
}

Bits referenceErode(const Bits& image, uint8_t element)
{
    // Tests read the input and write to a copy, so a pixel already eroded does not count against
    // its neighbours. A set pixel stays if all neighbours selected by the element are set; element
    // 0 selects none and keeps everything.
    Bits out = image;
    for (size_t y = 0; y < image.size(); ++y)
        for (size_t x = 0; x < image[0].size(); ++x)
            if (image[y][x])
                out[y][x] = (neighbourhood(image, int(x), int(y), 1) & element) == element;
    return out;
}

Bits referenceDilate(const Bits& image, uint8_t element)
{
    // A clear pixel becomes set if at least one selected neighbour is set, and element 0 changes
    // nothing. The element says where to look from the pixel, so 0x08 grows shapes to the left.
    Bits out = image;
    for (size_t y = 0; y < image.size(); ++y)
        for (size_t x = 0; x < image[0].size(); ++x)
            if (!image[y][x])
                out[y][x] = (neighbourhood(image, int(x), int(y), 0) & element) != 0;
    return out;
}

void expectSame(const Bits& actual, const Bits& expected, const std::string& what)
{
    // The row counts are compared first because the loops index the actual image by the expected
    // one's rows. A failed ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t y = 0; y < expected.size(); ++y)
        for (size_t x = 0; x < expected[y].size(); ++x)
            ASSERT_EQ(int(actual[y][x]), int(expected[y][x])) << what << " at (" << x << ", " << y << ")";
}

// None, all, the four sides (0xAA), the four corners (0x55), single neighbours, and runs of
// adjacent ones such as 0x18 for right and lower right.
const uint8_t kElements[] = {0x00, 0xFF, 0xAA, 0x55, 0x01, 0x80, 0x18, 0x3C, 0x81};

TEST(Morphology, ErodeAndDilateEqualTheReference)
{
    // Widths lie just below, at and above 8 and 64, where bits cross into the next byte or word.
    // Heights of 1 make the row stand in for both its neighbours.
    const Size sizes[] = {{1, 1}, {1, 5}, {7, 1}, {8, 3}, {9, 4}, {63, 5}, {64, 6}, {65, 3}, {200, 7}};
    // Dense images, and sparse ones whose empty stretches dilation passes over.
    const int densities[] = {128, 200, 3};
    for (const Size& size : sizes)
        for (int density : densities)
            for (uint8_t element : kElements) {
                // The element doubles as the seed, so every element meets a different image.
                const Bits image = randomBits(size.width, size.height, density, element);
                const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                         " density " + std::to_string(density) + " element " +
                                         std::to_string(element);
                // Each filter gets a provider of its own, since it takes its input over and pulls
                // it to the end.
                Erode erode(rowsOfBits(image), element);
                ASSERT_TRUE(erode.isValid());
                expectSame(pulled(erode), referenceErode(image, element), "erode " + what);
                Dilate dilate(rowsOfBits(image), element);
                expectSame(pulled(dilate), referenceDilate(image, element), "dilate " + what);
            }
}

TEST(Morphology, SparseRowsAcrossManyEmptyWords)
{
    // Single pixels far apart, at word ends and starts, where the skip must stop.
    Bits image(5, std::vector<uint8_t>(300));
    // The pixels are spread by x % 5, so 63 falls in row 3 and 64 in row 4: neighbours across a
    // word boundary that also touch diagonally. 299 is the last pixel of its row.
    for (int x : {0, 63, 64, 127, 130, 191, 192, 255, 299})
        image[size_t(x % 5)][size_t(x)] = 1;
    for (uint8_t element : kElements) {
        Dilate dilate(rowsOfBits(image), element);
        expectSame(pulled(dilate), referenceDilate(image, element), "sparse dilate " + std::to_string(element));
    }
}

TEST(Morphology, GrayInputIsMadeBitonalFirst)
{
    const int width = 40;
    const int height = 9;
    Bits dark(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width)));
    auto gray = new GeneratedRows(RgbGrayModel(), Size(width, height), [&](int y, uint8_t* row) {
        for (int x = 0; x < width; ++x)
            row[x] = noise(uint32_t(x), uint32_t(y), 42);
    });
    // Levels below 128 are expected as set pixels, so 127 is ink and 128 is not.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            dark[size_t(y)][size_t(x)] = noise(uint32_t(x), uint32_t(y), 42) < 128;
    Dilate dilate(gray, 0x5A);
    ASSERT_TRUE(dilate.isValid());
    expectSame(pulled(dilate), referenceDilate(dark, 0x5A), "dilate of gray");
}

TEST(Morphology, WorkedCases)
{
    // A lone pixel has eight clear neighbours, so any element except 0 must erase it.
    Bits single(5, std::vector<uint8_t>(5));
    single[2][2] = 1;
    for (uint8_t element : {0x01, 0x08, 0xFF}) {
        Erode erode(rowsOfBits(single), element);
        EXPECT_EQ(pulled(erode)[2][2], 0) << int(element);
    }
    Erode keep(rowsOfBits(single), 0);
    EXPECT_EQ(pulled(keep), single);

    // With all eight neighbours selected, the pixel at (2, 2) grows to the 3 by 3 block from (1,
    // 1) to (3, 3).
    Dilate grow(rowsOfBits(single), 0xFF);
    Bits block(5, std::vector<uint8_t>(5));
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x)
            block[size_t(y)][size_t(x)] = 1;
    EXPECT_EQ(pulled(grow), block);

    // At the left edge erosion counts the missing neighbours as set, dilation as unset.
    const Bits column = {{1, 0}, {1, 0}, {1, 0}};
    // The pixels at x = 0 have no left neighbour. Were it taken as clear, the whole column would
    // vanish.
    Erode erodeEdge(rowsOfBits(column), 0x80);  // left neighbour
    EXPECT_EQ(pulled(erodeEdge), column);
    const Bits empty = {{0, 0}, {0, 0}};
    // Were the missing neighbour right of x = 1 taken as set, the last column would fill up.
    Dilate dilateEdge(rowsOfBits(empty), 0x08);  // right neighbour
    EXPECT_EQ(pulled(dilateEdge), empty);
}

TEST(Morphology, ChainsOfBuildMorphology)
{
    const Bits image = randomBits(50, 12, 150, 8);
    const uint8_t element = 0xFF;
    const std::function<Bits(const Bits&)> erode = [&](const Bits& b) { return referenceErode(b, element); };
    const std::function<Bits(const Bits&)> dilate = [&](const Bits& b) { return referenceDilate(b, element); };
    // With a count of 2, operation 2 runs both erosions before both dilations and operation 3 the
    // reverse. The steps are not interleaved, which would give other images.
    const struct {
        int operation;
        std::vector<std::function<Bits(const Bits&)>> steps;
    } cases[] = {
        {0, {erode, erode}}, {1, {dilate, dilate}}, {2, {erode, erode, dilate, dilate}}, {3, {dilate, dilate, erode, erode}},
    };
    for (const auto& c : cases) {
        Bits expected = image;
        for (const auto& step : c.steps)
            expected = step(expected);
        // Owning the outermost filter is enough, as each filter deletes the input it was given.
        std::unique_ptr<RowProviderInterface> chain(InternalFilters::buildMorphology(rowsOfBits(image), c.operation, element, 2));
        expectSame(pulled(*chain), expected, "operation " + std::to_string(c.operation));
    }

    // An unknown operation or a count of 0 adds no filter and hands back the very pointer passed
    // in, so the unique_ptr remains its only owner.
    for (const auto& [operation, count] : {std::pair{4, 1}, std::pair{-1, 1}, std::pair{0, 0}}) {
        std::unique_ptr<RowProviderInterface> source(rowsOfBits(image));
        EXPECT_EQ(InternalFilters::buildMorphology(source.get(), operation, element, count), source.get());
    }
}

TEST(Morphology, InputWithoutABitonalFormIsNotValid)
{
    // Declared outside the inner block because the source writes to it when destroyed, as the
    // filter goes out of scope. An invalid filter must still delete its input.
    bool deleted = false;
    {
        Erode erode(new GeneratedRows(DataModel(DataModelAttributes::kGeneric, DataModelAttributes::kSixteenBit),
                                      Size(4, 4), [](int, uint8_t*) {}, &deleted),
                    0xFF);
        EXPECT_FALSE(erode.isValid());
        EXPECT_EQ(erode.rowsRemaining(), 0);
    }
    EXPECT_TRUE(deleted);
}

}  // namespace
