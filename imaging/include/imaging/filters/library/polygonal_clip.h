#pragma once
// A polygon as a clip shape, filled between pairs of edges (even-odd), both edge pixels
// included. Vertices are floored to pixels and the outline is closed automatically.
// Each edge covers its rows from its upper end to the row before its lower end, except
// on the polygon's last row, which keeps the edges that end there; on its first row an
// edge stands half a row below its upper end, and on every later row at the row itself,
// each rounded to the nearest pixel.
//
// A polygon whose floored points share one x or one y is invalid: no spans, an empty
// box. A point that is not a finite number, or that lies more than kMaxSpanCoordinate
// pixels from the origin, makes the polygon invalid with no rows at all. Nothing is
// sized by a coordinate: the rows are visited one after the other.

#include "imaging/core/values/geometry.h"
#include "imaging/filters/library/span_provider_interface.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PixaFilters {

class PolyList;

// A node of an intrusive doubly linked list; it leaves its list when destroyed.
class TEV_IMAGING_API PolyNode {
public:
    PolyNode() = default;
    PolyNode(const PolyNode&) = delete;
    PolyNode& operator=(const PolyNode&) = delete;
    virtual ~PolyNode();

    // Links this node next to other, in other's list; a node already in a list leaves
    // it first.
    void insertAfter(PolyNode& other);
    void insertBefore(PolyNode& other);
    void unlink();
    // The neighbour when it is a real node, else null.
    PolyNode* next() const;
    PolyNode* prev() const;
    PolyList* list() const { return m_list; }

private:
    friend class PolyList;
    void linkBetween(PolyNode* before, PolyNode* after);

    PolyList* m_list = nullptr;
    PolyNode* m_next = nullptr;
    PolyNode* m_prev = nullptr;
};

// Owns its nodes: destroying the list deletes them.
class TEV_IMAGING_API PolyList {
public:
    PolyList();
    PolyList(const PolyList&) = delete;
    PolyList& operator=(const PolyList&) = delete;
    virtual ~PolyList();

    int count() const { return m_count; }
    void pushFront(PolyNode& node);
    void pushBack(PolyNode& node);
    PolyNode* first() const;  // null when empty
    PolyNode* last() const;
    PolyNode* popFront();  // unlinked, or null when empty
    PolyNode* popBack();

private:
    friend class PolyNode;
    int32_t m_count = 0;
    PolyNode m_head;
    PolyNode m_tail;
};

// An edge between two pixel vertices, walked down one row at a time.
class TEV_IMAGING_API Edge : public PolyNode {
public:
    Edge(int x0, int y0, int x1, int y1);

    // One row down.
    void step();
    // Down to row, when the edge starts above it and reaches it.
    void advanceTo(int64_t row);

    int64_t x() const { return m_x; }
    int64_t yTop() const { return m_yTop; }
    int64_t yBottom() const { return m_yBottom; }

private:
    // Any pair of 32-bit vertices: differences and error terms need 64 bits.
    int64_t m_dx;
    int64_t m_dy;
    int64_t m_error;
    int64_t m_x;
    int64_t m_yTop;
    int64_t m_yBottom;
};

class TEV_IMAGING_API PolygonalClip : public SpanProviderInterface {
public:
    // mode 1 makes the polygon unite with the shapes before it in a span filter; any
    // other value intersects.
    PolygonalClip(int count, const Pixa::Point2d* points, int mode);
    PolygonalClip(const PolygonalClip&) = delete;
    PolygonalClip& operator=(const PolygonalClip&) = delete;
    ~PolygonalClip() override;

    SpanProviderInterface* clone() const override;
    bool isValidClip() const override;
    // Every pass from begin sees the whole polygon again.
    void begin() override;
    void end() override;
    bool nextRow() override;
    int numRows() const override;
    bool getNextSpan(int& start, int& length) override;
    int numSpans() const override;
    const Pixa::BoundingBox& boundingBox() const override;

private:
    // Where an edge enters the rows: its floored vertices and its first row.
    struct EdgeStart {
        int64_t yTop;
        int32_t x0, y0, x1, y1;
    };

    PolygonalClip(const PolygonalClip& other, int);
    void build();
    void loadRow(int64_t row);
    void stepActiveEdges();

    int32_t m_rowCount = 0;
    int32_t m_rowIndex = 0;
    // The edges in the order of their first row, and the next one to enter.
    std::vector<EdgeStart> m_edgeTable;
    size_t m_nextEdge = 0;
    std::unique_ptr<PolyList> m_active;
    Edge* m_cursor = nullptr;
    int32_t m_mode;
    int32_t m_spanCount = 0;
    Pixa::BoundingBox m_box;
    std::vector<Pixa::Point2d> m_vertices;  // closed
    bool m_valid = false;
};

}  // namespace PixaFilters
