// The edits' shapes in pixel coordinates and their number rules.
#include "hostext/raster/edit/edit_shapes.h"

#include "host/drge/linear_ent2d.h"
#include "host/drge/tol.h"
#include "imaging/core/values/geometry.h"
#include "imaging/filters/library/circular_clip.h"
#include "imaging/filters/library/polygonal_clip.h"
#include "imaging/filters/library/span_provider_interface.h"
#include "imaging/filters/library/wide_arc_clip.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace VexiEditShapes {

namespace {

constexpr double kCornerTolerance = 1e-10;

bool less(double a, double b) { return a < b - kCornerTolerance; }
bool equal(double a, double b) { return std::fabs(a - b) <= kCornerTolerance; }

using Shape = PixaFilters::SpanProviderInterface;

// Several shapes walked row by row together, each row's spans merged: the outlines of a
// wide line's segments overlap at their joints, and the line is painted once.
class UnitedShapes final : public Shape {
public:
    explicit UnitedShapes(std::vector<std::unique_ptr<Shape>> shapes) : m_shapes(std::move(shapes))
    {
        m_live.assign(m_shapes.size(), false);
        bool first = true;
        for (const auto& shape : m_shapes) {
            const Pixa::BoundingBox& box = shape->boundingBox();
            if (box.minX > box.maxX || box.minY > box.maxY)
                continue;
            if (first)
                m_box = box;
            else
                m_box.getUnion(box, m_box);
            first = false;
        }
    }

    Shape* clone() const override
    {
        std::vector<std::unique_ptr<Shape>> copies;
        for (const auto& shape : m_shapes)
            copies.emplace_back(shape->clone());
        return new UnitedShapes(std::move(copies));
    }
    // As the polygons it unites: a span filter clips with it.
    bool isValidClip() const override { return true; }
    void begin() override
    {
        for (const auto& shape : m_shapes)
            shape->begin();
        m_live.assign(m_shapes.size(), true);
        gather();
    }
    void end() override
    {
        for (size_t i = 0; i < m_shapes.size(); ++i)
            if (m_live[i]) {
                m_shapes[i]->end();
                m_live[i] = false;
            }
        m_spans.clear();
    }
    bool nextRow() override
    {
        bool any = false;
        for (size_t i = 0; i < m_shapes.size(); ++i) {
            if (!m_live[i])
                continue;
            m_live[i] = m_shapes[i]->nextRow();
            if (!m_live[i])
                m_shapes[i]->end();
            any = any || m_live[i];
        }
        gather();
        return any;
    }
    int numRows() const override
    {
        int rows = 0;
        for (const auto& shape : m_shapes)
            rows = std::max(rows, shape->numRows());
        return rows;
    }
    bool getNextSpan(int& start, int& length) override
    {
        if (m_next >= m_spans.size())
            return false;
        start = int(m_spans[m_next].first);
        length = int(m_spans[m_next].second - m_spans[m_next].first);
        ++m_next;
        return true;
    }
    int numSpans() const override { return int(m_spans.size()); }
    const Pixa::BoundingBox& boundingBox() const override { return m_box; }

private:
    // The current row's spans of the shapes still on their rows, as ordered runs that
    // neither overlap nor touch (start, end past the last pixel).
    void gather()
    {
        m_spans.clear();
        m_next = 0;
        for (size_t i = 0; i < m_shapes.size(); ++i) {
            if (!m_live[i])
                continue;
            for (int count = m_shapes[i]->numSpans(), k = 0; k < count; ++k) {
                int start = 0, length = 0;
                if (!m_shapes[i]->getNextSpan(start, length))
                    break;
                if (length > 0)
                    m_spans.emplace_back(start, std::int64_t(start) + length);
            }
        }
        std::sort(m_spans.begin(), m_spans.end());
        size_t kept = 0;
        for (size_t i = 0; i < m_spans.size(); ++i) {
            if (kept > 0 && m_spans[i].first <= m_spans[kept - 1].second)
                m_spans[kept - 1].second = std::max(m_spans[kept - 1].second, m_spans[i].second);
            else
                m_spans[kept++] = m_spans[i];
        }
        m_spans.resize(kept);
    }

    std::vector<std::unique_ptr<Shape>> m_shapes;
    std::vector<bool> m_live;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_spans;
    size_t m_next = 0;
    Pixa::BoundingBox m_box{0, 0, -1, -1};
};

// The library's clip shapes take the pixel a position falls in by rounding it down: pixel i
// runs from i to i + 1 for them, while here its centre stands at i. Handed over as they are,
// shapes lay half a pixel up and to the left of their place: past the left and top edges
// of an image they missed the pixels they reach, past the right and bottom ones they
// painted pixels they do not. A position goes to the pixel it falls in: the nearest whole
// number, half way counting up.
double pixelOf(double v)
{
    return std::floor(v + 0.5);
}

}  // namespace

int truncToInt(double v)
{
    const double f = std::floor(v);
    if (!(f > -2147483648.0))
        return INT_MIN;
    if (f >= 2147483647.0)
        return INT_MAX;
    return int(f);
}

double snapHalf(double v) { return std::floor((v + 0.25) * 2.0) * 0.5; }

void widenRing(double inner, double& outer)
{
    if (inner == outer || std::fabs(outer - inner) <= 1.0)
        outer = inner + 1.1;
}

PixaFilters::SpanProviderInterface* curveShape(const DrGePoint2d& centre, double inner, double outer,
                                               double startAngle, double endAngle)
{
    const Pixa::Point2d c(pixelOf(centre.x), pixelOf(centre.y));
    if (inner == outer)
        return new PixaFilters::CircularClip(c, inner);
    Pixa::VectorUL start(inner, 0);
    start.rotate(startAngle);
    Pixa::VectorUL end(outer, 0);
    end.rotate(endAngle);
    double sweep = start.ccwAngleTo(end);
    if (sweep <= 1e-10)
        sweep = kTwoPi;
    return new PixaFilters::WideArcClip(c, start, sweep, outer - inner);
}

PixaFilters::SpanProviderInterface* polygonShape(const DrArray<DrGePoint2d>& points)
{
    if (points.isEmpty())
        return nullptr;
    std::vector<Pixa::Point2d> vertices;
    vertices.reserve(size_t(points.length()) + 1);
    for (const DrGePoint2d& p : points)
        vertices.emplace_back(pixelOf(p.x), pixelOf(p.y));
    if (points.first() != points.last())
        vertices.push_back(vertices.front());
    return new PixaFilters::PolygonalClip(int(vertices.size()), vertices.data(), 0);
}

PixaFilters::SpanProviderInterface* unitedShapes(std::vector<std::unique_ptr<Shape>> shapes)
{
    std::erase(shapes, nullptr);
    return new UnitedShapes(std::move(shapes));
}

void closeAndSquare(DrArray<DrGePoint2d>& points)
{
    if (points.isEmpty())
        return;
    if (points.first() != points.last())
        points.append(points.first());
    if (points.length() != 5)
        return;
    const DrGePoint2d* p = points.asArrayPtr();
    const double diagonal0 = (p[2] - p[0]).length();
    const double diagonal1 = (p[3] - p[1]).length();
    if (diagonal0 != diagonal1 || (p[0].x != p[1].x && p[0].y != p[1].y))
        return;
    double minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    // The polygon clip keeps the pixels of its right and lower edges already: the
    // rectangle keeps its own extent, so the fill ends at its last column and row.
    points[0] = DrGePoint2d(minX, maxY);
    points[1] = DrGePoint2d(maxX, maxY);
    points[2] = DrGePoint2d(maxX, minY);
    points[3] = DrGePoint2d(minX, minY);
    points[4] = points[0];
}

bool threePointArc(const DrGePoint2d& first, const DrGePoint2d& second, const DrGePoint2d& third, double width,
                   ArcBand& band)
{
    for (const DrGePoint2d* p : {&first, &second, &third})
        if (!std::isfinite(p->x) || !std::isfinite(p->y))
            return false;
    DrGeLine2d bisector0, bisector1;
    DrGeLineSeg2d(first, second).getBisector(bisector0);
    DrGeLineSeg2d(second, third).getBisector(bisector1);
    // Collinear points have parallel bisectors: no circle passes through them.
    DrGePoint2d centre;
    if (!bisector0.intersectWith(bisector1, centre, DrGeContext::gTol))
        return false;
    const double radius = first.distanceTo(centre);
    const Pixa::VectorUL d0(first.x - centre.x, first.y - centre.y);
    const Pixa::VectorUL d1(second.x - centre.x, second.y - centre.y);
    const Pixa::VectorUL d2(third.x - centre.x, third.y - centre.y);
    const double a0 = d0.angle(), a1 = d1.angle(), a2 = d2.angle();
    const bool secondOff = a2 >= a0 ? (a1 <= a0 || a1 >= a2) : (a2 < a1 && a1 < a0);
    band.centre = centre;
    band.inner = std::max(radius - width / 2, 1.0);
    band.outer = radius + width / 2;
    band.startAngle = secondOff ? a2 : a0;
    band.endAngle = secondOff ? a0 : a2;
    return true;
}

Corners sortCorners(const DrArray<DrGePoint3d>& points)
{
    // p takes q's place when its first key is less, or equal with a less second key;
    // negated keys pick the largest.
    const auto wins = [](double p1, double q1, double p2, double q2) {
        return less(p1, q1) || (equal(p1, q1) && less(p2, q2));
    };
    Corners k;
    for (int i = 1; i < points.length(); ++i) {
        const DrGePoint3d& p = points[i];
        if (wins(p.y, points[k.a].y, p.x, points[k.a].x))
            k.a = i;
        if (wins(-p.x, -points[k.b].x, p.y, points[k.b].y))
            k.b = i;
        if (wins(-p.y, -points[k.c].y, -p.x, -points[k.c].x))
            k.c = i;
        if (wins(p.x, points[k.d].x, -p.y, -points[k.d].y))
            k.d = i;
    }
    return k;
}

}  // namespace VexiEditShapes
