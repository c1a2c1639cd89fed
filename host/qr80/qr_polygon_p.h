#pragma once
// Which pixels of a row have their centres inside a polygon by the even-odd rule.
#include <cstdint>
#include <utility>
#include <vector>

namespace qr80 {

class PolygonSpans {
public:
    // points x, y pairs of doubles; the outline closes itself.
    PolygonSpans(const double* xy, std::int32_t points);
    // At least 3 points, every coordinate a finite number.
    bool valid() const { return valid_; }
    // The runs [from, to) of pixels x in 0 .. width - 1 whose centres (x, y) lie inside,
    // left to right. A centre on an edge is inside when the polygon lies to its right, or
    // below a level edge.
    void spans(std::int32_t y, std::int32_t width, std::vector<std::pair<std::int32_t, std::int32_t>>& out) const;

private:
    struct Edge {
        double x0, y0, x1, y1;
    };
    std::vector<Edge> edges_;
    bool valid_ = false;
    mutable std::vector<double> crossings_;
};

}  // namespace qr80
