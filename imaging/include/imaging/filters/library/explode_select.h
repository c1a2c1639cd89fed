#pragma once
// A scan-line seed fill: grows a region from a seed pixel through the pixels a selector
// accepts and hands the selector every run of the region, row by row. The selector must
// stop accepting pixels it has acted on (the selector bases offer alreadySelected for
// that test), or their rows are visited again.

#include "imaging/core/values/region.h"

#include <cstdint>
#include <vector>

namespace PixaFilters {

class PixelSelectorInterface;

class TEV_IMAGING_API ExplodeSelect {
public:
    // bounds (inclusive) limits the fill; the work area (canvas) starts as
    // (0, 0)-(bounds' maximum corner). The selector stays the caller's.
    ExplodeSelect(PixelSelectorInterface* selector, Pixa::BoundingBox bounds);
    virtual ~ExplodeSelect();

    // The canvas becomes (0, 0)-(width, height): callers pass the image's size.
    void setCanvasSize(Pixa::Size size);
    // Fills from the seed; mode 1 also joins pixels that touch the region only at a
    // corner, any other mode only those that share an edge. False (after flushing the
    // selector, without acting on any pixel) when the seed is not selected. A seed
    // outside the bounds throws Pixa::ImageContextException code 2 "Out of bounds
    // request", as a context does for a pixel outside its region.
    bool seedFill(int x, int y, int mode);

private:
    enum Direction : int32_t { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };
    struct PendingRun {
        int32_t x1;
        int32_t x2;
        int32_t y;
        int32_t direction;
    };

    bool inBounds(int64_t x, int64_t y) const;
    bool canvasStep(int x, int y, int d) const;
    bool mayStep(int x, int y, int d) const;
    int extend(int x, int y, int d);
    void widen(int& s, int& e, int y) const;
    void scanPending(const PendingRun& run, int mode);
    void pushChild(const PendingRun& parent, int s, int e, int y, int direction, int mode);

    PixelSelectorInterface* m_selector;
    Pixa::BoundingBox m_bounds;
    Pixa::BoundingBox m_canvas;
    std::vector<PendingRun> m_pending;
};

}  // namespace PixaFilters
