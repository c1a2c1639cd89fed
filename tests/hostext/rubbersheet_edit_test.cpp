// Rubber sheeting of image entities the module loaded: the warped image against GDAL's
// warper (polynomials from the same control points, nearest sampling, exact
// transformation) and scipy's piecewise-linear interpolation (triangles) over gray, RGB
// and palette images ImageMagick made; the entity placed so that the destination points
// land where they were given; the fit's queries; and the refusals that leave image and
// entity as they were.
#include "hostext/raster/rubbersheet/rubber_sheet.h"

#include "enabler/override/def_imp_override.h"

#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/app/progress_meter.h"
#include "hostext/framework/bus/base_reactor.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/registry/registry_info.h"
#include "hostext/raster/rubbersheet/rs_per_pixel.h"
#include "imaging/core/image/image_context.h"
#include "tests/hostext/raster_module_fixture.h"
#include "tests/hostext/rubbersheet_oracles.h"
#include "tests/support/python_oracle.h"

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using hostexttest::RasterModuleTest;
using namespace rubbersheettest;

// What the product's module sees of an image entity: its pixels, size and placement.
struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<uint64_t> pixels;
    uint64_t clear = 0;
    DrGeMatrix3d pixelToModel;
    DrGePoint3d origin;
    bool operator==(const Snapshot& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels &&
               origin.isEqualTo(other.origin, DrGeTol(0, 0));
    }
};

// A product module on the bus that may refuse the edits and counts them.
class EditListener : public VexiBaseReactor {
public:
    EditListener() { VexiBaseReactorManager::instance()->registerReactor(this); }
    ~EditListener() override { VexiBaseReactorManager::instance()->unregisterReactor(this); }
    bool beginImageEdit(const char*, const DrDbObjectId&, int32_t editType) override
    {
        types.push_back(editType);
        return allow;
    }
    bool allow = true;
    std::vector<int32_t> types;
};

class CancellingMeter : public VexiHostApplicationProgressMeter {
public:
    bool start(MeterType, const char*, int) override { return false; }
    bool end() override { return true; }
};

// An outside per-pixel transformation: everything moves by a whole (dx, dy) pixels.
class ShiftObject : public VexiRsPerPixelObject {
public:
    ShiftObject(double dx, double dy) : m_dx(dx), m_dy(dy) {}
    VexErrorCode transformPoint(const DrGePoint2d& p, DrGePoint2d& r) override
    {
        r = inverse ? DrGePoint2d(p.x - m_dx + extents.minX, p.y - m_dy + extents.minY)
                    : DrGePoint2d(p.x + m_dx, p.y + m_dy);
        return eOk;
    }
    VexErrorCode transformPixel(int x, int y, DrGePoint2d& r) override { return transformPoint({double(x), double(y)}, r); }
    VexErrorCode transformPixelFast(int x, int y, DrGePoint2d& r) override { return transformPixel(x, y, r); }
    VexErrorCode fit() override
    {
        inverse = false;
        return eOk;
    }
    VexErrorCode prepareInverse() override
    {
        getTransformedPixelExtents(extents);
        inverse = true;
        return eOk;
    }
    void getTransformedExtents(DrDbExtents&) override {}
    void getTransformedPixelExtents(PAPERRECT& box) override
    {
        // The images here are 64 x 48.
        box = {m_dx, m_dy, 63 + m_dx, 47 + m_dy};
    }
    void getTransformedGeometry(DrArray<DrGePoint3d>&) override {}
    void getSourceGeometry(DrArray<DrGePoint3d>&) override {}
    void newImageOrigin(DrGePoint3d& origin) override { origin = newOrigin; }
    void setDestinationPoints(const DrArray<DrGePoint3d>& points) override { destinations = points; }
    void setModelToPixel(const DrGeMatrix3d& matrix) override { modelToPixel = matrix; }
    VexErrorCode prepare() override
    {
        ++prepared;
        return eOk;
    }

    bool inverse = false;
    PAPERRECT extents;
    DrGePoint3d newOrigin{100, 200, 0};
    DrArray<DrGePoint3d> destinations;
    DrGeMatrix3d modelToPixel;
    int prepared = 0;

private:
    double m_dx, m_dy;
};

DrArray<DrGePoint3d> through(const DrGeMatrix3d& matrix, const DrArray<DrGePoint2d>& points)
{
    DrArray<DrGePoint3d> out;
    for (const DrGePoint2d& p : points)
        out.append(DrGePoint3d(p.x, p.y, 0).transformBy(matrix));
    return out;
}

// The points as the edit sees them: model space back to pixels.
DrArray<DrGePoint2d> backToPixels(const DrGeMatrix3d& pixelToModel, const DrArray<DrGePoint3d>& points)
{
    const DrGeMatrix3d toPixel = pixelToModel.inverse();
    DrArray<DrGePoint2d> out;
    for (DrGePoint3d p : points) {
        p.transformBy(toPixel);
        out.append({p.x, p.y});
    }
    return out;
}

// The three kinds of image ImageMagick makes of random pixels.
struct Kind {
    const char* name;
    const char* arguments;
};
const Kind kKinds[] = {
    {"gray", "-size 64x48 xc: -seed 105 -fx 'rand()' -colorspace Gray -depth 8"},
    {"RGB", "-size 64x48 xc: -seed 105 -fx 'rand()' -type TrueColor -alpha off -depth 8"},
    {"palette", "-size 64x48 xc: -seed 105 -fx 'rand()' +dither -remap netscape: -type Palette -depth 8"},
};

class RubberSheetEdit : public RasterModuleTest {
protected:
    Snapshot snapshot(const DrDbObjectId& entity)
    {
        Snapshot s;
        drawing->with<DrDbRasterImage>(entity, DrDb::kForRead, [&](DrDbRasterImage* image) {
            image->getPixelToModelTransform(s.pixelToModel);
            DrGeVector3d u, v;
            image->getOrientation(s.origin, u, v);
        });
        VexiImpRasterImageDef* imp =
            VexiUtils::instance()->openVexiImpRasterImageDef(definitionOf(entity), DrDb::kForRead, false);
        if (!imp)
            return s;
        if (Pixa::Image* image = imp->imageA()) {
            Pixa::ImageRep* rep = Pixa::Image::rep(*image);
            s.width = rep->size().width;
            s.height = rep->size().height;
            s.clear = rep->clearColor().value;
            std::unique_ptr<Pixa::ImageContext> context(image->createContext(Pixa::kReadOnlyAccess, 4));
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    s.pixels.push_back(context->getPixel(x, y).value);
        }
        imp->close();
        return s;
    }

    DrGeMatrix3d pixelToModel(const DrDbObjectId& entity) { return snapshot(entity).pixelToModel; }

    // The rubber sheet of the entity with the pixel points given as model points.
    void prepare(VexiRubberSheet& sheet, const DrDbObjectId& entity, const DrArray<DrGePoint2d>& source,
                 const DrArray<DrGePoint2d>& destination, VexErrorCode expected = eOk)
    {
        const DrGeMatrix3d toModel = pixelToModel(entity);
        ASSERT_EQ(sheet.setImageId(entity), eOk);
        ASSERT_EQ(sheet.setControlPoints(through(toModel, source), through(toModel, destination)), expected);
    }

    // Points spread over (and a little beyond) a 64 x 48 image.
    static DrArray<DrGePoint2d> spread(std::mt19937& random, int count)
    {
        std::uniform_real_distribution<double> x(-3.0, 67.0), y(-3.0, 51.0);
        DrArray<DrGePoint2d> points;
        for (int k = 0; k < count; ++k)
            points.append({x(random), y(random)});
        return points;
    }

    // Twenty points over the image on the nodes of a 5 x 4 grid, those inside moved at random
    // by up to 3 pixels: no triangle between them is so thin that the bend turns it over, a
    // fold the edit refuses (twenty points anywhere can make such a triangle). The border's
    // points stay on its lines: where the bend makes thin triangles of them on the outline,
    // their corners lie on one line in the image, and they are left out.
    static DrArray<DrGePoint2d> jitteredGrid(std::mt19937& random)
    {
        std::uniform_real_distribution<double> jitter(-3.0, 3.0);
        DrArray<DrGePoint2d> points;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 5; ++i) {
                const bool inside = i > 0 && i < 4 && j > 0 && j < 3;
                const double dx = jitter(random), dy = jitter(random);
                points.append({1.0 + 15.5 * i + (inside ? dx : 0), 1.0 + 15 * j + (inside ? dy : 0)});
            }
        return points;
    }

    void setOption(const char* name, bool value)
    {
        ASSERT_TRUE(vexiIbApp()->userRegistryInfo()->writeRegistryBool("Options", name, value));
    }
};

// One warp to check: the edited entity, the points the edit worked on (pixels) and the
// output grid it chose.
struct Case {
    std::string label;
    int model;
    int order;
    DrDbObjectId entity;
    DrArray<DrGePoint2d> source, destination;
    PAPERRECT box;
    int width = 0, height = 0;
    std::string folder;
};

}  // namespace

// GDAL fits the same control points (GCPs at pixel + 0.5, Y up, given as gdal_translate's
// -gcp) with the same order and warps the same file onto our output grid with gdalwarp's
// nearest sampling and no approximation (-r near -et 0); a warp of pixel numbers says which output pixels have a source.
// The triangles go against scipy's interpolation from destination to source. Positions
// within 0.01 pixel of a pixel edge are left out: rounding decides those.
TEST_F(RubberSheetEdit, WarpEqualsGdalAndScipyOverGrayRgbAndPalette)
{
    std::mt19937 random(105);
    PixaTest::TemporaryFolder oracle;
    std::vector<Case> cases;
    std::vector<std::unique_ptr<VexiRubberSheet>> sheets;
    for (const Kind& kind : kKinds)
        for (int order = 0; order <= 3; ++order) {
            Case c;
            c.label = std::string(kind.name) + (order ? " order " + std::to_string(order) : " triangles");
            c.model = order ? VexiRubberSheet::kPolynomial : VexiRubberSheet::kTriangularLinear;
            c.order = order;
            const std::string name = std::string(kind.name) + std::to_string(order);
            const std::string path = makeTiff(name + ".tif", kind.arguments);
            c.entity = attach(path);
            const DrArray<DrGePoint2d> picked = order ? spread(random, 10 + 20 * (order - 1)) : jitteredGrid(random);
            auto sheet = std::make_unique<VexiRubberSheet>();
            ASSERT_EQ(sheet->setModel(c.model), eOk);
            prepare(*sheet, c.entity, picked, bent(picked));
            if (order) {
                ASSERT_EQ(sheet->setDegree(order), eOk) << c.label;
            }
            const DrGeMatrix3d toModel = pixelToModel(c.entity);
            DrArray<DrGePoint3d> sourceModel, destinationModel;
            sheet->controlPoints(sourceModel, destinationModel);
            c.source = backToPixels(toModel, sourceModel);
            c.destination = backToPixels(toModel, destinationModel);
            ASSERT_TRUE(sheet->isMemAvailable()) << c.label;
            sheet->getTransformedImageExtents(c.box);
            sheet->outputSize(c.width, c.height);
            EXPECT_EQ(c.width, int(c.box.maxX - c.box.minX + 1.5)) << c.label;
            EXPECT_EQ(c.height, int(c.box.maxY - c.box.minY + 1.5)) << c.label;
            c.folder = oracle.file(name);
            ASSERT_TRUE(PixaTest::runCommand("mkdir '" + c.folder + "' && cp '" + path + "' '" + c.folder + "/image.tif'"));
            writeText(c.folder + "/source.txt", pointsText(c.source));
            writeText(c.folder + "/destination.txt", pointsText(c.destination));
            writeText(c.folder + "/grid.txt", numbersText({double(c.width), double(c.height), c.box.minX, c.box.minY,
                                                           double(order)}));
            const Snapshot before = snapshot(c.entity);
            ASSERT_EQ(sheet->doEdit(), eOk) << c.label;
            const Snapshot after = snapshot(c.entity);
            ASSERT_EQ(after.width, c.width) << c.label;
            ASSERT_EQ(after.height, c.height) << c.label;

            // Each destination point lands where it was given: in the new image it stands
            // at its old pixel position less the output's corner, pixels keep their size.
            const DrGeMatrix3d toNewPixel = after.pixelToModel.inverse();
            for (int k = 0; k < destinationModel.length(); ++k) {
                DrGePoint3d p = destinationModel[k];
                p.transformBy(toNewPixel);
                EXPECT_NEAR(p.x, c.destination[k].x - c.box.minX, 1e-6) << c.label;
                EXPECT_NEAR(p.y, c.destination[k].y - c.box.minY, 1e-6) << c.label;
            }
            const DrGeVector3d oldStep = DrGeVector3d(1, 0, 0).transformBy(before.pixelToModel);
            const DrGeVector3d newStep = DrGeVector3d(1, 0, 0).transformBy(after.pixelToModel);
            EXPECT_NEAR(newStep.length(), oldStep.length(), 1e-12 * oldStep.length()) << c.label;
            sheets.push_back(std::move(sheet));
            cases.push_back(std::move(c));
        }

    ASSERT_TRUE(runPython(oracle, R"(
import glob, os
import numpy as np
from osgeo import gdal
from scipy.interpolate import LinearNDInterpolator
gdal.UseExceptions()
def value(ds, rows, cols):
    bands = [ds.GetRasterBand(k + 1).ReadAsArray().astype(np.int64) for k in range(min(ds.RasterCount, 3))]
    v = bands[0] if len(bands) == 1 else bands[0] | bands[1] << 8 | bands[2] << 16
    return v[rows, cols]
for case in sorted(glob.glob('*/')):
    os.chdir(case)
    src = np.loadtxt('source.txt', ndmin=2); dst = np.loadtxt('destination.txt', ndmin=2)
    w, h, minx, miny, order = np.loadtxt('grid.txt'); w, h, order = int(w), int(h), int(order)
    image = gdal.Open('image.tif'); sw, sh = image.RasterXSize, image.RasterYSize
    j, i = np.mgrid[0:h, 0:w]
    if order:
        index = gdal.GetDriverByName('GTiff').Create('index.tif', sw, sh, 1, gdal.GDT_UInt32)
        index.GetRasterBand(1).WriteArray(np.arange(1, sw * sh + 1, dtype=np.uint32).reshape(sh, sw)); index = None
        gcps = sum([['-gcp', repr(s[0] + 0.5), repr(s[1] + 0.5), repr(d[0] + 0.5), repr(-(d[1] + 0.5))]
                    for s, d in zip(src, dst)], [])
        te = [repr(minx), repr(-(miny + h)), repr(minx + w), repr(-miny)]
        for name in ('image', 'index'):
            gdal.Translate(name + '_gcp.tif', name + '.tif', options=gcps)
            gdal.Warp(name + '_warped.tif', name + '_gcp.tif',
                      options=['-order', str(order), '-r', 'near', '-et', '0', '-tr', '1', '1', '-te'] + te)
        warped = gdal.Open('image_warped.tif')
        assert (warped.RasterXSize, warped.RasterYSize) == (w, h)
        index = gdal.Open('index_warped.tif')
        inside = index.GetRasterBand(1).ReadAsArray() != 0
        expected = np.where(inside, value(warped, j, i), -1)
    else:
        at = LinearNDInterpolator(dst - [minx, miny], src)(i, j)
        x, y = np.floor(at[..., 0] + 0.5), np.floor(at[..., 1] + 0.5)
        inside = (x >= 0) & (x < sw) & (y >= 0) & (y < sh)
        x, y = np.where(inside, x, 0).astype(int), np.where(inside, y, 0).astype(int)
        expected = np.where(inside, value(image, y, x), -1)
    expected.astype('<i8').tofile('expected.bin')
    os.chdir('..')
)"));

    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        const std::vector<int64_t> expected = readInt64s(c.folder + "/expected.bin");
        ASSERT_EQ(expected.size(), size_t(c.width) * size_t(c.height)) << c.label;
        const Snapshot after = snapshot(c.entity);
        VexiRsTransformation* inverse = sheets[n]->transformation();
        int compared = 0, inside = 0, wrong = 0;
        for (int j = 0; j < c.height; ++j)
            for (int i = 0; i < c.width; ++i) {
                DrGePoint2d at;
                inverse->transformPixel(i, j, at);
                if (nearPixelEdge(at.x) || nearPixelEdge(at.y))
                    continue;
                const int64_t want = expected[size_t(j) * size_t(c.width) + size_t(i)];
                // RGB images carry the transparency colour's alpha by now: colours compare.
                const uint64_t ours = after.pixels[size_t(j) * size_t(c.width) + size_t(i)] & 0xFFFFFFu;
                const uint64_t theirs = want < 0 ? after.clear & 0xFFFFFFu : uint64_t(want);
                ++compared;
                inside += want >= 0;
                if (ours != theirs && ++wrong <= 3)
                    ADD_FAILURE() << c.label << " at " << i << ',' << j << ": " << ours << " for " << theirs
                                  << " (source " << at.x << ',' << at.y << ')';
            }
        EXPECT_EQ(wrong, 0) << c.label;
        EXPECT_GT(compared, c.width * c.height * 9 / 10) << c.label;
        EXPECT_GT(inside, compared / 3) << c.label;
    }
}

// "Optimzation" off evaluates every pixel exactly: the same image as the tables give.
TEST_F(RubberSheetEdit, ExactEvaluationGivesTheSameImage)
{
    std::mt19937 random(7);
    const DrArray<DrGePoint2d> picked = spread(random, 30);
    std::vector<uint64_t> images[2];
    for (int exact = 0; exact < 2; ++exact) {
        setOption("Optimzation", !exact);
        const DrDbObjectId entity = attach(makeTiff("noise" + std::to_string(exact) + ".tif", kKinds[1].arguments));
        VexiRubberSheet sheet;
        ASSERT_EQ(sheet.setModel(VexiRubberSheet::kPolynomial), eOk);
        prepare(sheet, entity, picked, bent(picked));
        ASSERT_EQ(sheet.setDegree(3), eOk);
        ASSERT_EQ(sheet.doEdit(), eOk);
        images[exact] = snapshot(entity).pixels;
    }
    EXPECT_FALSE(images[0].empty());
    EXPECT_EQ(images[0], images[1]);
}

// The number of pairs a degree needs, by term set; degrees the points cannot carry are
// refused and the degree stays.
TEST_F(RubberSheetEdit, DegreesFollowTheTermSetAndThePointCount)
{
    const DrDbObjectId entity = attach(makeTiff("noise.tif", kKinds[0].arguments));
    std::mt19937 random(3);
    for (bool alternative : {false, true}) {
        setOption("PolynomialMethod", alternative);
        const int needed = alternative ? 9 : 6;
        VexiRubberSheet sheet;
        ASSERT_EQ(sheet.setModel(VexiRubberSheet::kPolynomial), eOk);
        DrArray<DrGePoint2d> picked = spread(random, needed - 1);
        prepare(sheet, entity, picked, bent(picked));
        EXPECT_EQ(sheet.maxDegree(), 1) << alternative;
        EXPECT_EQ(sheet.setDegree(2), eInvalidParameter) << alternative;
        EXPECT_EQ(sheet.degree(), 1);
        picked = spread(random, needed);
        prepare(sheet, entity, picked, bent(picked));
        EXPECT_EQ(sheet.maxDegree(), 2) << alternative;
        EXPECT_EQ(sheet.setDegree(2), eOk) << alternative;
        EXPECT_EQ(sheet.degree(), 2);
    }
    // The triangles have no degree to set; model 2 and unknown models have none either.
    VexiRubberSheet sheet;
    EXPECT_EQ(sheet.model(), VexiRubberSheet::kTriangularLinear);
    EXPECT_EQ(sheet.setDegree(3), eOk);
    EXPECT_EQ(sheet.degree(), 1);
    EXPECT_EQ(sheet.maxDegree(), 1);
    EXPECT_EQ(sheet.setModel(3), VexErrorCode(335));
    EXPECT_EQ(sheet.model(), 3);
    EXPECT_EQ(sheet.setDegree(1), VexErrorCode(335));
    EXPECT_EQ(sheet.setModel(VexiRubberSheet::kPerPixel), VexErrorCode(335));
    EXPECT_EQ(sheet.model(), VexiRubberSheet::kPerPixel);

    EXPECT_EQ(sheet.interpolationMethod(), VexiRubberSheet::kBilinear);
    EXPECT_EQ(sheet.setInterpolationMethod(VexiRubberSheet::kBicubic), VexErrorCode(1));
    EXPECT_EQ(sheet.setInterpolationMethod(VexiRubberSheet::kNearest), eOk);
    EXPECT_EQ(sheet.setInterpolationMethod(VexiRubberSheet::kBilinear), VexErrorCode(1));
    EXPECT_EQ(sheet.interpolationMethod(), VexiRubberSheet::kNearest);
}

// Every refusal leaves the pixels, the size and the placement of the entity as they were.
TEST_F(RubberSheetEdit, RefusalsLeaveTheImageAsItWas)
{
    std::mt19937 random(11);
    const DrArray<DrGePoint2d> picked = spread(random, 12);
    DrArray<DrGePoint2d> line;
    for (int k = 0; k < 6; ++k)
        line.append({3.0 + 4 * k, 5.0 + 2 * k});
    // A point pulled past the others turns their triangles over; the same points spread
    // out as far turn nothing over but make an image no int counts.
    DrArray<DrGePoint2d> past = picked, far;
    past[0] = {4e10, 3.0};
    for (const DrGePoint2d& p : picked)
        far.append({p.x * 1e9, p.y * 1e9});
    DrArray<DrGePoint2d> unmoved;
    for (const DrGePoint2d& p : picked)
        unmoved.append({p.x + 1e-8, p.y - 1e-8});
    DrArray<DrGePoint2d> two;
    two.append(picked[0]);
    two.append(picked[1]);
    const DrArray<DrGePoint2d> none;

    struct {
        const char* what;
        int model;
        DrArray<DrGePoint2d> source, destination;
        VexErrorCode set, valid, edit;
    } cases[] = {
        {"no points", 1, none, none, eOk, eInsufficientPoints, eInsufficientPoints},
        {"two pairs", 1, two, bent(two), eInvalidTransformation, eInsufficientPoints, eInvalidTransformation},
        {"unequal lists", 1, picked, two, eInvalidParameter, eInsufficientPoints, eInvalidParameter},
        {"points on a line, triangles", 1, line, bent(line), eInvalidTransformation, eInvalidTransformation,
         eInvalidTransformation},
        {"points on a line, polynomial", 0, line, bent(line), eInvalidTransformation, eInvalidTransformation,
         eInvalidTransformation},
        {"a point pulled past the others, a fold", 1, picked, past, eInvalidTransformation, eInvalidTransformation,
         eInvalidTransformation},
        {"an output no int can count", 1, picked, far, eOk, eOk, eInvalidTransformation},
        {"an unknown model", 7, picked, bent(picked), eOk, eOk, VexErrorCode(335)},
        {"nothing moved", 0, picked, unmoved, eOk, eOk, eOk},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DrDbObjectId entity = attach(makeTiff("noise" + std::to_string(file++) + ".tif", kKinds[2].arguments));
        const Snapshot before = snapshot(entity);
        EditListener listener;
        VexiRubberSheet sheet;
        sheet.setModel(c.model);
        prepare(sheet, entity, c.source, c.destination, c.set);
        EXPECT_EQ(sheet.isValid(), c.valid);
        EXPECT_EQ(sheet.doEdit(), c.edit);
        EXPECT_TRUE(listener.types.empty());
        EXPECT_TRUE(snapshot(entity) == before);
    }
}

// A veto on the bus and a cancelled meter end the edit with the image as it was; the
// object can try again. After a completed edit it has no session left for a second one.
TEST_F(RubberSheetEdit, VetoCancelAndSecondEdit)
{
    std::mt19937 random(13);
    const DrArray<DrGePoint2d> picked = spread(random, 15);
    const DrDbObjectId entity = attach(makeTiff("noise.tif", kKinds[0].arguments));
    const Snapshot before = snapshot(entity);
    VexiRubberSheet sheet;
    prepare(sheet, entity, picked, bent(picked));
    {
        EditListener listener;
        listener.allow = false;
        EXPECT_EQ(sheet.doEdit(), eUnableToModify);
        EXPECT_FALSE(listener.types.empty());
        EXPECT_TRUE(snapshot(entity) == before);
    }
    VexiHostApplicationProgressMeter::setService(new CancellingMeter);
    EXPECT_EQ(sheet.doEdit(), eUserCanceled);
    EXPECT_TRUE(snapshot(entity) == before);

    // No meter at all: no progress, and nothing to cancel.
    VexiHostApplicationProgressMeter::destroy();
    const std::string printed = commandLine();
    EditListener listener;
    EXPECT_EQ(sheet.doEdit(), eOk);
    EXPECT_EQ(listener.types.back(), Vexi::kEditResample);
    EXPECT_NE(commandLine().find(hostexttest::expectedMessage(14101), printed.size()), std::string::npos);
    const Snapshot after = snapshot(entity);
    EXPECT_FALSE(after == before);
    EXPECT_EQ(sheet.doEdit(), eUnknownError);
    EXPECT_TRUE(snapshot(entity) == after);
    // No meter is put back: the module's unload destroys only the meter it made itself,
    // and one made here would be left to the tests after this one.
}

// Model 2 forwards to the caller's object, which is told the destination points and
// places the new image itself.
TEST_F(RubberSheetEdit, PerPixelModelUsesTheCallersObject)
{
    const DrDbObjectId entity = attach(makeTiff("noise.tif", kKinds[1].arguments));
    const Snapshot before = snapshot(entity);
    ShiftObject shift(5, 3);
    VexiRubberSheet sheet;
    sheet.setPerPixelObject(&shift);
    ASSERT_EQ(sheet.setModel(VexiRubberSheet::kPerPixel), eOk);
    DrArray<DrGePoint2d> source;
    source.append({0, 0});
    source.append({60, 0});
    source.append({0, 40});
    DrArray<DrGePoint2d> destination;
    for (const DrGePoint2d& p : source)
        destination.append({p.x + 5, p.y + 3});
    prepare(sheet, entity, source, destination);
    EXPECT_EQ(shift.prepared, 1);
    ASSERT_EQ(shift.destinations.length(), 3);
    EXPECT_TRUE(shift.destinations[1].isEqualTo(through(before.pixelToModel, destination)[1]));
    ASSERT_EQ(sheet.doEdit(), eOk);
    const Snapshot after = snapshot(entity);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.pixels.size(), before.pixels.size());
    for (size_t k = 0; k < after.pixels.size(); ++k)
        if ((after.pixels[k] & 0xFFFFFFu) != (before.pixels[k] & 0xFFFFFFu)) {
            ADD_FAILURE() << "pixel " << k;
            break;
        }
    EXPECT_TRUE(after.origin.isEqualTo(shift.newOrigin));
}

// The georeference a file of the warped image carries: that of a first-degree polynomial
// of the default terms, whose map of the output's pixels to the source's is affine, moved
// by that map; none after the term in xy, a higher degree, the triangles or the caller's
// per-pixel map, which bend the grid or say nothing of it.
TEST_F(RubberSheetEdit, OnlyAffineWarpsKeepTheGeoreference)
{
    const std::string tiff = makeTiff("noise.tif", kKinds[0].arguments);
    std::mt19937 random(5);
    const DrArray<DrGePoint2d> picked = spread(random, 12);
    const struct {
        const char* name;
        int model, degree;
        bool alternative, kept;
    } warps[] = {
        {"polynomial 1", VexiRubberSheet::kPolynomial, 1, false, true},
        {"polynomial 1 with the term in xy", VexiRubberSheet::kPolynomial, 1, true, false},
        {"polynomial 2", VexiRubberSheet::kPolynomial, 2, false, false},
        {"triangles", VexiRubberSheet::kTriangularLinear, 1, false, false},
        {"per pixel", VexiRubberSheet::kPerPixel, 1, false, false},
    };
    for (const auto& warp : warps) {
        SCOPED_TRACE(warp.name);
        const std::string geo = file(std::string("geo-") + std::to_string(&warp - warps) + ".tif");
        ASSERT_TRUE(PixaTest::runGdal("gdal_translate -q -a_srs EPSG:32633 -a_ullr 500000 4200000 500128 4199904 '" +
                                      tiff + "' '" + geo + "'"));
        const DrDbObjectId entity = attach(geo);
        setOption("PolynomialMethod", warp.alternative);
        ShiftObject shift(5, 3);
        VexiRubberSheet sheet;
        sheet.setPerPixelObject(&shift);
        ASSERT_EQ(sheet.setModel(warp.model), eOk);
        DrArray<DrGePoint2d> destination;
        for (const DrGePoint2d& p : picked)
            destination.append({0.9 * p.x - 0.2 * p.y + 7, 0.3 * p.x + 1.1 * p.y - 4});
        prepare(sheet, entity, picked, warp.degree > 1 ? bent(picked) : destination);
        if (warp.model == VexiRubberSheet::kPolynomial) {
            ASSERT_EQ(sheet.setDegree(warp.degree), eOk);
        }
        ASSERT_EQ(sheet.doEdit(), eOk);
        setOption("PolynomialMethod", false);
        ImageGeoreference::GeoTiffTags tags;
        bool kept = !warp.kept;
        drawing->with<DrDbRasterImageDef>(definitionOf(entity), DrDb::kForRead, [&](DrDbRasterImageDef* definition) {
            kept = enablerImplementationOf(definition)->georeference().geoTiffTags(tags);
        });
        EXPECT_EQ(kept, warp.kept);
        if (!warp.kept)
            continue;
        // Pixel (0, 0) of the output came from the source's pixel the inverse fit sends it
        // to: the transformation carries that pixel's corner where the source's tie point
        // and scale put it.
        ASSERT_EQ(tags.transformation.size(), 16u);
        // The edit left the transformation fitted forward (it carried the clip): fitted
        // inverse again from the same points, it is the map the rows were sampled by.
        ASSERT_EQ(sheet.transformation()->prepareInverse(), eOk);
        DrGePoint2d at;
        ASSERT_EQ(sheet.transformation()->transformPixel(0, 0, at), eOk);
        EXPECT_NEAR(tags.transformation[3] + 0.5 * (tags.transformation[0] + tags.transformation[1]),
                    500000 + 2 * (at.x + 0.5), 1e-6);
        EXPECT_NEAR(tags.transformation[7] + 0.5 * (tags.transformation[4] + tags.transformation[5]),
                    4200000 - 2 * (at.y + 0.5), 1e-6);
    }
}

// The fit's answers in model space: an exact affine map of three pairs, residuals, check
// points and the outlines.
TEST_F(RubberSheetEdit, QueriesAnswerInModelSpace)
{
    const DrDbObjectId entity = attach(makeTiff("noise.tif", kKinds[0].arguments));
    const DrGeMatrix3d toModel = pixelToModel(entity);
    auto affine = [](const DrGePoint2d& p) { return DrGePoint2d(4 + 1.1 * p.x + 0.2 * p.y, -2 - 0.3 * p.x + 0.9 * p.y); };
    DrArray<DrGePoint2d> source;
    source.append({1.5, 2.5});
    source.append({50.25, 7});
    source.append({9, 40.75});
    DrArray<DrGePoint2d> destination;
    for (const DrGePoint2d& p : source)
        destination.append(affine(p));
    for (int model : {0, 1}) {
        SCOPED_TRACE(model);
        VexiRubberSheet sheet;
        ASSERT_EQ(sheet.setModel(model), eOk);
        prepare(sheet, entity, source, destination);
        EXPECT_EQ(sheet.isValid(), eOk);
        const double unit = DrGeVector3d(1, 0, 0).transformBy(toModel).length();

        DrArray<DrGePoint3d> points;
        DrArray<double> distances;
        sheet.error(points, distances);
        ASSERT_EQ(points.length(), 3);
        ASSERT_EQ(distances.length(), 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(distances[k], 0.0, 1e-9 * unit);
            EXPECT_TRUE(points[k].isEqualTo(through(toModel, destination)[k], DrGeTol(1e-9 * unit, 1e-9 * unit)));
        }

        // A point inside the triangle of the three, expected a little off its image.
        const DrGePoint2d check(20, 18);
        const DrGePoint3d image = DrGePoint3d(affine(check).x, affine(check).y, 0).transformBy(toModel);
        const DrGePoint3d expected = image + DrGeVector3d(3, 4, 0) * unit;
        DrGePoint3d transformed;
        double distance = 0;
        EXPECT_EQ(sheet.transformCheckPoint(DrGePoint3d(check.x, check.y, 0).transformBy(toModel), expected,
                                            transformed, distance),
                  eOk);
        EXPECT_TRUE(transformed.isEqualTo(image, DrGeTol(1e-9 * unit, 1e-9 * unit)));
        EXPECT_NEAR(distance, 5 * unit, 1e-9 * unit);
        // Outside the triangles there is no answer.
        if (model == 1) {
            DrArray<DrGePoint3d> outside, results;
            outside.append(DrGePoint3d(60, 45, 0).transformBy(toModel));
            DrArray<double> far;
            EXPECT_EQ(sheet.transformCheckPoints(outside, outside, results, far), eInvalidTransformation);
        }

        // The source outline: for the polynomial the image's own corners.
        DrArray<DrGePoint3d> outline;
        sheet.getSourceGeometry(outline);
        if (model == 0) {
            ASSERT_EQ(outline.length(), 4);
            EXPECT_TRUE(outline[0].isEqualTo(DrGePoint3d(-0.5, -0.5, 0).transformBy(toModel)));
            EXPECT_TRUE(outline[2].isEqualTo(DrGePoint3d(63.5, 47.5, 0).transformBy(toModel)));
        } else {
            EXPECT_EQ(outline.length(), 6);
        }
        DrArray<DrGePoint3d> result;
        sheet.getTransformedImageGeometry(result);
        EXPECT_FALSE(result.isEmpty());
        DrDbExtents extents;
        sheet.getTransformedImageExtents(extents);
        for (const DrGePoint3d& p : result) {
            EXPECT_GE(p.x, extents.minPoint().x - 1e-9 * unit);
            EXPECT_LE(p.x, extents.maxPoint().x + 1e-9 * unit);
        }
    }
}
