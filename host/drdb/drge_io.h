#pragma once
// The geometry library's filing of its curves: the fields of line segments, circular arcs
// and elliptical arcs of the plane and of space, on the drawing filer (DrGeDwgIO) and the
// exchange filer (DrGeDxfIO). The classes stand beside the filers, which the geometry
// library does not link; they read and write the curves' own stored values, so a curve
// read back equals the one written to the last bit.
//
// Drawing filer fields, in order:
//   line segment 2-D / 3-D:   point start; vector from start to end
//   circular arc 2-D:         point centre; double radius; vector reference; double start
//                             angle; double end angle; bool clockwise
//   circular arc 3-D:         point centre; vector normal; vector reference; double radius;
//                             double start angle; double end angle
//   elliptical arc 2-D / 3-D: point centre; vector major axis; vector minor axis; double
//                             major radius; double minor radius; double start angle;
//                             double end angle
// Exchange filer items carry the same values with group codes 10 (start or centre), 11
// (direction, reference or major axis), 12 (minor axis), 210 (normal), 40 to 43 (the
// doubles in the order above) and 290 (clockwise); angles are in radians.
//
// Reading is all or nothing: the curve changes only when every item was read and the
// values make a curve of its kind. A value that is not finite, a radius below zero (or not
// above it for an ellipse), axes that are not of unit length and perpendicular, or an end
// angle below the start or more than a whole turn after it is a damaged record: the
// filer's status becomes 90 (eFilerError), which the call returns, as for an item that
// cannot be read.

#include "host/base/error_status.h"
#include "host/base/export.h"

class DrDbDwgFiler;
class DrDbDxfFiler;
class DrGeLineSeg2d;
class DrGeLineSeg3d;
class DrGeCircArc2d;
class DrGeCircArc3d;
class DrGeEllipArc2d;
class DrGeEllipArc3d;

class DRDB_API DrGeDwgIO {
public:
    static Drft::ErrorStatus outFields(DrDbDwgFiler* filer, const DrGeLineSeg2d& curve);
    static Drft::ErrorStatus outFields(DrDbDwgFiler* filer, const DrGeCircArc2d& curve);
    static Drft::ErrorStatus outFields(DrDbDwgFiler* filer, const DrGeEllipArc2d& curve);
    static Drft::ErrorStatus outFields(DrDbDwgFiler* filer, const DrGeLineSeg3d& curve);
    static Drft::ErrorStatus outFields(DrDbDwgFiler* filer, const DrGeCircArc3d& curve);
    static Drft::ErrorStatus outFields(DrDbDwgFiler* filer, const DrGeEllipArc3d& curve);

    static Drft::ErrorStatus inFields(DrDbDwgFiler* filer, DrGeLineSeg2d& curve);
    static Drft::ErrorStatus inFields(DrDbDwgFiler* filer, DrGeCircArc2d& curve);
    static Drft::ErrorStatus inFields(DrDbDwgFiler* filer, DrGeEllipArc2d& curve);
    static Drft::ErrorStatus inFields(DrDbDwgFiler* filer, DrGeLineSeg3d& curve);
    static Drft::ErrorStatus inFields(DrDbDwgFiler* filer, DrGeCircArc3d& curve);
    static Drft::ErrorStatus inFields(DrDbDwgFiler* filer, DrGeEllipArc3d& curve);

private:
    friend class DrGeDxfIO;
    // Takes and restores the curves' stored values (the geometry classes befriend this one).
    struct Access;
};

class DRDB_API DrGeDxfIO {
public:
    static Drft::ErrorStatus outFields(DrDbDxfFiler* filer, const DrGeLineSeg2d& curve);
    static Drft::ErrorStatus outFields(DrDbDxfFiler* filer, const DrGeCircArc2d& curve);
    static Drft::ErrorStatus outFields(DrDbDxfFiler* filer, const DrGeEllipArc2d& curve);
    static Drft::ErrorStatus outFields(DrDbDxfFiler* filer, const DrGeLineSeg3d& curve);
    static Drft::ErrorStatus outFields(DrDbDxfFiler* filer, const DrGeCircArc3d& curve);
    static Drft::ErrorStatus outFields(DrDbDxfFiler* filer, const DrGeEllipArc3d& curve);

    // An item of another group code than the next field's is pushed back before the error
    // is set, so the caller's own reading can go on from it.
    static Drft::ErrorStatus inFields(DrDbDxfFiler* filer, DrGeLineSeg2d& curve);
    static Drft::ErrorStatus inFields(DrDbDxfFiler* filer, DrGeCircArc2d& curve);
    static Drft::ErrorStatus inFields(DrDbDxfFiler* filer, DrGeEllipArc2d& curve);
    static Drft::ErrorStatus inFields(DrDbDxfFiler* filer, DrGeLineSeg3d& curve);
    static Drft::ErrorStatus inFields(DrDbDxfFiler* filer, DrGeCircArc3d& curve);
    static Drft::ErrorStatus inFields(DrDbDxfFiler* filer, DrGeEllipArc3d& curve);
};
