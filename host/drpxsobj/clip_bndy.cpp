/*
 * Builds, trims and files the outline that clips an image, held as a type and a list of points.
 * The setters and both readers check their input or work in locals first, so a failed call leaves
 * the old boundary in place. Type and points can be set apart: storing points does not change the
 * type, and setting the type does not look at the points. A rectangle is stored closed, its first
 * point repeated at the end.
 */
#include "host/drpxsobj/clip_bndy.h"

#include <algorithm>

#include "host/drdb/filer.h"
#include "host/drge/clip_boundary2d.h"

namespace {

// Compares neighbours: the list passes when no step changes both x and y, so a rectangle turned
// against the pixel grid fails.
bool isAlongAxes(const DrArray<DrGePoint2d>& points)
{
    for (int i = 1; i < points.length(); ++i)
        if (points[i].x != points[i - 1].x && points[i].y != points[i - 1].y)
            return false;
    return true;
}

}  // namespace

Drft::ErrorStatus ClipBndy::setRectangle(const DrGePoint2d& lowerLeft, const DrGePoint2d& upperRight)
{
    // The negated comparisons also turn down NaN coordinates, which a plain <= test would let
    // through.
    if (!(upperRight.x > lowerLeft.x) || !(upperRight.y > lowerLeft.y))
        return Drft::eInvalidInput;
    points_.removeAll();
    // Corners (0,0) and (4,2) give (0,0), (4,0), (4,2), (0,2), (0,0).
    points_.append(lowerLeft);
    points_.append({upperRight.x, lowerLeft.y});
    points_.append(upperRight);
    points_.append({lowerLeft.x, upperRight.y});
    points_.append(lowerLeft);
    type_ = kRect;
    return Drft::eOk;
}

Drft::ErrorStatus ClipBndy::setBoundary(const DrArray<DrGePoint2d>& points)
{
    if (points.length() < 3)
        return Drft::eInvalidInput;
    points_ = points;
    return Drft::eOk;
}

Drft::ErrorStatus ClipBndy::setType(int type)
{
    if (type != kRect && type != kPoly)
        return Drft::eInvalidInput;
    type_ = Type(type);
    return Drft::eOk;
}

Drft::ErrorStatus ClipBndy::trimToRect(const DrGePoint2d& lowerLeft, const DrGePoint2d& upperRight)
{
    if (points_.length() < 3)
        return Drft::eInvalidInput;
    DrGeClipBoundary2d clipper(lowerLeft, upperRight);
    // The clipper gets the ring without its repeated end point, so a closed rectangle goes in as
    // four points. Working on a copy keeps points_ intact should the cut fail.
    DrArray<DrGePoint2d> polygon = points_;
    if (polygon.length() > 3 && polygon.first() == polygon.last())
        polygon.removeLast();
    DrArray<DrGePoint2d> result;
    DrGe::ClipCondition condition = DrGe::kInvalidClip;
    if (clipper.clipPolygon(polygon, result, condition) != Drft::eOk || result.length() < 3)
        return Drft::eInvalidInput;
    // A rectangle along the pixel axes cut by one is a rectangle again: it stays one, so its
    // corners still drag as a rectangle's.
    if (type_ == kRect && isAlongAxes(points_)) {
        // The extent of the cut ring gives the new corners: (0,0)-(10,10) cut by (5,5)-(20,20)
        // leaves (5,5)-(10,10). A piece without width or height is turned down by setRectangle.
        ClipBndy cut;
        cut.points_ = result;
        DrGePoint2d low, high;
        cut.getExtent(low, high);
        return setRectangle(low, high);
    }
    // The clipper closes its ring itself.
    if (result.last() != result.first())
        result.append(DrGePoint2d(result.first()));
    points_ = result;
    type_ = kPoly;
    return Drft::eOk;
}

Drft::ErrorStatus ClipBndy::getExtent(DrGePoint2d& lowerLeft, DrGePoint2d& upperRight) const
{
    if (points_.isEmpty())
        return Drft::eInvalidInput;
    // Starting from a real point and not from zero keeps the extent right for a boundary that lies
    // wholly on one side of the origin.
    lowerLeft = upperRight = points_.first();
    for (const DrGePoint2d& p : points_) {
        lowerLeft = {std::min(lowerLeft.x, p.x), std::min(lowerLeft.y, p.y)};
        upperRight = {std::max(upperRight.x, p.x), std::max(upperRight.y, p.y)};
    }
    return Drft::eOk;
}

void ClipBndy::clear()
{
    type_ = kInvalid;
    points_.removeAll();
}

Drft::ErrorStatus ClipBndy::dwgInFields(DrDbDwgFiler* filer)
{
    std::int16_t type = 0;
    std::uint32_t count = 0;
    if (filer->readInt16(&type) != Drft::eOk || filer->readUInt32(&count) != Drft::eOk)
        return filer->filerStatus();
    DrArray<DrGePoint2d> points;
    for (std::uint32_t i = 0; i < count; ++i) {
        DrGePoint2d p;
        // A count beyond what the stream holds fails at its end.
        if (filer->readPoint2d(&p) != Drft::eOk)
            return filer->filerStatus();
        points.append(p);
    }
    // An unknown type number does not fail the read: the points are kept and the type becomes
    // kInvalid.
    type_ = type == kRect || type == kPoly ? Type(type) : kInvalid;
    points_ = points;
    return Drft::eOk;
}

Drft::ErrorStatus ClipBndy::dwgOutFields(DrDbDwgFiler* filer) const
{
    filer->writeInt16(std::int16_t(type_));
    filer->writeUInt32(std::uint32_t(points_.length()));
    for (const DrGePoint2d& p : points_)
        filer->writePoint2d(p);
    return filer->filerStatus();
}

Drft::ErrorStatus ClipBndy::dxfInFields(DrDbDxfFiler* filer)
{
    resbuf item{};
    if (filer->readItem(&item) != Drft::eOk || item.restype != 71)
        return filer->setError(Drft::eFilerError, "clip boundary type expected");
    const int type = item.resval.rint;
    if (filer->readItem(&item) != Drft::eOk || item.restype != 91)
        return filer->setError(Drft::eFilerError, "clip boundary count expected");
    const long count = item.resval.rlong;
    DrArray<DrGePoint2d> points;
    // A count of zero or less reads no points and still succeeds.
    for (long i = 0; i < count; ++i) {
        if (filer->readItem(&item) != Drft::eOk || item.restype != 14)
            return filer->setError(Drft::eFilerError, "clip boundary point expected");
        points.append({item.resval.rpoint[0], item.resval.rpoint[1]});
    }
    type_ = type == kRect || type == kPoly ? Type(type) : kInvalid;
    points_ = points;
    return Drft::eOk;
}

Drft::ErrorStatus ClipBndy::dxfOutFields(DrDbDxfFiler* filer) const
{
    filer->writeInt16(71, std::int16_t(type_));
    filer->writeInt32(91, points_.length());
    for (const DrGePoint2d& p : points_)
        filer->writePoint2d(14, p);
    return filer->filerStatus();
}
