#include "enabler/render/frame_coverage_p.h"

#include <algorithm>
#include <cmath>

namespace enabler {
namespace {

// Pixel centres this close to an edge count as inside: host matrices carry rounding noise.
constexpr double kEdgeTolerance = 1e-7;

// Narrows [low, high] to the x where a x + b lies in [0, 1].
void narrow(double a, double b, double& low, double& high)
{
    if (a == 0) {
        if (b < -kEdgeTolerance || b > 1 + kEdgeTolerance)
            high = low - 1;
        return;
    }
    double x0 = (-kEdgeTolerance - b) / a;
    double x1 = (1 + kEdgeTolerance - b) / a;
    if (x0 > x1)
        std::swap(x0, x1);
    low = std::max(low, x0);
    high = std::min(high, x1);
}

}  // namespace

FrameCoverage::FrameCoverage(const Pixa::Point2d& origin, const Pixa::Vector2d& xAxis, const Pixa::Vector2d& yAxis,
                             const Pixa::Size& outputSize)
    : m_origin(origin), m_xAxis(xAxis), m_yAxis(yAxis), m_size(Pixa::Size(std::max(outputSize.width, 0),
                                                                          std::max(outputSize.height, 0))),
      m_box(0, 0, std::max(outputSize.width - 1, 0), std::max(outputSize.height - 1, 0))
{
    begin();
}

PixaFilters::SpanProviderInterface* FrameCoverage::clone() const
{
    return new FrameCoverage(m_origin, m_xAxis, m_yAxis, m_size);
}

void FrameCoverage::begin()
{
    m_row = 0;
    computeRow();
}

bool FrameCoverage::nextRow()
{
    ++m_row;
    computeRow();
    return m_row < m_size.height;
}

bool FrameCoverage::getNextSpan(int& start, int& length)
{
    if (m_spanLength <= 0 || m_spanRead)
        return false;
    start = m_spanStart;
    length = m_spanLength;
    m_spanRead = true;
    return true;
}

// Source position (u, v) in [0, 1]^2 of the point (x, row) is affine in x; the pixels of
// the row are those whose centres keep both in range.
void FrameCoverage::computeRow()
{
    m_spanLength = 0;
    m_spanRead = false;
    const double det = m_xAxis.x * m_yAxis.y - m_xAxis.y * m_yAxis.x;
    if (m_row >= m_size.height || det == 0 || !std::isfinite(det))
        return;
    const double dy = m_row - m_origin.y;
    double low = 0, high = m_size.width - 1;
    // u = ((x - ox) Y.y - dy Y.x) / det, v = (X.x dy - X.y (x - ox)) / det.
    narrow(m_yAxis.y / det, (-m_origin.x * m_yAxis.y - dy * m_yAxis.x) / det, low, high);
    narrow(-m_xAxis.y / det, (m_xAxis.x * dy + m_xAxis.y * m_origin.x) / det, low, high);
    if (!(low <= high))
        return;
    const double first = std::ceil(low);
    const double last = std::floor(high);
    if (last < first)
        return;
    m_spanStart = int(first);
    m_spanLength = int(last - first) + 1;
}

}  // namespace enabler
