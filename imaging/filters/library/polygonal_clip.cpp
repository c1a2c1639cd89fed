/*
 * Turns a polygon into horizontal spans, walking down from row 0. Construction floors the vertices
 * to pixels and builds a table of edges sorted by their first row. begin() loads row 0; nextRow()
 * then steps the active edges, adds those that start and deletes those that are finished.
 * getNextSpan() pairs neighbours in the active list, which must therefore stay sorted by x. The
 * walk's position lives in the object, so begin() has to come before spans are read.
 */
#include "imaging/filters/library/polygonal_clip.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace PixaFilters {

// ---- Edge ---------------------------------------------------------------------------

Edge::Edge(int x0, int y0, int x1, int y1)
{
    int64_t endX = 0;
    // Edges are stored from the upper to the lower end whatever the direction of the polygon, so
    // stepping only ever moves down.
    if (y1 > y0) {
        m_x = x0, m_yTop = y0, m_yBottom = y1, endX = x1;
    } else if (y1 < y0) {
        m_x = x1, m_yTop = y1, m_yBottom = y0, endX = x0;
    } else {
        m_yTop = m_yBottom = y0;
        m_x = std::min(x0, x1);
        endX = std::max(x0, x1);
    }
    m_dy = m_yBottom - m_yTop;
    m_dx = endX - m_x;
    m_error = m_dy / 2;
    if (m_dy != 0) {
        // Half a row below the upper end, rounded to the nearest pixel.
        const int64_t q = (std::llabs(m_dx) + m_dy) / (2 * m_dy);
        // From (0, 0) to (10, 4), q = (10 + 4) / 8 = 1, so the walk starts at x = 1 with error 2 -
        // 4 = -2. The first step adds 10, moves two pixels to x = 3 and leaves error 0.
        m_error -= m_dy * q;
        m_x += m_dx < 0 ? -q : q;
    }
}

// The walk's error never stays negative after a step, so any number of steps at once is
// one division: a nearly flat edge costs no more than a steep one.
void Edge::step()
{
    if (m_dy == 0)
        return;
    m_error += std::llabs(m_dx);
    if (m_error >= m_dy) {
        const int64_t moves = m_error / m_dy;
        m_x += m_dx > 0 ? moves : -moves;
        m_error -= moves * m_dy;
    }
}

void Edge::advanceTo(int64_t row)
{
    // Horizontal edges, rows at or above the current one and rows below the lower end leave the
    // edge as it is.
    if (m_dy == 0 || m_yTop >= row || m_yBottom < row)
        return;
    // Gives the same state as row - m_yTop single steps. For the edge from (0, 0) to (10, 4),
    // advancing to row 3 gives -2 + 3 * 10 = 28, so 7 moves from x = 1 to x = 8 and error 0.
    const int64_t total = m_error + (row - m_yTop) * std::llabs(m_dx);
    const int64_t moves = total / m_dy;
    m_x += m_dx > 0 ? moves : -moves;
    m_error = total - moves * m_dy;
    m_yTop = row;
}

// ---- PolygonalClip ------------------------------------------------------------------

PolygonalClip::PolygonalClip(int count, const Pixa::Point2d* points, int mode)
    : m_active(std::make_unique<PolyList>()), m_mode(mode), m_box(0, 0, -1, -1)
{
    if (count < 1 || !points)
        return;
    m_vertices.assign(points, points + count);
    // Checked before build(), which converts the vertices to int.
    const double limit = kMaxSpanCoordinate;
    for (const Pixa::Point2d& p : m_vertices)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(std::floor(p.x)) > limit ||
            std::fabs(std::floor(p.y)) > limit)
            return;  // no rows at all
    build();
}

// Copies the finished edge table but not the position of the walk: the copy gets an empty active
// list and needs its own begin().
PolygonalClip::PolygonalClip(const PolygonalClip& other, int)
    : m_rowCount(other.m_rowCount),
      m_edgeTable(other.m_edgeTable),
      m_active(std::make_unique<PolyList>()),
      m_mode(other.m_mode),
      m_box(other.m_box),
      m_vertices(other.m_vertices),
      m_valid(other.m_valid)
{
}

PolygonalClip::~PolygonalClip() = default;

void PolygonalClip::build()
{
    double minX = m_vertices[0].x, maxX = minX, minY = m_vertices[0].y, maxY = minY;
    for (const Pixa::Point2d& p : m_vertices) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const int x0 = Pixa::floorToInt(minX), x1 = Pixa::floorToInt(maxX);
    const int y0 = Pixa::floorToInt(minY), y1 = Pixa::floorToInt(maxY);
    // Rows 0 to the lowest one: none for a polygon above the image.
    m_rowCount = int32_t(std::clamp<int64_t>(int64_t(y1) + 1, 0, INT32_MAX));
    // A polygon within a single pixel column or row gets an empty box and no edges. It keeps its
    // row count, so a caller can still walk its rows and finds no spans in them.
    if (x0 == x1 || y0 == y1) {
        m_box = Pixa::BoundingBox(x0, y0, x0 - 1, y0 - 1);
        return;
    }
    m_valid = true;
    m_box = Pixa::BoundingBox(x0, y0, x1, y1);
    // Closes the outline, so that the loop below also sees the edge from the last vertex to the
    // first.
    if (m_vertices.front() != m_vertices.back())
        m_vertices.push_back(m_vertices.front());
    for (size_t i = 0; i + 1 < m_vertices.size(); ++i) {
        const int ax = Pixa::floorToInt(m_vertices[i].x), ay = Pixa::floorToInt(m_vertices[i].y);
        const int bx = Pixa::floorToInt(m_vertices[i + 1].x), by = Pixa::floorToInt(m_vertices[i + 1].y);
        // Horizontal edges are left out; the edges that meet their ends bound the spans.
        if (ay == by)
            continue;
        Edge edge(ax, ay, bx, by);
        // An edge that begins above the image enters at row 0: one from y = -5 to y = 3 is listed
        // with yTop 0. The table keeps the original end points, and loadRow() repeats the advance
        // from them.
        edge.advanceTo(0);
        if (edge.yBottom() < 0 || edge.yTop() >= m_rowCount)
            continue;
        m_edgeTable.push_back({edge.yTop(), ax, ay, bx, by});
    }
    // Sorted by first row, the table can be consumed with one index that moves forward only.
    std::stable_sort(m_edgeTable.begin(), m_edgeTable.end(),
                     [](const EdgeStart& a, const EdgeStart& b) { return a.yTop < b.yTop; });
}

SpanProviderInterface* PolygonalClip::clone() const
{
    return new PolygonalClip(*this, 0);
}

bool PolygonalClip::isValidClip() const
{
    return m_mode != 1;
}

void PolygonalClip::loadRow(int64_t row)
{
    while (m_nextEdge < m_edgeTable.size() && m_edgeTable[m_nextEdge].yTop <= row) {
        const EdgeStart& start = m_edgeTable[m_nextEdge++];
        auto* edge = new Edge(start.x0, start.y0, start.x1, start.y1);
        edge->advanceTo(start.yTop);
        // Before the first active edge at or right of it.
        PolyNode* at = m_active->first();
        while (at && static_cast<Edge*>(at)->x() < edge->x())
            at = at->next();
        if (at)
            edge->insertBefore(*at);
        else
            m_active->pushBack(*edge);
    }
    // Edges serve their rows up to the one before their lower end; the last row keeps
    // those that end on it.
    if (row != m_rowCount - 1) {
        for (PolyNode* node = m_active->first(); node;) {
            // Fetched first, because deleting a node also unlinks it.
            PolyNode* following = node->next();
            if (static_cast<Edge*>(node)->yBottom() <= row)
                delete node;
            node = following;
        }
    }
    m_cursor = static_cast<Edge*>(m_active->first());
    // Two edges make a span; with an odd number the last edge has no partner and yields none.
    m_spanCount = m_active->count() / 2;
}

// Steps every edge and keeps the list sorted by x; edges of equal x keep their order.
void PolygonalClip::stepActiveEdges()
{
    for (PolyNode* node = m_active->first(); node;) {
        // Taken before the node may move to the left, so that the pass goes on from its old place.
        PolyNode* following = node->next();
        auto* edge = static_cast<Edge*>(node);
        edge->step();
        PolyNode* before = node->prev();
        if (before && static_cast<Edge*>(before)->x() > edge->x()) {
            // An insertion sort: the nodes to the left have been stepped and ordered already, so
            // the search stops at the first one that is not further right.
            while (before && static_cast<Edge*>(before)->x() > edge->x())
                before = before->prev();
            if (before)
                node->insertAfter(*before);
            else
                m_active->pushFront(*node);
        }
        node = following;
    }
}

void PolygonalClip::begin()
{
    // Replacing the list deletes the edges left from an earlier walk, so the rows can be walked
    // again.
    m_active = std::make_unique<PolyList>();
    m_nextEdge = 0;
    m_rowIndex = 0;
    m_spanCount = 0;
    m_cursor = nullptr;
    if (m_valid && m_rowCount > 0)
        loadRow(0);
}

void PolygonalClip::end() {}

bool PolygonalClip::nextRow()
{
    if (m_rowIndex < m_rowCount)
        ++m_rowIndex;
    m_cursor = nullptr;
    m_spanCount = 0;
    if (m_valid && m_rowIndex < m_rowCount) {
        // Stepping comes before loading: edges that start on this row are created at their
        // position for it and must not be moved once more.
        stepActiveEdges();
        loadRow(m_rowIndex);
    }
    return m_rowIndex < m_rowCount;
}

int PolygonalClip::numRows() const
{
    return m_rowCount;
}

bool PolygonalClip::getNextSpan(int& start, int& length)
{
    start = length = 0;
    if (!m_cursor)
        return false;
    auto* partner = static_cast<Edge*>(m_cursor->next());
    if (!partner) {
        m_cursor = nullptr;
        return false;
    }
    // Within the box, so that the length fits an int.
    const int64_t first = std::clamp<int64_t>(m_cursor->x(), m_box.minX, m_box.maxX);
    const int64_t last = std::clamp<int64_t>(partner->x(), first, m_box.maxX);
    start = int(first);
    // Both ends belong to the span: edges at x = 2 and x = 5 give a length of 4.
    length = int(last - first + 1);
    m_cursor = static_cast<Edge*>(partner->next());
    return true;
}

int PolygonalClip::numSpans() const
{
    return m_spanCount;
}

const Pixa::BoundingBox& PolygonalClip::boundingBox() const
{
    return m_box;
}

}  // namespace PixaFilters
