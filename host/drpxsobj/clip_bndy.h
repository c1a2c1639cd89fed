#pragma once
// A raster image entity's clip boundary in image pixels: a rectangle (five points, closed)
// or a polygon.
#include "host/base/dr_array.h"
#include "host/base/error_status.h"
#include "host/base/export.h"
#include "host/drge/point2d.h"

class DrDbDwgFiler;
class DrDbDxfFiler;

class DRPXS_API ClipBndy {
public:
    enum Type : int { kInvalid = 0, kRect = 1, kPoly = 2 };

    Type type() const { return type_; }
    const DrArray<DrGePoint2d>& points() const { return points_; }
    DrArray<DrGePoint2d>& points() { return points_; }
    // The closed rectangle of the two corners; 3 when they span nothing.
    Drft::ErrorStatus setRectangle(const DrGePoint2d& lowerLeft, const DrGePoint2d& upperRight);
    // Stores the points as given; 3 for fewer than 3.
    Drft::ErrorStatus setBoundary(const DrArray<DrGePoint2d>& points);
    // 3 for a type other than rectangle or polygon.
    Drft::ErrorStatus setType(int type);
    // Cuts the boundary to the rectangle; 3 when nothing is left (the boundary unchanged).
    // A rectangle along the axes stays a rectangle; anything else becomes a polygon.
    Drft::ErrorStatus trimToRect(const DrGePoint2d& lowerLeft, const DrGePoint2d& upperRight);
    // The smallest rectangle around the points; 3 without points.
    Drft::ErrorStatus getExtent(DrGePoint2d& lowerLeft, DrGePoint2d& upperRight) const;
    void clear();

    // Type, count and points; a count the filer cannot back is refused (90).
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer);
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const;
    // Group 71 type, 91 count, 14 per point.
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer);
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const;

private:
    Type type_ = kInvalid;
    DrArray<DrGePoint2d> points_;
};
