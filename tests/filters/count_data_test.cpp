// Histograms: the counting filter in its three modes (rows unchanged, spans honoured),
// countData on RGB and palette sources with and without a key colour and with a progress
// callback that stops it, and countIndexData; sources they refuse stay the caller's.

#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/filters/internal/count_data.h"
#include "tests/filters/row_sources.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

using namespace Pixa;
using namespace PixaTest;
using InternalFilters::CountDataFilter;

namespace {

using Histogram = std::array<unsigned int, 256>;

// Red sits in the low byte, then green, blue and an alpha of 255. Green is cut to the levels 0 to
// 3. The rows and the expected counts both call this, so a pixel must give the same word each
// time.
uint32_t rgbAt(int x, int y)
{
    return uint32_t(noise(uint32_t(x), uint32_t(y), 1)) | uint32_t(noise(uint32_t(x), uint32_t(y), 2) % 4) << 8 |
           uint32_t(noise(uint32_t(x), uint32_t(y), 3)) << 16 | 0xFF000000u;
}

GeneratedRows* rgbRows(Size size, bool* deleted = nullptr)
{
    return new GeneratedRows(
        RgbModel(), size,
        [width = size.width](int y, uint8_t* row) {
            for (int x = 0; x < width; ++x) {
                const uint32_t pixel = rgbAt(x, y);
                // memcpy writes the whole word without asking that the row buffer be aligned for
                // 32-bit access.
                std::memcpy(row + 4 * x, &pixel, 4);
            }
        },
        deleted);
}

// The weights add up to 1 and the 0.5 turns truncation into rounding: (10, 20, 30) gives 2.99 +
// 11.74 + 3.42 + 0.5 = 18.65, so 18. The result stays within 0..255 and can index a histogram.
int luminance(uint32_t p)
{
    return int(0.299 * (p & 0xFF) + 0.587 * (p >> 8 & 0xFF) + 0.114 * (p >> 16 & 0xFF) + 0.5);
}

// The four histograms of the RGB image, leaving out pixels equal to skip when given.
std::array<Histogram, 4> expectedCounts(Size size, const uint32_t* skip, int& pixels)
{
    std::array<Histogram, 4> h{};
    pixels = 0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const uint32_t p = rgbAt(x, y);
            // The whole word is compared, alpha included; every pixel of this image has alpha 255.
            // A skipped pixel is missing from all four histograms and from the pixel count.
            if (skip && p == *skip)
                continue;
            ++h[0][p & 0xFF];
            ++h[1][p >> 8 & 0xFF];
            ++h[2][p >> 16 & 0xFF];
            ++h[3][size_t(luminance(p))];
            ++pixels;
        }
    return h;
}

TEST(CountData, FilterCountsEightBitValuesAndPassesRowsOn)
{
    const Size size(13, 6);
    Histogram histogram{};
    histogram[7] = 5;  // the filter adds to what is there
    CountDataFilter filter(new GeneratedRows(RgbGrayModel(), size,
                                             [](int y, uint8_t* row) {
                                                 for (int x = 0; x < 13; ++x)
                                                     row[x] = uint8_t(x * y % 11);
                                             }),
                           histogram.data());
    ASSERT_TRUE(filter.isValid());
    const std::vector<Bytes> rows = pullAll(filter);
    ASSERT_EQ(rows.size(), 6u);
    // Row 3, pixel 4 still holds its own level, 3 x 4 % 11 = 1, so counting did not alter the row.
    EXPECT_EQ(rows[3][4], 12 % 11);
    Histogram expected{};
    expected[7] = 5;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            ++expected[size_t(x * y % 11)];
    EXPECT_EQ(histogram, expected);
    unsigned int total = 0;
    for (unsigned int n : histogram)
        total += n;
    // 78 pixels plus the 5 put in beforehand make 83; padding bytes counted by mistake would raise
    // the total.
    EXPECT_EQ(total, 13u * 6u + 5u);
}

TEST(CountData, FilterCountsColoursAndLuminance)
{
    const Size size(9, 7);
    Histogram red{}, green{}, blue{}, lum{};
    CountDataFilter filter(rgbRows(size), red.data(), green.data(), blue.data(), lum.data());
    ASSERT_TRUE(filter.isValid());
    pullAll(filter);
    int pixels = 0;
    const auto expected = expectedCounts(size, nullptr, pixels);
    EXPECT_EQ(red, expected[0]);
    EXPECT_EQ(green, expected[1]);
    EXPECT_EQ(blue, expected[2]);
    EXPECT_EQ(lum, expected[3]);

    Histogram r3{}, g3{}, b3{};
    // The constructor without a luminance histogram. It needs fresh rows, because the first filter
    // owns its input and has already read it to the end.
    CountDataFilter three(rgbRows(size), r3.data(), g3.data(), b3.data());
    pullAll(three);
    EXPECT_EQ(r3, expected[0]);
}

TEST(CountData, FilterCountsOnlyTheInputsSpansAndRefusesOtherWidths)
{
    // Each row has two spans of pixels 2..4 (the fake's spans), counted twice.
    std::vector<Bytes> rows(3, Bytes{9, 9, 1, 2, 3, 9, 9});
    auto* input = new MemoryRows(RgbGrayModel(), 7, rows);
    input->spans = true;
    Histogram histogram{};
    CountDataFilter filter(input, histogram.data());
    pullAll(filter);
    EXPECT_EQ(histogram[9], 0u);
    EXPECT_EQ(histogram[1], 6u);
    // One reset per row: the spans are started afresh for each of the three rows.
    EXPECT_EQ(input->resets, 3);

    bool deleted = false;
    {
        // A single histogram goes with 8-bit pixels, so RGB rows make the filter invalid with 0
        // rows left. It still owns the input, which is gone once the block ends.
        Histogram unused{};
        CountDataFilter wrong(rgbRows(Size(3, 3), &deleted), unused.data());
        EXPECT_FALSE(wrong.isValid());
        EXPECT_EQ(wrong.rowsRemaining(), 0);
    }
    EXPECT_TRUE(deleted);
}

TEST(CountData, CountDataWithAndWithoutKey)
{
    const Size size(31, 17);
    for (bool useKey : {false, true}) {
        Histogram red{}, green{}, blue{}, lum{};
        red[0] = 99;  // cleared first
        // Taking the key from pixel (3, 4) guarantees that at least one pixel is left out when the
        // key is used.
        const uint32_t key = rgbAt(3, 4);
        bool deleted = false;
        int pixels = -1;
        InternalFilters::countData(rgbRows(size, &deleted), red.data(), green.data(), blue.data(), lum.data(), useKey,
                                   RgbColor::fromWord(key), &pixels, nullptr);
        int expectedPixels = 0;
        const auto expected = expectedCounts(size, useKey ? &key : nullptr, expectedPixels);
        // The image has 31 x 17 = 527 pixels. With the key the expected count must be below 527;
        // without it the bound is 528, which the full 527 meets.
        EXPECT_LT(expectedPixels, useKey ? size.width * size.height : size.width * size.height + 1);
        EXPECT_EQ(pixels, expectedPixels);
        EXPECT_EQ(red, expected[0]);
        EXPECT_EQ(green, expected[1]);
        EXPECT_EQ(blue, expected[2]);
        EXPECT_EQ(lum, expected[3]);
        EXPECT_TRUE(deleted);
    }
}

TEST(CountData, CountDataPromotesPaletteAndLeavesOtherSourcesAlone)
{
    const RgbColor colors[3] = {RgbColor(10, 20, 30, 255), RgbColor(200, 100, 0, 255), RgbColor(1, 2, 3, 255)};
    const RgbPaletteModel palette(3, colors);
    bool deleted = false;
    Histogram red{}, green{}, blue{}, lum{};
    int pixels = 0;
    // Row 0 holds the indexes 0, 1, 2, 0 and row 1 holds 1, 2, 0, 1. The counts land on the
    // colours behind them and not on the indexes: index 2 occurs twice, so green[2] is 2.
    InternalFilters::countData(new GeneratedRows(palette, Size(4, 2),
                                                 [](int y, uint8_t* row) {
                                                     for (int x = 0; x < 4; ++x)
                                                         row[x] = uint8_t((x + y) % 3);
                                                 },
                                                 &deleted),
                               red.data(), green.data(), blue.data(), lum.data(), false, RgbColor(), &pixels, nullptr);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(pixels, 8);
    EXPECT_EQ(red[10], 3u);   // indexes 0 at (0,0), (3,0), (2,1)
    EXPECT_EQ(red[200], 3u);  // indexes 1 at (1,0), (0,1), (3,1)
    EXPECT_EQ(green[2], 2u);
    EXPECT_EQ(lum[size_t(luminance(RgbColor(200, 100, 0).word()))], 3u);

    deleted = false;
    pixels = 5;
    red[1] = 4;
    // A refused source is not taken over, so the unique_ptr has to delete it. The call sets the
    // pixel count to 0 but leaves the histograms as they were, here red[1] at 4.
    std::unique_ptr<RowProviderInterface> gray(
        new GeneratedRows(RgbGrayModel(), Size(2, 2), [](int, uint8_t*) {}, &deleted));
    InternalFilters::countData(gray.get(), red.data(), green.data(), blue.data(), lum.data(), false, RgbColor(),
                               &pixels, nullptr);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(pixels, 0);
    EXPECT_EQ(red[1], 4u);
}

// Answers false at the given report; remembers what it heard.
class StoppingProgress : public ProgressCallbackInterface {
public:
    // The count includes the report being answered: with stopAt 4 the first three get true and the
    // fourth false, and with stopAt 1 the very first stops the run.
    explicit StoppingProgress(int stopAt) : m_stopAt(stopAt) {}
    bool onProcessRow(int done, int total) override
    {
        reports.push_back({done, total});
        return int(reports.size()) < m_stopAt;
    }
    std::vector<std::pair<int, int>> reports;

private:
    int m_stopAt;
};

TEST(CountData, ProgressIsReportedAndCanStopTheCount)
{
    // Reports come after rows 2, 4, 6 and 8, and the fourth answer ends the run. Stopping does not
    // change ownership: the source is deleted as after a full count.
    const Size size(3, 250);  // step 2: a report every second row
    StoppingProgress progress(4);
    bool deleted = false;
    Histogram red{}, green{}, blue{}, lum{};
    int pixels = 0;
    InternalFilters::countData(rgbRows(size, &deleted), red.data(), green.data(), blue.data(), lum.data(), false,
                               RgbColor(), &pixels, &progress);
    EXPECT_TRUE(deleted);
    ASSERT_EQ(progress.reports.size(), 4u);
    EXPECT_EQ(progress.reports[0], std::make_pair(2, 250));
    EXPECT_EQ(progress.reports[3], std::make_pair(8, 250));
    EXPECT_EQ(pixels, 7 * 3);  // the eighth row, pulled when the callback said stop, is not counted

    // With 40 rows there are 40 reports, far fewer than 1000, so the run reaches its end and
    // counts 5 x 40 = 200 pixels.
    StoppingProgress never(1000);
    Histogram histogram{};
    deleted = false;
    InternalFilters::countIndexData(new GeneratedRows(RgbGrayModel(), Size(5, 40),
                                                      [](int y, uint8_t* row) {
                                                          for (int x = 0; x < 5; ++x)
                                                              row[x] = uint8_t(y);
                                                      },
                                                      &deleted),
                                    histogram.data(), &pixels, &never);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(pixels, 200);
    EXPECT_EQ(never.reports.size(), 40u);  // 40 rows: a step of 1
    for (int level = 0; level < 40; ++level)
        EXPECT_EQ(histogram[size_t(level)], 5u);

    // Stopped at its first report, the run counts nothing, and the 200 left in pixels by the run
    // before is replaced by 0.
    StoppingProgress once(1);
    deleted = false;
    InternalFilters::countIndexData(new GeneratedRows(RgbGrayModel(), Size(5, 40), [](int, uint8_t*) {}, &deleted),
                                    histogram.data(), &pixels, &once);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(pixels, 0);
}

TEST(CountData, CountIndexDataRefusesWiderPixels)
{
    bool deleted = false;
    Histogram histogram{};
    // A refusal here works the other way round from countData: the histogram is cleared while the
    // pixel count keeps its old value. The source stays with the caller in both.
    histogram[3] = 9;
    int pixels = 7;
    std::unique_ptr<RowProviderInterface> rgb(rgbRows(Size(2, 2), &deleted));
    InternalFilters::countIndexData(rgb.get(), histogram.data(), &pixels, nullptr);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(histogram[3], 0u);  // cleared before the check
    EXPECT_EQ(pixels, 7);
}

}  // namespace
