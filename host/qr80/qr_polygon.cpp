#include <algorithm>
#include <cmath>

#include "host/qr80/qr_polygon_p.h"

qr80::PolygonSpans::PolygonSpans(const double* xy, std::int32_t points)
{
    if (!xy || points < 3)
        return;
    for (std::int32_t i = 0; i < 2 * points; ++i)
        if (!std::isfinite(xy[i]))
            return;
    edges_.reserve(size_t(points));
    for (std::int32_t i = 0, j = points - 1; i < points; j = i++) {
        // Level edges cross no row.
        if (xy[2 * i + 1] != xy[2 * j + 1])
            edges_.push_back({xy[2 * j], xy[2 * j + 1], xy[2 * i], xy[2 * i + 1]});
    }
    valid_ = true;
}

void qr80::PolygonSpans::spans(std::int32_t y, std::int32_t width,
                               std::vector<std::pair<std::int32_t, std::int32_t>>& out) const
{
    out.clear();
    crossings_.clear();
    const double row = y;
    for (const Edge& e : edges_) {
        // Each edge holds its rows from its upper end to just above its lower end, so that
        // a vertex between two edges is crossed once.
        if ((e.y0 > row) != (e.y1 > row))
            crossings_.push_back(e.x0 + (row - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
    }
    std::sort(crossings_.begin(), crossings_.end());
    // A centre is inside when an odd number of crossings lie to its right: between the
    // crossings of a pair, the left one included.
    const double limit = double(width) + 1;
    for (size_t i = 0; i + 1 < crossings_.size(); i += 2) {
        const auto from = std::int32_t(std::ceil(std::clamp(crossings_[i], -1.0, limit)));
        const auto to = std::int32_t(std::ceil(std::clamp(crossings_[i + 1], -1.0, limit)));
        const std::int32_t a = std::max(from, 0), b = std::min(to, width);
        if (a < b)
            out.emplace_back(a, b);
    }
}
