/*
 * Predicts the pixel box a drawing covers by reducing each shape to a few points and widening a
 * recorded box around them. The record is kept as offset and size: corners() unpacks it into an
 * inclusive minimum and maximum, setMaxMinByPen() widens these by the pen stamp, and store() packs
 * them again. Apart from filledCircle(), the shapes need a pen of at least 1 by 1 set beforehand.
 * Results are saturated to int32, so extreme coordinates do not wrap.
 */
#include "kernel/draw/drawn_extents.h"

#include "kernel/draw/pixel_round.h"

#include <algorithm>
#include <cstdint>

using VexGm::roundToPixel;

namespace {

// Together these mark a box that nothing has widened yet. They must equal the initial values of
// mOffset and mSize in the class, since corners() recognises the empty record by them.
constexpr Pixa::Offset kEmptyOffset{INT32_MAX, INT32_MAX};
constexpr Pixa::Size kEmptySize{INT32_MIN, INT32_MIN};

int32_t clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

Pixa::Offset rounded(const VexGmPoint& p)
{
    return p.roundToOffset();
}

}  // namespace

VexGmDrawnExtents::VexGmDrawnExtents() = default;

VexGmDrawnExtents::VexGmDrawnExtents(const Pixa::Size& penSize)
{
    setPenSize(penSize);
}

VexGmDrawnExtents::~VexGmDrawnExtents() = default;

void VexGmDrawnExtents::setPenSize(const Pixa::Size& penSize)
{
    mPenWidth = penSize.width;
    mPenHeight = penSize.height;
    mHalfX = penSize.width / 2;
    mHalfY = penSize.height / 2;
}

void VexGmDrawnExtents::corners(Pixa::Offset& minimum, Pixa::Offset& maximum) const
{
    minimum = mOffset;
    // An empty record yields a minimum above its maximum, so the first point compared replaces
    // both.
    if (mOffset == kEmptyOffset && mSize == kEmptySize)
        maximum = Pixa::Offset(INT32_MIN, INT32_MIN);
    else
        maximum = Pixa::Offset(clamp32(int64_t(mOffset.x) + mSize.width - 1), clamp32(int64_t(mOffset.y) + mSize.height - 1));
}

// With `extra` at 1 the size counts both end pixels, and corners() undoes it: 3 to 6 is stored as
// offset 3, size 4.
void VexGmDrawnExtents::store(const Pixa::Offset& minimum, const Pixa::Offset& maximum, int extra)
{
    mOffset = minimum;
    mSize = Pixa::Size(clamp32(int64_t(maximum.x) - minimum.x + extra), clamp32(int64_t(maximum.y) - minimum.y + extra));
}

// The stamp starts half a pen before p, the half rounded down: at x 10 a pen 4 wide covers 8 to 11
// and one 5 wide covers 8 to 12.
void VexGmDrawnExtents::setMaxMinByPen(const Pixa::Offset& p, Pixa::Offset& minimum, Pixa::Offset& maximum) const
{
    int64_t x0 = p.x, y0 = p.y, x1 = p.x, y1 = p.y;
    if (mPenWidth >= 2 || mPenHeight >= 2) {
        x0 = int64_t(p.x) - mHalfX;
        y0 = int64_t(p.y) - mHalfY;
        x1 = x0 + mPenWidth - 1;
        y1 = y0 + mPenHeight - 1;
    }
    minimum = Pixa::Offset(clamp32(std::min<int64_t>(minimum.x, x0)), clamp32(std::min<int64_t>(minimum.y, y0)));
    maximum = Pixa::Offset(clamp32(std::max<int64_t>(maximum.x, x1)), clamp32(std::max<int64_t>(maximum.y, y1)));
}

VexErrorCode VexGmDrawnExtents::point(const VexGmPoint& p)
{
    if (!hasPen())
        return eUnInitializedData;
    Pixa::Offset minimum, maximum;
    corners(minimum, maximum);
    setMaxMinByPen(rounded(p), minimum, maximum);
    store(minimum, maximum);
    return eOk;
}

VexErrorCode VexGmDrawnExtents::line(const VexGmLine& l)
{
    if (!hasPen())
        return eUnInitializedData;
    Pixa::Offset minimum, maximum;
    corners(minimum, maximum);
    setMaxMinByPen(rounded(l.startPoint()), minimum, maximum);
    setMaxMinByPen(rounded(l.endPoint()), minimum, maximum);
    store(minimum, maximum);
    return eOk;
}

VexErrorCode VexGmDrawnExtents::arc(const VexGmArc& a)
{
    if (!hasPen()) {
        mOffset = Pixa::Offset(0, 0);
        mSize = Pixa::Size(-1, -1);
        return eUnInitializedData;
    }
    const VexGmPoint c(a.center());
    const Pixa::Offset centre = c.roundToOffset();
    const int64_t r = roundToPixel(a.radius());
    const VexGmVector v = a.startPoint() - c;
    const double a0 = v.angle();
    const double sweep = a.sweep();
    // A sweep of zero, or one too small to change the start angle, counts as a full circle. Its
    // box follows from centre and radius: radius 5 and a pen 3 wide give a width of 11 + 2 = 13.
    if (a0 + sweep == a0 || sweep >= VexGmGeometry::kTwoPi) {
        const bool wide = mPenWidth >= 2 || mPenHeight >= 2;
        const Pixa::Offset minimum(clamp32(centre.x - r - (wide ? mHalfX : 0)), clamp32(centre.y - r - (wide ? mHalfY : 0)));
        mOffset = minimum;
        mSize = Pixa::Size(clamp32(2 * r + 1 + (wide ? mPenWidth - 1 : 0)), clamp32(2 * r + 1 + (wide ? mPenHeight - 1 : 0)));
        return eOk;
    }
    Pixa::Offset minimum, maximum;
    corners(minimum, maximum);
    setMaxMinByPen(rounded(a.startPoint()), minimum, maximum);
    setMaxMinByPen(rounded(a.endPoint()), minimum, maximum);
    const struct {
        VexGmVector direction;
        int64_t dx, dy;
    } axes[] = {{{1, 0}, r, 0}, {{0, -1}, 0, -r}, {{-1, 0}, -r, 0}, {{0, 1}, 0, r}};
    // The end points alone miss where the arc bulges furthest, straight right, up, left or down
    // from the centre. Such a point counts only if the sweep reaches it: starting at 45 degrees
    // with a sweep of 90, up is 45 away and included, right is 315 away and not.
    for (const auto& axis : axes)
        if (v.ccwAngleTo(axis.direction) <= sweep)
            setMaxMinByPen(Pixa::Offset(clamp32(centre.x + axis.dx), clamp32(centre.y + axis.dy)), minimum, maximum);
    store(minimum, maximum);
    return eOk;
}

VexErrorCode VexGmDrawnExtents::filledArc(const VexGmArc& a, const double& outerRadius)
{
    const VexErrorCode inner = arc(a);
    if (inner != eOk)
        return inner;
    Pixa::Offset savedMin, savedMax;
    // For a full circle arc() overwrites the record instead of widening it, so the inner box is
    // kept here and merged once the outer one is measured.
    corners(savedMin, savedMax);
    const VexGmPoint c(a.center());
    const VexGmVector u = (a.startPoint() - c).normalize() * outerRadius;
    const double sweep = a.sweep();
    const double a0 = (a.startPoint() - c).angle();
    if (a0 + sweep == a0 || sweep >= VexGmGeometry::kTwoPi)
        arc(VexGmArc(a.center(), outerRadius));
    else
        arc(VexGmArc(c + u, c + VexGmVector(u).rotate(sweep / 2), c + VexGmVector(u).rotate(sweep)));
    Pixa::Offset minimum, maximum;
    corners(minimum, maximum);
    minimum = Pixa::Offset(std::min(minimum.x, savedMin.x), std::min(minimum.y, savedMin.y));
    maximum = Pixa::Offset(std::max(maximum.x, savedMax.x), std::max(maximum.y, savedMax.y));
    store(minimum, maximum);
    return eOk;
}

VexErrorCode VexGmDrawnExtents::filledCircle(const DrGePoint2d& centre, const double& radius)
{
    const int64_t r = roundToPixel(radius);
    mOffset = Pixa::Offset(clamp32(roundToPixel(centre.x) - r), clamp32(roundToPixel(centre.y) - r));
    mSize = Pixa::Size(clamp32(2 * r + 1), clamp32(2 * r + 1));
    return eOk;
}

VexErrorCode VexGmDrawnExtents::filledPolygon(const DrArray<DrGePoint2d>& points)
{
    if (!hasPen())
        return eUnInitializedData;
    // Without vertices there is nothing to widen by; the record stays as it was.
    if (points.isEmpty())
        return eOk;
    Pixa::Offset minimum, maximum;
    corners(minimum, maximum);
    for (int i = 0; i < points.length(); ++i) {
        const Pixa::Offset p(roundToPixel(points[i].x), roundToPixel(points[i].y));
        minimum = Pixa::Offset(std::min(minimum.x, p.x), std::min(minimum.y, p.y));
        maximum = Pixa::Offset(std::max(maximum.x, p.x), std::max(maximum.y, p.y));
    }
    // The vertices were taken without the pen stamp. The 2 makes the size one more than the
    // inclusive count: 3 to 6 gives 5.
    store(minimum, maximum, 2);
    return eOk;
}
