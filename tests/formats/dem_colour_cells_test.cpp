// The AVX2 twins of the DEM shading and colouring against their plain forms, which are
// the oracles: shades alike to the bit; colours alike to the byte over ramps held in a
// register and ramps gathered, values on and between the breaks, beyond the bounds and
// without a place on the ramp, shades at and past 0 and 1, void cells, every row length
// round the four-cell step, and nothing read past the ramp.
// Then values worked by hand, through both forms.

#include "formats/geospatial/dem/dem_colour_cells_p.h"
#include "formats/geospatial/dem/dem_row_iterators.h"
#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace PixaFormats;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<uint8_t> randomRamp(int colours, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> ramp(size_t(colours) * 4);
    for (uint8_t& b : ramp)
        b = uint8_t(random());
    return ramp;
}

// A row of cells: display values spread over the ramp and past its ends, with values on
// its breaks and a hair either side of them, the ends, NaN and infinities; shades over
// 0-1 and a little past it, with k/255 and a hair below it (where a product truncates
// to k or to k - 1), 0, 1, NaN; every seventh cell void.
struct Row {
    std::vector<float> centre;
    std::vector<double> values;
    std::vector<double> shades;
};

Row makeRow(const DemRampView& ramp, size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    const double span = ramp.step * (ramp.last - 1);
    std::uniform_real_distribution<double> anywhere(ramp.lower - span / 4, ramp.lower + span * 1.25);
    std::uniform_real_distribution<double> shadeAnywhere(-0.05, 1.05);
    Row row;
    row.centre.assign(count + 2, 100.0f);
    for (size_t i = 0; i < count; ++i) {
        if (i % 7 == 3)
            row.centre[i + 1] = std::numeric_limits<float>::quiet_NaN();
        double value = anywhere(random);
        const double onBreak = ramp.lower + ramp.step * double(random() % unsigned(ramp.last + 1));
        switch (random() % 8) {
        case 0: value = onBreak; break;
        case 1: value = std::nextafter(onBreak, kInf); break;
        case 2: value = std::nextafter(onBreak, -kInf); break;
        case 3: value = (random() % 5 == 0) ? kNaN : (random() % 2 ? kInf : -kInf); break;
        default: break;
        }
        row.values.push_back(value);
        double shade = shadeAnywhere(random);
        const double k = double(random() % 256) / 255;
        switch (random() % 8) {
        case 0: shade = k; break;
        case 1: shade = std::nextafter(k, -kInf); break;
        case 2: shade = double(random() % 3) / 2; break;
        case 3: shade = random() % 4 == 0 ? kNaN : std::nextafter(random() % 2 ? 1.0 : 0.0, random() % 2 ? kInf : -kInf); break;
        default: break;
        }
        row.shades.push_back(shade);
    }
    return row;
}

#if VEXI_HAS_TWINS

class DemColourTwin : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!platform::cpuSupports(platform::kCpuAvx2))
            GTEST_SKIP() << "the processor has no AVX2";
    }
};

TEST_F(DemColourTwin, GivesThePlainFormsBytes)
{
    struct Bounds {
        double lower;
        double step;
    };
    // Ordinary bounds, a ramp that does not divide (step 0, negative, NaN), and a lower
    // bound of minus infinity (every value without a place).
    const Bounds bounds[] = {{-120.5, 37.25}, {0, 90.0 / 7}, {5, 0}, {5, -3}, {5, kNaN}, {-kInf, kInf}};
    int compared = 0;
    // 3 and 8 colours are looked up in a register, 9 and 40 gathered.
    for (int colours : {3, 8, 9, 40})
        for (const Bounds& b : bounds)
            for (bool shaded : {false, true})
                for (size_t count = 0; count <= 45; count += count < 12 ? 1 : 11) {
                    SCOPED_TRACE(testing::Message() << colours << " colours, lower " << b.lower << ", step "
                                                    << b.step << (shaded ? ", shaded, " : ", ") << count << " cells");
                    const std::vector<uint8_t> colours4 = randomRamp(colours, unsigned(colours));
                    const DemRampView ramp{colours4.data(), colours - 1, b.lower, b.step};
                    // Rows of ordinary bounds are spread by them; the others over 37.25.
                    const DemRampView spread{colours4.data(), colours - 1, std::isfinite(b.lower) ? b.lower : -120,
                                             b.step > 0 && std::isfinite(b.step) ? b.step : 37.25};
                    const Row row = makeRow(spread, count, unsigned(count * 31 + colours));
                    // What void cells hold beforehand stays.
                    std::vector<uint8_t> plain = randomRamp(int(count), 99);
                    std::vector<uint8_t> twin = plain;
                    colourDemCellsPlain(ramp, DemVizRowIterator::kInterpolated, shaded, row.centre.data(),
                                        row.values.data(), row.shades.data(), int64_t(count), plain.data());
                    colourDemInterpolatedCellsAvx2(ramp, shaded, row.centre.data(), row.values.data(),
                                                   row.shades.data(), int64_t(count), twin.data());
                    ASSERT_EQ(twin, plain);
                    compared += int(count);
                }
    EXPECT_GT(compared, 4 * 6 * 2 * 100);
}

// The shades of three padded profiles with void cells and cells outside the profile,
// over exaggerations, spacings and lights, every run of cells round the four-cell step
// and from every start: the twin's doubles are the plain form's, bit for bit (a product
// fused into a sum would differ in the last bits).
TEST_F(DemColourTwin, ShadesAreThePlainFormsBits)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> height(-50, 3000);
    constexpr int64_t kLength = 61;
    std::vector<float> rows[3];
    for (std::vector<float>& row : rows) {
        row.resize(kLength + 2);
        for (float& z : row)
            z = random() % 9 == 0 ? std::numeric_limits<float>::quiet_NaN() : height(random);
    }
    const DemShadeView views[] = {
        {5, -60, -60, 3600, {0.5, -0.5, -0.7071067811865476}},
        {1.5, -2 * 0.000833, -2 * 0.00111, 4 * 0.000833 * 0.00111, {0.3, 0.2, -0.9327379053088815}},
        {1e300, -60, -60, 3600, {0.5, -0.5, -0.7071067811865476}},
    };
    int compared = 0;
    for (const DemShadeView& view : views)
        for (int64_t start = 0; start < 6; ++start)
            for (int64_t end = start; end <= kLength; end += end < start + 12 ? 1 : 13) {
                std::vector<double> plain(size_t(end - start) + 1, -1.0);
                std::vector<double> twin = plain;
                shadeDemCellsPlain(view, rows[0].data(), rows[1].data(), rows[2].data(), start, end, plain.data());
                shadeDemCellsAvx2(view, rows[0].data(), rows[1].data(), rows[2].data(), start, end, twin.data());
                ASSERT_EQ(std::memcmp(twin.data(), plain.data(), plain.size() * sizeof(double)), 0)
                    << view.k << " " << start << " " << end;
                compared += int(end - start);
            }
    EXPECT_GT(compared, 1000);
}

// Values at the top of a ramp read no colour past its last: the ramp ends where readable
// memory ends, in a register's reach and beyond it.
TEST_F(DemColourTwin, ReadsNothingPastTheRamp)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<uint8_t*>(pages) + page, page, PROT_NONE), 0);
    for (int colours : {3, 8, 40}) {
        uint8_t* ramp = static_cast<uint8_t*>(pages) + page - 4 * size_t(colours);
        const std::vector<uint8_t> bytes = randomRamp(colours, 5);
        std::copy(bytes.begin(), bytes.end(), ramp);
        const DemRampView view{ramp, colours - 1, 0, 10};
        const std::vector<float> centre(10, 1.0f);
        const std::vector<double> values(8, 10.0 * (colours - 2));
        const std::vector<double> shades(8, 1.0);
        std::vector<uint8_t> rgba(32);
        colourDemInterpolatedCellsAvx2(view, true, centre.data(), values.data(), shades.data(), 8, rgba.data());
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(std::equal(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4, bytes.end() - 4)) << colours;
    }
    munmap(pages, 2 * page);
}

// Row iterators take the twin where the processor has AVX2, and not under the hook that
// turns it off.
TEST_F(DemColourTwin, IsPickedWhereTheProcessorHasIt)
{
    EXPECT_TRUE(demColourTwinUsable());
    platform::forceCpuFeaturesOff(platform::kCpuAvx2);
    EXPECT_FALSE(demColourTwinUsable());
    platform::forceCpuFeaturesOff(0);
}

// A long row, both forms through the row iterators' entry point, which takes the twin
// for interpolated ramps only.
TEST_F(DemColourTwin, EveryRampModeThroughTheEntryPoint)
{
    const std::vector<uint8_t> colours = randomRamp(6, 3);
    const DemRampView ramp{colours.data(), 5, 200, 150};
    const Row row = makeRow(ramp, 4099, 11);
    for (int mode : {DemVizRowIterator::kStepped, DemVizRowIterator::kInterpolated, DemVizRowIterator::kShadeGradient})
        for (bool shaded : {false, true}) {
            std::vector<uint8_t> plain(4 * 4099, 7);
            std::vector<uint8_t> picked = plain;
            colourDemCells(false, ramp, mode, shaded, row.centre.data(), row.values.data(), row.shades.data(), 4099,
                           plain.data());
            colourDemCells(true, ramp, mode, shaded, row.centre.data(), row.values.data(), row.shades.data(), 4099,
                           picked.data());
            ASSERT_EQ(picked, plain) << mode << " " << shaded;
        }
}

#endif

// Values worked by hand on the ramp void (0,0,0,0), (50,50,50,255), (250,150,0,128) over
// 0 to 100: a quarter of the way the colour is 50 + int(200 * 0.25) and so on (blue
// 50 + int(-12.5) = 38), alpha 255 + int(-127 * 0.25) = 224; shaded by 0.5 the colour channels halve, truncated.
// A lower bound of minus infinity places no value (infinity over infinity): void.
TEST(DemColourCells, WorkedValues)
{
    const uint8_t colours[] = {0, 0, 0, 0, 50, 50, 50, 255, 250, 150, 0, 128};
    struct Case {
        double lower;
        double value;
        double shade;
        std::array<uint8_t, 4> expected;
    };
    const Case cases[] = {
        {0, 25, 1, {100, 75, 38, 224}},
        {0, 25, 0.5, {50, 37, 19, 224}},
        {0, 0, 1, {50, 50, 50, 255}},
        {0, -10, 0.999, {49, 49, 49, 255}},
        {0, 100, 1, {250, 150, 0, 128}},
        {0, 1e300, 0.5, {125, 75, 0, 128}},
        {0, 50, 1.0000001, {0, 0, 0, 0}},
        {0, kNaN, 1, {0, 0, 0, 0}},
        {-kInf, 25, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        for (bool twin : {false, true}) {
            // Eight cells of the same value, so that the twin's four-cell step colours them.
            const DemRampView ramp{colours, 2, c.lower, c.lower == 0 ? 100 : kInf};
            const std::vector<float> centre(10, 1.0f);
            const std::vector<double> values(8, c.value);
            const std::vector<double> shades(8, c.shade);
            std::vector<uint8_t> rgba(32, 9);
            colourDemCells(twin && demColourTwinUsable(), ramp, DemVizRowIterator::kInterpolated, true,
                           centre.data(), values.data(), shades.data(), 8, rgba.data());
            for (int i = 0; i < 8; ++i)
                for (int b = 0; b < 4; ++b)
                    ASSERT_EQ(rgba[size_t(4 * i + b)], c.expected[size_t(b)])
                        << c.value << " shade " << c.shade << " cell " << i << " band " << b << " twin " << twin;
        }
}

}  // namespace
