/*
 * Changes contrast through one 256-level table per channel: 0 to 2 for red, green and blue, 3 for
 * all of them and for gray. setContrast builds a table when its contrast is not zero, and the
 * adjusting methods look up levels in it. Channel 3 replaces the colour channels' tables while it
 * is active; the two are not combined.
 */
#include "imaging/filters/library/color_adjust.h"
#include "imaging/filters/library/tone_math_p.h"

#include <cmath>
#include <cstring>

namespace PixaFilters {
namespace {

using DMA = Pixa::DataModelAttributes;

// The ramp of one contrast: the angle a runs from 0 degrees at -100 through 45 at 0 to
// 90 at 100, and the ramp rises over 127.5 +- 127.5 / tan(a). The arithmetic is kept in
// this order so that the tables come out the same to the last level.
void buildRamp(double contrast, unsigned char* table)
{
    // Here the angle is 0 and the ramp would be endlessly wide, so the flat middle level is
    // written directly.
    if (contrast == -100.0) {
        std::memset(table, 127, 256);
        return;
    }
    const double pi = 3.141592653589793;
    const double k = 0.005555555555555556;
    const double a = contrast * 0.45 + 45.0;
    const double t = (255.0 / std::cos((90.0 - a) * pi * k)) * 0.5;
    // For contrast 50 the angle is 67.5 degrees, t is about 138.0 and h about 52.8. The ramp then
    // runs from about 74.7 to 180.3, so levels up to 74 give 0, levels from 180 give 255, and 128
    // stays 128.
    const double h = t * std::cos((a * pi) * k);
    const double lo = 127.5 - h;
    const double hi = h + 127.5;
    // Contrasts just above -100 push the bounds past the integer range: held clamped,
    // they leave the whole table on the flat middle of the ramp.
    const int32_t low = truncateToInt(std::floor(lo));
    const int32_t high = truncateToInt(std::floor(hi));
    // At contrast 100 both bounds round down to 127, so the levels split into 0 and 255 and none
    // reaches the division by lo - hi. Elsewhere that negative divisor and the factor -255 cancel
    // to a rising ramp.
    for (int i = 0; i < 256; ++i) {
        if (i <= low)
            table[i] = 0;
        else if (i >= high)
            table[i] = 255;
        else
            table[i] = truncateToByte(((i - lo) / (lo - hi)) * -255.0);
    }
}

}  // namespace

ContrastAdjuster::ContrastAdjuster() = default;

ContrastAdjuster::ContrastAdjuster(const ContrastAdjuster& other) = default;

Pixa::ImagePixel ContrastAdjuster::adjustColor(const Pixa::ImagePixel& pixel) const
{
    Pixa::ImagePixel out = pixel;
    // Replaces one byte of the value, index 0 being the lowest, and keeps the other bits.
    auto mapByte = [&out](int index, const unsigned char* table) {
        const int shift = 8 * index;
        const uint64_t level = table[(out.value >> shift) & 0xff];
        out.value = (out.value & ~(uint64_t(0xff) << shift)) | level << shift;
    };
    // Gray follows channel 3 alone; contrasts set on the colour channels leave it unchanged.
    if (pixel.type == DMA::kGray) {
        if (m_active[3])
            mapByte(0, m_tables[3]);
        return out;
    }
    for (int channel = 0; channel < 3; ++channel)
        if (m_active[3])
            mapByte(channel, m_tables[3]);
        else if (m_active[channel])
            mapByte(channel, m_tables[channel]);
    return out;
}

void ContrastAdjuster::adjustRow(int count, unsigned char* grays) const
{
    if (!m_active[3])
        return;
    for (int i = 0; i < count; ++i)
        grays[i] = m_tables[3][grays[i]];
}

void ContrastAdjuster::adjustRow(int count, Pixa::RgbColor* colors) const
{
    // A null table means that channel stays as it is.
    const unsigned char* red = m_active[3] ? m_tables[3] : m_active[0] ? m_tables[0] : nullptr;
    const unsigned char* green = m_active[3] ? m_tables[3] : m_active[1] ? m_tables[1] : nullptr;
    const unsigned char* blue = m_active[3] ? m_tables[3] : m_active[2] ? m_tables[2] : nullptr;
    // With all three tables present, the loop needs no tests per pixel.
    if (red && green && blue) {
        for (int i = 0; i < count; ++i) {
            colors[i].red = red[colors[i].red];
            colors[i].green = green[colors[i].green];
            colors[i].blue = blue[colors[i].blue];
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (red)
            colors[i].red = red[colors[i].red];
        if (green)
            colors[i].green = green[colors[i].green];
        if (blue)
            colors[i].blue = blue[colors[i].blue];
    }
}

bool ContrastAdjuster::hasAdjustment() const
{
    return m_contrast[0] != 0.0 || m_contrast[1] != 0.0 || m_contrast[2] != 0.0 || m_contrast[3] != 0.0;
}

ColorAdjustInterface* ContrastAdjuster::clone() const
{
    return new ContrastAdjuster(*this);
}

bool ContrastAdjuster::setContrast(int channel, const double& contrast)
{
    if (channel < 0 || channel >= 4)
        return false;
    m_contrast[channel] = contrast;
    // A contrast of 0 only clears the flag and leaves the old table in place, so a table may be
    // read only while its flag is set.
    m_active[channel] = contrast != 0.0;
    if (m_active[channel])
        buildRamp(contrast, m_tables[channel]);
    // False means the channel now does nothing, which covers a contrast of 0 as well as an unknown
    // channel.
    return m_active[channel];
}

double ContrastAdjuster::contrast(int channel) const
{
    return channel >= 0 && channel < 4 ? m_contrast[channel] : 0.0;
}

}  // namespace PixaFilters
