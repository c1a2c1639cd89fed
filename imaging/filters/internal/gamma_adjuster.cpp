#include "imaging/filters/internal/tonal_adjust.h"
#include "imaging/filters/library/tone_math_p.h"

#include <cmath>

namespace InternalFilters {

GammaAdjuster::GammaAdjuster()
{
    rebuild();
}

GammaAdjuster::GammaAdjuster(const GammaAdjuster& other) = default;

bool GammaAdjuster::hasAdjustment() const
{
    return !isFullRange() || m_gamma != 1.0;
}

PixaFilters::ColorAdjustInterface* GammaAdjuster::clone() const
{
    return new GammaAdjuster(*this);
}

// A gamma of 0 would make the curve a step at the top level and a negative one would
// turn every level white: neither is a power curve, so they leave the curve alone.
void GammaAdjuster::setGamma(const double& gamma)
{
    if (!(gamma > 0.0) || std::isinf(gamma))
        return;
    m_gamma = gamma;
    m_exponent = 1.0 / gamma;
    rebuild();
}

double GammaAdjuster::gamma() const
{
    return m_gamma;
}

void GammaAdjuster::rebuild()
{
    const int64_t span = int64_t(m_high) - m_low;
    for (int v = 0; v < 256; ++v) {
        // An empty range is the limit of narrow ones: a step at its level.
        if (span == 0) {
            m_table[v] = v < m_low ? 0 : 255;
            continue;
        }
        double x = (v - double(m_low)) * (1.0 / double(span));
        if (x < 0)
            x = 0;
        else if (x > 255)
            x = 255;
        m_table[v] = PixaFilters::truncateToByte(std::pow(x, m_exponent) * 255 + 0.5);
    }
}

}  // namespace InternalFilters
