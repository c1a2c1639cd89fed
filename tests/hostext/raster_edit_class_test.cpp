// The raster crop, rub and deskew classes on images attached to a drawing and placed
// turned and scaled: shapes given in model coordinates, the pixels they keep or paint,
// where the entity lands afterwards, and what a refused edit leaves behind.
#include "host/drdb/polylines.h"
#include "hostext/framework/app/progress_meter.h"
#include "hostext/framework/bus/base_reactor.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/raster/edit/deskew.h"
#include "hostext/raster/edit/image_edit_service.h"
#include "hostext/raster/edit/raster_crop.h"
#include "hostext/raster/edit/raster_rub.h"
#include "hostext/raster/objects/color_utils.h"
#include "hostext/raster/rubbersheet/rubber_sheet.h"
#include "tests/hostext/raster_edit_oracle.h"
#include "tests/hostext/raster_module_fixture.h"

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using hostexttest::RasterModuleTest;
using namespace edittest;
using Attr = Pixa::DataModelAttributes;

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The product's modules on the bus: they may veto an edit, and every begun edit must end.
class SessionWatch : public VexiBaseReactor {
public:
    SessionWatch() { VexiBaseReactorManager::instance()->registerReactor(this); }
    ~SessionWatch() override { VexiBaseReactorManager::instance()->unregisterReactor(this); }
    bool beginImageEdit(const char*, const DrDbObjectId&, int32_t) override
    {
        ++begun;
        return allow;
    }
    bool endImageEdit(const DrDbRasterImage*, const DrDbRasterImageDef*, int32_t, bool aborted, int32_t, int32_t,
                      const DrGeVector2d&) override
    {
        ++ended;
        abortedLast = aborted;
        return true;
    }
    bool allow = true;
    int begun = 0;
    int ended = 0;
    bool abortedLast = false;
};

struct Frame {
    DrGePoint3d origin;
    DrGeVector3d u, v;
};

// Everything a refused edit must leave as it was.
struct Snapshot {
    Picture pixels;
    DrGePoint3d origin;
    DrGeVector3d u, v;
    bool operator==(const Snapshot&) const = default;
};

class RasterEditClass : public RasterModuleTest {
protected:
    // The file attached and placed with its lower-left corner at (100, 50), its pixels
    // `pixel` model units wide, turned counter-clockwise by `angle`.
    DrDbObjectId placed(const std::string& path, double angle, double pixel,
                        const DrGePoint3d& origin = DrGePoint3d(100, 50, 0))
    {
        const DrDbObjectId entity = attach(path);
        drawing->with<DrDbRasterImage>(entity, DrDb::kForWrite, [&](DrDbRasterImage* image) {
            const DrGeVector2d size = image->imageSize();
            const double c = std::cos(angle), s = std::sin(angle);
            image->setOrientation(origin, DrGeVector3d(c, s, 0) * (size.x * pixel),
                                  DrGeVector3d(-s, c, 0) * (size.y * pixel));
        });
        return entity;
    }
    DrGeMatrix3d toModel(const DrDbObjectId& entity)
    {
        DrGeMatrix3d m;
        drawing->with<DrDbRasterImage>(entity, DrDb::kForRead, [&](DrDbRasterImage* image) {
            EXPECT_EQ(image->getPixelToModelTransform(m), Drft::eOk);
        });
        return m;
    }
    DrGePoint3d model(const DrDbObjectId& entity, double x, double y)
    {
        DrGePoint3d p(x, y, 0);
        return p.transformBy(toModel(entity));
    }
    Frame frameOf(const DrDbObjectId& entity)
    {
        Frame f;
        drawing->with<DrDbRasterImage>(entity, DrDb::kForRead,
                                       [&](DrDbRasterImage* image) { image->getOrientation(f.origin, f.u, f.v); });
        return f;
    }
    Picture pictureOf(const DrDbObjectId& entity)
    {
        VexiImpRasterImageDef* imp =
            VexiUtils::instance()->openVexiImpRasterImageDef(definitionOf(entity), DrDb::kForRead, false);
        if (!imp)
            return {};
        Pixa::Image* image = imp->imageA();
        Picture p = image ? readImage(*image) : Picture();
        imp->close();
        return p;
    }
    Snapshot snapshot(const DrDbObjectId& entity)
    {
        const Frame f = frameOf(entity);
        return {pictureOf(entity), f.origin, f.u, f.v};
    }
    // The image a conversion of the file by ImageMagick gives, as a PNM.
    Picture converted(const std::string& path, const std::string& arguments, const std::string& ext = "ppm")
    {
        const std::string out = file("converted." + ext);
        run("/usr/bin/convert '" + path + "' " + arguments + " " + out);
        return readPnm(out);
    }
    Picture mask(int w, int h, const std::string& shape)
    {
        rastereditest::shapeMask(m_folder, w, h, shape, file("mask.pgm"));
        return readPnm(file("mask.pgm"));
    }
    // No edit is left open: a new one on the entity starts and ends.
    void expectIdle(const DrDbObjectId& entity)
    {
        VexiImageEditService session("Probe", entity, Vexi::kEditPixels);
        Pixa::Image* image = nullptr;
        EXPECT_EQ(session.prepareForEdit(image), eOk) << "an edit was left open";
        EXPECT_EQ(session.abortEdit(), eOk);
        EXPECT_TRUE(hosttest::openObjects().empty());
    }
    std::string swirl(const std::string& name, const std::string& type)
    {
        const bool bitonal = type.find("Bilevel") != std::string::npos;
        return makeTiff(name, "-size 64x48 gradient:orange-navy -swirl 160 " + type + (bitonal ? "" : " -depth 8"));
    }
};

// The data models, each as ImageMagick writes it to a TIFF.
struct Model {
    const char* name;
    const char* arguments;
    Type type;
};
const Model kModels[] = {
    {"gray", "-colorspace Gray", Attr::kGrayModel},
    {"palette", "-colors 16 -type Palette", Attr::kPaletteModel},
    {"rgb", "-type TrueColor", Attr::kRgbModel},
    {"bitonal", "-colorspace gray -threshold 50% -type Bilevel -compress Group4", Attr::kBitonalModel},
};

DrArray<DrGePoint3d> points(std::initializer_list<DrGePoint3d> list)
{
    DrArray<DrGePoint3d> out;
    for (const DrGePoint3d& p : list)
        out.append(p);
    return out;
}

uint32_t colour(uint32_t v, Type type) { return type == Attr::kRgbModel ? v & 0xffffff : v; }

std::string box(int w, int h, int x, int y)
{
    return std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
}

// --- crop ---

TEST_F(RasterEditClass, CropToADiscKeepsItsBoxInPlace)
{
    for (const char* type : {"-type TrueColor", "-colorspace Gray"}) {
        SCOPED_TRACE(type);
        const std::string path = swirl(std::string("disc") + type[1] + ".tif", type);
        const DrDbObjectId entity = placed(path, 0.5, 0.25);
        const DrGeMatrix3d before = toModel(entity);
        const Picture original = pictureOf(entity);
        // Disc about pixel (30.3, 20.2), 12.4 pixels across: radius given in model units.
        VexiRasterCrop crop(entity, 1.0);
        SessionWatch watch;
        ASSERT_EQ(crop.circle(model(entity, 30.3, 20.2), 12.4 * 0.25), eOk);
        EXPECT_EQ(watch.begun, 1);
        EXPECT_EQ(watch.ended, 1);
        EXPECT_FALSE(watch.abortedLast);

        const Picture inside = mask(64, 48, "disc 30.3 20.2 12.4");
        int x0 = 64, y0 = 48, x1 = -1, y1 = -1;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (inside.at(x, y)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        const Picture after = pictureOf(entity);
        ASSERT_EQ(after.width, x1 - x0 + 1);
        ASSERT_EQ(after.height, y1 - y0 + 1);
        const Picture cut = converted(path, "-crop " + box(after.width, after.height, x0, y0) + " +repage",
                                      original.type == Attr::kGrayModel ? "pgm" : "ppm");
        for (int y = 0; y < after.height; ++y)
            for (int x = 0; x < after.width; ++x) {
                // Outside the disc, white that shows no pixel: RGB's with alpha 0, gray's
                // level 255, which the picture does not show.
                const uint32_t removed = original.type == Attr::kRgbModel ? 0xFFFFFF : 255;
                const uint32_t want = inside.at(x + x0, y + y0) ? colour(cut.at(x, y), original.type) : removed;
                ASSERT_EQ(colour(after.at(x, y), original.type), want) << x << "," << y;
            }
        // Every kept pixel stays where it was in the drawing.
        const DrGeMatrix3d now = toModel(entity);
        for (const auto& [x, y] : {std::pair{0, 0}, {after.width - 1, 0}, {7, after.height - 1}}) {
            DrGePoint3d was(x + x0, y + y0, 0), is(x, y, 0);
            EXPECT_TRUE(was.transformBy(before).isEqualTo(is.transformBy(now), DrGeTol(1e-9, 1e-9)))
                << x << "," << y;
        }
        expectIdle(entity);
    }
}

TEST_F(RasterEditClass, AxisAlignedRectangleCropEqualsImageMagicksCrop)
{
    const std::string path = swirl("square.tif", "-type TrueColor");
    // Inside, and partly outside at the upper left (pixel corners at half pixels).
    struct Case {
        int x, y, w, h;
    };
    for (const Case c : {Case{9, 5, 30, 20}, Case{-6, -4, 20, 15}}) {
        SCOPED_TRACE(c.x);
        const DrDbObjectId entity = placed(path, 0, 0.5);
        const DrGeMatrix3d before = toModel(entity);
        const DrGePoint3d a = model(entity, c.x - 0.5, c.y + c.h - 0.5), b = model(entity, c.x + c.w - 0.5, c.y + c.h - 0.5),
                          cc = model(entity, c.x + c.w - 0.5, c.y - 0.5), d = model(entity, c.x - 0.5, c.y - 0.5);
        VexiRasterCrop crop(entity, 1.0);
        // Corners in no particular order.
        ASSERT_EQ(crop.orthoAlignedRectangle(points({cc, a, d, b})), eOk);
        const Picture after = pictureOf(entity);
        const Picture expected =
            converted(path, "-background white -extent " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                                (c.x < 0 ? "" : "+") + std::to_string(c.x) + (c.y < 0 ? "" : "+") +
                                std::to_string(c.y) + " +repage");
        ASSERT_EQ(after.width, c.w);
        ASSERT_EQ(after.height, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(after.at(x, y) & 0xffffff, expected.at(x, y) & 0xffffff) << x << "," << y;
        const DrGeMatrix3d now = toModel(entity);
        DrGePoint3d was(c.x + 3, c.y + 2, 0), is(3, 2, 0);
        EXPECT_TRUE(was.transformBy(before).isEqualTo(is.transformBy(now), DrGeTol(1e-9, 1e-9)));
        expectIdle(entity);
    }
}

TEST_F(RasterEditClass, TurnedRectangleCropCoversTheRectangleAndFollowsImageMagick)
{
    const std::string path = makeTiff("turned.tif", "-size 160x120 gradient:yellow-navy -swirl 200 -depth 8");
    const double pixel = 0.5;
    const DrDbObjectId entity = placed(path, 0.3, pixel);
    const DrGeMatrix3d before = toModel(entity);
    // A 70 x 40 pixel rectangle about pixel (80, 60), turned by 25 degrees in the drawing.
    const DrGePoint3d centre = model(entity, 80, 60);
    const double t = 0.3 + 25 * kPi / 180;
    const DrGeVector3d along = DrGeVector3d(std::cos(t), std::sin(t), 0) * (35 * pixel),
                       up = DrGeVector3d(-std::sin(t), std::cos(t), 0) * (20 * pixel);
    const DrGePoint3d a = centre - along - up, b = centre + along - up, c = centre + along + up,
                      d = centre - along + up;
    VexiRasterCrop crop(entity, 1.0);
    ASSERT_EQ(crop.orthoAlignedRectangle(points({b, d, c, a})), eOk);

    const Frame f = frameOf(entity);
    const Picture after = pictureOf(entity);
    EXPECT_NEAR(after.width, 70, 1);
    EXPECT_NEAR(after.height, 40, 1);
    // The entity covers the rectangle, to a pixel.
    EXPECT_LT(f.origin.distanceTo(a), 1.5 * pixel);
    EXPECT_LT((f.origin + f.u).distanceTo(b), 1.5 * pixel);
    EXPECT_LT((f.origin + f.u + f.v).distanceTo(c), 1.5 * pixel);
    EXPECT_NEAR(f.u.length() / after.width, pixel, 1e-9);
    EXPECT_NEAR(f.v.length() / after.height, pixel, 1e-9);

    // Each new pixel shows what the drawing had there: ImageMagick maps the old pixels to
    // the new ones through the two placements (its pixel edges half a pixel from centres).
    const DrGeMatrix3d m = toModel(entity).inverse() * before;
    const double sx = m.entry[0][0], rx = m.entry[0][1], ry = m.entry[1][0], sy = m.entry[1][1];
    const double tx = m.entry[0][3] + 0.5 - 0.5 * (sx + rx), ty = m.entry[1][3] + 0.5 - 0.5 * (ry + sy);
    char affine[200];
    std::snprintf(affine, sizeof affine, "%.9f,%.9f,%.9f,%.9f,%.9f,%.9f", sx, ry, rx, sy, tx, ty);
    const Picture expected = converted(path, "-virtual-pixel background -background white -filter Mitchell "
                                             "-define distort:viewport=" +
                                                 box(after.width, after.height, 0, 0) + " -distort AffineProjection '" +
                                                 affine + "' +repage");
    ASSERT_EQ(expected.width, after.width);
    EXPECT_GT(rastereditest::psnrRgb(after, expected), 30.0);
    expectIdle(entity);
}

TEST_F(RasterEditClass, RefusedCropsLeaveTheImageAndNoOpenEdit)
{
    const std::string path = swirl("refused.tif", "-type TrueColor");
    const DrDbObjectId entity = placed(path, 0.2, 0.5);
    const Snapshot original = snapshot(entity);
    const DrGePoint3d inside = model(entity, 20, 20);
    const DrGePoint3d far = model(entity, 500, 500);
    const DrArray<DrGePoint3d> square = points({model(entity, 5, 5), model(entity, 25, 5), model(entity, 25, 25),
                                                model(entity, 5, 25)});
    SessionWatch watch;
    VexiRasterCrop crop(entity, 1.0);

    // Shapes that miss the image keep nothing of it.
    EXPECT_EQ(crop.circle(far, 2.0), eNoImagesIntersected);
    EXPECT_EQ(crop.orthoAlignedRectangle(points({far, far + DrGeVector3d(3, 0, 0), far + DrGeVector3d(3, 3, 0),
                                                 far + DrGeVector3d(0, 3, 0)})),
              eNoImagesIntersected);
    // Points that are not numbers, too few corners.
    EXPECT_EQ(crop.circle(DrGePoint3d(kNaN, 0, 0), 2.0), eInvalidParameter);
    EXPECT_EQ(crop.circle(inside, kNaN), eInvalidParameter);
    EXPECT_EQ(crop.orthoAlignedRectangle(points({inside, DrGePoint3d(kNaN, 1, 0), inside, inside})),
              eInvalidParameter);
    EXPECT_EQ(crop.orthoAlignedRectangle(points({inside, inside})), eInvalidParameter);
    EXPECT_EQ(crop.polyline(DrArray<DrGePoint3d>()), VexErrorCode(Drft::eNullObjectPointer));
    EXPECT_EQ(snapshot(entity), original);

    EXPECT_EQ(watch.begun, watch.ended) << "every edit begun was ended";

    // A vetoed edit never began: it has no end.
    watch.allow = false;
    EXPECT_EQ(crop.circle(inside, 3.0), eUnableToModify);
    EXPECT_EQ(crop.orthoAlignedRectangle(square), eUnableToModify);
    watch.allow = true;
    EXPECT_EQ(snapshot(entity), original);
    EXPECT_EQ(watch.begun, watch.ended + 2);
    watch.begun -= 2;

    // An edit of the image already under way.
    {
        VexiImageEditService busy("Other", entity, Vexi::kEditPixels);
        Pixa::Image* image = nullptr;
        ASSERT_EQ(busy.prepareForEdit(image), eOk);
        const Picture held = readImage(*image);
        EXPECT_NE(crop.circle(inside, 3.0), eOk);
        EXPECT_NE(crop.orthoAlignedRectangle(square), eOk);
        EXPECT_EQ(readImage(*image), held);
        EXPECT_EQ(busy.abortEdit(), eOk);
    }
    EXPECT_EQ(snapshot(entity), original);
    EXPECT_EQ(watch.begun, watch.ended) << "every edit begun was ended";
    expectIdle(entity);

    // Entities that do not open: none given, or erased.
    VexiRasterCrop none;
    EXPECT_EQ(none.circle(inside, 3.0), eUnableToModify);
    EXPECT_EQ(none.orthoAlignedRectangle(square), eInvalidObject);
    drawing->erase(entity);
    EXPECT_EQ(crop.circle(inside, 3.0), eUnableToModify);
    EXPECT_EQ(crop.orthoAlignedRectangle(square), eInvalidObject);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// --- rub ---

TEST_F(RasterEditClass, RubPaintsExactlyTheShapesPixelsOnEveryModel)
{
    const double pixel = 0.25, turn = 0.5;
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        const DrDbObjectId entity = placed(swirl(std::string(m.name) + ".tif", m.arguments), turn, pixel);
        VexiRasterRub rub(entity, 2 * pixel);  // two pixels wide
        Picture expected = pictureOf(entity);
        // The rub paints in the colour it made the image ready for, the definition's edit
        // colour.
        VexiImpRasterImageDef* imp =
            VexiUtils::instance()->openVexiImpRasterImageDef(definitionOf(entity), DrDb::kForRead, false);
        ASSERT_NE(imp, nullptr);
        const uint32_t paint = uint32_t(imp->editColor().value);
        imp->close();
        ASSERT_EQ(expected.width, 64);
        ASSERT_EQ(expected.type, m.type);
        const auto painted = [&](const std::string& what, VexErrorCode code, const std::string& shape) {
            SCOPED_TRACE(what);
            ASSERT_EQ(code, eOk);
            const Picture inside = mask(64, 48, shape);
            int count = 0;
            for (size_t i = 0; i < inside.px.size(); ++i)
                if (inside.px[i]) {
                    expected.px[i] = paint;
                    ++count;
                }
            EXPECT_GT(count, 10);
            const Picture after = pictureOf(entity);
            ASSERT_EQ(after.width, 64);
            for (size_t i = 0; i < after.px.size(); ++i)
                ASSERT_EQ(colour(after.px[i], expected.type), colour(expected.px[i], expected.type))
                    << "at " << i % 64 << "," << i / 64;
        };
        const double full = 2 * kPi;
        painted("disc", rub.circle(model(entity, 12.3, 11.6), 8.3 * pixel), "disc 12.3 11.6 8.3");
        // A ring of the pen width about the circle.
        painted("ring", rub.donut(model(entity, 45.4, 13.2), 9.3 * pixel), "band 45.4 13.2 8.3 10.3 0 " +
                                                                                std::to_string(full));
        // Radii half a pixel apart: 1.1 pixels wide.
        painted("thin ring", rub.donut(model(entity, 48.6, 34.3), 7.2 * pixel, 7.7 * pixel),
                "band 48.6 34.3 7.2 8.3 0 " + std::to_string(full));
        // An arc from 20 to 150 degrees in the drawing: the image's x axis is turned by
        // `turn`, so on its pixels the arc starts at 20 degrees less that.
        const double from = 20 * kPi / 180, to = 150 * kPi / 180;
        painted("arc", rub.arc(model(entity, 20.2, 38.3), 7.5 * pixel, from, to),
                "band 20.2 38.3 6.5 8.5 " + std::to_string(from - turn) + " " + std::to_string(to - turn));
        // Three points on a circle, the second between the others either way round.
        const auto onCircle = [&](double degrees) {
            const double a = degrees * kPi / 180 - turn;
            return model(entity, 30.3 + 10.4 * std::cos(a), 26.4 - 10.4 * std::sin(a));
        };
        const std::string band = "band 30.3 26.4 9.4 11.4 " + std::to_string(200 * kPi / 180 - turn) + " " +
                                 std::to_string(280 * kPi / 180 - turn);
        painted("three points", rub.arc(onCircle(200), onCircle(250), onCircle(280)), band);
        painted("three points backwards", rub.arc(onCircle(280), onCircle(250), onCircle(200)), band);
    }
}

TEST_F(RasterEditClass, RubOfPolygonsAndWideLines)
{
    const double pixel = 0.5;
    const DrDbObjectId entity = placed(swirl("lines.tif", "-colorspace Gray"), 0, pixel);
    VexiRasterRub rub(entity, 3 * pixel);
    const Picture before = pictureOf(entity);
    // An axis-aligned rectangle through pixel centres covers its corner pixels.
    ASSERT_EQ(rub.polygon(points({model(entity, 3, 12), model(entity, 11, 12), model(entity, 11, 4),
                                  model(entity, 3, 4)})),
              eOk);
    // Painted in level 255, white, which the picture does not show.
    Picture expected = before;
    for (int y = 4; y <= 12; ++y)
        for (int x = 3; x <= 11; ++x)
            expected.at(x, y) = 255;
    EXPECT_EQ(pictureOf(entity), expected) << firstDifference(pictureOf(entity), expected);

    // A line three pixels wide along row 40 from column 5 to 55: its outline is painted.
    ASSERT_EQ(rub.line(model(entity, 5, 40), model(entity, 55, 40)), eOk);
    const Picture after = pictureOf(entity);
    for (int y = 30; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool along = x >= 6 && x <= 54, beside = x <= 3 || x >= 57;
            if (along && y >= 39 && y <= 41) {
                ASSERT_EQ(after.at(x, y), 255u) << x << "," << y;
            }
            if (beside || y <= 37 || y >= 43) {
                ASSERT_EQ(after.at(x, y), before.at(x, y)) << x << "," << y;
            }
        }
    expectIdle(entity);
}

// A wide line of several points is one edit, as every other shape: the outlines the host
// streams for it (a segment or a joint each, overlapping) are painted together, what each
// painted as a polygon of its own paints on a copy of the image.
TEST_F(RasterEditClass, AWideLineOfSeveralPointsIsOneEdit)
{
    const double pixel = 0.5, width = 3 * pixel;
    const std::string path = swirl("wide.tif", "-type TrueColor");
    ASSERT_TRUE(PixaTest::runCommand("cp '" + path + "' '" + file("copy.tif") + "'"));
    const DrDbObjectId entity = placed(path, 0.4, pixel), copy = placed(file("copy.tif"), 0.4, pixel);
    VexiRasterRub rub(entity, width), oneByOne(copy, width);
    const Picture before = pictureOf(entity);
    ASSERT_EQ(before, pictureOf(copy));
    const DrArray<DrGePoint3d> line = points({model(entity, 4, 5), model(entity, 50, 9), model(entity, 12, 40),
                                              model(entity, 60, 30), model(entity, 30, 2)});
    SessionWatch watch;
    ASSERT_EQ(rub.polyline(line), eOk);
    EXPECT_EQ(watch.begun, 1);
    EXPECT_EQ(watch.ended, 1);

    DrDbPolyline wide;
    for (const DrGePoint3d& p : line)
        wide.addVertexAt(wide.numVerts(), DrGePoint2d(p.x, p.y), 0.0, width, width);
    VexiRasterRub::VexiStreamPolyline outlines(entity.database());
    outlines.stream(&wide);
    ASSERT_GE(outlines.length(), line.length() - 1);
    for (int i = 0; i < outlines.length(); ++i)
        ASSERT_EQ(oneByOne.polygon(*outlines.polygonArray(i)), eOk);
    const Picture painted = pictureOf(entity), expected = pictureOf(copy);
    EXPECT_NE(painted, before);
    EXPECT_EQ(painted, expected) << firstDifference(painted, expected);
    expectIdle(entity);
}

TEST_F(RasterEditClass, RefusedRubsLeaveTheImageAndNoOpenEdit)
{
    const DrDbObjectId entity = placed(swirl("rubbed.tif", "-type TrueColor"), 0.3, 0.5);
    VexiRasterRub rub(entity, 1.0);
    const Snapshot original = snapshot(entity);
    const DrGePoint3d c = model(entity, 20, 20);
    const DrArray<DrGePoint3d> square = points({model(entity, 5, 5), model(entity, 25, 5), model(entity, 25, 25),
                                                model(entity, 5, 25)});
    SessionWatch watch;

    EXPECT_EQ(rub.setWidth(0), eInvalidParameter);
    EXPECT_EQ(rub.setWidth(-1), eInvalidParameter);
    EXPECT_EQ(rub.setWidth(kNaN), eInvalidParameter);
    EXPECT_EQ(rub.width(), 1.0);
    EXPECT_EQ(VexiRasterRub().width(), 1.0);
    // Not numbers, and three points on one line (no circle through them).
    EXPECT_EQ(rub.circle(DrGePoint3d(0, kNaN, 0), 2.0), eInvalidParameter);
    EXPECT_EQ(rub.donut(c, 1.0, kNaN), eInvalidParameter);
    EXPECT_EQ(rub.arc(c, 2.0, kNaN, 1.0), eInvalidParameter);
    EXPECT_EQ(rub.polygon(points({c, DrGePoint3d(kNaN, 0, 0), c})), eInvalidParameter);
    EXPECT_EQ(rub.line(c, DrGePoint3d(kNaN, 0, 0)), eInvalidParameter);
    EXPECT_EQ(rub.arc(c, c + DrGeVector3d(1, 1, 0), c + DrGeVector3d(2, 2, 0)), eInvalidParameter);
    // No points make no polyline: the host's status for a null object.
    EXPECT_EQ(rub.polyline(DrArray<DrGePoint3d>()), VexErrorCode(Drft::eNullObjectPointer));
    EXPECT_EQ(watch.begun, 0) << "no edit for refused values";
    EXPECT_EQ(snapshot(entity), original);

    watch.allow = false;
    EXPECT_EQ(rub.circle(c, 2.0), eUnableToModify);
    EXPECT_EQ(rub.polygon(square), eUnableToModify);
    watch.allow = true;
    EXPECT_EQ(watch.ended, 0);
    {
        VexiImageEditService busy("Other", entity, Vexi::kEditPixels);
        Pixa::Image* image = nullptr;
        ASSERT_EQ(busy.prepareForEdit(image), eOk);
        const Picture held = readImage(*image);
        EXPECT_NE(rub.circle(c, 2.0), eOk);
        EXPECT_NE(rub.polygon(square), eOk);
        EXPECT_EQ(readImage(*image), held);
        EXPECT_EQ(busy.abortEdit(), eOk);
    }
    EXPECT_EQ(snapshot(entity), original);
    EXPECT_EQ(watch.begun, watch.ended + 2) << "all but the vetoed edits ended";
    expectIdle(entity);

    // Entities that do not open: every shape says it cannot modify them.
    drawing->erase(entity);
    for (VexiRasterRub* r : {&rub, static_cast<VexiRasterRub*>(nullptr)}) {
        VexiRasterRub none;
        VexiRasterRub& use = r ? *r : none;
        EXPECT_EQ(use.circle(c, 2.0), eUnableToModify);
        EXPECT_EQ(use.donut(c, 2.0), eUnableToModify);
        EXPECT_EQ(use.donut(c, 1.0, 2.0), eUnableToModify);
        EXPECT_EQ(use.arc(c, 2.0, 0.0, 1.0), eUnableToModify);
        EXPECT_EQ(use.arc(c, c + DrGeVector3d(1, 1, 0), c + DrGeVector3d(2, 0, 0)), eUnableToModify);
        EXPECT_EQ(use.polygon(square), eUnableToModify);
    }
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// --- which images a shape touches ---

TEST_F(RasterEditClass, IntersectionQueriesAgreeWithShapely)
{
    // Three images, one square to the drawing and two turned, overlapping in places.
    const std::string path = swirl("touched.tif", "-type TrueColor");
    DrArray<DrDbObjectId> ids;
    ids.append(placed(path, 0, 0.5, DrGePoint3d(100, 50, 0)));
    ids.append(placed(path, 0.6, 0.5, DrGePoint3d(140, 60, 0)));
    ids.append(placed(path, -0.3, 0.4, DrGePoint3d(105, 95, 0)));
    std::ostringstream data;
    data.precision(17);
    for (const DrDbObjectId& id : ids) {
        const Frame f = frameOf(id);
        data << "image";
        for (const DrGePoint3d& p : {f.origin, f.origin + f.u, f.origin + f.u + f.v, f.origin + f.v})
            data << " " << p.x << " " << p.y;
        data << "\n";
    }
    // Shapes scattered over and around the images: triangles, squares turned any way,
    // circles, arcs and wide lines.
    std::mt19937 random(104);
    const auto in = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    const VexiRasterRub rub;
    const VexiRasterCrop crop;
    std::vector<std::string> answers;
    const auto answer = [&](DrArray<DrDbObjectId>* rubbed, DrArray<DrDbObjectId>* cropped) {
        std::string line;
        for (DrArray<DrDbObjectId>* list : {rubbed, cropped}) {
            for (int i = 0; i < ids.length(); ++i)
                line += list->contains(ids[i]) ? '1' : '0';
            line += ' ';
            delete list;
        }
        answers.push_back(line);
    };
    for (int n = 0; n < 40; ++n) {
        const DrGePoint3d c(in(70, 200), in(20, 150), 0);
        const double r = in(1, 40);
        DrArray<DrGePoint3d> shape;
        const int corners = n % 2 ? 3 : 4;
        const double turn = in(0, 2 * kPi);
        for (int k = 0; k < corners; ++k) {
            const double a = turn + k * 2 * kPi / corners;
            shape.append(c + DrGeVector3d(std::cos(a), std::sin(a), 0) * r);
        }
        data << "polygon";
        for (const DrGePoint3d& p : shape)
            data << " " << p.x << " " << p.y;
        data << "\n";
        answer(rub.intersectWithPolygon(shape, ids), crop.intersectWithPolygon(shape, ids));

        data << "circle " << c.x << " " << c.y << " " << r << "\n";
        answer(rub.intersectWithCircle(c, r, ids), crop.intersectWithCircle(c, r, ids));
        data << "circle " << c.x << " " << c.y << " " << r * 1.3 << "\n";
        answer(rub.intersectWithDonut(c, r, r * 1.3, ids), crop.intersectWithDonut(c, r, r * 1.3, ids));

        const double start = in(0, 2 * kPi), end = start + in(0.2, 5);
        const DrGeCircArc3d arc(c, DrGeVector3d::kZAxis, DrGeVector3d::kXAxis, r, start, end);
        data << "arc " << c.x << " " << c.y << " " << r << " " << start << " " << end << "\n";
        answer(rub.intersectWithArc(arc, ids), crop.intersectWithArc(arc, ids));
    }
    for (int n = 0; n < 30; ++n) {
        VexiRasterRub wide;
        const double w = in(0.5, 6);
        ASSERT_EQ(wide.setWidth(w), eOk);
        const DrGePoint3d from(in(70, 200), in(20, 150), 0);
        const DrGePoint3d to = from + DrGeVector3d(in(-40, 40), in(-40, 40), 0);
        data << "line " << from.x << " " << from.y << " " << to.x << " " << to.y << " " << w << "\n";
        answer(wide.intersectWithLine(from, to, ids), new DrArray<DrDbObjectId>(ids));
    }

    const std::string script = file("touch.py");
    {
        std::ofstream py(script);
        py << R"(import sys, math
from shapely.geometry import Polygon, Point, LineString
from shapely.ops import unary_union
images, out = [], []
def ring(cx, cy, r, s, e, n=4000):
    k = max(8, int(n * (e - s) / (2 * math.pi)))
    return LineString([(cx + r * math.cos(s + (e - s) * i / k), cy + r * math.sin(s + (e - s) * i / k)) for i in range(k + 1)])
for line in open(sys.argv[1]):
    kind, *v = line.split(); v = [float(a) for a in v]
    if kind == 'image':
        images.append(Polygon(list(zip(v[0::2], v[1::2])))); continue
    rub, crop = '', ''
    for im in images:
        if kind == 'polygon':
            shape = Polygon(list(zip(v[0::2], v[1::2])))
            common = shape.intersection(im).area > 1e-9
            rub += '1' if common else '0'
            crop += '1' if (common and not shape.contains(im)) or (shape.touches(im)) else '0'
        elif kind == 'circle':
            cx, cy, r = v
            crosses = ring(cx, cy, r, 0, 2 * math.pi).intersects(im.exterior)
            inside = im.contains(Point(cx, cy))
            rub += '1' if crosses or inside else '0'
            origin = Point(im.exterior.coords[0])
            crop += '1' if crosses or (inside and origin.distance(Point(cx, cy)) > r) else '0'
        elif kind == 'arc':
            cx, cy, r, s, e = v
            hit = ring(cx, cy, r, s, e).intersects(im.exterior) or im.contains(Point(cx + r * math.cos(s), cy + r * math.sin(s)))
            rub += '1' if hit else '0'; crop += '1' if hit else '0'
        else:
            x0, y0, x1, y1, w = v
            band = LineString([(x0, y0), (x1, y1)]).buffer(w / 2, cap_style=2)
            rub += '1' if band.intersection(im).area > 1e-9 else '0'
            crop += '1' * len(images) if im is images[0] else ''
    out.append(rub + ' ' + crop + ' ')
open(sys.argv[2], 'w').write('\n'.join(out) + '\n')
)";
    }
    {
        std::ofstream shapes(file("shapes.txt"));
        shapes << data.str();
    }
    run("/usr/bin/python3 " + script + " " + file("shapes.txt") + " " + file("touched.txt"));
    std::ifstream expected(file("touched.txt"));
    std::string line;
    int index = 0, touching = 0;
    for (; std::getline(expected, line) && index < int(answers.size()); ++index) {
        EXPECT_EQ(answers[size_t(index)], line) << "query " << index;
        touching += line.find('1') < 3;
    }
    EXPECT_EQ(index, int(answers.size()));
    EXPECT_GT(touching, 40) << "enough shapes touch an image";
    EXPECT_LT(touching, index - 40) << "enough shapes miss every image";
    EXPECT_TRUE(hosttest::openObjects().empty());
}

// --- deskew ---

class CancellingMeter : public VexiHostApplicationProgressMeter {
public:
    bool start(MeterType, const char*, int) override { return false; }
    bool end() override { return true; }
};

TEST_F(RasterEditClass, DeskewKeepsEveryModelAndTurnsAboutTheBasePoint)
{
    const double pixel = 0.5, angle = 0.23;
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        const DrDbObjectId entity = placed(swirl(std::string(m.name) + ".tif", m.arguments), 0.4, pixel);
        const DrGeMatrix3d before = toModel(entity);
        const Picture original = pictureOf(entity);
        ASSERT_EQ(original.type, m.type);
        // Transparency not shown (bitonal images start with it shown): the margins stay.
        drawing->with<DrDbRasterImage>(entity, DrDb::kForWrite, [&](DrDbRasterImage* image) {
            image->setDisplayOpt(DrDbRasterImage::kTransparent, 0);
        });
        const DrGePoint3d base = model(entity, 17.3, 30.6);
        SessionWatch watch;
        ASSERT_EQ(VexiDeskew(entity, base, 0.1, 0.1 + angle).doEdit(), eOk);
        EXPECT_GE(watch.begun, 1);
        EXPECT_EQ(watch.ended, watch.begun);
        const Picture after = pictureOf(entity);
        EXPECT_EQ(after.type, m.type);
        // The whole turned extent is kept.
        const double c = std::cos(angle), s = std::sin(angle);
        EXPECT_NEAR(after.width, 64 * c + 48 * s, 1.0);
        EXPECT_NEAR(after.height, 64 * s + 48 * c, 1.0);
        // The frame keeps its directions and its pixel size.
        const Frame f = frameOf(entity);
        EXPECT_NEAR(f.u.length() / after.width, pixel, 1e-9);
        EXPECT_NEAR(f.v.length() / after.height, pixel, 1e-9);
        // The base point stays where it was, and the picture turned about it.
        const DrGeMatrix3d now = toModel(entity);
        DrGePoint3d b = base;
        b.transformBy(now.inverse());
        DrGePoint3d corner(-0.5, -0.5, 0);  // the old image's upper-left corner
        corner.transformBy(before);
        DrGeMatrix3d rotation;
        rotation.setToRotation(angle, DrGeVector3d::kZAxis, base);
        corner.transformBy(rotation).transformBy(now.inverse());
        EXPECT_GE(corner.x, -1.0);
        EXPECT_GE(corner.y, -1.0);
        if (m.type == Attr::kPaletteModel) {
            for (uint32_t v : after.px)
                ASSERT_LT(v, 16u);
        }
        expectIdle(entity);
    }
}

TEST_F(RasterEditClass, DeskewedRgbFollowsImageMagicksTurnAboutTheSamePoint)
{
    const double pixel = 0.5;
    const std::string path = makeTiff("skewed.tif", "-size 160x120 gradient:orange-teal -swirl 150 -depth 8");
    for (double angle : {0.23, -0.05, 1.2}) {
        SCOPED_TRACE(angle);
        const DrDbObjectId entity = placed(path, 0.1, pixel);
        const DrGeMatrix3d before = toModel(entity);
        ASSERT_EQ(VexiDeskew(entity, model(entity, 40.2, 77.7), 1.0, 1.0 + angle).doEdit(), eOk);
        const Picture after = pictureOf(entity);
        // Old pixels carried to new ones through the two placements and the turn, in
        // ImageMagick's pixel edges (half a pixel from the centres).
        const DrGePoint3d base = [&] {
            DrGePoint3d p(40.2, 77.7, 0);
            return p.transformBy(before);
        }();
        DrGeMatrix3d turn;
        turn.setToRotation(angle, DrGeVector3d::kZAxis, base);
        const DrGeMatrix3d m = toModel(entity).inverse() * turn * before;
        const double sx = m.entry[0][0], rx = m.entry[0][1], ry = m.entry[1][0], sy = m.entry[1][1];
        const double tx = m.entry[0][3] + 0.5 - 0.5 * (sx + rx), ty = m.entry[1][3] + 0.5 - 0.5 * (ry + sy);
        char affine[200];
        std::snprintf(affine, sizeof affine, "%.9f,%.9f,%.9f,%.9f,%.9f,%.9f", sx, ry, rx, sy, tx, ty);
        const Picture expected =
            converted(path, "-virtual-pixel background -background white -filter Mitchell -define distort:viewport=" +
                                box(after.width, after.height, 0, 0) + " -distort AffineProjection '" + affine +
                                "' +repage");
        ASSERT_EQ(expected.width, after.width);
        EXPECT_GT(rastereditest::psnrRgb(after, expected), 30.0);
        expectIdle(entity);
    }
}

TEST_F(RasterEditClass, DeskewCutsTheFillMarginsWhenTheTransparencyIsShown)
{
    // A grey square on black in the middle of the image, black its transparent colour.
    const std::string path = makeTiff("square.tif", "-size 64x48 xc:black -fill gray60 -draw 'rectangle 22,14 41,33' "
                                                    "-colorspace Gray -depth 8");
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        const DrDbObjectId entity = placed(path, 0, 0.5);
        ASSERT_EQ(VexiColorUtils().applyTransColor(entity, Pixa::ImagePixel(Attr::kGray, 0), DrDbObjectId()), eOk);
        // Rubbed out around the square: what the deskew pads with, the edits' white. Each
        // piece has a corner more than a rectangle, so that its edges stand where given:
        // pixel edges, the square's first column and row 22 and 14, its last 41 and 33.
        VexiRasterRub rub(entity, 0.5);
        for (const auto& [x0, y0, x1, y1] : {std::array{-1, -1, 65, 14}, std::array{-1, 34, 65, 49},
                                             std::array{-1, 13, 22, 35}, std::array{42, 13, 65, 35}})
            ASSERT_EQ(rub.polygon(points({model(entity, x0 - 0.5, y0 - 0.5), model(entity, x1 - 0.5, y0 - 0.5),
                                          model(entity, x1 - 0.5, y1 - 0.5), model(entity, x0 - 0.5, y1 - 0.5),
                                          model(entity, x0 - 0.5, (y0 + y1) / 2.0)})),
                      eOk);
        drawing->with<DrDbRasterImage>(entity, DrDb::kForWrite, [&](DrDbRasterImage* image) {
            image->setDisplayOpt(DrDbRasterImage::kTransparent, shown);
        });
        const DrGePoint3d centre = model(entity, 31.5, 23.5);
        ASSERT_EQ(VexiDeskew(entity, centre, 0, 0.4).doEdit(), eOk);
        const Picture after = pictureOf(entity);
        if (!shown) {
            EXPECT_GT(after.width, 64);
            continue;
        }
        // The square turned by 0.4 spans 20 (cos + sin) pixels.
        EXPECT_NEAR(after.width, 20 * (std::cos(0.4) + std::sin(0.4)), 2.0);
        EXPECT_NEAR(after.height, 20 * (std::cos(0.4) + std::sin(0.4)), 2.0);
        // Still about the same point: a blend of the square's edge with the white padding
        // that rounds to white counts as padding, on one side or the other.
        DrGePoint3d c = centre;
        c.transformBy(toModel(entity).inverse());
        EXPECT_NEAR(c.x, (after.width - 1) / 2.0, 1.5);
        EXPECT_NEAR(c.y, (after.height - 1) / 2.0, 1.5);
    }
}

TEST_F(RasterEditClass, DeskewQuarterTurnSwapsWidthAndHeight)
{
    const DrDbObjectId entity = placed(swirl("quarter.tif", "-type TrueColor"), 0.2, 0.5);
    ASSERT_EQ(VexiDeskew(entity, model(entity, 3, 4), 0.5, 0.5 + kPi / 2).doEdit(), eOk);
    const Picture after = pictureOf(entity);
    EXPECT_NEAR(after.width, 48, 1);
    EXPECT_NEAR(after.height, 64, 1);
}

// --- the clip ---

// The clip goes where the edit puts the picture: each corner stays on the drawing point it
// marked through a crop, turns with the picture through a deskew and follows a warp of order
// 2, which bends its sides: the rectangle stays a rectangle while its sides stay square, and
// becomes a polygon that follows the bent sides a pixel at a time. What lay outside the
// image shows nothing either way; an entity without a clip gets none.
TEST_F(RasterEditClass, TheClipGoesWhereTheEditPutsThePicture)
{
    const double pixel = 0.5;
    const DrDbObjectId entity = placed(swirl("clipped.tif", "-type TrueColor"), 0.3, pixel);
    const DrDbObjectId plain = placed(swirl("plain.tif", "-type TrueColor"), 0.3, pixel);
    DrArray<DrGePoint2d> rectangle;
    for (const auto& [x, y] : {std::pair{9.5, 5.5}, {40.5, 5.5}, {40.5, 30.5}, {9.5, 30.5}, {9.5, 5.5}})
        rectangle.append(DrGePoint2d(x, y));
    drawing->with<DrDbRasterImage>(entity, DrDb::kForWrite, [&](DrDbRasterImage* image) {
        ASSERT_EQ(image->setClipBoundary(DrDbRasterImage::kRect, rectangle), Drft::eOk);
    });
    // The clip's corners in the drawing, and its type.
    const auto clip = [&](const DrDbObjectId& id, DrDbRasterImage::ClipBoundaryType& type, bool& clipped) {
        std::vector<DrGePoint3d> corners;
        const DrGeMatrix3d m = toModel(id);
        drawing->with<DrDbRasterImage>(id, DrDb::kForRead, [&](DrDbRasterImage* image) {
            type = image->clipBoundaryType();
            clipped = image->isClipped() != 0;
            for (const DrGePoint2d& p : image->clipBoundary())
                corners.push_back(DrGePoint3d(p.x, p.y, 0).transformBy(m));
        });
        return corners;
    };
    const auto expectAt = [](const std::vector<DrGePoint3d>& got, const std::vector<DrGePoint3d>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_LT(got[i].distanceTo(want[i]), 1e-6) << i;
    };
    DrDbRasterImage::ClipBoundaryType type = DrDbRasterImage::kInvalid;
    bool clipped = false;
    const std::vector<DrGePoint3d> marked = clip(entity, type, clipped);

    ASSERT_EQ(VexiRasterCrop(entity, 1.0).circle(model(entity, 25, 18), 22 * pixel), eOk);
    ASSERT_EQ(VexiRasterCrop(plain, 1.0).circle(model(plain, 25, 18), 14 * pixel), eOk);
    expectAt(clip(entity, type, clipped), marked);
    EXPECT_TRUE(clipped);
    EXPECT_EQ(type, DrDbRasterImage::kRect);
    clip(plain, type, clipped);
    EXPECT_FALSE(clipped) << "a clip made of nothing";

    const DrGePoint3d base = model(entity, 3, 4);
    ASSERT_EQ(VexiDeskew(entity, base, 0.1, 0.3).doEdit(), eOk);
    DrGeMatrix3d turn;
    turn.setToRotation(0.2, DrGeVector3d::kZAxis, base);
    std::vector<DrGePoint3d> turned = marked;
    for (DrGePoint3d& p : turned)
        p.transformBy(turn);
    expectAt(clip(entity, type, clipped), turned);
    EXPECT_EQ(type, DrDbRasterImage::kRect);

    // A warp of order 2 that six pairs give exactly.
    const DrGePoint3d centre = model(entity, 20, 15);
    const auto warp = [&](const DrGePoint3d& p) {
        const double x = p.x - centre.x, y = p.y - centre.y;
        return DrGePoint3d(p.x + 0.002 * x * x, p.y + 0.001 * x * y, 0);
    };
    DrArray<DrGePoint3d> from, to;
    for (const auto& [x, y] : {std::pair{0, 0}, {40, 0}, {0, 30}, {40, 30}, {20, 5}, {10, 25}}) {
        from.append(model(entity, x, y));
        to.append(warp(from.last()));
    }
    VexiRubberSheet sheet;
    ASSERT_EQ(sheet.setImageId(entity), eOk);
    ASSERT_EQ(sheet.setModel(VexiRubberSheet::kPolynomial), eOk);
    ASSERT_EQ(sheet.setControlPoints(from, to), eOk);
    ASSERT_EQ(sheet.setDegree(2), eOk);
    ASSERT_TRUE(sheet.isMemAvailable());
    ASSERT_EQ(sheet.doEdit(), eOk);
    const std::vector<DrGePoint3d> warped = clip(entity, type, clipped);
    EXPECT_EQ(type, DrDbRasterImage::kPoly);
    EXPECT_GT(warped.size(), 100u) << "the bent sides followed";
    for (const DrGePoint3d& corner : turned) {
        const DrGePoint3d want = warp(corner);
        double nearest = 1e9;
        for (const DrGePoint3d& p : warped)
            nearest = std::min(nearest, p.distanceTo(want));
        EXPECT_LT(nearest, 1e-6);
    }
    expectIdle(entity);
}

TEST_F(RasterEditClass, RefusedDeskewsLeaveTheImageAndNoOpenEdit)
{
    const DrDbObjectId entity = placed(swirl("still.tif", "-type TrueColor"), 0.3, 0.5);
    const Snapshot original = snapshot(entity);
    const DrGePoint3d c = model(entity, 20, 20);
    SessionWatch watch;
    // Angles equal or a whole turn apart change nothing.
    EXPECT_EQ(VexiDeskew(entity, c, 0.7, 0.7).doEdit(), eOk);
    EXPECT_EQ(VexiDeskew(entity, c, 0, 2 * kPi).doEdit(), eOk);
    EXPECT_EQ(VexiDeskew(entity, c, kNaN, 0.1).doEdit(), eInvalidParameter);
    EXPECT_EQ(VexiDeskew(entity, DrGePoint3d(kNaN, 0, 0), 0, 0.1).doEdit(), eInvalidParameter);
    EXPECT_EQ(watch.begun, 0);
    EXPECT_EQ(snapshot(entity), original);

    watch.allow = false;
    EXPECT_EQ(VexiDeskew(entity, c, 0, 0.1).doEdit(), eUnableToModify);
    watch.allow = true;
    {
        VexiImageEditService busy("Other", entity, Vexi::kEditPixels);
        Pixa::Image* image = nullptr;
        ASSERT_EQ(busy.prepareForEdit(image), eOk);
        const Picture held = readImage(*image);
        EXPECT_NE(VexiDeskew(entity, c, 0, 0.1).doEdit(), eOk);
        EXPECT_EQ(readImage(*image), held);
        EXPECT_EQ(busy.abortEdit(), eOk);
    }
    // A cancel from the product's meter.
    VexiHostApplicationProgressMeter::setService(new CancellingMeter);
    EXPECT_EQ(VexiDeskew(entity, c, 0, 0.1).doEdit(), eUserCanceled);
    VexiHostApplicationProgressMeter::destroy();
    EXPECT_EQ(snapshot(entity), original);
    // The veto stops both the colour's edit and the turn's.
    EXPECT_EQ(watch.begun, watch.ended + 2) << "all but the vetoed edits ended";
    expectIdle(entity);

    // Nothing but fill, shown transparent: no data to keep. Every pixel rubbed out, the
    // image holds nothing but what the turn pads with.
    const DrDbObjectId blank = placed(makeTiff("blank.tif", "-size 20x10 xc:black -type TrueColor -depth 8"), 0, 1);
    ASSERT_EQ(VexiRasterRub(blank, 1.0).polygon(points({model(blank, -0.5, -0.5), model(blank, 19.5, -0.5),
                                                        model(blank, 19.5, 9.5), model(blank, -0.5, 9.5)})),
              eOk);
    drawing->with<DrDbRasterImage>(
        blank, DrDb::kForWrite, [&](DrDbRasterImage* image) { image->setDisplayOpt(DrDbRasterImage::kTransparent, 1); });
    const Snapshot empty = snapshot(blank);
    EXPECT_EQ(VexiDeskew(blank, model(blank, 5, 5), 0, 0.3).doEdit(), eUnknownError);
    EXPECT_EQ(snapshot(blank), empty);
    expectIdle(blank);

    drawing->erase(entity);
    EXPECT_EQ(VexiDeskew(entity, c, 0, 0.1).doEdit(), eUnknownError);
    EXPECT_EQ(VexiDeskew(DrDbObjectId(), c, 0, 0.1).doEdit(), eUnknownError);
    EXPECT_TRUE(hosttest::openObjects().empty());
}

}  // namespace
