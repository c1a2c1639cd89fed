// Float statistics against a literal binary search tree of bins, and the class breaks of
// the parameterization over USGS DEMs written by GDAL: limits beside gdalinfo -stats, the
// worked breaks, the host's angle settings, and ground resolutions turned into the unit
// of the elevations.
#include "enabler/components/image_component_array.h"
#include "enabler/dem/area_filters.h"
#include "enabler/dem/float_stats.h"
#include "enabler/dem/parameterization.h"
#include "host/base/error_status.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "tests/enabler/dem_rows.h"
#include "tests/enabler/enabler_fixture.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/python_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

using namespace demtest;

// The bins as a plain search tree makes them: a value joins the first bin on its path
// within the width, else becomes a new leaf.
struct TreeBins {
    struct Node {
        float value;
        unsigned long count;
        std::unique_ptr<Node> left, right;
    };
    explicit TreeBins(float w) : width(w) {}
    void add(float s)
    {
        std::unique_ptr<Node>* at = &root;
        while (*at) {
            Node& n = **at;
            if (n.value - width <= s && s <= n.value + width) {
                ++n.count;
                return;
            }
            at = s < n.value ? &n.left : &n.right;
        }
        *at = std::make_unique<Node>(Node{s, 1, nullptr, nullptr});
    }
    void list(const Node* n, std::vector<std::pair<float, unsigned long>>& out) const
    {
        if (!n)
            return;
        list(n->left.get(), out);
        out.emplace_back(n->value, n->count);
        list(n->right.get(), out);
    }
    float width;
    std::unique_ptr<Node> root;
};

std::vector<std::pair<float, unsigned long>> binsOf(VexiFloatStats& stats)
{
    std::vector<std::pair<float, unsigned long>> out;
    for (stats.reset(); stats.nextBin();)
        out.emplace_back(stats.binValue(), stats.binCount());
    return out;
}

TEST(DemFloatStats, BinsAreThoseOfTheSearchTree)
{
    std::mt19937 random(5);
    std::vector<float> values;
    for (int k = 0; k < 3000; ++k)
        values.push_back(std::uniform_real_distribution<float>(-50, 50)(random));
    for (int k = 0; k < 300; ++k)
        values.push_back(float(std::round(std::normal_distribution<double>(8000, 30)(random))));
    // Magnitudes where a float step outgrows the width, and the ends of the scale.
    for (float v : {1e7f, 1e7f + 1, 1e7f + 2, 3e20f, 3e20f, -2.5e9f, FLT_MAX / 2, -INFINITY, INFINITY, INFINITY, 0.0f, -0.0f})
        values.push_back(v);
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    std::vector<float> reversed(sorted.rbegin(), sorted.rend());
    for (float width : {0.005f, 0.5f, 3.0f, 0.0f})
        for (const std::vector<float>* data : {&values, &sorted, &reversed}) {
            SCOPED_TRACE(width);
            TreeBins tree(width);
            for (float v : *data)
                tree.add(v);
            std::vector<std::pair<float, unsigned long>> expected;
            tree.list(tree.root.get(), expected);
            Grid g{int(data->size()), 1, *data};
            g.v.push_back(kVoid);  // left out
            g.v.push_back(NAN);    // likewise
            g.width += 2;
            std::unique_ptr<Pixa::RowProviderInterface> rows(GridRows::floats(g));
            VexiFloatStats stats(rows.get(), width);
            ASSERT_TRUE(stats.isValid());
            EXPECT_EQ(stats.count(), data->size());
            EXPECT_EQ(stats.minValue(), -INFINITY);
            EXPECT_EQ(stats.maxValue(), INFINITY);
            EXPECT_EQ(stats.numBins(), expected.size());
            ASSERT_EQ(binsOf(stats), expected);
        }
}

TEST(DemFloatStats, WorkedBinsIterationAndTheCallersInput)
{
    // 8-bit rows go through a conversion filter that must leave the caller's input alone.
    std::unique_ptr<Pixa::RowProviderInterface> gray(
        new GridRows(Grid{3, 1, {1, 200, 1}}, std::make_unique<Pixa::RgbGrayModel>()));
    {
        VexiFloatStats stats(gray.get(), 0.005f);
        EXPECT_EQ(binsOf(stats), (std::vector<std::pair<float, unsigned long>>{{1, 2}, {200, 1}}));
    }
    EXPECT_EQ(gray->rowsRemaining(), 0);  // still there (ASan)

    std::unique_ptr<Pixa::RowProviderInterface> rows(GridRows::floats(Grid{3, 1, {1.0f, 1.004f, 1.02f}}));
    VexiFloatStats stats(rows.get(), 0.005f);
    EXPECT_EQ(binsOf(stats), (std::vector<std::pair<float, unsigned long>>{{1.0f, 2}, {1.02f, 1}}));
    EXPECT_EQ(stats.binNumber(), static_cast<unsigned long>(-1));
    stats.reset();
    EXPECT_TRUE(stats.atEnd());
    ASSERT_TRUE(stats.nextBin());
    EXPECT_EQ(stats.binNumber(), 0u);
    EXPECT_FALSE(stats.atEnd());
    ASSERT_TRUE(stats.nextBin());
    EXPECT_TRUE(stats.atEnd());
    EXPECT_FALSE(stats.nextBin());
    EXPECT_EQ(stats.binValue(), kVoid);
    EXPECT_EQ(stats.binCount(), 0u);
    EXPECT_EQ(stats.binNumber(), static_cast<unsigned long>(-1));

    // All void: valid, empty, the void minimum and the lowest maximum.
    std::unique_ptr<Pixa::RowProviderInterface> voids(GridRows::floats(Grid{2, 1, {kVoid, kVoid}}));
    VexiFloatStats none(voids.get(), 0.005f);
    ASSERT_TRUE(none.isValid());
    EXPECT_EQ(none.count(), 0u);
    EXPECT_EQ(none.numBins(), 0u);
    EXPECT_EQ(none.minValue(), kVoid);
    EXPECT_EQ(none.maxValue(), -FLT_MAX);

    // Colours are no elevations.
    std::unique_ptr<Pixa::RowProviderInterface> rgb(new GridRows(Grid{1, 1, {1}}, std::make_unique<Pixa::RgbModel>()));
    EXPECT_FALSE(VexiFloatStats(rgb.get(), 0.005f).isValid());
}

bool run(const std::string& command)
{
    return PixaTest::runCommand(command + " >/dev/null 2>&1");
}

// A USGS DEM of the given samples (metres, 16-bit), through a binary PGM and GDAL.
bool writeDem(const std::string& dir, const std::string& name, int width, int height, const std::vector<int>& samples,
              const std::string& georeference)
{
    std::string pgm = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    for (int s : samples) {
        pgm += char((s >> 8) & 255);
        pgm += char(s & 255);
    }
    const std::string f = dir + "/" + name;
    return PixaTest::writeFileBytes(f + ".pgm", PixaTest::Bytes(pgm.begin(), pgm.end())) &&
           PixaTest::runGdal("gdal_translate -q -ot Int16 " + georeference + " '" + f + ".pgm' '" + f + ".tif'") &&
           PixaTest::runGdal("gdal_translate -q -of USGSDEM '" + f + ".tif' '" + f + ".dem'");
}

std::string utm(int width, int height, double cell)
{
    std::ostringstream s;
    s.precision(17);
    s << "-a_srs EPSG:32617 -a_ullr 500000 4400000 " << 500000 + cell * width << ' ' << 4400000 - cell * height;
    return s.str();
}

std::vector<int> sequence(int n, int (*f)(int))
{
    std::vector<int> out;
    for (int k = 0; k < n; ++k)
        out.push_back(f(k));
    return out;
}

const PixaTest::SharedFixture dems("dem_stats", [](const std::string& dir) {
    return writeDem(dir, "ten", 5, 2, sequence(10, [](int k) { return k + 1; }), utm(5, 2, 10)) &&
           writeDem(dir, "hundred", 2, 2, {0, 100, 40, 60}, utm(2, 2, 10)) &&
           writeDem(dir, "spread", 2, 2, {8, 12, 12, 8}, utm(2, 2, 10)) &&
           writeDem(dir, "single", 2, 2, {7, 7, 7, 7}, utm(2, 2, 10)) &&
           // Four values, ten samples: the bins 1 to 4 with the counts the names give.
           writeDem(dir, "bins1342", 5, 2, {1, 2, 2, 2, 3, 3, 3, 3, 4, 4}, utm(5, 2, 10)) &&
           writeDem(dir, "bins3412", 5, 2, {1, 1, 1, 2, 2, 2, 2, 3, 4, 4}, utm(5, 2, 10)) &&
           writeDem(dir, "bins1522", 5, 2, {1, 2, 2, 2, 2, 2, 3, 3, 4, 4}, utm(5, 2, 10)) &&
           writeDem(dir, "bins6112", 5, 2, {1, 1, 1, 1, 1, 1, 2, 3, 4, 4}, utm(5, 2, 10)) &&
           writeDem(dir, "void", 3, 3, std::vector<int>(9, 0), "-a_nodata 0 " + utm(3, 3, 10)) &&
           // Rising 10 m per 10 m cell to the north: slope 45 degrees, 100 percent.
           writeDem(dir, "north", 8, 8, sequence(64, [](int k) { return 100 + 10 * (7 - k / 8); }), utm(8, 8, 10)) &&
           run("convert -size 60x50 -seed 3 plasma:fractal -colorspace gray -depth 16 '" + dir + "/plasma.png'") &&
           PixaTest::runGdal("gdal_translate -q -ot Int16 -scale 0 65535 0 2000 " + utm(60, 50, 10) + " '" + dir + "/plasma.png' '" +
               dir + "/plasma.tif'") &&
           PixaTest::runGdal("gdal_translate -q -of USGSDEM '" + dir + "/plasma.tif' '" + dir + "/plasma.dem'") &&
           // Geographic, 3 arc-seconds, NAD 83, a little north of 20 degrees (GDAL writes no
           // geographic DEM much nearer the equator).
           PixaTest::runGdal("gdal_translate -q -ot Int16 -scale 0 65535 0 2000 -a_srs EPSG:4269 -a_ullr -81 20.041666666666667 "
               "-80.95 20 '" + dir + "/plasma.png' '" + dir + "/geo.tif'") &&
           PixaTest::runGdal("gdal_translate -q -of USGSDEM '" + dir + "/geo.tif' '" + dir + "/geo.dem'") &&
           PixaTest::runGdal("gdal_translate -q -ot Float32 -of EHdr '" + dir + "/geo.dem' '" + dir + "/geo.flt'");
});

class DemParameterization : public enablertest::EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        startHub();
        ASSERT_FALSE(dems.folder().empty()) << "DEM fixtures";
    }
    void TearDown() override
    {
        hosttest::setAngleVariables(0, 0);
        arrays.clear();
        EnablerTest::TearDown();
    }
    ImageComponent* load(const std::string& name)
    {
        const Pixa::FileSpecifier file(Pixa::AsciiStringBuffer(dems.file(name + ".dem").c_str()),
                                       Pixa::FileSpecifier::kPath);
        std::unique_ptr<Pixa::FileReadDescriptor> descriptor;
        EXPECT_FALSE(Pixa::catchPixa([&] { descriptor = std::make_unique<Pixa::FileReadDescriptor>(file); }));
        arrays.push_back(std::make_unique<ImageComponentArray>());
        if (!descriptor || !arrays.back()->load(descriptor.get()))
            return nullptr;
        return arrays.back()->component(0);
    }
    std::vector<double> breaks(VexiColorMapParameterization& p, int (VexiColorMapParameterization::*how)(int, DrArray<double>&),
                               int n, int expectedStatus = Drft::eOk)
    {
        DrArray<double> out;
        out.append(-1.0);  // emptied first
        EXPECT_EQ((p.*how)(n, out), expectedStatus);
        return std::vector<double>(out.asArrayPtr(), out.asArrayPtr() + out.length());
    }
    std::vector<std::unique_ptr<ImageComponentArray>> arrays;
};

using P = VexiColorMapParameterization;

TEST_F(DemParameterization, WorkedBreaks)
{
    ImageComponent* ten = load("ten");
    ASSERT_TRUE(ten);
    P p(P::kElevation, ten, 0);
    double lo = 0, hi = 0;
    ASSERT_EQ(p.limits(lo, hi), Drft::eOk);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 10);
    EXPECT_EQ(breaks(p, &P::quantile, 3), (std::vector<double>{5, 10}));
    EXPECT_EQ(breaks(p, &P::quantile, 1), (std::vector<double>{10}));
    EXPECT_EQ(breaks(p, &P::quantile, 0), (std::vector<double>{10}));
    EXPECT_EQ(breaks(p, &P::quantile, 5).back(), 10);

    P hundred(P::kElevation, load("hundred"), 0);
    EXPECT_EQ(breaks(hundred, &P::equal, 4), (std::vector<double>{25, 50, 75, 100}));
    EXPECT_EQ(breaks(hundred, &P::equal, 1), (std::vector<double>{100}));
    EXPECT_EQ(breaks(hundred, &P::equal, 0, Drft::eInvalidInput), (std::vector<double>{}));

    P spread(P::kElevation, load("spread"), 0);
    EXPECT_EQ(breaks(spread, &P::stddev, 3), (std::vector<double>{8, 10, 12}));
    EXPECT_EQ(breaks(spread, &P::stddev, 2), (std::vector<double>{9, 11}));
    EXPECT_EQ(breaks(spread, &P::stddev, 4), (std::vector<double>{7, 9, 11, 13}));

    P single(P::kElevation, load("single"), 0);
    EXPECT_EQ(breaks(single, &P::quantile, 3), (std::vector<double>{}));

    // Without an image, or with no value in it, there is nothing to break.
    ImageComponent* voids = load("void");
    ASSERT_TRUE(voids);
    for (ImageComponent* component : {static_cast<ImageComponent*>(nullptr), voids}) {
        for (P::Mode mode : {P::kElevation, P::kSlopeDegrees}) {
            P nothing(mode, component, 0);
            lo = hi = 5;
            EXPECT_EQ(nothing.limits(lo, hi), Drft::eInvalidInput);
            EXPECT_EQ(lo, 5);
            EXPECT_EQ(hi, 5);
            EXPECT_EQ(breaks(nothing, &P::equal, 3, Drft::eInvalidInput), (std::vector<double>{}));
            EXPECT_EQ(breaks(nothing, &P::stddev, 3, Drft::eInvalidInput), (std::vector<double>{}));
            EXPECT_EQ(breaks(nothing, &P::quantile, 3, Drft::eInvalidInput), (std::vector<double>{}));
        }
    }
}

TEST_F(DemParameterization, QuantilesLeaveABinForTheNextClassAndCloseOnABigOne)
{
    // Three classes of ten samples: five samples a class. Worked by hand:
    struct Case {
        const char* dem;
        std::vector<double> expected;
    } cases[] = {
        // 1 + 3 fills 4; the 4 threes would make 8, 1 short against 3 over: they open the
        // next class, closed by the last bin: 2, then the maximum.
        {"bins1342", {2, 4}},
        // 3 ones, then 4 twos would make 7: 2 short, 2 over, a tie takes them in: 2, then
        // the last class closes at the maximum.
        {"bins3412", {2, 4}},
        // The five twos are a class of their own: the one before closes at 1, the twos
        // at 2, the threes with the maximum.
        {"bins1522", {1, 2, 4}},
        // A big first bin closes only itself: 1, then the maximum.
        {"bins6112", {1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dem);
        ImageComponent* band = load(c.dem);
        ASSERT_TRUE(band);
        P p(P::kElevation, band, 0);
        EXPECT_EQ(breaks(p, &P::quantile, 3), c.expected);
    }
}

// gdalinfo's statistics of the DEM: valid percentage, minimum and maximum.
struct GdalStats {
    double validPercent = -1, minimum = 0, maximum = 0;
    int width = 0, height = 0;
};

GdalStats gdalStats(const std::string& path)
{
    GdalStats s;
    FILE* out = popen(("gdalinfo -stats '" + path + "' 2>/dev/null").c_str(), "r");
    if (!out)
        return s;
    char line[512];
    while (fgets(line, sizeof line, out)) {
        std::string text(line);
        if (text.rfind("Size is ", 0) == 0)
            std::sscanf(line, "Size is %d, %d", &s.width, &s.height);
        if (auto at = text.find("STATISTICS_VALID_PERCENT="); at != std::string::npos)
            s.validPercent = std::stod(text.substr(at + 25));
        if (auto at = text.find("STATISTICS_MINIMUM="); at != std::string::npos)
            s.minimum = std::stod(text.substr(at + 19));
        if (auto at = text.find("STATISTICS_MAXIMUM="); at != std::string::npos)
            s.maximum = std::stod(text.substr(at + 19));
    }
    pclose(out);
    std::remove((path + ".aux.xml").c_str());
    return s;
}

TEST_F(DemParameterization, LimitsAndCountAsGdalinfoSeesThem)
{
    ImageComponent* plasma = load("plasma");
    ASSERT_TRUE(plasma);
    const GdalStats theirs = gdalStats(dems.file("plasma.dem"));
    ASSERT_GT(theirs.validPercent, 0);
    P p(P::kElevation, plasma, 0);
    double lo = 0, hi = 0;
    ASSERT_EQ(p.limits(lo, hi), Drft::eOk);
    EXPECT_EQ(lo, theirs.minimum);
    EXPECT_EQ(hi, theirs.maximum);

    std::unique_ptr<Pixa::RowProviderInterface> rows(
        Pixa::Image::rep(*plasma->image())->read(plasma->size(), Pixa::Offset(0, 0)));
    VexiFloatStats stats(rows.get(), 0.005f);
    // GDAL's grid may carry a void row more; its percentage is of its own cells.
    const double cells = double(theirs.width) * theirs.height;
    EXPECT_NEAR(double(stats.count()), theirs.validPercent * cells / 100, 0.5);
}

TEST_F(DemParameterization, SlopeInTheUnitOfTheElevationsAndAspectInTheHostsAngles)
{
    ImageComponent* north = load("north");
    ASSERT_TRUE(north);
    Pixa::Vector2d r(1, 1);
    north->resolutionInMM(r);
    EXPECT_NEAR(r.x, 10000, 1e-6);
    P::convertResolutionForElevation(north->image(), r);
    EXPECT_NEAR(r.x, 10, 1e-9);
    EXPECT_NEAR(r.y, 10, 1e-9);

    // The north-rising plane: 100 percent and 45 degrees inside, half the rise on the
    // first and last rows.
    P percent(P::kSlopePercent, north, 0);
    double lo = 0, hi = 0;
    ASSERT_EQ(percent.limits(lo, hi), Drft::eOk);
    EXPECT_NEAR(hi, 100, 1e-4);
    EXPECT_NEAR(lo, 50, 1e-4);
    P degrees(P::kSlopeDegrees, north, 0);
    ASSERT_EQ(degrees.limits(lo, hi), Drft::eOk);
    EXPECT_NEAR(hi, 45, 1e-4);

    // It falls to the south: 270 counterclockwise from east, 90 clockwise; with the base
    // turned to north (90 degrees) clockwise gives 0.
    struct Case {
        short angdir;
        double angbase;
        double aspect;
    };
    for (const Case& c : {Case{0, 0, 270}, Case{1, 0, 90}, Case{0, M_PI / 2, 180}, Case{1, M_PI / 2, 0}}) {
        hosttest::setAngleVariables(c.angdir, c.angbase);
        P aspect(P::kAspect, north, 0);
        ASSERT_EQ(aspect.limits(lo, hi), Drft::eOk);
        EXPECT_NEAR(lo, c.aspect, 1e-4) << c.angdir << " " << c.angbase;
        EXPECT_NEAR(hi, c.aspect, 1e-4);
    }
    // A program without the host's query gives the defaults.
    hosttest::setAngleVariables(1, 1);
    hosttest::hideDredGetVar(true);
    P hidden(P::kAspect, north, 0);
    ASSERT_EQ(hidden.limits(lo, hi), Drft::eOk);
    hosttest::hideDredGetVar(false);
    EXPECT_NEAR(lo, 270, 1e-4);
}

// gdaldem's slope of a geographic DEM, with 111120 m to the degree, on a copy whose
// cells are narrowed by the cosine of the latitude as a ground grid has them.
TEST_F(DemParameterization, GeographicSlopesAsGdaldemSeesThem)
{
    ImageComponent* geo = load("geo");
    ASSERT_TRUE(geo);
    const GdalStats info = gdalStats(dems.file("geo.dem"));
    const int gw = info.width;
    const int gh = info.height;
    ASSERT_GT(gw, 2);
    Pixa::Vector2d r(1, 1);
    geo->resolutionInMM(r);
    EXPECT_NEAR(r.x, 3, 1e-9);  // arc-seconds, which no unit conversion touches
    P::convertResolutionForElevation(geo->image(), r);
    const double metresPerDegree = 111120;
    const double latitude = 20 * M_PI / 180;
    // A degree of the Earth's mean radius (6367.5 km) is 111134.6 m: within 2e-4 of
    // gdaldem's figure.
    EXPECT_NEAR(r.y, metresPerDegree / 1200, metresPerDegree / 1200 * 2e-4);
    EXPECT_NEAR(r.x, std::cos(latitude) * metresPerDegree / 1200, metresPerDegree / 1200 * 1e-3);

    const std::string narrowed = dems.file("geo_narrowed.tif");
    std::ostringstream ullr;
    ullr.precision(17);
    ullr << "-a_ullr 0 " << gh / 1200.0 << ' ' << gw * std::cos(latitude) / 1200.0 << " 0";
    ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -a_srs EPSG:4269 " + ullr.str() + " '" + dems.file("geo.dem") + "' '" +
                    narrowed + "'"));
    const std::string slopeFile = dems.file("geo_slope.flt");
    ASSERT_TRUE(PixaTest::runGdal("gdaldem slope -q -s 111120 -of EHdr '" + narrowed + "' '" + slopeFile + "'"));
    const PixaTest::Bytes theirsBytes = PixaTest::readFileBytes(slopeFile);
    const PixaTest::Bytes elevationBytes = PixaTest::readFileBytes(dems.file("geo.flt"));
    ASSERT_EQ(theirsBytes.size(), size_t(4 * gw * gh));
    ASSERT_EQ(elevationBytes.size(), theirsBytes.size());
    std::vector<float> theirs(size_t(gw * gh)), elevations(size_t(gw * gh));
    std::memcpy(theirs.data(), theirsBytes.data(), theirsBytes.size());
    std::memcpy(elevations.data(), elevationBytes.data(), elevationBytes.size());

    std::unique_ptr<Pixa::RowProviderInterface> rows(Pixa::Image::rep(*geo->image())->read(geo->size(), Pixa::Offset(0, 0)));
    const Grid ownElevations = drainFloats(*rows);
    rows.reset(Pixa::Image::rep(*geo->image())->read(geo->size(), Pixa::Offset(0, 0)));
    VexiDemSlopeFilter slope(rows.release(), r.x, r.y, VexiDemSlopeFilter::kDegrees);
    const Grid mine = drainFloats(slope);
    // GDAL's grid may hold a void row or column more: find where ours lies in it.
    int dx = -1, dy = -1;
    for (int oy = 0; oy <= gh - mine.height && dy < 0; ++oy)
        for (int ox = 0; ox <= gw - mine.width && dx < 0; ++ox) {
            bool same = true;
            for (int y = 0; y < mine.height && same; ++y)
                for (int x = 0; x < mine.width && same; ++x)
                    same = ownElevations.at(x, y) == elevations[size_t((y + oy) * gw + x + ox)];
            if (same) {
                dx = ox;
                dy = oy;
            }
        }
    ASSERT_GE(dx, 0) << "our elevations lie nowhere in GDAL's grid";
    int compared = 0;
    for (int y = 1; y < mine.height - 1; ++y)
        for (int x = 1; x < mine.width - 1; ++x) {
            const float t = theirs[size_t((y + dy) * gw + x + dx)];
            if (t < 0 || t > 90)
                continue;  // gdaldem's no-data
            ++compared;
            ASSERT_NEAR(mine.at(x, y), t, 0.02 + 2e-4 * t) << x << "," << y;
        }
    EXPECT_GT(compared, mine.width * mine.height / 2);
}

}  // namespace
