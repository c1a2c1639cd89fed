// The clip of an entity carried into the pixels an edit gives its image.
#include "hostext/raster/edit/carried_clip_p.h"

#include "host/drge/clip_boundary2d.h"
#include "hostext/framework/utils/vexi_utils.h"

#include <algorithm>
#include <cmath>

namespace {

// A boundary followed a pixel at a time has as many points as its length in pixels: a
// bound on them keeps a clip drawn round a huge image to a size the host files quickly.
constexpr int kMostPoints = 1 << 16;

// The ring without its closing point, or empty when it has fewer than 3 others.
DrArray<DrGePoint2d> openRing(const DrArray<DrGePoint2d>& ring)
{
    DrArray<DrGePoint2d> open = ring;
    if (open.length() > 3 && open.first() == open.last())
        open.removeLast();
    if (open.length() < 3)
        open.setLogicalLength(0);
    return open;
}

// The ring in steps of at most a pixel along each edge, closed.
DrArray<DrGePoint2d> followed(const DrArray<DrGePoint2d>& ring)
{
    double perimeter = 0;
    for (int i = 0; i < ring.length(); ++i)
        perimeter += ring[i].distanceTo(ring[(i + 1) % ring.length()]);
    const double step = std::max(1.0, perimeter / kMostPoints);
    DrArray<DrGePoint2d> points;
    for (int i = 0; i < ring.length(); ++i) {
        const DrGePoint2d a = ring[i], b = ring[(i + 1) % ring.length()];
        const int pieces = std::max(1, int(std::ceil(a.distanceTo(b) / step)));
        for (int k = 0; k < pieces; ++k)
            points.append(a + (b - a) * (double(k) / pieces));
    }
    points.append(points.first());
    return points;
}

}  // namespace

VexiCarriedClip::VexiCarriedClip(const DrDbObjectId& entity) : m_entity(entity)
{
    VexiUtils* utils = VexiUtils::instance();
    DrDbRasterImage* image = utils ? utils->openDrDbRasterImage(entity, DrDb::kForRead, false) : nullptr;
    if (!image)
        return;
    m_clipped = image->isClipped() != 0 && image->getPixelToModelTransform(m_toModel) == Drft::eOk;
    m_type = image->clipBoundaryType();
    m_points = image->clipBoundary();
    m_size = image->imageSize();
    image->close();
    m_clipped = m_clipped && openRing(m_points).length() >= 3;
}

void VexiCarriedClip::restore(const Map& map, bool bends) const
{
    if (!m_clipped)
        return;
    DrArray<DrGePoint2d> ring = m_points;
    if (ring.first() != ring.last())
        ring.append(ring.first());
    bool hidesAll = false;
    if (bends) {
        // Cut to the image, the boundary keeps no point far off, where a warp may send
        // points past what pixel positions count.
        const DrGeClipBoundary2d frame(DrGePoint2d(-0.5, -0.5), DrGePoint2d(m_size.x - 0.5, m_size.y - 0.5));
        DrArray<DrGePoint2d> cut;
        DrGe::ClipCondition condition = DrGe::kInvalidClip;
        frame.clipPolygon(openRing(ring), cut, condition);
        hidesAll = openRing(cut).length() < 3;
        if (!hidesAll)
            ring = followed(openRing(cut));
    }

    VexiUtils* utils = VexiUtils::instance();
    DrDbRasterImage* image = utils ? utils->openDrDbRasterImage(m_entity, DrDb::kForWrite, false) : nullptr;
    if (!image)
        return;
    DrGeMatrix3d toModel;
    if (image->getPixelToModelTransform(toModel) != Drft::eOk || toModel.isSingular()) {
        image->close();
        return;
    }
    const DrGeMatrix3d toPixels = toModel.inverse();
    DrArray<DrGePoint2d> carried;
    for (int i = 0; i < ring.length() && !hidesAll; ++i) {
        DrGePoint3d q;
        if (!map(ring[i], q))
            continue;
        q.transformBy(toPixels);
        carried.append(DrGePoint2d(q.x, q.y));
    }
    if (!carried.isEmpty() && carried.first() != carried.last())
        carried.append(carried.first());
    hidesAll = hidesAll || openRing(carried).length() < 3;
    if (hidesAll) {
        // Nothing of the image showed: a speck outside the new one shows nothing of it.
        carried.setLogicalLength(0);
        for (const DrGePoint2d& p : {DrGePoint2d(-3, -3), DrGePoint2d(-2, -3), DrGePoint2d(-3, -2), DrGePoint2d(-3, -3)})
            carried.append(p);
    }
    // A rectangle stays one while its sides stay square to each other (a crop, a turn); a
    // bent one is a polygon.
    DrDbRasterImage::ClipBoundaryType type = DrDbRasterImage::kPoly;
    if (m_type == DrDbRasterImage::kRect && !bends && !hidesAll && carried.length() == 5)
        type = DrDbRasterImage::kRect;
    if (image->setClipBoundary(type, carried) != Drft::eOk && type == DrDbRasterImage::kRect)
        image->setClipBoundary(DrDbRasterImage::kPoly, carried);
    image->close();
}

void VexiCarriedClip::restoreInPlace() const
{
    restore(
        [this](const DrGePoint2d& p, DrGePoint3d& q) {
            q = DrGePoint3d(p.x, p.y, 0).transformBy(m_toModel);
            return true;
        },
        false);
}
