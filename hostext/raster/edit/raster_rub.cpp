// The raster rub: shapes from model coordinates to the image's pixels, painted one edit
// session each, and the images a shape touches.
#include "hostext/raster/edit/raster_rub.h"

#include "host/drdb/database.h"
#include "host/drdb/polylines.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/clip_boundary2d.h"
#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/framework/vexi/vexi.h"
#include "hostext/raster/edit/edit_images.h"
#include "hostext/raster/edit/edit_shapes.h"
#include "hostext/raster/edit/image_edit_service.h"
#include "hostext/raster/objects/color_utils.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "imaging/filters/library/span_provider_interface.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

using VexiEditShapes::kTwoPi;

// Infinities are refused as well as NaN. Either one, once multiplied by a matrix, would spread to
// the other coordinates of the pixel point.
bool finite(const DrGePoint3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool finite(const DrArray<DrGePoint3d>& points)
{
    // An empty list passes as finite, so a caller that needs at least one point tests for that
    // itself, as polygon does.
    for (const DrGePoint3d& p : points)
        if (!finite(p))
            return false;
    return true;
}

// The host gives the transform from pixels to the model, so it is inverted here. For a null entity
// or a failed call the result is the identity, and points then pass through with their model
// values unchanged.
DrGeMatrix3d modelToPixels(const DrDbRasterImage* image)
{
    DrGeMatrix3d m;
    if (!image || image->getPixelToModelTransform(m) != Drft::eOk)
        return DrGeMatrix3d::kIdentity;
    return m.inverse();
}

// A new list of the ids, in their order, of the images the test says the shape touches.
template <typename Touches>
DrArray<DrDbObjectId>* idsTouched(const DrArray<DrDbObjectId>& ids, Touches touches)
{
    // The caller owns the list and deletes it, also when it is empty. An id given twice is tested
    // twice and can appear twice in the result.
    auto* result = new DrArray<DrDbObjectId>;
    for (const DrDbObjectId& id : ids)
        if (touches(id))
            result->append(id);
    return result;
}

}  // namespace

// --- the outline collector ---

VexiRasterRub::VexiStreamPolyline::VexiStreamPolyline(DrDbDatabase* database) : VexiStreamDrft(database)
{
    // Without a database there are no current properties to take, and the stream starts with none
    // pushed.
    if (database) {
        pushLayer(database->clayer());
        pushColor(database->cecolor());
        pushLinetype(database->celtype());
    }
}

VexiRasterRub::VexiStreamPolyline::~VexiStreamPolyline() { resetArray(); }

// Segments are taken to follow on from one another: after the first of an outline only the end
// point is kept. A square sent as A-B, B-C, C-D, D-A is stored as A, B, C, D, A; the return to A
// closes it and an empty list is opened for the next outline.
void VexiRasterRub::VexiStreamPolyline::streamWcs(const DrGePoint3d& from, const DrGePoint3d& to)
{
    if (m_outlines.isEmpty())
        m_outlines.append(new DrArray<DrGePoint3d>(0, 8));
    DrArray<DrGePoint3d>* last = m_outlines.last();
    // The first segment is stored whole and not tested for closing, so an outline needs at least a
    // second segment before it can end.
    if (last->isEmpty()) {
        last->append(from);
        last->append(to);
        return;
    }
    last->append(to);
    if (to == last->first())
        m_outlines.append(new DrArray<DrGePoint3d>(0, 8));
}

void VexiRasterRub::VexiStreamPolyline::stream(DrDbEntity* entity)
{
    // Outlines of an earlier entity are freed first; otherwise the new segments would be added to
    // them. Pointers handed out by polygonArray are dead from here on.
    resetArray();
    VexiStreamDrft::stream(entity, 1);
    // The last list is either the empty one opened when an outline closed or an outline that never
    // came back to its first point. Dropping it leaves closed outlines only. If no segment was
    // streamed there is no list to drop.
    if (!m_outlines.isEmpty()) {
        delete m_outlines.last();
        m_outlines.removeLast();
    }
}

DrArray<DrGePoint3d>* VexiRasterRub::VexiStreamPolyline::polygonArray(int index) const
{
    // The collector keeps ownership: the pointer is good until the next stream call or the
    // collector's end, and the caller must not delete it.
    return index < 0 || index >= length() ? nullptr : m_outlines[index];
}

void VexiRasterRub::VexiStreamPolyline::resetArray()
{
    // The array holds plain pointers, so the outlines are deleted one by one before the length is
    // set to 0.
    for (DrArray<DrGePoint3d>* outline : m_outlines)
        delete outline;
    m_outlines.setLogicalLength(0);
}

// --- the rub ---

VexiRasterRub::VexiRasterRub() = default;

VexiRasterRub::VexiRasterRub(const DrDbObjectId& imageId, const double& width) : VexiRasterRub(imageId, width, true)
{
}

VexiRasterRub::VexiRasterRub(const DrDbObjectId& imageId, const double& width, bool readyFirst)
    : m_imageId(imageId), m_width(width)
{
    // The colour takeImage applied is the one painted: another value would paint pixels
    // the image shows.
    takeImage(imageId, readyFirst);
}

VexiRasterRub::~VexiRasterRub() = default;

VexErrorCode VexiRasterRub::setImageId(const DrDbObjectId& imageId)
{
    return takeImage(imageId, true);
}

// Stores the id, looks up the definition through the entity, then reads the edit colour from the
// definition. It answers eOk also when one of them does not open; the members that would have been
// read from it then keep their values.
VexErrorCode VexiRasterRub::takeImage(const DrDbObjectId& imageId, bool readyFirst)
{
    m_imageId = imageId;
    VexiUtils* utils = VexiUtils::instance();
    if (!utils)
        return eOk;
    if (DrDbRasterImage* image = utils->openDrDbRasterImage(imageId, DrDb::kForRead, false)) {
        m_imageDefId = image->imageDefId();
        image->close();
    }
    if (VexiImpRasterImageDef* definition = utils->openVexiImpRasterImageDef(m_imageDefId, DrDb::kForRead, false)) {
        m_editColor = definition->editColor();
        // The image is asked for only when the definition is loaded. With no image onTheWay is
        // false, and the colour is applied below even if readyFirst is false.
        Pixa::Image* image = definition->self()->isLoaded() ? definition->imageA() : nullptr;
        const bool onTheWay = !readyFirst && image && VexiColorUtils::readiesOnTheWay(*image, m_editColor);
        // The test above needs the image while the definition is open; applyEditColor comes after
        // the close, so that this method holds nothing open during it.
        definition->close();
        if (!onTheWay)
            VexiColorUtils().applyEditColor(imageId, m_editColor);
    }
    return eOk;
}

VexErrorCode VexiRasterRub::setWidth(const double& width)
{
    // Written as a negated comparison so that NaN is refused too: width <= 0 is false for NaN and
    // would let it through.
    if (!(width > 0))
        return eInvalidParameter;
    m_width = width;
    return eOk;
}

// Turns the length into a vector along the model's x axis and measures it after the transform, so
// the image's position plays no part. At 0.5 model units a pixel, a length of 10 gives 20 pixels.
// A null entity leaves pixels as it was, which is why callers set it beforehand.
void VexiRasterRub::wcsToPixel(const DrDbRasterImage* image, const double& length, double& pixels) const
{
    if (!image)
        return;
    DrGeVector3d v(length, 0, 0);
    v.transformBy(modelToPixels(image));
    pixels = v.length();
}

void VexiRasterRub::wcsToPixel(const DrGeMatrix3d& matrix, const DrArray<DrGePoint3d>& points,
                               DrArray<DrGePoint2d>& out) const
{
    // Each point is a copy, so the caller's list keeps its model coordinates. Results are added
    // after whatever out already holds, and z is dropped only after the transform, since it can
    // contribute to x and y on a tilted image.
    for (DrGePoint3d p : points) {
        p.transformBy(matrix);
        out.append(DrGePoint2d(p.x, p.y));
    }
}

void VexiRasterRub::wcsToPixel(const DrDbRasterImage* image, const DrArray<DrGePoint3d>& points,
                               DrArray<DrGePoint2d>& out) const
{
    if (image)
        wcsToPixel(modelToPixels(image), points, out);
}

int VexiRasterRub::truncToInt(double value) { return VexiEditShapes::truncToInt(value); }

template <typename Draw>
VexErrorCode VexiRasterRub::withPixels(const DrGePoint3d& centre, const double& length, Draw draw)
{
    // Values that are not numbers would place the shape nowhere: refuse them.
    if (!finite(centre) || !std::isfinite(length))
        return eInvalidParameter;
    DrDbRasterImage* image = VexiUtils::instance()->openDrDbRasterImage(m_imageId, DrDb::kForRead, false);
    if (!image)
        return eUnableToModify;
    DrArray<DrGePoint3d> one;
    one.append(centre);
    DrArray<DrGePoint2d> pixel;
    wcsToPixel(image, one, pixel);
    double pixels = 0, width = 0;
    wcsToPixel(image, length, pixels);
    wcsToPixel(image, m_width, width);
    // Closed before draw is called, because draw ends in an edit session on this same entity.
    image->close();
    return draw(pixel[0], pixels, width);
}

VexErrorCode VexiRasterRub::circle(const DrGePoint3d& centre, const double& radius)
{
    return withPixels(centre, radius, [&](const DrGePoint2d& c, double r, double) {
        // The radius goes in as both inner and outer, over a full turn; the line width is not used
        // for a circle.
        return drawCurve(c, r, r, 0.0, kTwoPi);
    });
}

VexErrorCode VexiRasterRub::donut(const DrGePoint3d& centre, const double& radius)
{
    return withPixels(centre, radius, [&](const DrGePoint2d& c, double r, double w) {
        // The ring lies half a width to either side of the radius: 50 pixels with a width of 10
        // gives 45 and 55. As inner is const, widenRing can change only outer.
        const double inner = r - w / 2;
        double outer = r + w / 2;
        VexiEditShapes::widenRing(inner, outer);
        return drawCurve(c, inner, outer, 0.0, kTwoPi);
    });
}

VexErrorCode VexiRasterRub::donut(const DrGePoint3d& centre, const double& innerRadius, const double& outerRadius)
{
    // withPixels checks just the one length it is given, the inner radius, so the outer one is
    // checked here.
    if (!std::isfinite(outerRadius))
        return eInvalidParameter;
    return withPixels(centre, innerRadius, [&](const DrGePoint2d& c, double inner, double) {
        double outer = 0;
        // withPixels has closed the entity by now, so it is opened again to convert the second
        // radius by the same rule as the first.
        DrDbRasterImage* image = VexiUtils::instance()->openDrDbRasterImage(m_imageId, DrDb::kForRead, false);
        wcsToPixel(image, outerRadius, outer);
        if (image)
            image->close();
        VexiEditShapes::widenRing(inner, outer);
        return drawCurve(c, inner, outer, 0.0, kTwoPi);
    });
}

VexErrorCode VexiRasterRub::arc(const DrGePoint3d& centre, const double& radius, const double& startAngle,
                                const double& endAngle)
{
    if (!std::isfinite(startAngle) || !std::isfinite(endAngle))
        return eInvalidParameter;
    // The angles are the drawing's: on an image placed turned (or mirrored) they are not
    // the angles on its pixels, so their directions are carried over.
    DrGeMatrix3d toPixels = DrGeMatrix3d::kIdentity;
    // If the entity does not open, the identity stays in place and nothing is painted: withPixels
    // below fails to open it as well and returns the error.
    if (DrDbRasterImage* image = VexiUtils::instance()->openDrDbRasterImage(m_imageId, DrDb::kForRead, false)) {
        toPixels = modelToPixels(image);
        image->close();
    }
    // Carries an angle over as a direction. Pixel y runs downwards, so it is negated to keep
    // angles counter-clockwise as seen. On an image placed turned by 90 degrees, a model angle of
    // 90 degrees points along the pixel rows and becomes 0. Results lie between -pi and pi, so the
    // end can come out below the start: 170 to 190 degrees on an upright image gives 170 and -170.
    const auto onScreen = [&](double angle) {
        DrGeVector3d d(std::cos(angle), std::sin(angle), 0);
        d.transformBy(toPixels);
        return std::atan2(-d.y, d.x);
    };
    double start = onScreen(startAngle), end = onScreen(endAngle);
    // The sign of the cross product of the two carried axes tells a mirror from a turn. Upright, x
    // becomes (k, 0) and y (0, -k), which gives -k*k and no swap. Mirrored left to right, x
    // becomes (-k, 0), which gives k*k; the sweep then runs the other way, so the ends change
    // places.
    DrGeVector3d x(1, 0, 0), y(0, 1, 0);
    x.transformBy(toPixels);
    y.transformBy(toPixels);
    if (x.x * y.y - x.y * y.x > 0)  // y down on screen: a positive turn here is a mirror
        std::swap(start, end);
    return withPixels(centre, radius, [&](const DrGePoint2d& c, double r, double w) {
        return drawCurve(c, r - w / 2, r + w / 2, start, end);
    });
}

VexErrorCode VexiRasterRub::arc(const DrGePoint3d& first, const DrGePoint3d& second, const DrGePoint3d& third)
{
    DrArray<DrGePoint3d> points;
    points.append(first);
    points.append(second);
    points.append(third);
    if (!finite(points))
        return eInvalidParameter;
    DrDbRasterImage* image = VexiUtils::instance()->openDrDbRasterImage(m_imageId, DrDb::kForRead, false);
    if (!image)
        return eUnableToModify;
    DrArray<DrGePoint2d> pixels;
    // The arc is worked out from points already in pixels, so its angles need no carrying over as
    // in the other overload.
    wcsToPixel(image, points, pixels);
    double width = 0;
    wcsToPixel(image, m_width, width);
    image->close();
    VexiEditShapes::ArcBand band;
    // Collinear points have no circle: nothing is painted.
    if (!VexiEditShapes::threePointArc(pixels[0], pixels[1], pixels[2], width, band))
        return eInvalidParameter;
    return drawCurve(band.centre, band.inner, band.outer, band.startAngle, band.endAngle);
}

VexErrorCode VexiRasterRub::line(const DrGePoint3d& from, const DrGePoint3d& to)
{
    // A line is a polyline of two points and so gets its width and its outline the same way.
    DrArray<DrGePoint3d> points;
    points.append(from);
    points.append(to);
    return polyline(points);
}

// Builds the polyline in model units with the same width at both ends of every segment; z is
// dropped. The new object belongs to the caller, and is null for an empty list.
DrDbPolyline* VexiRasterRub::createDrDbPolyline(const DrArray<DrGePoint3d>& points, const double& width) const
{
    if (points.isEmpty())
        return nullptr;
    auto* polyline = new DrDbPolyline;
    for (const DrGePoint3d& p : points)
        polyline->addVertexAt(polyline->numVerts(), DrGePoint2d(p.x, p.y), 0.0, width, width);
    // Closing makes the host join the stroke where the ends meet. Two equal points are left open,
    // since they enclose nothing.
    if (points.length() > 2 && points.first() == points.last())
        polyline->setClosed(true);
    return polyline;
}

bool VexiRasterRub::wideOutlines(const DrArray<DrGePoint3d>& points, DrDbDatabase* database,
                                 VexiStreamPolyline& streamer) const
{
    // The polyline serves only as a source for the stream and is freed on return; the outlines
    // stay in the streamer, as copies of the points.
    std::unique_ptr<DrDbPolyline> polyline(createDrDbPolyline(points, m_width));
    if (!polyline)
        return false;
    (void)database;
    streamer.stream(polyline.get());
    return true;
}

VexErrorCode VexiRasterRub::polyline(const DrArray<DrGePoint3d>& points)
{
    if (!finite(points))
        return eInvalidParameter;
    DrDbDatabase* database = m_imageId.database();
    VexiStreamPolyline streamer(database);
    if (!wideOutlines(points, database, streamer))
        return VexErrorCode(Drft::eNullObjectPointer);
    // The entity is needed for its matrix alone and is closed before drawCommon starts the edit
    // session on it.
    DrDbRasterImage* image = VexiUtils::instance()->openDrDbRasterImage(m_imageId, DrDb::kForRead, false);
    const DrGeMatrix3d toPixels = modelToPixels(image);
    if (image)
        image->close();
    // The outlines (one a segment, overlapping at the joints) are painted as one shape in
    // one edit: the command is one step of the undo store however many points it has.
    std::vector<std::unique_ptr<PixaFilters::SpanProviderInterface>> outlines;
    for (int i = 0; i < streamer.length(); ++i) {
        DrArray<DrGePoint2d> pixels;
        wcsToPixel(toPixels, *streamer.polygonArray(i), pixels);
        outlines.emplace_back(VexiEditShapes::polygonShape(pixels));
    }
    // A null shape stands for an outline that gave nothing to paint. These are removed before the
    // union, and if none remain no edit session is started.
    std::erase(outlines, nullptr);
    if (outlines.empty())
        return eUnknownError;
    return drawCommon(VexiEditShapes::unitedShapes(std::move(outlines)));
}

VexErrorCode VexiRasterRub::polygon(const DrArray<DrGePoint3d>& points)
{
    if (!finite(points) || points.isEmpty())
        return eInvalidParameter;
    DrDbRasterImage* image = VexiUtils::instance()->openDrDbRasterImage(m_imageId, DrDb::kForRead, false);
    // An entity that does not open cannot be modified: say so, as the other shapes do.
    if (!image)
        return eUnableToModify;
    DrArray<DrGePoint2d> pixels;
    wcsToPixel(image, points, pixels);
    image->close();
    // Done in pixels, after the conversion, so that it works on the image's own axes however the
    // entity is turned in the model.
    VexiEditShapes::closeAndSquare(pixels);
    return drawPolygon(pixels);
}

VexErrorCode VexiRasterRub::drawPolygon(const DrArray<DrGePoint2d>& points)
{
    // The shape is handed over with its ownership; drawCommon frees it whatever the outcome.
    return drawCommon(VexiEditShapes::polygonShape(points));
}

VexErrorCode VexiRasterRub::drawCurve(const DrGePoint2d& centre, const double& innerRadius, const double& outerRadius,
                                      const double& startAngle, const double& endAngle)
{
    return drawCommon(VexiEditShapes::curveShape(centre, innerRadius, outerRadius, startAngle, endAngle));
}

// All the drawing methods end here, and it is virtual: VexiRasterCrop overrides this step and so
// takes the same shapes for its own purpose. The order is prepare, paint, then commit, and a
// failure in either of the first two aborts the session and returns that step's code.
VexErrorCode VexiRasterRub::drawCommon(PixaFilters::SpanProviderInterface* shape)
{
    // Taken over before anything can fail, so that the early returns free the shape too.
    std::unique_ptr<PixaFilters::SpanProviderInterface> owned(shape);
    VexiImageEditService session(vexiEditAppName(), m_imageId, Vexi::kEditPixels);
    Pixa::Image* image = nullptr;
    const VexErrorCode prepared = session.prepareForEdit(image);
    if (prepared != eOk) {
        session.abortEdit();
        return prepared;
    }
    // Filled by paintShape and passed on to commitEdit as the size and upper left corner of the
    // area concerned.
    Pixa::BoundingBox box;
    // The paint's own code: memory that ran out is told as such.
    const VexErrorCode painted =
        owned ? VexiEditImages::paintShape(*image, *owned, m_editColor, box) : eErrorWhilePerformingEditOp;
    if (painted != eOk) {
        session.abortEdit();
        return painted;
    }
    return session.commitEdit(box.size(), box.upperLeft());
}

// --- which images a shape touches ---

DrArray<DrDbObjectId>* VexiRasterRub::intersectWithLine(const DrGePoint3d& from, const DrGePoint3d& to,
                                                        const DrArray<DrDbObjectId>& ids) const
{
    DrArray<DrGePoint3d> points;
    points.append(from);
    points.append(to);
    return intersectWithPolyline(points, ids);
}

DrArray<DrDbObjectId>* VexiRasterRub::intersectWithPolyline(const DrArray<DrGePoint3d>& points,
                                                            const DrArray<DrDbObjectId>& ids) const
{
    auto* result = new DrArray<DrDbObjectId>;
    if (ids.isEmpty())
        return result;
    // The database of the first id supplies the current properties for the stroke, which is
    // streamed once and then tested against all the images.
    DrDbDatabase* database = ids.first().database();
    VexiStreamPolyline streamer(database);
    if (!wideOutlines(points, database, streamer))
        return result;
    // The contains test comes first: it ends the costly checks for an image once one outline has
    // touched it, and it keeps an id given twice from being listed twice.
    for (const DrDbObjectId& id : ids)
        for (int i = 0; i < streamer.length(); ++i)
            if (!result->contains(id) && checkForIntersection(id, *streamer.polygonArray(i)))
                result->append(id);
    return result;
}

DrArray<DrDbObjectId>* VexiRasterRub::intersectWithPolygon(const DrArray<DrGePoint3d>& points,
                                                           const DrArray<DrDbObjectId>& ids) const
{
    return idsTouched(ids, [&](const DrDbObjectId& id) { return checkForIntersection(id, points); });
}

DrArray<DrDbObjectId>* VexiRasterRub::intersectWithArc(const DrGeCircArc3d& arc,
                                                       const DrArray<DrDbObjectId>& ids) const
{
    return idsTouched(ids, [&](const DrDbObjectId& id) { return checkForIntersection(id, arc); });
}

DrArray<DrDbObjectId>* VexiRasterRub::intersectWithCircle(const DrGePoint3d& centre, const double& radius,
                                                          const DrArray<DrDbObjectId>& ids) const
{
    return idsTouched(ids, [&](const DrDbObjectId& id) {
        // The circle lies in the plane of the user coordinate system of the database each id
        // belongs to, so its normal is fetched for each image.
        return checkForIntersection(id, DrGeCircArc3d(centre, Vexi::getUcsZAxis(id.database()), radius));
    });
}

DrArray<DrDbObjectId>* VexiRasterRub::intersectWithDonut(const DrGePoint3d& centre, const double& radius,
                                                         const DrArray<DrDbObjectId>& ids) const
{
    return intersectWithCircle(centre, radius, ids);
}

DrArray<DrDbObjectId>* VexiRasterRub::intersectWithDonut(const DrGePoint3d& centre, const double& innerRadius,
                                                         const double& outerRadius,
                                                         const DrArray<DrDbObjectId>& ids) const
{
    (void)innerRadius;
    return intersectWithCircle(centre, outerRadius, ids);
}

// The test is made in pixels, where an image turned in the model, say by 30 degrees, is an upright
// box again, and two opposite corners describe it fully: the origin, and the origin plus both edge
// vectors.
bool VexiRasterRub::checkForIntersection(const DrDbObjectId& imageId, const DrArray<DrGePoint3d>& points) const
{
    DrDbRasterImage* image = VexiUtils::instance()->openDrDbRasterImage(imageId, DrDb::kForRead, false);
    DrArray<DrGePoint2d> pixels;
    DrGeClipBoundary2d boundary;
    if (image) {
        DrGePoint3d origin;
        DrGeVector3d u, v;
        image->getOrientation(origin, u, v);
        const DrGeMatrix3d toPixels = modelToPixels(image);
        DrGePoint3d far = origin + u + v;
        origin.transformBy(toPixels);
        far.transformBy(toPixels);
        boundary.set(DrGePoint2d(origin.x, origin.y), DrGePoint2d(far.x, far.y));
        wcsToPixel(toPixels, points, pixels);
        image->close();
    }
    // The clipped polygon itself is not used; the condition gives the answer. It starts as
    // kInvalidClip, which counts as not touching.
    DrArray<DrGePoint2d> clipped;
    DrGe::ClipCondition condition = DrGe::kInvalidClip;
    boundary.clipPolygon(pixels, clipped, condition);
    // The last case is a polygon drawn right round the image: no edge crosses the border and no
    // corner lies within, yet it covers the image.
    return condition == DrGe::kAllSegmentsInside || condition == DrGe::kSegmentsIntersect ||
           condition == DrGe::kPolygonEnclosesBoundary;
}

bool VexiRasterRub::checkForIntersection(const DrDbObjectId& imageId, const DrGeCircArc3d& arc) const
{
    // An arc wholly inside or outside: inside when its centre (a circle's) or its start
    // point lies within the image.
    return arcTouches(imageId, arc, [](const DrDbRasterImage*, const DrGeCircArc3d& a,
                                       const DrArray<DrGePoint3d>& boundary, bool full) {
        // One point is enough because this is reached only when nothing crosses the outline. Using
        // the centre for a full circle lets a circle drawn round the image from a centre within it
        // count as touching, although its line stays outside.
        return VexiUtils::instance()->pointInPolygon(full ? a.center() : a.startPoint(), boundary);
    });
}

bool VexiRasterRub::arcTouches(const DrDbObjectId& imageId, const DrGeCircArc3d& arc, ArcInside inside)
{
    // The curve is a temporary made for the host's intersection call and is freed on every return.
    std::unique_ptr<DrDbCurve> curve(Vexi::geCurveToDbCurve(&arc));
    if (!curve)
        return false;
    DrDbRasterImage* image = VexiUtils::instance()->openDrDbRasterImage(imageId, DrDb::kForRead, false);
    if (!image)
        return false;
    bool touches = crossesOutline(image, curve.get(), arc);
    if (!touches) {
        DrArray<DrGePoint3d> boundary;
        image->getVertices(boundary);
        // The small tolerance absorbs rounding in the angles: a sweep short of a full turn by
        // 1e-12 still counts as a circle.
        const bool full = std::fabs(arc.endAng() - arc.startAng()) >= kTwoPi - 1e-10;
        touches = inside(image, arc, boundary, full);
    }
    // The entity stays open until inside has answered, since that function is given the entity's
    // pointer.
    image->close();
    return touches;
}

bool VexiRasterRub::crossesOutline(const DrDbRasterImage* image, const DrDbCurve* curve, const DrGeCircArc3d& arc)
{
    DrArray<DrGePoint3d> points;
    // A successful call is final, even with no points found; the edge by edge test below is for a
    // call that failed.
    if (image->intersectWith(curve, DrDb::kOnBothOperands, points) == Drft::eOk)
        return !points.isEmpty();
    DrArray<DrGePoint3d> boundary;
    if (image->getVertices(boundary) != Drft::eOk)
        return false;
    // Edges run between neighbours in the list, so five vertices with the last repeating the first
    // give all four sides. With fewer than two vertices there is no edge and the answer is false.
    for (int i = 0; i + 1 < boundary.length(); ++i) {
        // The call requires the count and the two points as outputs; its return value alone
        // decides.
        int count = 0;
        DrGePoint3d first, second;
        if (arc.intersectWith(DrGeLineSeg3d(boundary[i], boundary[i + 1]), count, first, second))
            return true;
    }
    return false;
}
