#pragma once
// A filled disc as a clip shape, rasterised by the integer midpoint circle about the
// floored centre with the floored radius: a disc of radius r covers 2r + 1 rows.
//
// A radius below 1, a value that is not a number, or a disc reaching more than
// kMaxSpanCoordinate pixels from the origin gives an invalid disc: no rows, no spans.

#include "imaging/core/values/geometry.h"
#include "imaging/filters/library/span_provider_interface.h"

#include <cstdint>
#include <memory>

namespace PixaFilters {

class CircleSpanTable;

class TEV_IMAGING_API CircularClip : public SpanProviderInterface {
public:
    CircularClip(Pixa::Point2d centre, const double& radius);
    CircularClip(const CircularClip&) = delete;
    CircularClip& operator=(const CircularClip&) = delete;
    ~CircularClip() override;

    SpanProviderInterface* clone() const override;
    bool isValidClip() const override;  // true
    void begin() override;
    void end() override;
    bool nextRow() override;
    int numRows() const override;
    // The row's one span; asking again returns the same span.
    bool getNextSpan(int& start, int& length) override;
    int numSpans() const override;
    const Pixa::BoundingBox& boundingBox() const override;

private:
    Pixa::Point2d m_centre;
    double m_radius;
    int32_t m_rowCount = 0;
    int32_t m_rowIndex = 0;
    int64_t m_tableRow = 0;
    int32_t m_xOffset = 0;
    Pixa::BoundingBox m_box;
    std::unique_ptr<CircleSpanTable> m_table;  // null when the disc is not valid
};

}  // namespace PixaFilters
