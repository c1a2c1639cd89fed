#include "imaging/filters/library/wide_arc_clip.h"

#include "circle_span_table_p.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace PixaFilters {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// The part of [first, last] where a predicate that is monotone along the row holds; an
// empty range (first > last) when it holds nowhere.
template <typename Predicate>
void keepWhere(int64_t& first, int64_t& last, Predicate holds)
{
    if (first > last)
        return;
    const bool atFirst = holds(first), atLast = holds(last);
    if (atFirst && atLast)
        return;
    if (!atFirst && !atLast) {
        first = last + 1;
        return;
    }
    // Exactly one switch between first and last: find the last position that agrees with
    // first.
    int64_t lo = first, hi = last;
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (holds(mid) == atFirst ? lo : hi) = mid;
    }
    if (atFirst)
        last = lo;
    else
        first = hi;
}

double cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

}  // namespace

WideArcClip::WideArcClip(const Pixa::Point2d& centre, const Pixa::VectorUL& start, const double& sweep,
                         const double& width)
    : m_centre(centre), m_start(start), m_sweep(sweep), m_width(width)
{
    for (double value : {centre.x, centre.y, start.x, start.y, sweep, width})
        if (!std::isfinite(value))
            return;
    if (width < 0 || sweep < 0)
        return;
    const double length = start.length();
    const double outer = std::floor(length + width), inner = std::floor(length);
    const double fx = std::floor(centre.x), fy = std::floor(centre.y);
    const double limit = kMaxSpanCoordinate;
    if (inner < 1 || outer > limit || std::fabs(fx) + outer > limit || std::fabs(fy) + outer > limit)
        return;
    const int R = int(outer);
    const int r = R == int(inner) ? R - 1 : int(inner);  // at least one pixel wide
    m_outerRadius = R;
    m_outer = std::make_unique<CircleSpanTable>(Pixa::Offset(R, R), R);
    m_inner = std::make_unique<CircleSpanTable>(Pixa::Offset(R, R), r);
    m_fullRing = !(sweep < kTwoPi);
    // The image frame's y runs down; the sector is tested with y up.
    const Pixa::Vector2d unit = start.normal();
    Pixa::VectorUL turned(unit.x, unit.y);
    turned.rotate(sweep);
    m_startX = unit.x;
    m_startY = -unit.y;
    m_endX = turned.x;
    m_endY = -turned.y;
    m_xOffset = int64_t(fx) - R;
    m_valid = true;
    computeBox();
    const int64_t top = int64_t(fy) - R;
    m_box = Pixa::BoundingBox(int(m_box.minX + m_xOffset), int(m_box.minY + top), int(m_box.maxX + m_xOffset),
                              int(m_box.maxY + top));
    m_rowCount = m_box.maxY < 0 || m_box.maxY < m_box.minY ? 0 : m_box.maxY + 1;
}

WideArcClip::~WideArcClip() = default;

// x and h are from the centre pixel, h counting up.
bool WideArcClip::inSector(int64_t x, int64_t h) const
{
    if (m_fullRing)
        return true;
    const double px = double(x), py = double(h);
    if (m_sweep <= std::numbers::pi) {
        if (m_sweep <= std::numbers::pi / 2 && m_startX * px + m_startY * py < 0)
            return false;
        return cross(m_startX, m_startY, px, py) >= 0 && cross(px, py, m_endX, m_endY) >= 0;
    }
    // Wider than a half turn: everything but the open wedge from the end back to the start.
    return !(cross(m_endX, m_endY, px, py) > 0 && cross(px, py, m_startX, m_startY) > 0);
}

int WideArcClip::rowRuns(int64_t t, Run* runs) const
{
    const int64_t R = m_outerRadius;
    int64_t ox = 0, olen = 0, ix = 0, ilen = 0;
    if (t < 0 || t > 2 * R || !m_outer->getSpan(t, ox, olen))
        return 0;
    Run ring[2];
    int count = 1;
    ring[0] = {ox, ox + olen - 1};
    if (m_inner->getSpan(t, ix, ilen)) {
        ring[0] = {ox, ix};
        ring[1] = {ix + ilen - 1, ox + olen - 1};
        if (ring[1].first <= ring[0].last)  // a one-pixel inner row: the runs meet
            ring[0].last = ring[1].last;
        else
            count = 2;
    }
    const int64_t h = R - t;
    int found = 0;
    for (int i = 0; i < count; ++i) {
        int64_t first = ring[i].first, last = ring[i].last;
        if (m_fullRing) {
            runs[found++] = {first, last};
            continue;
        }
        auto along = [&](auto test) { return [&, test](int64_t x) { return test(x - R); }; };
        if (m_sweep <= std::numbers::pi) {
            if (m_sweep <= std::numbers::pi / 2)
                keepWhere(first, last, along([&](int64_t x) { return m_startX * double(x) + m_startY * double(h) >= 0; }));
            keepWhere(first, last, along([&](int64_t x) { return cross(m_startX, m_startY, double(x), double(h)) >= 0; }));
            keepWhere(first, last, along([&](int64_t x) { return cross(double(x), double(h), m_endX, m_endY) >= 0; }));
            if (first <= last)
                runs[found++] = {first, last};
            continue;
        }
        // The gap is one interval of the run; what lies either side of it stays.
        int64_t gapFirst = first, gapLast = last;
        keepWhere(gapFirst, gapLast, along([&](int64_t x) { return cross(m_endX, m_endY, double(x), double(h)) > 0; }));
        keepWhere(gapFirst, gapLast, along([&](int64_t x) { return cross(double(x), double(h), m_startX, m_startY) > 0; }));
        if (gapFirst > gapLast) {
            runs[found++] = {first, last};
            continue;
        }
        if (gapFirst > first)
            runs[found++] = {first, gapFirst - 1};
        if (gapLast < last)
            runs[found++] = {gapLast + 1, last};
    }
    return found;
}

// The arc's extreme pixels lie on the axis rows (top, centre, bottom) or next to the ends
// of its boundary rays; only those rows are looked at.
void WideArcClip::computeBox()
{
    const int64_t R = m_outerRadius;
    const double radii[] = {double(R), double(m_inner->halfWidth(0))};
    std::vector<int64_t> rows = {0, R, 2 * R};
    if (!m_fullRing)
        for (const double dy : {m_startY, m_endY})
            for (const double radius : radii) {
                const int64_t near = int64_t(std::floor(double(R) - radius * dy));
                for (int64_t t = near - 2; t <= near + 2; ++t)
                    rows.push_back(t);
            }
    bool any = false;
    int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    Run runs[kMaxRuns];
    for (const int64_t t : rows) {
        const int count = rowRuns(t, runs);
        for (int i = 0; i < count; ++i) {
            if (!any) {
                minX = runs[i].first, maxX = runs[i].last, minY = maxY = t;
                any = true;
            }
            minX = std::min(minX, runs[i].first);
            maxX = std::max(maxX, runs[i].last);
            minY = std::min(minY, t);
            maxY = std::max(maxY, t);
        }
    }
    // An arc that meets no pixel centre keeps an empty box below its top-left corner.
    m_box = any ? Pixa::BoundingBox(int(minX), int(minY), int(maxX), int(maxY)) : Pixa::BoundingBox(0, 0, -1, -1);
}

SpanProviderInterface* WideArcClip::clone() const
{
    return new WideArcClip(m_centre, m_start, m_sweep, m_width);
}

bool WideArcClip::isValidClip() const
{
    return true;
}

void WideArcClip::prepareRow()
{
    m_spanCount = 0;
    m_cursor = 0;
    if (!m_valid || m_tableRow < 0 || m_rowIndex >= m_rowCount)
        return;
    m_spanCount = rowRuns(m_tableRow, m_spans);
    for (int i = 0; i < m_spanCount; ++i) {
        m_spans[i].first += m_xOffset;
        m_spans[i].last += m_xOffset;
    }
}

void WideArcClip::begin()
{
    m_rowIndex = 0;
    // An invalid arc may hold any centre; only a valid one has a floored centre in range.
    m_tableRow = m_valid ? int64_t(m_outerRadius) - int64_t(std::floor(m_centre.y)) : 0;
    prepareRow();
}

void WideArcClip::end()
{
    m_rowIndex = 0;
}

bool WideArcClip::nextRow()
{
    if (!m_valid)
        return false;
    ++m_rowIndex;
    ++m_tableRow;
    prepareRow();
    return m_rowIndex < m_rowCount;
}

int WideArcClip::numRows() const
{
    return m_rowCount;
}

bool WideArcClip::getNextSpan(int& start, int& length)
{
    if (!m_valid || m_cursor >= m_spanCount)
        return false;
    const Run& run = m_spans[m_cursor++];
    start = int(run.first);
    length = int(run.last - run.first + 1);
    return true;
}

int WideArcClip::numSpans() const
{
    return m_spanCount;
}

const Pixa::BoundingBox& WideArcClip::boundingBox() const
{
    return m_box;
}

}  // namespace PixaFilters
