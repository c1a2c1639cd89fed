#pragma once
// A clip shape as the filter library hands it around: image row by image row, the runs
// of pixels (spans) that lie inside the shape. Rows are numbered from image row 0, not
// from the top of the shape: rows above it are visited and have no span.
//
// Protocol: begin, then for each row numSpans and up to that many getNextSpan calls,
// then nextRow; after the last row end. begin may start the iteration again at any time.

#include "imaging/core/export.h"
#include "imaging/core/values/region.h"

namespace PixaFilters {

// Shapes reaching farther than this from the origin are refused (they have no rows), so
// that every span's start and length fit an int.
constexpr int kMaxSpanCoordinate = (1 << 30) - 1;

class TEV_IMAGING_API SpanProviderInterface {
public:
    virtual ~SpanProviderInterface();
    // A new, independent copy built from the same arguments; the caller owns it.
    virtual SpanProviderInterface* clone() const = 0;
    // How a span filter combines the shape with those attached before it: true
    // intersects (the shape clips), false unites.
    virtual bool isValidClip() const = 0;
    // Positions the provider on image row 0 and prepares that row's spans.
    virtual void begin() = 0;
    virtual void end() = 0;
    // Advances one row; true while the new row is below numRows.
    virtual bool nextRow() = 0;
    virtual int numRows() const = 0;
    virtual bool getNextSpan(int& start, int& length) = 0;
    virtual int numSpans() const = 0;
    virtual const Pixa::BoundingBox& boundingBox() const = 0;
};

}  // namespace PixaFilters
