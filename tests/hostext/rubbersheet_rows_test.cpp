// The rows of a rubber-sheeted image over every data model, against GDAL's warper (the
// polynomial models, nearest sampling, exact transformation) and scipy's piecewise-linear
// interpolation (the triangular model) asked where each output pixel comes from.
#include "hostext/raster/rubbersheet/rs_polynomial.h"
#include "hostext/raster/rubbersheet/rs_transform.h"
#include "hostext/raster/rubbersheet/rs_triangular_linear.h"

#include "imaging/core/session/session.h"
#include "tests/hostext/rubbersheet_oracles.h"
#include "tests/kernel/edit_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>

namespace {

using namespace rubbersheettest;
using edittest::Picture;
using Attributes = Pixa::DataModelAttributes;

// An imaging session for the images, unless the program already has one.
class RubberSheetRows : public testing::Test {
protected:
    void SetUp() override
    {
        if (!Pixa::getSession()) {
            mFolder = std::make_unique<PixaTest::TemporaryFolder>();
            Pixa::createSession(mFolder->path().c_str());
        }
    }
    void TearDown() override
    {
        if (mFolder)
            Pixa::destroySession();
    }

private:
    std::unique_ptr<PixaTest::TemporaryFolder> mFolder;
};

// One source image of each data model, its pixels all different from their neighbours,
// and a clear colour that none of them has (but bitonal, which has two values).
struct Source {
    const char* name;
    Picture picture;
    std::unique_ptr<Pixa::DataModel> model;
    uint32_t clear;
};

std::vector<Source> sources(int w, int h)
{
    static const Pixa::RgbColor kPalette[3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    std::vector<Source> all;
    auto add = [&](const char* name, Attributes::DataModelType type, std::unique_ptr<Pixa::DataModel> model,
                   uint32_t clear, auto value) {
        Picture p(w, h, type);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.at(x, y) = value(x, y);
        all.push_back({name, std::move(p), std::move(model), clear});
    };
    add("bitonal", Attributes::kBitonalModel, std::make_unique<Pixa::BitonalModel>(), 1,
        [](int x, int y) { return uint32_t((x * 3 + y * 5) % 7 < 3); });
    add("gray", Attributes::kGrayModel, std::make_unique<Pixa::RgbGrayModel>(), 255,
        [](int x, int y) { return uint32_t((x * 7 + y * 13) % 251); });
    add("palette", Attributes::kPaletteModel, std::make_unique<Pixa::RgbPaletteModel>(3, kPalette), 2,
        [](int x, int y) { return uint32_t((x + 2 * y) % 2); });
    add("RGB", Attributes::kRgbModel, std::make_unique<Pixa::RgbModel>(), 0x00ffffffu,
        [](int x, int y) { return uint32_t(x) | uint32_t(y) << 8 | uint32_t(x ^ y) << 16; });
    add("RGBA", Attributes::kRgbModel, std::make_unique<Pixa::RgbModel>(32), 0,
        [](int x, int y) { return uint32_t(x) | uint32_t(y) << 8 | 0x55u << 16 | uint32_t(128 + (x + y) % 128) << 24; });
    return all;
}

// The rows of the transformation over the source, read through the library's own pull
// into a tiled image (as the edit pastes them) or straight from the provider.
Picture rubberSheeted(const Source& source, VexiRsTransformation& transformation, int w, int h, bool fast)
{
    auto image = edittest::makeImage(source.picture, source.model.get(), source.clear);
    auto* rows = new RsTransform(w, h, image.get(), &transformation);
    rows->setUseFastEvaluation(fast);
    EXPECT_TRUE(rows->isValid());
    if (!fast)
        return edittest::readRows(rows);
    Pixa::Image result(rows, Attributes::kTileDefault);
    return edittest::readImage(result);
}

// Every output pixel equals the source pixel the oracle names (index + 1, 0 for none,
// which is the clear colour), but where our position lies near a pixel edge.
void expectFromIndices(const std::vector<int64_t>& indices, VexiRsTransformation& transformation, int w, int h,
                       const std::string& what)
{
    ASSERT_EQ(indices.size(), size_t(w) * size_t(h)) << what;
    int compared = 0, inside = 0;
    for (const Source& source : sources(61, 47)) {
        for (bool fast : {false, true}) {
            const Picture out = rubberSheeted(source, transformation, w, h, fast);
            ASSERT_EQ(out.width, w);
            ASSERT_EQ(out.height, h);
            int wrong = 0;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    DrGePoint2d at;
                    transformation.transformPixel(i, j, at);
                    if (nearPixelEdge(at.x) || nearPixelEdge(at.y))
                        continue;
                    const int64_t index = indices[size_t(j) * size_t(w) + size_t(i)];
                    const uint32_t expected = index == 0 ? source.clear : source.picture.px[size_t(index - 1)];
                    ++compared;
                    inside += index != 0;
                    if (out.at(i, j) != expected && ++wrong <= 3)
                        ADD_FAILURE() << what << ' ' << source.name << (fast ? " fast" : "") << " at " << i << ','
                                      << j << ": " << out.at(i, j) << " for " << expected << " (source " << at.x
                                      << ',' << at.y << ')';
                }
            EXPECT_EQ(wrong, 0) << what << ' ' << source.name;
        }
    }
    // Most of the output compared, both sides of the source's outline.
    EXPECT_GT(compared, 10 * w * h * 9 / 10) << what;
    EXPECT_GT(inside, compared / 3) << what;
    EXPECT_LT(inside, compared) << what;
}

}  // namespace

// GDAL fits the same control points with the same order (GCPs at pixel + 0.5, Y up),
// warps an image of source pixel numbers onto our output's pixel grid with nearest
// sampling and no approximation, and so names the source pixel of every output pixel.
TEST_F(RubberSheetRows, PolynomialRowsEqualGdalWarpOverEveryDataModel)
{
    std::mt19937 random(105);
    const int sw = 61, sh = 47;
    for (int order = 1; order <= 3; ++order) {
        DrArray<DrGePoint2d> source;
        std::uniform_real_distribution<double> x(-3.0, sw + 3.0), y(-3.0, sh + 3.0);
        for (int k = 0; k < 10 + 10 * order; ++k)
            source.append({x(random), y(random)});
        const DrArray<DrGePoint2d> destination = bent(source);
        VexiRsPolynomial model;
        model.setControlPoints(source, destination);
        ASSERT_EQ(model.setDegree(order), eOk);
        model.setImageSize(sw, sh);
        PAPERRECT box;
        model.getTransformedPixelExtents(box);
        ASSERT_EQ(model.prepareInverse(), eOk);
        int w = 0, h = 0;
        model.outputSize(w, h);

        PixaTest::TemporaryFolder folder;
        writeText(folder.file("source.txt"), pointsText(source));
        writeText(folder.file("destination.txt"), pointsText(destination));
        writeText(folder.file("grid.txt"), numbersText({double(sw), double(sh), double(w), double(h), box.minX,
                                                        box.minY, double(order)}));
        ASSERT_TRUE(runPython(folder, R"(
import numpy as np
from osgeo import gdal
gdal.UseExceptions()
source = np.loadtxt('source.txt'); destination = np.loadtxt('destination.txt')
sw, sh, w, h, minx, miny, order = np.loadtxt('grid.txt')
sw, sh, w, h, order = int(sw), int(sh), int(w), int(h), int(order)
ds = gdal.GetDriverByName('MEM').Create('', sw, sh, 1, gdal.GDT_UInt32)
ds.GetRasterBand(1).WriteArray(np.arange(1, sw * sh + 1, dtype=np.uint32).reshape(sh, sw))
ds.SetGCPs([gdal.GCP(d[0] + 0.5, -(d[1] + 0.5), 0, s[0] + 0.5, s[1] + 0.5) for s, d in zip(source, destination)], '')
out = gdal.Warp('', ds, format='MEM', polynomialOrder=order, resampleAlg='near', errorThreshold=0,
                outputBounds=(minx, -(miny + h), minx + w, -miny), xRes=1, yRes=1, dstNodata=0,
                outputType=gdal.GDT_UInt32, multithread=False)
out.GetRasterBand(1).ReadAsArray().astype('<i8').tofile('indices.bin')
)"));
        expectFromIndices(readInt64s(folder.file("indices.bin")), model, w, h, "order " + std::to_string(order));
    }
}

// scipy interpolates the source positions linearly over the Delaunay triangles of the
// moved destination points; rounded to the nearest pixel they name the source pixel, and
// outside every triangle there is none.
TEST_F(RubberSheetRows, TriangularRowsEqualScipysInterpolationOverEveryDataModel)
{
    std::mt19937 random(1105);
    const int sw = 61, sh = 47;
    for (int count : {10, 40}) {
        DrArray<DrGePoint2d> source;
        std::uniform_real_distribution<double> x(-2.0, sw + 2.0), y(-2.0, sh + 2.0);
        for (int k = 0; k < count; ++k)
            source.append({x(random), y(random)});
        const DrArray<DrGePoint2d> destination = bent(source);
        VexiRsTriangularLinear model;
        model.setControlPoints(source, destination);
        model.setImageSize(sw, sh);
        PixaTest::TemporaryFolder folder;
        int w = 0, h = 0;
        ASSERT_TRUE(prepareInverseForScipy(model, source, destination, folder, w, h));
        writeText(folder.file("grid.txt"), numbersText({double(sw), double(sh), double(w), double(h)}));
        ASSERT_TRUE(runPython(folder, R"(
import numpy as np
from scipy.interpolate import LinearNDInterpolator
moved = np.loadtxt('moved.txt'); source = np.loadtxt('source.txt')
sw, sh, w, h = np.loadtxt('grid.txt').astype(int)
j, i = np.mgrid[0:h, 0:w]
at = LinearNDInterpolator(moved, source)(np.column_stack([i.ravel(), j.ravel()]).astype(float))
inside = ~np.isnan(at).any(axis=1)
c = np.floor(np.where(inside, at[:, 0], -1) + 0.5); r = np.floor(np.where(inside, at[:, 1], -1) + 0.5)
inside &= (c >= 0) & (c < sw) & (r >= 0) & (r < sh)
np.where(inside, r * sw + c + 1, 0).astype('<i8').tofile('indices.bin')
)"));
        expectFromIndices(readInt64s(folder.file("indices.bin")), model, w, h, std::to_string(count) + " points");
    }
}

namespace {

// Sends every output column to a position of a table, whatever the row; a status can
// go with a position.
class TableTransformation : public VexiRsTransformation {
public:
    struct Entry {
        double x, y;
        VexErrorCode status;
    };
    explicit TableTransformation(std::vector<Entry> table) : mTable(std::move(table)) {}
    VexErrorCode transformPoint(const DrGePoint2d& p, DrGePoint2d& out) override
    {
        return transformPixel(int(p.x), int(p.y), out);
    }
    VexErrorCode transformPixel(int x, int, DrGePoint2d& out) override
    {
        const Entry& e = mTable.at(size_t(x));
        out.set(e.x, e.y);
        return e.status;
    }
    VexErrorCode transformPixelFast(int x, int y, DrGePoint2d& out) override { return transformPixel(x, y, out); }
    VexErrorCode fit() override { return eOk; }
    VexErrorCode prepareInverse() override { return eOk; }
    void getTransformedExtents(DrDbExtents&) override {}
    void getTransformedPixelExtents(PAPERRECT&) override {}
    void getTransformedGeometry(DrArray<DrGePoint3d>&) override {}
    void getSourceGeometry(DrArray<DrGePoint3d>&) override {}

private:
    std::vector<Entry> mTable;
};

}  // namespace

// The nearest source pixel on every side of the source, and the clear colour for
// positions outside it, beyond what an int counts, not numbers, or refused.
TEST_F(RubberSheetRows, PositionsRoundToTheNearestPixelOrReadTheClearColour)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const int sw = 5, sh = 4;
    struct Case {
        double x, y;
        VexErrorCode status;
        int column, row;  // -1: the clear colour
    };
    const Case cases[] = {
        {0.0, 0.0, eOk, 0, 0},          {-0.4, 0.2, eOk, 0, 0},        {-0.7, 1.0, eOk, -1, -1},
        {-1.6, 1.0, eOk, -1, -1},       {4.49, 3.49, eOk, 4, 3},       {4.5, 1.0, eOk, -1, -1},
        {2.0, 3.5, eOk, -1, -1},        {1.5, 2.5, eOk, 2, 3},         {2.0, -0.5, eOk, 2, 0},
        {2.0, -0.51, eOk, -1, -1},      {3e9, 1.0, eOk, -1, -1},       {-3e9, 1.0, eOk, -1, -1},
        {1.0, 1e300, eOk, -1, -1},      {kNaN, 1.0, eOk, -1, -1},      {1.0, INFINITY, eOk, -1, -1},
        {-10.0, -10.0, eOk, -1, -1},    {1.0, 1.0, eInvalidTransformation, -1, -1},
        {double(INT_MAX) + 1.0, 0.0, eOk, -1, -1}, {1.4999999999999998, 0.4999999999999999, eOk, 2, 1},
    };
    std::vector<TableTransformation::Entry> table;
    for (const Case& c : cases)
        table.push_back({c.x, c.y, c.status});
    TableTransformation transformation(table);
    const int w = int(table.size());
    for (const Source& source : sources(sw, sh))
        for (bool fast : {false, true}) {
            const Picture out = rubberSheeted(source, transformation, w, 2, fast);
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < w; ++i) {
                    const Case& c = cases[i];
                    EXPECT_EQ(out.at(i, j), c.column < 0 ? source.clear : source.picture.at(c.column, c.row))
                        << source.name << " at " << c.x << ',' << c.y;
                }
        }
}

// Rows count down to none; then the provider is invalid and writes nothing. The model is
// the source's, cloned; the bits of a bitonal row past the width stay clear.
TEST_F(RubberSheetRows, RowsSpansAndModel)
{
    std::vector<TableTransformation::Entry> table(11, {0.0, 0.0, eOk});
    TableTransformation transformation(table);
    for (const Source& source : sources(3, 2)) {
        auto image = edittest::makeImage(source.picture, source.model.get(), source.clear);
        RsTransform rows(11, 3, image.get(), &transformation);
        const Attributes::PixelType basic = source.model->basicPixelType();
        EXPECT_EQ(rows.bytesPerRow(), Attributes::bytesPerRow(11, basic)) << source.name;
        EXPECT_EQ(rows.size(), Pixa::Size(11, 3));
        ASSERT_TRUE(rows.dataModel());
        EXPECT_NE(rows.dataModel(), source.model.get());
        EXPECT_TRUE(*rows.dataModel() == *source.model) << source.name;
        EXPECT_FALSE(rows.hasSpans());
        EXPECT_EQ(rows.numSpans(), 1);
        int start = -1, length = -1;
        rows.getNextSpan(start, length);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(length, 11);

        Pixa::DataBuffer row(rows.bytesPerRow());
        for (int r = 0; r < 3; ++r) {
            EXPECT_TRUE(rows.isValid());
            EXPECT_EQ(rows.rowsRemaining(), 3 - r);
            std::memset(row.data(), 0xff, size_t(row.numBytes()));
            rows.getNextRow(row);
            for (int c = 0; c < 11; ++c)
                EXPECT_EQ(edittest::unpackPixel(row.data(), c, source.picture.type), source.picture.at(0, 0));
            if (basic == Attributes::kOneBit) {
                EXPECT_EQ(row.data()[1] & 0x1f, 0);
                for (int b = 2; b < row.numBytes(); ++b)
                    EXPECT_EQ(row.data()[b], 0);
            }
        }
        EXPECT_EQ(rows.rowsRemaining(), 0);
        EXPECT_FALSE(rows.isValid());
        std::memset(row.data(), 0xab, size_t(row.numBytes()));
        rows.getNextRow(row);
        for (int b = 0; b < row.numBytes(); ++b)
            ASSERT_EQ(row.data()[b], 0xab);
    }
}

// No image, an empty handle, no transformation, rows no int can measure: no rows, and a
// row handed in anyway, or one too short, stays as it is.
TEST_F(RubberSheetRows, WithoutSourceOrTransformationThereAreNoRows)
{
    std::vector<TableTransformation::Entry> table(8, {0.0, 0.0, eOk});
    TableTransformation transformation(table);
    const std::vector<Source> all = sources(2, 2);
    auto image = edittest::makeImage(all[1].picture, all[1].model.get(), all[1].clear);
    auto wide = edittest::makeImage(all[3].picture, all[3].model.get(), all[3].clear);
    Pixa::Image empty;
    RsTransform noImage(8, 2, nullptr, &transformation);
    RsTransform emptyImage(8, 2, &empty, &transformation);
    RsTransform noTransformation(8, 2, image.get(), nullptr);
    RsTransform tooWide(INT_MAX, 2, wide.get(), &transformation);
    for (RsTransform* rows : {&noImage, &emptyImage, &noTransformation, &tooWide}) {
        EXPECT_FALSE(rows->isValid());
        Pixa::DataBuffer row(64);
        std::memset(row.data(), 0xab, 64);
        rows->getNextRow(row);
        for (int b = 0; b < 64; ++b)
            ASSERT_EQ(row.data()[b], 0xab);
    }
    RsTransform rows(8, 2, image.get(), &transformation);
    Pixa::DataBuffer shortRow(4);
    std::memset(shortRow.data(), 0xab, 4);
    rows.getNextRow(shortRow);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(shortRow.data()[b], 0xab);
}

// Samples of 16 and 64 bits (elevations, say) keep every bit, the clear colour too.
TEST_F(RubberSheetRows, WideSamplesKeepEveryBit)
{
    TableTransformation transformation({{2.0, 1.0, eOk}, {0.0, 0.0, eOk}, {-5.0, 0.0, eOk}, {1.0, 1.0, eOk}});
    for (auto [basic, bits] : {std::pair(Attributes::kSixteenBit, 16), std::pair(Attributes::kSixtyFourBit, 64)}) {
        Pixa::DataModel model(basic, bits);
        const uint64_t mask = bits == 64 ? ~uint64_t(0) : 0xffff;
        const uint64_t clear = 0xfedcba9876543210u & mask;
        Pixa::Image image(Pixa::Size(3, 2), &model, Pixa::ImagePixel(basic, clear), Attributes::kTileDefault);
        auto value = [&](int x, int y) { return (0x8badf00d12345678u * uint64_t(1 + x + 3 * y)) & mask; };
        {
            std::unique_ptr<Pixa::ImageContext> context(image.createContext(Pixa::kReadWriteAccess, 4));
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    context->putPixel(x, y, Pixa::ImagePixel(basic, value(x, y)));
            context->flush();
        }
        RsTransform rows(4, 1, &image, &transformation);
        Pixa::DataBuffer row(rows.bytesPerRow());
        rows.getNextRow(row);
        const uint64_t expected[4] = {value(2, 1), value(0, 0), clear, value(1, 1)};
        for (int c = 0; c < 4; ++c) {
            uint64_t got = 0;
            std::memcpy(&got, row.data() + size_t(c) * size_t(bits / 8), size_t(bits / 8));
            EXPECT_EQ(got, expected[c]) << bits << " bits, column " << c;
        }
    }
}
