#include "imaging/filters/library/explode_select.h"

#include "imaging/core/image/image_context.h"
#include "imaging/filters/library/pixel_selectors.h"

namespace PixaFilters {
namespace {

// x rem (extent - 1), truncated toward zero; the remainder maps a coordinate beyond the
// canvas back onto it. An extent below 2 has nothing to divide by: the coordinate stays.
int64_t wrapped(int64_t coordinate, int64_t extent)
{
    return extent >= 2 ? coordinate % (extent - 1) : coordinate;
}

}  // namespace

ExplodeSelect::ExplodeSelect(PixelSelectorInterface* selector, Pixa::BoundingBox bounds)
    : m_selector(selector), m_bounds(bounds), m_canvas(0, 0, bounds.maxX, bounds.maxY)
{
}

ExplodeSelect::~ExplodeSelect() = default;

void ExplodeSelect::setCanvasSize(Pixa::Size size)
{
    m_canvas = Pixa::BoundingBox(0, 0, size.width, size.height);
}

bool ExplodeSelect::inBounds(int64_t x, int64_t y) const
{
    return x >= m_bounds.minX && x <= m_bounds.maxX && y >= m_bounds.minY && y <= m_bounds.maxY;
}

bool ExplodeSelect::canvasStep(int x, int y, int d) const
{
    const int64_t width = int64_t(m_canvas.maxX) - m_canvas.minX + 1;
    const int64_t height = int64_t(m_canvas.maxY) - m_canvas.minY + 1;
    const int64_t rx = wrapped(x, width) + d;
    const int64_t ry = wrapped(y, height);
    return rx >= m_canvas.minX && rx <= m_canvas.maxX && ry >= m_canvas.minY && ry <= m_canvas.maxY;
}

bool ExplodeSelect::mayStep(int x, int y, int d) const
{
    return inBounds(int64_t(x) + d, y) && canvasStep(x, y, d);
}

// Moves x by d while the next pixel may be stepped to and is selected. When the canvas,
// not the bounds, stopped the move, the run goes on from the pending list.
int ExplodeSelect::extend(int x, int y, int d)
{
    while (mayStep(x, y, d) && m_selector->isSelected(x + d, y))
        x += d;
    if (inBounds(int64_t(x) + d, y) && !canvasStep(x, y, d))
        m_pending.push_back({x, x, y, d < 0 ? kLeft : kRight});
    return x;
}

// Corner joins: the run [s, e] of row y looks one pixel further each way, inside the
// bounds, when its neighbouring rows are searched.
void ExplodeSelect::widen(int& s, int& e, int y) const
{
    if (inBounds(int64_t(s) - 1, y))
        --s;
    if (inBounds(int64_t(e) + 1, y))
        ++e;
}

// A run of a row next to a handled run joins the pending list. In the parent's own
// direction it goes whole; turned back, only the parts that reach beyond the parent,
// since the rest lies over the row the parent came from. Without corner joins the
// pixels just past the parent's ends are the ones that stopped its run, so only parts
// reaching more than one pixel beyond it hold anything new; with corner joins the parent
// was widened to include those pixels, and any part reaching beyond it may.
void ExplodeSelect::pushChild(const PendingRun& parent, int s, int e, int y, int direction, int mode)
{
    if (direction == parent.direction) {
        m_pending.push_back({s, e, y, direction});
        return;
    }
    const int64_t reach = mode == 1 ? 0 : 1;
    if (int64_t(s) < parent.x1 - reach)
        m_pending.push_back({s, int32_t(parent.x1 - reach), y, direction});
    if (int64_t(e) > parent.x2 + reach)
        m_pending.push_back({int32_t(parent.x2 + reach), e, y, direction});
}

void ExplodeSelect::scanPending(const PendingRun& run, int mode)
{
    int cx = run.x1;
    int cy = run.y;
    switch (run.direction) {
    case kLeft: cx = run.x1 - 1; break;
    case kRight: cx = run.x1 + 1; break;
    case kUp: cy = run.y - 1; break;
    default: cy = run.y + 1; break;
    }
    const int x2 = run.x2;
    if (m_selector->isSelected(cx, cy)) {
        cx = extend(cx, cy, -1);
    } else {
        while (cx <= x2 && mayStep(cx, cy, +1) && !m_selector->isSelected(cx + 1, cy))
            ++cx;
        if (cx <= x2 && inBounds(int64_t(cx) + 1, cy) && !canvasStep(cx, cy, +1))
            m_pending.push_back({cx, cx, cy, kRight});
    }
    while (cx <= x2) {
        if (!m_selector->isSelected(cx, cy)) {
            ++cx;
            continue;
        }
        int s = cx;
        cx = extend(cx, cy, +1);
        m_selector->setSelected(cy, s, cx - s + 1);
        int e = cx;
        if (mode == 1)
            widen(s, e, cy);
        if (inBounds(s, int64_t(cy) + 1))
            pushChild(run, s, e, cy, kDown, mode);
        if (inBounds(s, int64_t(cy) - 1))
            pushChild(run, s, e, cy, kUp, mode);
        ++cx;
    }
}

bool ExplodeSelect::seedFill(int x, int y, int mode)
{
    if (!inBounds(x, y))
        Pixa::throwContextError(Pixa::kOutOfBounds);
    if (!m_selector->isSelected(x, y)) {
        m_selector->flush();
        return false;
    }
    m_pending.clear();
    int a = extend(x, y, -1);
    int b = extend(x, y, +1);
    m_selector->setSelected(y, a, b - a + 1);
    if (mode == 1)
        widen(a, b, y);
    if (inBounds(x, int64_t(y) + 1))
        m_pending.push_back({a, b, y, kDown});
    if (inBounds(x, int64_t(y) - 1))
        m_pending.push_back({a, b, y, kUp});
    while (!m_pending.empty()) {
        const PendingRun run = m_pending.back();
        m_pending.pop_back();
        scanPending(run, mode);
    }
    m_selector->flush();
    m_pending = std::vector<PendingRun>();
    return true;
}

}  // namespace PixaFilters
