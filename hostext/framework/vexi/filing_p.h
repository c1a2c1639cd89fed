#pragma once
// What the two filers share of curve filing: the stored kinds and the reuse of the curve a
// reader is given.
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"

#include <cstdint>

namespace hostext {

// The curve kinds as stored: 0 to 2 in the plane, 3 to 5 in space.
struct Plane {
    using Curve = DrGeCurve2d;
    using Segment = DrGeLineSeg2d;
    using Arc = DrGeCircArc2d;
    using Ellipse = DrGeEllipArc2d;
    static constexpr std::uint8_t kFirstKind = 0;
    static constexpr DrGe::EntityId kSegment = DrGe::kLineSeg2d, kArc = DrGe::kCircArc2d, kEllipse = DrGe::kEllipArc2d;
};
struct Space {
    using Curve = DrGeCurve3d;
    using Segment = DrGeLineSeg3d;
    using Arc = DrGeCircArc3d;
    using Ellipse = DrGeEllipArc3d;
    static constexpr std::uint8_t kFirstKind = 3;
    static constexpr DrGe::EntityId kSegment = DrGe::kLineSeg3d, kArc = DrGe::kCircArc3d, kEllipse = DrGe::kEllipArc3d;
};

// The curve the pointer holds when it is of the kind, else a new one in its place.
template <class Exact, class Curve>
Exact& reuseOrReplace(Curve*& curve, DrGe::EntityId kind)
{
    if (!curve || !curve->isKindOf(kind)) {
        delete curve;
        curve = new Exact;
    }
    return static_cast<Exact&>(*curve);
}

}  // namespace hostext
