#pragma once
// The output pixels a placed image covers, as spans row by row: those whose centres lie
// in the parallelogram of the image's outer pixel edges. A span filter over a pipeline
// with this shape marks the image apart from what its placement left around it, so that
// whoever lays the rows down shows its own background there.
#include "imaging/core/values/geometry.h"
#include "imaging/core/values/region.h"
#include "imaging/filters/library/span_provider_interface.h"

namespace enabler {

class FrameCoverage final : public PixaFilters::SpanProviderInterface {
public:
    // The frame in output pixels (pixel centres at whole numbers): the image's upper-left
    // edge corner and the images of its top and left edges; outputSize bounds the spans.
    FrameCoverage(const Pixa::Point2d& origin, const Pixa::Vector2d& xAxis, const Pixa::Vector2d& yAxis,
                  const Pixa::Size& outputSize);

    SpanProviderInterface* clone() const override;
    bool isValidClip() const override { return true; }
    void begin() override;
    void end() override {}
    bool nextRow() override;
    int numRows() const override { return m_size.height; }
    bool getNextSpan(int& start, int& length) override;
    int numSpans() const override { return m_spanLength > 0 ? 1 : 0; }
    const Pixa::BoundingBox& boundingBox() const override { return m_box; }

private:
    void computeRow();

    Pixa::Point2d m_origin;
    Pixa::Vector2d m_xAxis;
    Pixa::Vector2d m_yAxis;
    Pixa::Size m_size;
    Pixa::BoundingBox m_box;
    int m_row = 0;
    int m_spanStart = 0;
    int m_spanLength = 0;
    bool m_spanRead = false;
};

}  // namespace enabler
