// Where the custom entity's image lies: its definition and size, its orientation, its clip
// boundary, and the outline and extents built from them.
#include "enabler/entity/raster_image_imp.h"

#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/services/imaging_services.h"
#include "host/drdb/extents.h"
#include "host/drpxsobj/pxs_utils.h"

// Places the image in the model from an origin and two vectors kept per pixel. The pixel size ties
// it together: imageSize(0) asks the definition and falls back on mImageSize, and orientation,
// scale, clip reset and pixel transform are worked out from that figure. getVertices yields the
// outline, either the clip points sent through getPixelToModelTransform or the corners of the full
// frame, and getGeomExtents gathers those points. The definition has to be set before
// setOrientation, which divides by the size known at that moment.
Drft::ErrorStatus VexiDbImpRasterImage::setImageDefId(DrDbObjectId id)
{
    self()->assertWriteEnabled(true, true);
    mImageDefId = id;
    // With an unreadable definition imageSize(0) hands back the cache, so both sizes agree and the
    // clip boundary is left alone.
    const DrGeVector2d cached = self()->imageSize(1);
    const DrGeVector2d read = self()->imageSize(0);
    if (cached == read)
        return Drft::eOk;
    mImageSize = read;
    DrGeVector2d whole;
    // The zero vector makes the reset use the current image size. An existing clip is dropped
    // here, because its pixel coordinates belonged to the old size.
    return self()->setClipBoundaryToWholeImage(whole);
}

void VexiDbImpRasterImage::setReactorId(DrDbObjectId id)
{
    self()->assertWriteEnabled(true, true);
    mReactorId = id;
}

// Returns a zero vector when the definition cannot be opened, which imageSize takes as the sign to
// use its cache. A colour map other than -1 on a custom definition supplies its own size instead
// of the definition's.
DrGeVector2d VexiDbImpRasterImage::definitionSize() const
{
    DrGeVector2d size;
    DrDbRasterImageDef* definition = PXSUtils::openImageDef(self()->imageDefId(), DrDb::kForRead);
    if (!definition)
        return size;
    auto* custom = definition->isKindOf(VexiDbRasterImageDef::desc()) ? static_cast<VexiDbRasterImageDef*>(definition)
                                                                       : nullptr;
    if (custom && mColormap != -1) {
        const Pixa::Size shown = custom->colorMapSize(mColormap);
        size = {double(shown.width), double(shown.height)};
    } else {
        size = definition->size();
    }
    definition->close();
    return size;
}

DrGeVector2d VexiDbImpRasterImage::imageSize(int fromCache) const
{
    self()->assertReadEnabled();
    if (fromCache)
        return mImageSize;
    const DrGeVector2d size = definitionSize();
    // One zero axis discards both: a definition reporting 0 x 480 gives the cached pair, never a
    // mix of the two.
    return size.x == 0 || size.y == 0 ? mImageSize : size;
}

// The vectors are kept per pixel, so the image keeps its pixel size when its definition
// changes size.
int VexiDbImpRasterImage::setOrientation(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v)
{
    self()->assertWriteEnabled(true, true);
    const DrGeVector2d size = self()->imageSize(0);
    // Each test guards the steps below: the size is a divisor, and zero or parallel vectors span
    // no plane. On 0 the old placement is untouched.
    if (u.isZeroLength() || v.isZeroLength() || size.x < 1.0 || size.y < 1.0 || u.isParallelTo(v))
        return 0;
    mOrigin = origin;
    // A U of length 20 over 400 pixels is stored as 0.05 per pixel.
    mUVector = u / size.x;
    mVVector = v / size.y;
    return 1;
}

void VexiDbImpRasterImage::getOrientation(DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v) const
{
    self()->assertReadEnabled();
    origin = mOrigin;
    const DrGeVector2d size = self()->imageSize(0);
    u = mUVector * size.x;
    v = mVVector * size.y;
}

// Gives the resolution in millimetres per pixel. On false, when the definition cannot be opened,
// neither output has been written.
bool VexiDbImpRasterImage::definitionResolution(DrGeVector2d& resolution, int& units) const
{
    DrDbRasterImageDef* definition = PXSUtils::openImageDef(imageDefId(), DrDb::kForRead);
    if (!definition)
        return false;
    units = definition->resolutionUnits();
    resolution = definition->resolutionMMPerPixel();
    if (definition->isKindOf(VexiDbRasterImageDef::desc()) && mColormap != -1) {
        // Bands resampled onto one grid have the grid's resolution, not the first band's.
        auto* custom = static_cast<VexiDbRasterImageDef*>(definition);
        ColorMapImp* shown = custom->ptrCustomImp()->colorMapImp(colormap());
        Pixa::Vector2d perPixel;
        Pixa::FormatCodecCorrelation::Units pixaUnits{};
        if (shown && shown->type() == ColorMapImp::kBandAssignment && shown->resolution(perPixel, pixaUnits)) {
            const DrDbRasterImageDef::Units code = ImagingServices::pixaToDefUnits(pixaUnits);
            units = code;
            // Converted to millimetres to match resolutionMMPerPixel above, while units keeps
            // naming the colour map's own unit; scale only tests that code against zero.
            resolution = {ImagingServices::convertValue(perPixel.x, code, DrDbRasterImageDef::kMillimeter),
                          ImagingServices::convertValue(perPixel.y, code, DrDbRasterImageDef::kMillimeter)};
        }
    }
    definition->close();
    return true;
}

// With a user scale the answer is a ratio: 0.05 drawing units per pixel, a factor of 1 and 0.1 mm
// per pixel give 0.5. Otherwise it is the full size in drawing units, 0.05 * 400 = 20. Callers
// must tell the two apart themselves.
DrGeVector2d VexiDbImpRasterImage::scale() const
{
    self()->assertReadEnabled();
    DrGeVector2d resolution;
    int units = 0;
    if (!definitionResolution(resolution, units))
        return {};
    if (units != 0 && PXSUtils::userScale() != 0) {
        char millimetres[128], userUnit[128];
        double factor = 0;
        PXSUtils::getUserScaleText(millimetres, 1);
        PXSUtils::getUserScaleText(userUnit, -1);
        // A resolution of zero gives no scale in user units: the size in drawing units is
        // the answer then, as without a user scale.
        if (PXSUtils::convertUnits(userUnit, millimetres, factor) && resolution.x != 0 && resolution.y != 0)
            return {mUVector.length() * factor / resolution.x, mVVector.length() * factor / resolution.y};
    }
    const DrGeVector2d size = self()->imageSize(0);
    return {mUVector.length() * size.x, mVVector.length() * size.y};
}

// A size of at least 1 on both axes is used and also cached; anything smaller means the current
// image size, and the cache stays as it is.
Drft::ErrorStatus VexiDbImpRasterImage::setClipBoundaryToWholeImage(DrGeVector2d& size)
{
    self()->assertWriteEnabled(true, true);
    DrGeVector2d use = size;
    if (size.x >= 1.0 && size.y >= 1.0)
        mImageSize = size;
    else
        use = self()->imageSize(0);
    // Whole numbers are pixel centres, so the edges lie half a pixel outside them: 400 x 300
    // pixels span -0.5 to 399.5 and -0.5 to 299.5.
    mClipBoundary.setRectangle({-0.5, -0.5}, {use.x - 0.5, use.y - 0.5});
    mClipped = 0;
    return Drft::eOk;
}

Drft::ErrorStatus VexiDbImpRasterImage::setClipBoundary(DrDbRasterImage::ClipBoundaryType type,
                                                        const DrArray<DrGePoint2d>& points)
{
    self()->assertWriteEnabled(true, true);
    if (type == DrDbRasterImage::kRect) {
        // Five points give the four edges from points[i] to points[i + 1] that are measured below.
        if (points.length() != 5)
            return Drft::eInvalidInput;
        DrGeVector2d edges[4];
        for (int i = 0; i < 4; ++i) {
            edges[i] = points[i + 1] - points[i];
            // Checked before the perpendicular test, since an edge of no length has no direction
            // to compare.
            if (edges[i].isZeroLength())
                return Drft::eInvalidInput;
        }
        if (!edges[0].isPerpendicularTo(edges[1]) || !edges[2].isPerpendicularTo(edges[3]))
            return Drft::eInvalidInput;
    }
    Drft::ErrorStatus status = mClipBoundary.setBoundary(points);
    // The flag is raised only once both points and type are accepted, as getVertices relies on it
    // to choose the boundary.
    if (status == Drft::eOk && (status = mClipBoundary.setType(type)) == Drft::eOk)
        mClipped = 1;
    return status;
}

// Appends to the array without clearing it. The clip outline needs both the clipped flag and the
// kClip display option; with either off, the full frame is given.
Drft::ErrorStatus VexiDbImpRasterImage::getVertices(DrArray<DrGePoint3d>& vertices) const
{
    if (isClipped() && isSetDisplayOpt(DrDbRasterImage::kClip)) {
        const DrArray<DrGePoint2d>& boundary = clipBoundary();
        DrGeMatrix3d toModel;
        if (const Drft::ErrorStatus status = self()->getPixelToModelTransform(toModel))
            return status;
        for (const DrGePoint2d& p : boundary) {
            DrGePoint3d point;
            transformPixelPoint(toModel, p, point);
            vertices.append(point);
        }
        return Drft::eOk;
    }
    DrGePoint3d origin;
    DrGeVector3d u, v;
    self()->getOrientation(origin, u, v);
    vertices.append(origin);
    vertices.append(origin + v);
    vertices.append(origin + v + u);
    vertices.append(origin + u);
    // The origin is repeated to close the outline: five vertices make four edges, and edge k runs
    // from vertex k - 1 to vertex k.
    vertices.append(origin);
    return Drft::eOk;
}

Drft::ErrorStatus VexiDbImpRasterImage::getGeomExtents(DrDbExtents& extents) const
{
    self()->assertReadEnabled();
    DrArray<DrGePoint3d> vertices;
    if (const Drft::ErrorStatus status = self()->getVertices(vertices))
        return status;
    // Points are added to what the extents already hold, so a caller can gather several entities
    // in one box.
    for (const DrGePoint3d& p : vertices)
        extents.addPoint(p);
    return Drft::eOk;
}

// Pixel (x, y) lies at origin + V + (x + 0.5) U / width - (y + 0.5) V / height: the centre of
// the top-left pixel is half a pixel in from the top-left corner.
Drft::ErrorStatus VexiDbImpRasterImage::getPixelToModelTransform(DrGeMatrix3d& matrix) const
{
    const DrGeVector2d size = self()->imageSize(0);
    DrGePoint3d origin;
    DrGeVector3d u, v;
    self()->getOrientation(origin, u, v);
    const DrGeVector3d alongX = size.x != 0 ? u / size.x : DrGeVector3d();
    // V points up the image while pixel rows count downwards, hence the minus sign. A zero size
    // gives a zero vector in place of a division by zero.
    const DrGeVector3d alongY = size.y != 0 ? -v / size.y : DrGeVector3d();
    const DrGeVector3d normal = u.normal().crossProduct(v.normal()).normal();
    // The half steps put pixel (0, 0) at its centre, so (-0.5, -0.5), where the whole-image
    // boundary starts, lands exactly on origin + v.
    const DrGePoint3d corner = origin + v + alongX * 0.5 + alongY * 0.5;
    matrix.setCoordSystem(corner, alongX, alongY, normal);
    return Drft::eOk;
}

void VexiDbImpRasterImage::getImagePlane(DrGeBoundedPlane& plane) const
{
    DrGePoint3d origin;
    DrGeVector3d u, v;
    getOrientation(origin, u, v);
    plane.set(origin, u, v);
}
