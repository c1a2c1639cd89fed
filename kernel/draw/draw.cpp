// Points, lines and arc outlines.
#include "kernel/draw/draw.h"

#include "kernel/draw/pixel_round.h"
#include "kernel/draw/tile_runs_p.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <typeinfo>
#include <utility>

using VexGm::fitsPixel;
using VexGm::roundToPixel;

namespace {

constexpr unsigned kAbove = 1, kBelow = 2, kRight = 4, kLeft = 8;

bool fits(const VexGmPoint& p)
{
    return fitsPixel(p.x) && fitsPixel(p.y);
}

// An x-major line from its start, which is drawn whether or not a window cut it.
VexGm::LineSteps shallowSteps(const Pixa::Offset& start, int64_t dx, int64_t dy, int xStep)
{
    return {start.x, start.y, dx, 2 * dy - dx, 2 * dy, 2 * (dy - dx), xStep, true};
}

// A y-major line from its start, or from the row a window cut it at.
VexGm::LineSteps steepSteps(const Pixa::Offset& start, const Pixa::Offset& clippedStart, int64_t dx, int64_t dy,
                            int xStep)
{
    VexGm::LineSteps steps{start.x, start.y, dy, 2 * dx - dy, 2 * dx, 2 * (dx - dy), xStep, false};
    if (clippedStart != start) {
        steps.x = clippedStart.x;
        steps.y = clippedStart.y;
        steps.steps = dy + (int64_t(start.y) - clippedStart.y);
        if (dx != 0) {
            // The midpoint decision of the row below the clipped start, from the line itself.
            const double s = xStep;
            const double sdx = s * double(dx);
            const double b = start.y - double(start.x) * double(dy) / sdx;
            const double decision = (double(steps.y) + 1 - b) * sdx - (double(steps.x) + s / 2) * double(dy);
            steps.err = 2 * int64_t(std::trunc(s * decision));
        }
    }
    return steps;
}

}  // namespace

VexGmDraw::~VexGmDraw() = default;

VexGmPen* VexGmDraw::setPen(VexGmPen* pen)
{
    return std::exchange(mPen, pen);
}

void VexGmDraw::setClip(const Pixa::Offset& origin, const Pixa::Size& size)
{
    mMinX = std::max(origin.x, 0);
    mMinY = std::max(origin.y, 0);
    // Saturated rather than wrapped: a window reaching past the int32 range ends there.
    mMaxX = int32_t(std::clamp<int64_t>(int64_t(origin.x) + size.width - 1, INT32_MIN, INT32_MAX));
    mMaxY = int32_t(std::clamp<int64_t>(int64_t(origin.y) + size.height - 1, INT32_MIN, INT32_MAX));
}

unsigned VexGmDraw::outcode(int64_t x, int64_t y) const
{
    unsigned code = y < mMinY ? kAbove : y > mMaxY ? kBelow : 0;
    code |= x < mMinX ? kLeft : x > mMaxX ? kRight : 0;
    return code;
}

void VexGmDraw::position(int64_t x, int64_t y)
{
    mPen->draw(Pixa::Offset(int32_t(x), int32_t(y)), 1);
}

VexErrorCode VexGmDraw::point(const VexGmPoint& p)
{
    if (!mPen)
        return eUnInitializedData;
    if (!fits(p))
        return eInvalidParameter;
    if (clipActive() && (p.x < mMinX || p.x > mMaxX || p.y < mMinY || p.y > mMaxY))
        return eOk;
    mPen->draw(p.roundToOffset(), 1);
    mPen->flush();
    return eOk;
}

bool VexGmDraw::clipLine(Pixa::Offset& p0, Pixa::Offset& p1) const
{
    const int64_t ddx = int64_t(p1.x) - p0.x;
    const int64_t ddy = int64_t(p1.y) - p0.y;
    const double b = ddx == 0 ? 0.0 : p0.y - double(p0.x) * double(ddy) / double(ddx);
    int64_t x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
    unsigned c0 = outcode(x0, y0);
    unsigned c1 = outcode(x1, y1);
    // Each move settles one side; rounding may bring a point back over a side it already
    // crossed, so the walk is bounded instead of trusted to end.
    for (int moves = 0;; ++moves) {
        if (!c0 && !c1)
            break;
        if ((c0 & c1) || moves == 8)
            return false;
        if (!c0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            std::swap(c0, c1);
        }
        if (c0 & (kAbove | kBelow)) {
            y0 = (c0 & kAbove) ? mMinY : mMaxY;
            if (ddx != 0)
                x0 = int64_t(std::trunc((double(y0) - b) * double(ddx) / double(ddy) + 0.499999));
        } else {
            x0 = (c0 & kRight) ? mMaxX : mMinX;
            // In 64 bits: x times the height overflows 32 bits on large images.
            const int64_t q = x0 * ddy / ddx;
            y0 = int64_t(std::trunc(double(q) + b + 0.499999));
        }
        c0 = outcode(x0, y0);
    }
    if (y1 < y0 || (y1 == y0 && x1 < x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    p0 = Pixa::Offset(int32_t(x0), int32_t(y0));
    p1 = Pixa::Offset(int32_t(x1), int32_t(y1));
    return true;
}

void VexGmDraw::drawInOctant0(const Pixa::Offset& start, const Pixa::Offset&, int64_t dx, int64_t dy, int xStep)
{
    mPen->reset();
    int64_t x = start.x;
    int64_t y = start.y;
    // The thin pen sets a run as it sets its positions one at a time, each clipped to the
    // image: the positions of one row go to it as one run, which it writes at once. Other
    // pens get every position, as their stamps depend on the order of the moves.
    const bool runs = typeid(*mPen) == typeid(VexGmThinPen);
    int64_t rowStart = x;
    const auto drawRow = [&] {
        for (int64_t left = std::min(rowStart, x), right = std::max(rowStart, x); left <= right;) {
            const int64_t count = std::min<int64_t>(right - left + 1, INT_MAX);
            mPen->draw(Pixa::Offset(int32_t(left), int32_t(y)), int(count));
            left += count;
        }
    };
    if (!runs)
        position(x, y);
    int64_t err = 2 * dy - dx;
    for (int64_t i = 0; i < dx; ++i) {
        if (err >= 0) {
            if (runs) {
                drawRow();
                rowStart = x + xStep;
            }
            ++y;
            err += 2 * (dy - dx);
        } else {
            err += 2 * dy;
        }
        x += xStep;
        if (!runs)
            position(x, y);
    }
    if (runs)
        drawRow();
}

void VexGmDraw::drawInOctant1(const Pixa::Offset& start, const Pixa::Offset& clippedStart, int64_t dx, int64_t dy,
                              int xStep)
{
    const VexGm::LineSteps steps = steepSteps(start, clippedStart, dx, dy, xStep);
    int64_t x = steps.x;
    int64_t y = steps.y;
    int64_t err = steps.err;
    const int64_t n = steps.steps;
    mPen->reset();
    position(x, y);
    for (int64_t i = 0; i < n; ++i) {
        if (err >= 0) {
            x += xStep;
            err += 2 * (dx - dy);
        } else {
            err += 2 * dx;
        }
        ++y;
        position(x, y);
    }
}

VexErrorCode VexGmDraw::line(const VexGmLine& l)
{
    if (!mPen)
        return eUnInitializedData;
    if (!fits(l.startPoint()) || !fits(l.endPoint()))
        return eInvalidParameter;
    const bool startFirst = l.startPoint().y <= l.endPoint().y;
    Pixa::Offset p0 = (startFirst ? l.startPoint() : l.endPoint()).roundToOffset();
    Pixa::Offset p1 = (startFirst ? l.endPoint() : l.startPoint()).roundToOffset();
    Pixa::Offset clipped0 = p0;
    if (clipActive()) {
        if (p0.y == p1.y && p0.x > p1.x)
            std::swap(p0, p1);
        Pixa::Offset clipped1 = p1;
        if (!clipLine(clipped0, clipped1))
            return eOk;
    }
    int64_t dx = int64_t(p1.x) - p0.x;
    const int64_t dy = int64_t(p1.y) - p0.y;
    int xStep = 1;
    if (dx <= 0) {
        xStep = -1;
        dx = -dx;
    }
    // The plain thin pen takes the whole line at once where its writer can set it straight
    // into the image; a pen of another class sees every position.
    if (typeid(*mPen) == typeid(VexGmThinPen)) {
        const VexGm::LineSteps steps =
            dx < dy ? steepSteps(p0, clipped0, dx, dy, xStep) : shallowSteps(p0, dx, dy, xStep);
        if (static_cast<VexGmThinPen*>(mPen)->drawLine(steps)) {
            mPen->flush();
            return eOk;
        }
    }
    if (dx < dy)
        drawInOctant1(p0, clipped0, dx, dy, xStep);
    else
        drawInOctant0(p0, clipped0, dx, dy, xStep);
    mPen->flush();
    return eOk;
}

VexErrorCode VexGmDraw::orderedLine(const VexGmLine& l)
{
    if (!mPen)
        return eUnInitializedData;
    const VexGmPoint& s = l.startPoint();
    if (!fits(s) || !fits(l.endPoint()))
        return eInvalidParameter;
    const VexGmVector d = l.endPoint() - s;
    if (std::fabs(d.x) < VexGmGeometry::kTol && std::fabs(d.y) < VexGmGeometry::kTol)
        return eOk;
    // Stepping along the major axis; the minor coordinate follows the line exactly.
    const bool xMajor = std::fabs(d.x) > std::fabs(d.y);
    const double major0 = xMajor ? s.x : s.y;
    const double minor0 = xMajor ? s.y : s.x;
    const double dMajor = xMajor ? d.x : d.y;
    const double dMinor = xMajor ? d.y : d.x;
    const double step = dMajor > 0 ? 1 : -1;
    const int64_t n = int64_t(std::fabs(dMajor));
    double major = major0;
    double minor = minor0;
    for (int64_t i = 0; i < n; ++i) {
        const VexGmPoint p = xMajor ? VexGmPoint(major, minor) : VexGmPoint(minor, major);
        mPen->draw(p.roundToOffset(), 1);
        major += step;
        minor = (major - major0) * (1 / dMajor) * dMinor + minor0;
    }
    mPen->flush();
    return eOk;
}

void VexGmDraw::circlePoints(int cx, int cy, int x, int y)
{
    arcPoints(cx, cy, x, y, VexGmVector(), 0);
}

void VexGmDraw::arcPoints(int cx, int cy, int x, int y, const VexGmVector& startVector, const double& sweep)
{
    const int offsets[8][2] = {{x, y}, {-x, y}, {y, x}, {-y, x}, {-y, -x}, {y, -x}, {x, -y}, {-x, -y}};
    for (const auto& o : offsets) {
        const int64_t px = int64_t(cx) + o[0];
        const int64_t py = int64_t(cy) + o[1];
        if (clipActive() && outcode(px, py))
            continue;
        if (sweep != 0 && startVector.ccwAngleTo(VexGmVector(double(o[0]), double(o[1]))) > sweep)
            continue;
        position(px, py);
    }
}

VexErrorCode VexGmDraw::arc(const VexGmArc& a)
{
    if (!mPen)
        return eUnInitializedData;
    if (a.radius() == 0) {
        mPen->flush();
        return eUnInitializedData;
    }
    const VexGmPoint centre(a.center());
    if (!fits(centre) || !fitsPixel(a.radius()) || !fits(a.startPoint()))
        return eInvalidParameter;
    const VexGmVector v = a.startPoint() - centre;
    const double sweep = a.sweep();
    const double startAngle = v.angle();
    const bool whole = startAngle == startAngle + sweep;
    const Pixa::Offset c = centre.roundToOffset();
    const int32_t r = roundToPixel(a.radius());
    // Midpoint circle over the first octant, each point plotted in all eight.
    int32_t x = 0;
    int32_t y = r;
    int64_t d = 1 - int64_t(r);
    int64_t deltaE = 3;
    int64_t deltaSE = 5 - 2 * int64_t(r);
    const auto plot = [&] {
        if (whole)
            circlePoints(c.x, c.y, x, y);
        else
            arcPoints(c.x, c.y, x, y, v, sweep);
    };
    plot();
    while (y > x) {
        if (d < 0) {
            d += deltaE;
            deltaSE += 2;
        } else {
            d += deltaSE;
            deltaSE += 4;
            --y;
        }
        deltaE += 2;
        ++x;
        plot();
    }
    mPen->flush();
    return eOk;
}
