/*
 * Computes the colours of a gradient between two or more stops at positions from 0 to 1, in RGB or
 * by way of HSV. The constructor checks the model, stores the stops in both forms and spaces them
 * evenly; setStopPositions() can move them. pixelAt() gives a gray level or a packed colour, built
 * from channelAt() for the channels and alphaAt() for alpha. channelAt() keeps the rounding error
 * of each channel for the next call, so results depend on the order of calls until clearCarries()
 * is used.
 */
#include "imaging/filters/library/gradient.h"

#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cmath>

namespace PixaFilters {
namespace {

using DMA = Pixa::DataModelAttributes;

// channelAt() derives the carry slot from these numbers, so they must stay consecutive.
enum Channel { kGray = 0, kRed = 1, kGreen = 2, kBlue = 3, kHue = 4, kSaturation = 5, kValue = 6 };

// Lies outside 0..359 and so cannot be mistaken for a real hue.
constexpr uint16_t kNoHue = 500;

HsvColor toHsv(const Pixa::RgbColor& c)
{
    const int high = std::max({c.red, c.green, c.blue});
    const int low = std::min({c.red, c.green, c.blue});
    HsvColor hsv;
    hsv.value = uint8_t(high);
    hsv.saturation = uint8_t(high == 0 ? 0 : (high - low) * 255 / high);
    // Saturation is 0 only when all three channels are equal, so delta below is never zero.
    if (hsv.saturation == 0) {
        hsv.hue = kNoHue;
        return hsv;
    }
    // Each sixth of the circle is measured from the strongest channel. For (255, 128, 0) that is
    // 128 / 255 * 60, which is cut to a hue of 30.
    const double delta = high - low;
    double h;
    if (c.red == high)
        h = (c.green - c.blue) / delta;
    else if (c.green == high)
        h = 2 + (c.blue - c.red) / delta;
    else
        h = 4 + (c.red - c.green) / delta;
    h *= 60;
    // Red strongest with more blue than green falls just below zero: (255, 0, 128) gives about -30
    // and becomes 329.
    if (h < 0)
        h += 360;
    hsv.hue = uint16_t(h);
    return hsv;
}

// The hue is reduced to a turn first: interpolating from a gray stop's hue of 500 leaves
// the circle, and the sector table has six rows only.
Pixa::RgbColor fromHsv(int hue, int saturation, int value, uint8_t alpha)
{
    if (saturation == 0)
        return Pixa::RgbColor(uint8_t(value), uint8_t(value), uint8_t(value), alpha);
    hue %= 360;
    if (hue < 0)
        hue += 360;
    const double h = hue / 60.0;
    // The sector picks which channel takes v, p, q or t. Hue 30 at full saturation and value is
    // sector 0 with f = 0.5, giving (255, 127, 0).
    const int sector = std::min(int(h), 5);
    const double f = h - sector;
    const double v = value / 255.0;
    const double s = saturation / 255.0;
    const double p = (1 - s) * v;
    const double q = (1 - s * f) * v;
    const double t = (1 - (1 - f) * s) * v;
    const double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    auto byte = [](double x) { return uint8_t(std::clamp(int(x * 255), 0, 255)); };
    return Pixa::RgbColor(byte(rgb[sector][0]), byte(rgb[sector][1]), byte(rgb[sector][2]), alpha);
}

}  // namespace

GradientInterpolator::~GradientInterpolator() = default;

double GradientInterpolator::interpolate(int, const double& position)
{
    return position;
}

// A null model, an unsupported model or a negative size returns early and leaves m_valid false. A
// mode other than the two HSV ones counts as RGB.
Gradient::Gradient(const Pixa::Size& size, const Pixa::DataModel* model, int mode, int numStops,
                   const Pixa::RgbColor* colors)
    : m_rowsRemaining(std::max(size.height, 0)), m_width(size.width), m_height(size.height),
      m_colorMode(mode == kHsvDownward || mode == kHsvUpward ? mode : kRgbMode),
      m_interpolator(&m_defaultInterpolator)
{
    if (!model)
        return;
    m_dataModel.reset(model->clone());
    const int type = m_dataModel->dataModelType();
    const DMA::PixelType basic = m_dataModel->basicPixelType();
    if (!(type == DMA::kRgbModel && basic == DMA::kThirtyTwoBit) && !(type == DMA::kGrayModel && basic == DMA::kEightBit))
        return;
    if (size.width < 0 || size.height < 0)
        return;
    m_bytesPerRow = DMA::bytesPerRow(m_width, basic);
    // There are two stops at the least from here on, so the division by m_stopCount - 1 below
    // cannot be by zero.
    if (numStops < 2 || !colors)
        m_stopColors = {Pixa::RgbColor(255, 255, 255, 0), Pixa::RgbColor(0, 0, 0, 0)};
    else
        m_stopColors.assign(colors, colors + numStops);
    m_stopCount = int32_t(m_stopColors.size());
    for (const Pixa::RgbColor& c : m_stopColors)
        m_stopHsv.push_back(toHsv(c));
    double position = 0;
    for (int i = 0; i < m_stopCount; ++i) {
        // The last position is set to exactly 1, because a sum of rounded steps such as 1/3 may
        // miss it.
        m_stopPositions.push_back(i == m_stopCount - 1 ? 1.0 : position);
        position += 1.0 / (m_stopCount - 1);
    }
    m_valid = true;
}

Gradient::~Gradient() = default;

int Gradient::rowsRemaining()
{
    return m_rowsRemaining;
}

Pixa::Size Gradient::size()
{
    return Pixa::Size(m_width, m_height);
}

const Pixa::DataModel* Gradient::dataModel()
{
    return m_dataModel.get();
}

bool Gradient::hasSpans()
{
    return m_spanCount > 0;
}

bool Gradient::getNextSpan(int& start, int& length)
{
    start = 0;
    length = m_width;
    return false;
}

void Gradient::reset() {}

int Gradient::numSpans()
{
    return m_spanCount;
}

int Gradient::bytesPerRow()
{
    return m_bytesPerRow;
}

bool Gradient::isValid()
{
    return m_valid;
}

// Returns 0 when the positions were taken, otherwise the number of stops expected. The ends are
// pinned to 0 and 1; the order of those between is not checked.
int Gradient::setStopPositions(int count, const double* positions)
{
    if (count != m_stopCount || !positions)
        return m_stopCount;
    m_stopPositions.assign(positions, positions + count);
    m_stopPositions.front() = 0.0;
    m_stopPositions.back() = 1.0;
    return 0;
}

// This moves the channel's carry on, just as getPixel() does for the channels it reads.
unsigned char Gradient::getValue(int channel, double position)
{
    return static_cast<unsigned char>(channelAt(channel, position));
}

void Gradient::getPixel(const double& position, Pixa::RgbColor& color)
{
    const uint8_t alpha = alphaAt(position);
    if (m_colorMode == kRgbMode) {
        color = Pixa::RgbColor(uint8_t(channelAt(kRed, position)), uint8_t(channelAt(kGreen, position)),
                               uint8_t(channelAt(kBlue, position)), alpha);
        return;
    }
    const int hue = channelAt(kHue, position);
    const int saturation = channelAt(kSaturation, position);
    const int value = channelAt(kValue, position);
    color = fromHsv(hue, saturation, value, alpha);
}

int Gradient::channelAt(int channel, double position)
{
    if (channel < kGray || channel > kValue || m_stopCount < 2)
        return 0;
    auto stopValue = [this, channel](int i) -> int {
        switch (channel) {
        case kGray:
        case kRed: return m_stopColors[size_t(i)].red;
        case kGreen: return m_stopColors[size_t(i)].green;
        case kBlue: return m_stopColors[size_t(i)].blue;
        case kHue: return m_stopHsv[size_t(i)].hue;
        case kSaturation: return m_stopHsv[size_t(i)].saturation;
        default: return m_stopHsv[size_t(i)].value;
        }
    };
    // The interpolator may bend the position for each channel separately; alphaAt() uses the
    // position unbent.
    const double t = m_interpolator->interpolate(channel, position);
    // Written as a negation so that a NaN also ends at the first stop.
    if (!(t > 0))
        return stopValue(0);
    if (t >= 1)
        return stopValue(m_stopCount - 1);
    int i = 0;
    // A segment excludes its start and includes its end. Two stops at the same position thus form
    // an empty segment that is never chosen, and the division below cannot be by zero.
    while (i + 1 < m_stopCount && !(m_stopPositions[size_t(i)] < t && t <= m_stopPositions[size_t(i) + 1]))
        ++i;
    // Positions that do not ascend leave no segment for t: the last stop stands.
    if (i + 1 >= m_stopCount)
        return stopValue(m_stopCount - 1);
    const double u = (t - m_stopPositions[size_t(i)]) / (m_stopPositions[size_t(i) + 1] - m_stopPositions[size_t(i)]);
    // Gray and red share slot 0; the other channels follow in order.
    double& carry = m_carries[channel == kGray ? 0 : channel - 1];
    const double a = stopValue(i);
    double b = stopValue(i + 1);
    double x;
    if (channel == kHue) {
        const double d = b - a;
        // Adding or taking off a turn forces the direction. Downward from 30 to 60 the target
        // becomes -300, so halfway lies at -135, which wraps to 225. Equal hues make a full turn.
        if (m_colorMode == kHsvDownward && d >= 0)
            b -= 360;
        else if (m_colorMode == kHsvUpward && d <= 0)
            b += 360;
        x = a + (b - a) * u + carry;
        if (x < 0)
            x += 360;
        else if (x >= 360)
            x -= 360;
    } else {
        x = std::clamp((b - a + 1) * u + a + carry, 0.0, 255.0);
    }
    // Rounds and keeps the remainder. A steady 12.75 yields 13, 13, 12, 13, which averages out
    // exactly. A hue of 359.6 can round to 360, which fromHsv() reduces to 0.
    const int result = int(x + 0.5);
    carry = x - result;
    return result;
}

// Alpha goes straight between the two stops, without a carry, so that stops of one alpha
// give exactly that alpha.
uint8_t Gradient::alphaAt(double position)
{
    if (m_stopCount < 2)
        return 0;
    const double t = position;
    if (!(t > 0))
        return m_stopColors.front().alpha;
    if (t >= 1)
        return m_stopColors.back().alpha;
    for (int i = 0; i + 1 < m_stopCount; ++i) {
        const double p0 = m_stopPositions[size_t(i)], p1 = m_stopPositions[size_t(i) + 1];
        if (p0 < t && t <= p1) {
            const double a = m_stopColors[size_t(i)].alpha, b = m_stopColors[size_t(i) + 1].alpha;
            // The added 0.5 rounds to nearest: a quarter of the way from 0 to 255 is 63.75, giving
            // 64.
            return uint8_t(std::clamp(int(a + (b - a) * (t - p0) / (p1 - p0) + 0.5), 0, 255));
        }
    }
    return m_stopColors.back().alpha;
}

// Makes the next run of pixels independent of what was computed before it.
void Gradient::clearCarries()
{
    std::fill(std::begin(m_carries), std::end(m_carries), 0.0);
}

uint32_t Gradient::pixelAt(double position)
{
    if (isGray())
        return uint32_t(channelAt(kGray, position) & 0xff);
    Pixa::RgbColor color;
    getPixel(position, color);
    return color.word();
}

bool Gradient::isGray() const
{
    return m_dataModel && m_dataModel->dataModelType() == DMA::kGrayModel;
}

// To be asked before a row is written: it also makes sure that the buffer holds a full row.
bool Gradient::canFill(const Pixa::DataBuffer& row) const
{
    return m_valid && row.numBytes() >= m_bytesPerRow && m_rowsRemaining > 0;
}

}  // namespace PixaFilters
