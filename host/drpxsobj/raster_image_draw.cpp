// The host's drawing of raster image entities. The image is drawn where it can be shown
// (shown, not dragged, not seen edge-on, in a view without perspective, aligned unless
// unaligned images are asked for, its definition loaded); the frame is drawn before or
// after it as the drawing's raster variables say.
#include "host/drpxsobj/raster_image_draw_p.h"

#include <cmath>
#include <cstdint>

#include "host/drdb/gi.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/drpxsobj/raster_image.h"

namespace {

// Each edge of the outline as a two-point polyline whose selection marker is its number
// from 1; an outline of three points (a line and back) has one edge.
void drawFrame(DrGiViewportDraw* draw, const DrArray<DrGePoint3d>& vertices)
{
    int edges = vertices.length() - 1;
    if (edges == 2)
        edges = 1;
    for (int i = 0; i < edges; ++i) {
        draw->subEntityTraits().setSelectionMarker(i + 1);
        const DrGePoint3d edge[2] = {vertices[i], vertices[i + 1]};
        draw->geometry().polyline(2, edge, nullptr, -1);
    }
}

// Pixel (-0.5, -0.5) at the top-left corner, the x axis (w, 0) along u, the y axis (0, h)
// along -v: pixels to eye coordinates in the plane of the view.
DrGeMatrix2d pixelToEye(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v, double w,
                        double h)
{
    const DrGeVector2d e0(u.x / w, u.y / w), e1(-v.x / h, -v.y / h);
    const DrGePoint2d topLeft(origin.x + v.x, origin.y + v.y);
    DrGeMatrix2d m;
    m.setCoordSystem(topLeft + e0 * 0.5 + e1 * 0.5, e0, e1);
    return m;
}

}  // namespace

bool drpxs::rasterImageWorldDraw(const RasterImageImp& tail, DrGiWorldDraw* draw)
{
    DrDbRasterImage* image = tail.self();
    image->assertReadEnabled();
    return draw->regenAbort() || image->imageDefId().isNull();
}

void drpxs::rasterImageViewportDraw(const RasterImageImp& tail, DrGiViewportDraw* draw)
{
    DrDbRasterImage* image = tail.self();
    image->assertReadEnabled();
    if (draw->regenAbort() || image->imageDefId().isNull())
        return;
    DrGePoint3d origin;
    DrGeVector3d u, v;
    image->getOrientation(origin, u, v);
    DrGeVector3d normal = u.normal().crossProduct(v.normal()).normal();

    // The unrotated copies: the image turned back so that u runs along x, sizes positive.
    DrGePoint3d unrotatedOrigin = origin;
    DrGeVector3d unrotatedU = u, unrotatedV = v;
    const double turn = std::atan2(u.y, u.x);
    unrotatedU.rotateBy(-turn, DrGeVector3d(0, 0, 1));
    unrotatedV.rotateBy(-turn, DrGeVector3d(0, 0, 1));
    unrotatedU.set(std::fabs(unrotatedU.x), std::fabs(unrotatedU.y), unrotatedU.z);
    unrotatedV.set(std::fabs(unrotatedV.x), std::fabs(unrotatedV.y), unrotatedV.z);

    DrGeMatrix3d toEye;
    draw->viewport().getModelToEyeTransform(toEye);
    origin.transformBy(toEye);
    unrotatedOrigin.transformBy(toEye);
    u.transformBy(toEye);
    v.transformBy(toEye);
    normal.transformBy(toEye);

    const DrGeVector3d eyeZ(0, 0, 1);
    const bool clipping = image->isClipped() && image->isSetDisplayOpt(DrDbRasterImage::kClip);
    bool drawn = image->isSetDisplayOpt(DrDbRasterImage::kShow) && !draw->isDragging() &&
                 !normal.isPerpendicularTo(eyeZ) &&
                 (image->clipBoundary().length() >= 4 || !image->isSetDisplayOpt(DrDbRasterImage::kClip)) &&
                 !draw->viewport().isPerspective();
    const bool facing = normal.isParallelTo(eyeZ);

    // What is shown of the image: the clip boundary's extents, or the whole image.
    DrGePoint3d shownOrigin = origin;
    DrGeVector3d shownU = u, shownV = v;
    DrGeMatrix3d pixelToModel;
    if (clipping && image->getPixelToModelTransform(pixelToModel) == Drft::eOk && !image->clipBoundary().isEmpty()) {
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        const DrArray<DrGePoint2d>& boundary = image->clipBoundary();
        for (int i = 0; i < boundary.length(); ++i) {
            const DrGePoint2d& p = boundary[i];
            minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
            minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
        }
        const DrGeMatrix3d pixelToEye3 = toEye * pixelToModel;
        DrGePoint3d a(minX, maxY, 0), b(maxX, maxY, 0), c(minX, minY, 0);
        a.transformBy(pixelToEye3), b.transformBy(pixelToEye3), c.transformBy(pixelToEye3);
        shownOrigin = a;
        shownU = b - a;
        shownV = c - a;
    }
    const DrGeVector3d xAxis(1, 0, 0);
    const bool unaligned = !(facing && (u.isParallelTo(xAxis) || v.isParallelTo(xAxis)));
    if (unaligned && !image->isSetDisplayOpt(DrDbRasterImage::kShowUnAligned))
        drawn = false;

    const DrGeVector2d size = image->imageSize(0);
    DrGiImageOrg organization = kDrGiBitonal;
    int colorDepth = 0;
    if (DrDbRasterImageDef* definition = PXSUtils::openImageDef(image->imageDefId(), DrDb::kForRead)) {
        organization = definition->organization();
        colorDepth = definition->colorDepth();
        if (!definition->isLoaded())
            drawn = false;
        definition->close();
    } else {
        drawn = false;
    }
    if (size.x < 1 || size.y < 1)
        drawn = false;

    int frame = DrDbRasterVariables::kImageFrameInvalid;
    if (draw->isDragging()) {
        frame = DrDbRasterVariables::kImageFrameAbove;
    } else if (DrDbRasterVariables* variables =
                   DrDbRasterVariables::openRasterVariables(DrDb::kForRead, image->database())) {
        frame = variables->imageFrame();
        variables->close();
    }
    DrArray<DrGePoint3d> vertices;
    image->getVertices(vertices);
    if (frame == DrDbRasterVariables::kImageFrameBelow)
        drawFrame(draw, vertices);

    if (drawn) {
        const double w = size.x, h = size.y;
        const DrGeMatrix2d toEye2 = pixelToEye(origin, u, v, w, h);
        const DrGeMatrix2d unrotatedToEye = pixelToEye(unrotatedOrigin, unrotatedU, unrotatedV, w, h);
        // The device size: the outline's extents on the screen, in image pixels.
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        for (int i = 0; i < vertices.length(); ++i) {
            DrGePoint3d p = vertices[i];
            p.transformBy(toEye);
            minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
            minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
        }
        const DrGeMatrix2d toPixels = toEye2.inverse();
        DrGeVector2d across(maxX - minX, 0), down(0, maxY - minY);
        across.transformBy(toPixels);
        down.transformBy(toPixels);
        const double wide = std::ceil(across.length()), high = std::ceil(down.length());
        // A placement so far out that the size overflows, or is no number, leaves the
        // frame alone: no device takes pixels of that size.
        if (!(wide >= 0 && wide <= double(UINT32_MAX) && high >= 0 && high <= double(UINT32_MAX)))
            drawn = false;
        const auto deviceWidth = std::uint32_t(drawn ? wide : 0);
        const auto deviceHeight = std::uint32_t(drawn ? high : 0);

        const bool transparent =
            unaligned || image->isSetDisplayOpt(DrDbRasterImage::kTransparent) ||
            (clipping && image->clipBoundaryType() == DrDbRasterImage::kPoly);
        DrGiImageOrg sent = organization;
        std::int16_t depth = std::int16_t(colorDepth);
        if (organization == kDrGiBitonal && !image->isSetDisplayOpt(DrDbRasterImage::kTransparent) && transparent) {
            sent = kDrGiPalette;
            depth = 2;
        }
        draw->subEntityTraits().setSelectionMarker(0);
        if (drawn)
            draw->geometry().rasterImageDc(shownOrigin, shownU, shownV, toEye2, image->objectId(), sent,
                                           deviceWidth, deviceHeight, depth, transparent, kDrGiFromEntity,
                                           unrotatedOrigin.asVector(), organization, unrotatedToEye,
                                           std::uint32_t(w), std::uint32_t(h));
    }
    if (frame == DrDbRasterVariables::kImageFrameAbove)
        drawFrame(draw, vertices);
}
