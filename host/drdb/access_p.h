#pragma once
// The library's own reach into the entity classes' fields: the geometry and the filing of
// every class work through it.
#include <vector>

#include "host/drge/point3d.h"

class DrDbSpline;
class DrDb2dPolyline;
class DrDb3dPolyline;
class DrGeNurbCurve3d;

namespace drdb {

struct Access {
    // The spline's NURBS (null without data), for the caller to delete.
    static DrGeNurbCurve3d* nurbs(const DrDbSpline& spline);
    // The drawn vertices of a 2-D polyline in world coordinates with their bulges, the
    // spline-frame (control) vertices apart.
    static void vertices2d(const DrDb2dPolyline& pline, std::vector<DrGePoint3d>& points, std::vector<double>& bulges,
                           std::vector<DrGePoint3d>* control);
    static void vertices3d(const DrDb3dPolyline& pline, std::vector<DrGePoint3d>& points,
                           std::vector<DrGePoint3d>* control);
    // Walks a class's own fields (after its parent's) for a filer: io(code, field) per field.
    template <typename Self, typename Io>
    static void fields(Self& entity, Io& io);
};

}  // namespace drdb
