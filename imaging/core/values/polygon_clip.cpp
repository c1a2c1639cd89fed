// The Liang-Barsky polygon clip: each edge is followed through the window's entering and
// leaving parameters, and the window's corners are added where the polygon turns around
// outside it, so the clipped polygon keeps the window's corners it encloses.

#include "imaging/core/values/geometry.h"
#include "imaging/core/values/region.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

namespace Pixa {
namespace {

struct Window {
    double minX, minY, maxX, maxY;
};

void clipEdge(const Window& w, const Point2d& from, const Point2d& to, std::vector<Point2d>& out)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const bool rightward = dx > 0 || (dx == 0 && from.x > w.maxX);
    const bool downward = dy > 0 || (dy == 0 && from.y > w.maxY);
    const double xIn = rightward ? w.minX : w.maxX;
    const double xOut = rightward ? w.maxX : w.minX;
    const double yIn = downward ? w.minY : w.maxY;
    const double yOut = downward ? w.maxY : w.minY;
    const double tOutX = dx != 0 ? (xOut - from.x) / dx : (from.x <= w.maxX && w.minX <= from.x ? DBL_MAX : -DBL_MAX);
    const double tOutY = dy != 0 ? (yOut - from.y) / dy : (from.y <= w.maxY && w.minY <= from.y ? DBL_MAX : -DBL_MAX);
    const double tOut1 = std::min(tOutX, tOutY);
    const double tOut2 = std::max(tOutX, tOutY);
    if (tOut2 > 0) {
        const double tInX = dx != 0 ? (xIn - from.x) / dx : -DBL_MAX;
        const double tInY = dy != 0 ? (yIn - from.y) / dy : -DBL_MAX;
        const double tIn2 = std::max(tInX, tInY);
        if (tOut1 < tIn2) {
            // The edge misses the window: the corner it turns around, when it does so
            // within the edge.
            if (0 < tOut1 && tOut1 <= 1)
                out.push_back(tInX < tInY ? Point2d(xOut, yIn) : Point2d(xIn, yOut));
        } else if (0 < tOut1 && tIn2 <= 1) {
            if (0 < tIn2)
                out.push_back(tInX > tInY ? Point2d(xIn, from.y + tInX * dy) : Point2d(from.x + tInY * dx, yIn));
            if (1 > tOut1)
                out.push_back(tOutX < tOutY ? Point2d(xOut, from.y + tOutX * dy) : Point2d(from.x + tOutY * dx, yOut));
            else
                out.push_back(to);
        }
    }
    if (0 < tOut2 && tOut2 <= 1)
        out.push_back(Point2d(xOut, yOut));
}

int clampedInt(double v)
{
    if (std::isnan(v) || v <= double(INT_MIN))
        return INT_MIN;
    return v >= double(INT_MAX) ? INT_MAX : int(v);
}

}  // namespace

bool BoundingBox::getIntersection(int count, const Point2d* polygon, BoundingBox& result) const
{
    if (count < 1 || !polygon)
        return false;
    const Window w{double(minX), double(minY), double(maxX), double(maxY)};
    // A polygon given closed (last vertex repeating the first) has no closing edge.
    const int edges = count > 1 && polygon[count - 1] == polygon[0] ? count - 1 : count;
    std::vector<Point2d> out;
    out.reserve(size_t(3) * size_t(count) + 3);
    for (int i = 0; i < edges; ++i) {
        const Point2d& from = polygon[i == 0 ? edges - 1 : i - 1];
        clipEdge(w, from, polygon[i], out);
    }
    if (out.size() <= 2)
        return false;
    double lowX = out[0].x, lowY = out[0].y, highX = lowX, highY = lowY;
    for (const Point2d& p : out) {
        lowX = std::min(lowX, p.x);
        lowY = std::min(lowY, p.y);
        highX = std::max(highX, p.x);
        highY = std::max(highY, p.y);
    }
    result = BoundingBox(clampedInt(std::trunc(lowX)), clampedInt(std::trunc(lowY)), roundToInt(highX),
                         roundToInt(highY));
    return true;
}

}  // namespace Pixa
