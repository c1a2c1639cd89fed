/*
 * Does the plane arithmetic for points, vectors, lines and arcs in image coordinates, where y
 * grows downwards. Angles still run counter-clockwise as seen on the screen, from the positive x
 * direction, and angle(), rotate() and ccwAngleTo() share that convention. An arc is held as a
 * centre, a radius and two vectors from the centre, and runs counter-clockwise from the first to
 * the second; a flag marks the full circle. For an arc given by three points, orient() settles
 * which end comes first.
 */
#include "kernel/draw/geometry.h"

#include "host/drge/linear_ent2d.h"
#include "host/drge/matrix2d.h"
#include "kernel/draw/pixel_round.h"

#include <cmath>

const double VexGmGeometry::kPi = 3.141592653589793;
const double VexGmGeometry::kTwoPi = 6.283185307179586;
const double VexGmGeometry::kHalfPi = 1.5707963267948966;
const double VexGmGeometry::kTol = 1e-10;
const double VexGmGeometry::kEpsilon = 1e-10;

VexGmGeometry::~VexGmGeometry() = default;

Pixa::Offset VexGmPoint::roundToOffset() const
{
    return {VexGm::roundToPixel(x), VexGm::roundToPixel(y)};
}

double VexGmPoint::distance(const VexGmPoint& p) const
{
    return std::hypot(x - p.x, y - p.y);
}

VexGmPoint& VexGmPoint::operator+=(const VexGmVector& v)
{
    return set(x + v.x, y + v.y);
}

VexGmPoint VexGmPoint::operator+(const VexGmVector& v) const
{
    return {x + v.x, y + v.y};
}

VexGmVector VexGmPoint::operator-(const VexGmPoint& p) const
{
    return {x - p.x, y - p.y};
}

bool VexGmPoint::operator==(const VexGmPoint& p) const
{
    return std::fabs(x - p.x) < VexGmGeometry::kTol && std::fabs(y - p.y) < VexGmGeometry::kTol;
}

double VexGmVector::length() const
{
    return std::hypot(x, y);
}

// y is negated because it points down: (0,-1) is a quarter turn and (1,1) seven eighths of one.
// Near-vertical vectors are split off before the division by x; the zero vector is among them and
// gives three quarters of a turn.
double VexGmVector::angle() const
{
    if (std::fabs(x) <= VexGmGeometry::kTol)
        return y < 0 ? VexGmGeometry::kHalfPi : 3 * VexGmGeometry::kHalfPi;
    double a = std::atan(-y / x);
    if (x < 0)
        a += VexGmGeometry::kPi;
    if (a < 0)
        a += VexGmGeometry::kTwoPi;
    return a;
}

VexGmVector& VexGmVector::rotate(const double& a)
{
    if (a == 0)
        return *this;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // Clears rounding residue, so that a quarter turn of (1,0) has an x of exactly 0.
    const auto snap = [](double v) { return std::fabs(v) < VexGmGeometry::kTol ? 0.0 : v; };
    return set(snap(x * c + y * s), snap(-x * s + y * c));
}

// Turns a copy of w back by the angle of this vector, which amounts to laying this vector on the x
// axis; the angle then read is the turn from this one to w.
double VexGmVector::ccwAngleTo(const VexGmVector& w) const
{
    return VexGmVector(w).rotate(-angle()).angle();
}

double VexGmVector::angleTo(const VexGmVector& w) const
{
    // Rounding can push the quotient just past 1 or -1, where acos is undefined. A zero-length
    // vector makes it NaN, and NaN is returned.
    const double q = dotProduct(w) / (w.length() * length());
    if (q > 1)
        return 0;
    if (q < -1)
        return VexGmGeometry::kPi;
    return std::acos(q);
}

VexGmVector& VexGmVector::normalize()
{
    const double l = length();
    return l <= VexGmGeometry::kTol ? *this : set(x / l, y / l);
}

VexGmVector& VexGmVector::negate()
{
    return set(-x, -y);
}

// Keeps the length but snaps the direction to the dominant axis: (3,-4) becomes (0,-5), and a tie
// goes to x.
VexGmVector VexGmVector::getOrthoVector() const
{
    const double l = length();
    if (std::fabs(x) >= std::fabs(y))
        return {std::copysign(l, x), 0};
    return {0, std::copysign(l, y)};
}

Pixa::Offset VexGmVector::operator+(const Pixa::Offset& o) const
{
    return {VexGm::roundToPixel(o.x + x), VexGm::roundToPixel(o.y + y)};
}

bool VexGmVector::isCodirectionalTo(const VexGmVector& w) const
{
    return (VexGmVector(*this).normalize() - VexGmVector(w).normalize()).length() <= VexGmGeometry::kTol;
}

bool VexGmVector::operator==(const VexGmVector& w) const
{
    return std::fabs(x - w.x) < VexGmGeometry::kTol && std::fabs(y - w.y) < VexGmGeometry::kTol;
}

VexGmLine& VexGmLine::set(const VexGmPoint& start, const VexGmPoint& end)
{
    mStart = start;
    mEnd = end;
    const VexGmVector d = end - start;
    mSlope = 0;
    mIntercept = 0;
    // x is tested first, so a line without length counts as vertical. Slope and intercept stay 0
    // for a vertical line and mean nothing there, so mKind has to be read before them.
    if (d.x == 0) {
        mKind = kVertical;
    } else if (d.y == 0) {
        mKind = kHorizontal;
        mIntercept = start.y;
    } else {
        mKind = kOblique;
        mSlope = d.y / d.x;
        mIntercept = start.y - mSlope * start.x;
    }
    return *this;
}

VexGmLine& VexGmLine::set(const Pixa::Offset& start, long endX, long endY)
{
    return set(VexGmPoint(start), VexGmPoint(double(endX), double(endY)));
}

VexGmLine& VexGmLine::flipDirection()
{
    std::swap(mStart, mEnd);
    return *this;
}

VexGmPoint VexGmLine::midPoint() const
{
    return mStart + (mEnd - mStart) * 0.5;
}

VexGmArc::VexGmArc(const VexGmPoint& centre, const VexGmVector& startVector, const double& sweep)
    : mCentre(centre), mRadius(startVector.length())
{
    if (sweep == kTwoPi) {
        mCircle = true;
        return;
    }
    mStartVector = startVector;
    mEndVector = VexGmVector(startVector).rotate(sweep);
}

VexGmArc& VexGmArc::set(const DrGePoint2d& centre, double radius)
{
    mCircle = true;
    mCentre = VexGmPoint(centre);
    mRadius = radius;
    mStartVector.set(radius, 0.0);
    mEndVector = mStartVector;
    return *this;
}

void VexGmArc::orient(const VexGmPoint& p1, const VexGmPoint& p2, const VexGmPoint& p3)
{
    const double a1 = (p1 - mCentre).angle();
    const double a2 = (p2 - mCentre).angle();
    const double a3 = (p3 - mCentre).angle();
    // True when the way from p1 over p2 to p3 is counter-clockwise, also across angle zero. At
    // 350, 10 and 30 degrees a1 exceeds a3 and a2 is not between them, so p1 starts; at 10, 200
    // and 30 p3 does.
    const bool fromFirst = (a1 <= a3 && a1 < a2 && a2 < a3) || (a1 > a3 && !(a3 < a2 && a2 < a1));
    mStartVector = (fromFirst ? p1 : p3) - mCentre;
    mEndVector = (fromFirst ? p3 : p1) - mCentre;
}

VexGmArc& VexGmArc::set(const VexGmPoint& p1, const VexGmPoint& p2, const VexGmPoint& p3)
{
    DrGeLine2d bisector12;
    DrGeLine2d bisector23;
    DrGeLineSeg2d(p1.asDrGePoint(), p2.asDrGePoint()).getBisector(bisector12);
    DrGeLineSeg2d(p2.asDrGePoint(), p3.asDrGePoint()).getBisector(bisector23);
    DrGePoint2d centre;
    // The centre is where the bisectors of the two chords meet. Points on one line have none, and
    // the arc is then left as it was.
    if (!bisector12.intersectWith(bisector23, centre))
        return *this;
    mCentre = VexGmPoint(centre);
    mRadius = mCentre.distance(p1);
    orient(p1, p2, p3);
    return *this;
}

VexGmArc& VexGmArc::set(const DrGeCircArc2d& arc)
{
    mCentre = VexGmPoint(arc.center());
    mRadius = arc.radius();
    const DrGePoint2d start = arc.startPoint();
    const DrGePoint2d end = arc.endPoint();
    if (start == end) {
        mCircle = true;
        mStartVector = VexGmPoint(start) - mCentre;
        mEndVector = mStartVector;
        return *this;
    }
    // The line through the chord's midpoint and the centre is the chord's perpendicular
    // through the centre; taken so it stays defined for a half circle too, where the two
    // points coincide. The arc meets it once, at its middle.
    const DrGeVector2d chord = end - start;
    const DrGeLine2d axis(arc.center(), DrGeVector2d(-chord.y, chord.x));
    int count = 0;
    DrGePoint2d m1;
    DrGePoint2d m2;
    if (!arc.intersectWith(axis, count, m1, m2) || count == 0)
        m1 = arc.evalPoint((arc.startAng() + arc.endAng()) / 2);
    orient(VexGmPoint(start), VexGmPoint(m1), VexGmPoint(end));
    return *this;
}

VexGmPoint VexGmArc::midPoint() const
{
    return mCentre + VexGmVector(mStartVector).rotate(mStartVector.ccwAngleTo(mEndVector) / 2);
}

double VexGmArc::sweep() const
{
    // Equal vectors cannot tell a full turn from none, hence the flag.
    return mCircle ? kTwoPi : mStartVector.ccwAngleTo(mEndVector);
}

int VexGmArc::tesselate(const double& angle, Direction dir, int chord, DrArray<DrGePoint2d>& out) const
{
    const VexGmPoint start = dir == kForward ? startPoint() : endPoint();
    // The host's rotation runs from x towards y, clockwise on the screen, so forward takes the
    // negative angle.
    tesselate(center(), start.asDrGePoint(), dir == kForward ? -angle : angle, double(chord), out);
    return out.length();
}

int VexGmArc::tesselate(const double& angle, Direction dir, int chord, const VexGmPoint& from,
                        DrArray<DrGePoint2d>& out) const
{
    const VexGmPoint start = mCentre + (from - mCentre).normalize() * mRadius;
    tesselate(center(), start.asDrGePoint(), dir == kForward ? -angle : angle, double(chord), out);
    return out.length();
}

void VexGmArc::tesselate(const DrGePoint2d& centre, const DrGePoint2d& start, const double& angle,
                         const double& chord, DrArray<DrGePoint2d>& out) const
{
    const double r = centre.distanceTo(start);
    out.append(start);
    // A chord above 2 * r has no angle for acos to give, and an infinite angle would never end the
    // loop. When a condition fails, only the start and the end are appended.
    const bool steps = chord > 0 && chord <= 2 * r && angle != 0 && std::isfinite(angle) && r > 0;
    if (steps) {
        // The angle one chord spans: chord 10 at radius 10 gives 60 degrees, so a quarter turn
        // yields points at 0, 60 and 90 degrees.
        const double step = kPi - 2 * std::acos(chord * 0.5 / r);
        const double n = std::floor(std::fabs(angle) / step);
        const DrGeMatrix2d turn = DrGeMatrix2d::rotation(angle > 0 ? step : -step, centre);
        DrGePoint2d p = start;
        for (double i = 0; i < n; ++i)
            out.append(p.transformBy(turn));
    }
    // Computed from the start, not from the last step, so rounding gathered by the repeated turns
    // does not shift the end.
    out.append(DrGePoint2d(start).transformBy(DrGeMatrix2d::rotation(angle, centre)));
}
