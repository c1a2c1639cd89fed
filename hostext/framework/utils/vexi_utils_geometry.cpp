// The utilities' geometry of images: the pixel plane, polygon tests, images that a path
// crosses, and the colours of pixels and entities.
#include "hostext/framework/utils/vexi_utils.h"

#include "host/drdb/cm_color.h"
#include "host/drdb/gi.h"
#include "host/drdb/host_services.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/utils/open_object_p.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/vexi/vexi.h"
#include "imaging/core/models/rgb_palette_model.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// The method code sits in the top byte above 0x00RRGGBB. It is widened to unsigned before the
// shift, as a code of 0xC2 moved up 24 bits does not fit a signed int.
constexpr uint32_t kByColorWord = uint32_t(DrCmEntityColor::kByColor) << 24;
// Colour index 7 is looked up in the host settings and not in the palette, so the conversions
// below test for it first.
constexpr int kForegroundIndex = 7;

// Drops z: the path and boundary tests here all happen in the world's x-y plane.
DrGePoint2d flat(const DrGePoint3d& p) { return DrGePoint2d(p.x, p.y); }

// The host settings' colour of an index, when there are settings.
bool settingsColor(int index, uint32_t& rgb)
{
    // Without services or settings rgb is left as it was, which lets a caller put its own default
    // there first.
    DrHostState* state = s_pServices ? s_pServices->stateObject() : nullptr;
    if (!state)
        return false;
    // Clears the top byte so that a method code can be or-ed in without mixing with old bits.
    rgb = state->colorOfIndex(index) & 0xFFFFFFu;
    return true;
}

// The host palette's colour of an index as 0x00RRGGBB.
uint32_t paletteColor(int index)
{
    // A colour object does the lookup: given the index, it answers the three components. Red 255,
    // green 128 and blue 0 give 0xFF8000.
    DrCmColor color;
    color.setColorIndex(uint16_t(index));
    return uint32_t(color.red()) << 16 | uint32_t(color.green()) << 8 | color.blue();
}

// Expects a closed list whose last vertex repeats the first, because the last vertex is not joined
// to the first here: five entries give four edges. Fewer than two give no edge and false.
template <typename Crosses>
bool crossesBoundary(const DrArray<DrGePoint3d>& boundary, Crosses crosses)
{
    for (int i = 0; i + 1 < boundary.length(); ++i)
        if (crosses(DrGeLineSeg2d(flat(boundary[i]), flat(boundary[i + 1]))))
            return true;
    return false;
}

// The current sentinel's images, each collected when the test on its boundary says so;
// 0 at once when one does not open.
template <typename Collects>
int collectImages(DrArray<DrDbObjectId>& out, Collects collects)
{
    VexiHostApplicationServices* services = VexiHostApplicationServices::service();
    VexiSentinel* sentinel = services ? services->currentSentinel() : nullptr;
    if (!sentinel)
        return 0;
    const DrArray<DrDbObjectId> images = sentinel->objects(nullptr);
    for (const DrDbObjectId& id : images) {
        DrArray<DrGePoint3d> boundary;
        // The fallback false against the lambda's true tells an image that did not open from one
        // that did. The vertices are copied out, so the image is closed again before the test runs
        // on them.
        if (!hostext::withOpenedForRead<DrDbRasterImage>(id, false, false, [&](DrDbRasterImage* image) {
                image->getVertices(boundary);
                return true;
            }))
            return 0;
        if (collects(boundary))
            out.append(id);
    }
    // The list is appended to and not cleared, so the answer means "found here" only when the
    // caller passes an empty one. After an early 0 it still holds the images collected up to then.
    return out.isEmpty() ? 0 : 1;
}

}  // namespace

DrArray<DrGePoint2d> VexiUtils::modelToImage(const DrDbRasterImage* image, const DrArray<DrGePoint3d>& points)
{
    DrArray<DrGePoint2d> result;
    DrGeMatrix3d pixelToModel;
    // A missing image or transform gives an empty list, so a result has either as many points as
    // the input or none.
    if (!image || image->getPixelToModelTransform(pixelToModel) != Drft::eOk)
        return result;
    // Inverted once for the whole list instead of once for each point.
    const DrGeMatrix3d modelToPixel = pixelToModel.inverse();
    // The loop takes each point by value because transformBy changes the point it is called on;
    // the caller's array stays as it was.
    for (DrGePoint3d point : points)
        result.append(flat(point.transformBy(modelToPixel)));
    return result;
}

DrArray<DrGePoint3d> VexiUtils::imageToModel(const DrDbRasterImage* image, const DrArray<DrGePoint2d>& points)
{
    DrArray<DrGePoint3d> result;
    DrGeMatrix3d pixelToModel;
    if (!image || image->getPixelToModelTransform(pixelToModel) != Drft::eOk)
        return result;
    // The pixel plane is z = 0 in front of the transform, which then places the point in the
    // model.
    for (const DrGePoint2d& point : points)
        result.append(DrGePoint3d(point.x, point.y, 0).transformBy(pixelToModel));
    return result;
}

DrArray<DrGePoint2d> VexiUtils::modelToImage(const DrDbObjectId& image, const DrArray<DrGePoint3d>& points)
{
    // The empty list doubles as the answer for an image that does not open, and the lambda passes
    // on to the overload that takes an opened image.
    return hostext::withOpenedForRead<DrDbRasterImage>(
        image, false, DrArray<DrGePoint2d>(), [&](DrDbRasterImage* opened) { return modelToImage(opened, points); });
}

DrArray<DrGePoint3d> VexiUtils::imageToModel(const DrDbObjectId& image, const DrArray<DrGePoint2d>& points)
{
    return hostext::withOpenedForRead<DrDbRasterImage>(
        image, false, DrArray<DrGePoint3d>(), [&](DrDbRasterImage* opened) { return imageToModel(opened, points); });
}

DrGePoint2d VexiUtils::modelToImage(const DrDbObjectId& image, const DrGePoint3d& point)
{
    DrArray<DrGePoint3d> points;
    points.append(point);
    const DrArray<DrGePoint2d> result = modelToImage(image, points);
    // One point went in, so the list holds either one point or, after a failure, none.
    return result.isEmpty() ? DrGePoint2d() : result[0];
}

DrGePoint3d VexiUtils::imageToModel(const DrDbObjectId& image, const DrGePoint2d& point)
{
    DrArray<DrGePoint2d> points;
    points.append(point);
    const DrArray<DrGePoint3d> result = imageToModel(image, points);
    return result.isEmpty() ? DrGePoint3d() : result[0];
}

double VexiUtils::areaOfPolygon(const DrArray<DrGePoint3d>& vertices)
{
    const int count = vertices.length();
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const DrGePoint3d& a = vertices[i];
        // The modulo joins the last vertex to the first. A list that already repeats its first
        // vertex gives the same area, since that extra edge has no length and adds 0.
        const DrGePoint3d& b = vertices[(i + 1) % count];
        sum += a.x * b.y - a.y * b.x;
    }
    // The sign of the sum depends only on the direction of travel and is dropped. The rectangle
    // (0,0), (2,0), (2,3), (0,3) sums 0 + 6 + 6 + 0 = 12, so its area is 6.
    return std::fabs(sum) / 2.0;
}

bool VexiUtils::pointInPolygon(const DrGePoint3d& point, const DrArray<DrGePoint3d>& vertices)
{
    const int count = vertices.length();
    if (count < 2)
        return false;
    // The closed list's edges, each from a vertex back to the one before it; the first joins
    // the last distinct vertex to the first.
    bool inside = false;
    for (int i = 0, j = count - 2; i < count - 1; j = i++) {
        const DrGePoint3d& a = vertices[i];
        const DrGePoint3d& b = vertices[j];
        // Each edge to the right of the point at its height flips the answer. The half-open y
        // ranges count a vertex shared by two edges once and leave out level edges, so b.y - a.y
        // is never 0 in the division. In a square from 0 to 2, (0,1) passes only the right edge
        // and is inside; (2,1) passes none, as 2 < 2 fails, and is outside.
        if (((a.y <= point.y && point.y < b.y) || (b.y <= point.y && point.y < a.y)) &&
            point.x < (point.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

int VexiUtils::intersectingImages(const DrArray<DrGePoint3d>& points, DrArray<DrDbObjectId>& out, int closed)
{
    const int count = points.length();
    // A single point has no segment, and a closed path needs three points to enclose anything.
    if (count < 2 || (closed && count < 3))
        return 0;
    return collectImages(out, [&](const DrArray<DrGePoint3d>& boundary) {
        // Only there because intersectWith wants somewhere to put the crossing point; it is not
        // read.
        DrGePoint2d crossing;
        auto meets = [&](const DrGePoint3d& from, const DrGePoint3d& to) {
            const DrGeLineSeg2d path(flat(from), flat(to));
            return crossesBoundary(boundary, [&](const DrGeLineSeg2d& edge) {
                return path.intersectWith(edge, crossing);
            });
        };
        for (int i = 0; i + 1 < count; ++i)
            if (meets(points[i], points[i + 1]))
                return true;
        if (closed)
            return meets(points[0], points[count - 1]);
        // An open path lying wholly within an image crosses no edge, so its start point decides.
        // One that starts outside and gets in has crossed an edge already.
        return pointInPolygon(points[0], boundary);
    });
}

int VexiUtils::intersectingImages(const DrGeCircArc3d& arc, DrArray<DrDbObjectId>& out)
{
    const bool circle = arc.isClosed();
    // Serves twice: as the third point that fixes an open arc's shape, and as the point tested for
    // lying inside an image when no edge is crossed.
    const DrGePoint3d inner = circle ? arc.center() : Vexi::midpoint(arc);
    const DrGeCircArc2d flatArc = circle ? DrGeCircArc2d(flat(arc.center()), arc.radius())
                                         : DrGeCircArc2d(flat(arc.startPoint()), flat(inner), flat(arc.endPoint()));
    return collectImages(out, [&](const DrArray<DrGePoint3d>& boundary) {
        int count = 0;
        DrGePoint2d first;
        DrGePoint2d second;
        return crossesBoundary(boundary,
                               [&](const DrGeLineSeg2d& edge) {
                                   // Counts as a crossing only when the call succeeds and also
                                   // reports at least one point.
                                   return flatArc.intersectWith(edge, count, first, second) && count > 0;
                               }) ||
               pointInPolygon(inner, boundary);
    });
}

bool VexiUtils::arrayContains(const DrArray<double>& values, const double& value)
{
    constexpr double kTolerance = 1.1920929e-7;  // 2^-23, a float's epsilon
    // The tolerance is absolute and inclusive: 1.0000001 matches 1.0, but near 1e10, where
    // neighbouring doubles lie about 2e-6 apart, only equal values match.
    for (double element : values)
        if (std::fabs(element - value) <= kTolerance)
            return true;
    return false;
}

bool VexiUtils::pixelColor(const Pixa::DataModel& model, Pixa::ImagePixel pixel, Pixa::RgbColor& out)
{
    switch (model.pixelType()) {
    case Pixa::DataModelAttributes::kBitonal: {
        uint32_t rgb = 0;
        // The pixel's value plays no part for a bitonal model. Without host settings there is no
        // colour to give, and out is left alone.
        if (!settingsColor(0, rgb))
            return false;
        out = Pixa::RgbColor::fromWord(rgb | kByColorWord);
        return true;
    }
    case Pixa::DataModelAttributes::kGray: {
        // Only the low byte counts as the level: a value of 0x1C8 gives 200 in all three
        // components.
        const uint8_t level = uint8_t(pixel.value);
        out.red = out.green = out.blue = level;
        return true;
    }
    case Pixa::DataModelAttributes::kPalette:
        if (const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(&model)) {
            // Entries the palette lacks read as black rather than as whatever was there.
            Pixa::RgbColor table[Pixa::RgbPaletteModel::kMaxEntries] = {};
            // Capped at the table's size, so a palette that reports more entries cannot make
            // getEntries write past the end.
            const int entries = std::min(palette->numEntries(), int(Pixa::RgbPaletteModel::kMaxEntries));
            if (entries > 0)
                palette->getEntries(0, entries, table);
            out = table[uint8_t(pixel.value)];
        }
        return true;
    case Pixa::DataModelAttributes::kRgb:
        out = Pixa::RgbColor::fromWord(uint32_t(pixel.value));
        return true;
    default:
        return false;
    }
}

VexErrorCode VexiUtils::getTrueColor(const DrCmColor& color, int& out)
{
    if (color.isByColor()) {
        // Already a colour by value, so the whole word goes out unchanged, top byte included.
        out = int(color.color());
    } else if (color.isByACI() && color.colorIndex() != kForegroundIndex) {
        // A palette colour 0x00FF0000 goes out as 0xC2FF0000. As an int that is negative, so out
        // should be read as bits and not compared by size.
        out = int(paletteColor(color.colorIndex()) | kByColorWord);
    } else {
        // Reached by index 7 and by colours that are neither by value nor by index. Without host
        // settings out keeps what the caller had in it.
        uint32_t rgb = 0;
        if (settingsColor(kForegroundIndex, rgb))
            out = int(rgb | kByColorWord);
    }
    return VexErrorCode(0);
}

VexErrorCode VexiUtils::setTrueColor(DrCmEntityColor& color)
{
    // Only an index colour is converted. The result is by value, so a second call changes nothing.
    if (color.colorMethod() != DrCmEntityColor::kByACI)
        return VexErrorCode(0);
    const int index = color.colorIndex();
    // White stands in for index 7 when there are no host settings, because settingsColor then
    // leaves rgb untouched.
    uint32_t rgb = 0xFFFFFF;
    if (index == kForegroundIndex)
        settingsColor(kForegroundIndex, rgb);
    else
        rgb = paletteColor(index);
    color.setColor(rgb | kByColorWord);
    return VexErrorCode(0);
}

VexErrorCode VexiUtils::setTrueColor(DrCmColor& color)
{
    if (!color.isByACI())
        return VexErrorCode(0);
    // The conversion runs on a copy of the colour's word, which is then written back. The check
    // above keeps colours that are not by index from being rewritten at all.
    DrCmEntityColor word = color.entityColor();
    setTrueColor(word);
    color.setColor(word.color());
    return VexErrorCode(0);
}
