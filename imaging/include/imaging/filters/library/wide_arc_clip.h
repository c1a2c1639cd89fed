#pragma once
// A ring, or a sector of a ring, as a clip shape. The start vector's length is the inner
// radius and its direction the start of the arc; the arc sweeps counter-clockwise on
// screen by sweep radians (2 pi or more is the full ring) and is width pixels wide. Both
// circles are midpoint circles about the floored centre; each ring span of a row keeps
// the inner circle's outline pixel.
//
// A pixel belongs to the sector when the direction from the centre pixel to it lies
// within the sweep, both boundary rays included.
//
// An inner radius below 1, a negative width or sweep, a value that is not a number, or a
// ring reaching more than kMaxSpanCoordinate pixels from the origin gives an invalid arc:
// no rows, no spans.

#include "imaging/core/values/geometry.h"
#include "imaging/filters/library/span_provider_interface.h"

#include <cstdint>
#include <memory>

namespace PixaFilters {

class CircleSpanTable;

class TEV_IMAGING_API WideArcClip : public SpanProviderInterface {
public:
    WideArcClip(const Pixa::Point2d& centre, const Pixa::VectorUL& start, const double& sweep, const double& width);
    WideArcClip(const WideArcClip&) = delete;
    WideArcClip& operator=(const WideArcClip&) = delete;
    ~WideArcClip() override;

    SpanProviderInterface* clone() const override;
    bool isValidClip() const override;  // true
    void begin() override;
    void end() override;
    bool nextRow() override;
    int numRows() const override;
    bool getNextSpan(int& start, int& length) override;
    int numSpans() const override;
    const Pixa::BoundingBox& boundingBox() const override;

private:
    struct Run {
        int64_t first;
        int64_t last;  // inclusive
    };
    // A ring row clipped to the sector yields at most three runs; one spare.
    static constexpr int kMaxRuns = 4;

    bool inSector(int64_t x, int64_t h) const;
    // The runs of table row t (rows of the discs' box, 0 at its top) in table columns.
    int rowRuns(int64_t t, Run* runs) const;
    void prepareRow();
    void computeBox();

    Pixa::Point2d m_centre;
    Pixa::VectorUL m_start;
    double m_sweep;
    double m_width;
    std::unique_ptr<CircleSpanTable> m_outer;
    std::unique_ptr<CircleSpanTable> m_inner;
    int32_t m_rowCount = 0;
    int32_t m_rowIndex = 0;
    int32_t m_spanCount = 0;
    Run m_spans[kMaxRuns] = {};
    int32_t m_cursor = 0;
    int32_t m_outerRadius = 0;  // R, also the table column and row of the centre
    int64_t m_tableRow = 0;
    // The boundary directions in the mathematical frame (y up), unit length.
    double m_startX = 0, m_startY = 0, m_endX = 0, m_endY = 0;
    Pixa::BoundingBox m_box;
    int64_t m_xOffset = 0;
    bool m_fullRing = false;
    bool m_valid = false;
};

}  // namespace PixaFilters
