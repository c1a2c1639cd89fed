/*
 * Colours rows of elevations by class. The data model holds a void colour, the class colours and
 * their upper breaks, and for an RGB target it copies them with its settings into a new filter.
 * The base filter's constructor builds the chain: elevations go straight through or become slope
 * or aspect, and with hillshade on a second branch of the same rows feeds a shade filter. The
 * derived filter initialises its output only once that chain is ready. Each row request then pulls
 * one value row and, if shaded, one shade row, and turns them into RGBA cell by cell.
 */
#include "enabler/dem/viz_filter.h"

#include "enabler/dem/area_filters.h"
#include "enabler/dem/float_rows.h"
#include "enabler/dem/split_filter.h"
#include "imaging/core/models/rgb_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

using DMA = Pixa::DataModelAttributes;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// The hillshade and the value filter read the elevations through one split window of
// this many rows, so that the source is read once.
constexpr uint32_t kSplitRows = 5;

// Distance from the nearer end of the byte range: 240 gives 15, 10 gives 10.
uint8_t channelMargin(uint8_t c)
{
    return std::min<uint8_t>(c, uint8_t(255 - c));
}

void shift(Pixa::RgbColor& c, int by)
{
    // The casts keep the low eight bits, so a sum outside 0 to 255 wraps instead of clamping.
    // Alpha is not touched.
    c.red = uint8_t(c.red + by);
    c.green = uint8_t(c.green + by);
    c.blue = uint8_t(c.blue + by);
}

// A shade factor fit for scaling a byte: within 0 to 1, and 0 for what is no number.
float clampShade(float s)
{
    // A NaN fails every comparison, so this one test sends it to 0 together with the negative
    // factors.
    return s >= 0 ? std::min(s, 1.0f) : 0.0f;
}

// Gray levels and palette indices of one band are values the classes colour, as
// elevations are: the model calls them values of no colour model of their own, so that a
// pipeline asks it for their colours instead of showing the levels or the palette's own.
DMA::DataModelType valueModelType(const Pixa::DataModel& source)
{
    const DMA::DataModelType type = source.dataModelType();
    return type == DMA::kGrayModel || type == DMA::kPaletteModel ? DMA::kGeneric : type;
}

}  // namespace

VexiDemDataModel::VexiDemDataModel(bool hillshade, bool interpolate, int displayMode, int n,
                                   const Pixa::RgbColor* colors, const double* ranges,
                                   const Pixa::DataModel& source)
    : Pixa::DataModel(valueModelType(source), source.basicPixelType(), source.bitsUsed()),
      m_hillshade(hillshade), m_interpolate(interpolate), m_displayMode(displayMode)
{
    // Without classes both tables stay empty. Such a model still converts to RGB, but the filter
    // it builds finds no colours and delivers no rows.
    if (n >= 1 && colors && ranges)
        setColorTable(n, colors, ranges);
}

// The tables are copied as they stand instead of being rebuilt by setColorTable, which would reset
// the light angle and make a second ramp out of the first.
VexiDemDataModel::VexiDemDataModel(const VexiDemDataModel& other)
    : Pixa::DataModel(other), Pixa::ColorModelInterface(), m_hillshade(other.hillshade()),
      m_interpolate(other.interpolate()), m_displayMode(other.displayMode()), m_zFactor(other.zFactor()),
      m_cellWidth(other.cellWidth()), m_cellHeight(other.cellHeight()), m_baseAngle(other.baseAngle()),
      m_angleDirection(other.angleDirection()), m_lightAngle(other.lightAngle()), m_colors(other.m_colors),
      m_ranges(other.m_ranges)
{
}

VexiDemDataModel::~VexiDemDataModel() = default;

VexiDemDataModel* VexiDemDataModel::clone() const
{
    return new VexiDemDataModel(*this);
}

bool VexiDemDataModel::isCompatiblePixelType(PixelType type) const
{
    return type == DMA::kEightBit || type == DMA::kSixteenBit || type == DMA::kThirtyTwoBit;
}

// Needs n of at least 1 and both arrays, which the constructor checks. Entry 0 is the void colour
// and class k sits at entry k + 1; a single class under hillshade takes two entries instead, the
// dark and the light end of its ramp.
void VexiDemDataModel::setColorTable(int n, const Pixa::RgbColor* colors, const double* ranges)
{
    setLightAngle(0);
    const bool shadedSingle = n == 1 && m_hillshade;
    m_colors.assign(size_t(shadedSingle ? 3 : n + 1), Pixa::RgbColor(0, 0, 0, 0));
    std::copy(colors, colors + n, m_colors.begin() + 1);
    if (shadedSingle) {
        // The dark and the light end of a ramp around the one colour, at least 25 levels
        // from it; a colour too near black or white is first moved away from that end.
        const Pixa::RgbColor c = colors[0];
        // The margin is how far all three channels can move both ways without leaving the byte
        // range. For (100, 150, 200) it is 55, so the ramp runs from (45, 95, 145) to (155, 205,
        // 255).
        int d = std::min({channelMargin(c.red), channelMargin(c.green), channelMargin(c.blue)});
        Pixa::RgbColor low = c;
        if (d < 25) {
            d = 25;
            // The first channel found near an end decides the direction, and the break keeps the
            // colour from being moved twice. (240, 240, 240) moves to 215 in each channel, which
            // gives a ramp from 190 to 240.
            for (uint8_t channel : {c.red, c.green, c.blue}) {
                if (channel > 230) {
                    shift(low, -25);
                    break;
                }
                if (channel < 25) {
                    shift(low, 25);
                    break;
                }
            }
        }
        // At this point low still holds the centre of the ramp, so high has to be taken from it
        // before low is darkened.
        Pixa::RgbColor high = low;
        shift(high, d);
        shift(low, -d);
        low.alpha = high.alpha = c.alpha;
        m_colors[1] = low;
        m_colors[2] = high;
    }
    // The void colour must differ from every colour of the ramp.
    Pixa::RgbColor& voidColor = m_colors[0];
    auto clashes = [&] {
        return std::find(m_colors.begin() + 1, m_colors.begin() + 1 + n, voidColor) != m_colors.begin() + 1 + n;
    };
    // Candidates count up through blue, then green, then red: k = 1 gives (0, 0, 1) and k = 256
    // gives (0, 1, 0), with alpha kept at 0. No two candidates are equal, so n colours can rule
    // out at most n of them and the search ends soon.
    for (uint32_t k = 1; clashes(); ++k) {
        voidColor = Pixa::RgbColor(uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k), 0);
        if (voidColor.red == 255 && voidColor.green == 255 && voidColor.blue == 255) {
            voidColor = Pixa::RgbColor(0, 0, 0, 0);
            break;
        }
    }
    // The breaks are narrowed to float, the type of the cell values they are compared with, so
    // getRanges returns the rounded numbers.
    m_ranges.assign(ranges, ranges + n);
}

// Keeps the magnitude only; the two cell sizes are treated the same way.
void VexiDemDataModel::setZFactor(double z)
{
    m_zFactor = std::fabs(z);
}

void VexiDemDataModel::setCellWidth(double w)
{
    m_cellWidth = std::fabs(w);
}

void VexiDemDataModel::setCellHeight(double h)
{
    m_cellHeight = std::fabs(h);
}

void VexiDemDataModel::setLightAngle(double radians)
{
    if (!std::isfinite(radians))
        radians = 0;  // no turn brings it into range
    // fmod keeps the sign of its argument, so a negative angle needs one more turn: -pi/2 stays
    // -pi/2 here and becomes 3 pi/2 below.
    radians = std::fmod(radians, kTwoPi);
    if (radians < 0)
        radians += kTwoPi;
    // A tiny negative angle plus a full turn can round to exactly 2 pi, which lies outside the
    // half-open range.
    if (radians >= kTwoPi)
        radians = 0;
    m_lightAngle = radians;
}

// The caller provides room for numColors() entries; likewise numRanges() entries for getRanges.
void VexiDemDataModel::getColors(Pixa::RgbColor* out) const
{
    std::copy(m_colors.begin(), m_colors.end(), out);
}

void VexiDemDataModel::getRanges(double* out) const
{
    std::copy(m_ranges.begin(), m_ranges.end(), out);
}

bool VexiDemDataModel::canConvertTo(const Pixa::ColorModelInterface* target) const
{
    return modelTypeOf(target) == DMA::kRgbModel;
}

Pixa::RowProviderInterface* VexiDemDataModel::getModelConversionTo(const Pixa::ColorModelInterface* target,
                                                                   Pixa::RowProviderInterface* input) const
{
    // When no conversion applies, the caller gets its own pointer back with nothing wrapped around
    // it.
    if (!canConvertTo(target) || !input || !VexiDem::holdsElevations(input->dataModel()))
        return input;
    // The settings are a snapshot: changing the model afterwards does not affect a filter already
    // handed out.
    VexiDemVizSettings settings;
    settings.hillshade = m_hillshade;
    settings.interpolate = m_interpolate;
    settings.displayMode = m_displayMode;
    settings.zFactor = m_zFactor;
    settings.cellWidth = m_cellWidth;
    settings.cellHeight = m_cellHeight;
    settings.baseAngle = m_baseAngle;
    settings.angleDirection = m_angleDirection;
    settings.lightAngle = m_lightAngle;
    return new VexiDemViz32Filter(VexiDem::floatRows(input), settings, numColors(), m_colors.data(), numRanges(),
                                  m_ranges.data());
}

// Conversion goes one way, from values to colours, so the counterpart below passes its input
// through.
bool VexiDemDataModel::canConvertFrom(const Pixa::ColorModelInterface*) const
{
    return false;
}

Pixa::RowProviderInterface* VexiDemDataModel::getModelConversionFrom(const Pixa::ColorModelInterface*,
                                                                     Pixa::RowProviderInterface* input) const
{
    return input;
}

VexiDemVizFilter::VexiDemVizFilter(Pixa::RowProviderInterface* input, const VexiDemVizSettings& settings,
                                   int numColors, const Pixa::RgbColor* colors, int numRanges, const float* ranges)
    : m_settings(settings)
{
    // Settings can also be filled in without the model's setters, so the sign is dropped here
    // again.
    m_settings.zFactor = std::fabs(settings.zFactor);
    // The last condition keeps four bytes per cell, plus the rounding up to a multiple of 8 below,
    // within an int.
    const bool usable = input && colors && ranges && numColors >= 1 && numRanges >= 1 &&
                        VexiDem::holdsElevations(modelOfAdopted(input)) &&
                        int64_t(std::max(input->size().width, 0)) * 4 <= INT32_MAX - 16;
    if (!usable) {
        // Kept, so that it goes with the filter, but never read.
        connect(input);
        return;
    }
    Pixa::RowProviderInterface* elevations = VexiDem::floatRows(input);
    // Has to come before the shade filter is built, because that filter is given m_light.
    computeLightVector();
    const Pixa::Size size = elevations->size();
    // Rounded up to a multiple of 8 bytes: a width of 3 needs 12 bytes and gets 16.
    const int rowBytes = int((int64_t(std::max(size.width, 0)) * 4 + 7) / 8 * 8);
    m_valueRow.setSize(rowBytes);
    m_shadeRow.setSize(rowBytes);
    m_colors.assign(colors, colors + numColors);
    m_ranges.assign(ranges, ranges + numRanges);
    // Decides whether rangeIndex may use a binary search.
    m_sortedRanges = std::is_sorted(m_ranges.begin(), m_ranges.end());

    Pixa::RowProviderInterface* source = elevations;
    Pixa::RowProviderInterface* shade = nullptr;
    if (m_settings.hillshade) {
        // The first branch feeds the value chain and the second the shade filter. The copy shares
        // the first one's root, and neither has read a row yet, so both start at the top.
        auto* first = new VexiDemSplitFilter(elevations, kSplitRows);
        auto* second = new VexiDemSplitFilter(*first);
        source = first;
        shade = new VexiDemShadeFilter(second, m_settings.cellWidth, m_settings.cellHeight, m_settings.zFactor,
                                       m_light);
    }
    const double cw = m_settings.cellWidth;
    const double ch = m_settings.cellHeight;
    Pixa::RowProviderInterface* value = source;
    switch (m_settings.displayMode) {
    case VexiDemDataModel::kSlopeDegrees:
        value = new VexiDemSlopeFilter(source, cw, ch, VexiDemSlopeFilter::kDegrees);
        break;
    case VexiDemDataModel::kSlopePercent:
        value = new VexiDemSlopeFilter(source, cw, ch, VexiDemSlopeFilter::kPercent);
        break;
    case VexiDemDataModel::kAspect:
        value = new VexiDemAspectFilter(source, cw, ch, m_settings.baseAngle,
                                        m_settings.angleDirection == 1 ? VexiDemAspectFilter::kCounterclockwise
                                                                       : VexiDemAspectFilter::kClockwise);
        break;
    // Plain elevation, like an unknown mode, shows the source rows as they are.
    default:
        break;
    }
    // The order matters: readInputRows takes the values from input 0 and the shades from input 1.
    connect(value);
    if (shade)
        connect(shade);
    m_ready = true;
}

VexiDemVizFilter::~VexiDemVizFilter() = default;

int VexiDemVizFilter::rowsRemaining()
{
    return isInitialised() ? size().height - m_rowsDelivered : 0;
}

void VexiDemVizFilter::getColors(Pixa::RgbColor* out) const
{
    std::copy(m_colors.begin(), m_colors.end(), out);
}

void VexiDemVizFilter::getRanges(float* out) const
{
    std::copy(m_ranges.begin(), m_ranges.end(), out);
}

// Light travels from a source in the direction of the light angle turned back by 45
// degrees (north-west for angle 0), 54 degrees below the horizon's normal.
void VexiDemVizFilter::computeLightVector()
{
    // The horizontal part has length 1 before scaling, so dividing by the length gives a unit
    // vector. Light angle 0 yields about (0.55, -0.55, -0.63).
    const double a = m_settings.lightAngle - std::numbers::pi / 4;
    const double s = std::sin(-0.6 * std::numbers::pi / 2);
    const double length = std::sqrt(1 + s * s);
    m_light = Pixa::Point3d{std::cos(a) / length, std::sin(a) / length, s / length};
}

// With breaks 10, 20, 30, a value of 20 gives 1, 20.5 gives 2 and 31 gives 3. In an unsorted list
// the first break in list order that reaches v wins.
int VexiDemVizFilter::rangeIndex(float v) const
{
    // NaN counts as above all breaks. Without this test the binary search would return 0 for it
    // and the linear one the range count.
    if (std::isnan(v))
        return int(m_ranges.size());
    if (m_sortedRanges)
        return int(std::lower_bound(m_ranges.begin(), m_ranges.end(), v) - m_ranges.begin());
    return int(std::find_if(m_ranges.begin(), m_ranges.end(), [v](float r) { return r >= v; }) - m_ranges.begin());
}

float VexiDemVizFilter::visibleValue(float v) const
{
    if (v == kVexiVoidFloat || m_colors.empty())
        return v;
    // Class k has its colour at entry k + 1; a value above the last break shares the last entry.
    // getNextRow picks the entry for its transparency test in the same way.
    const size_t entry = std::min<size_t>(size_t(rangeIndex(v)) + 1, m_colors.size() - 1);
    return m_colors[entry].alpha == 0 ? kVexiVoidFloat : v;
}

// Both inputs advance in the same call, so the two branches of the split window do not drift
// further apart from row to row.
bool VexiDemVizFilter::readInputRows()
{
    if (!m_ready || rowsRemaining() <= 0)
        return false;
    input(0)->getNextRow(m_valueRow);
    if (m_settings.hillshade)
        input(1)->getNextRow(m_shadeRow);
    ++m_rowsDelivered;
    return true;
}

VexiDemViz32Filter::VexiDemViz32Filter(Pixa::RowProviderInterface* input, const VexiDemVizSettings& settings,
                                       int numColors, const Pixa::RgbColor* colors, int numRanges,
                                       const float* ranges)
    : VexiDemVizFilter(input, settings, numColors, colors, numRanges, ranges)
{
    // If the base constructor rejected its arguments, init is skipped and rowsRemaining stays at
    // 0. The this-> is needed because the parameter hides the method input.
    if (ready())
        init(this->input(0)->size(), Pixa::RgbModel());
}

VexiDemViz32Filter::~VexiDemViz32Filter() = default;

void VexiDemViz32Filter::getNextRow(Pixa::DataBuffer& row)
{
    // The input is read before the buffer is checked, so a call with a missing or short buffer
    // still uses up a row.
    if (!readInputRows())
        return;
    const int width = size().width;
    if (!row.data() || row.numBytes() < 4 * width)
        return;
    const std::vector<Pixa::RgbColor>& entries = colors();
    const std::vector<float>& breaks = ranges();
    const int n = int(breaks.size());
    const int last = int(entries.size()) - 1;
    const bool shaded = hillshade();
    const bool smooth = interpolate();
    const float* value = values();
    const float* shade = shades();
    Pixa::RgbColor* out = reinterpret_cast<Pixa::RgbColor*>(row.data());
    for (int x = 0; x < width; ++x) {
        const float v = value[x];
        if (v == kVexiVoidFloat) {
            out[x] = entries[0];
            continue;
        }
        const int k = rangeIndex(v);
        // Tested before any blending or shading, so a cell of a transparent class takes the void
        // colour unshaded, even when interpolation is on.
        if (entries[size_t(std::min(k + 1, last))].alpha == 0) {
            out[x] = entries[0];
            continue;
        }
        // A single class is shaded by moving along its ramp, not by darkening towards black: from
        // 45 to 155 a shade of 0.5 gives 100, and a shade of 0 still gives 45.
        if (n == 1) {
            Pixa::RgbColor c = entries[1];
            if (shaded && last >= 2) {
                const float s = clampShade(shade[x]);
                const Pixa::RgbColor& high = entries[2];
                c.red = uint8_t(c.red + int((high.red - c.red) * s));
                c.green = uint8_t(c.green + int((high.green - c.green) * s));
                c.blue = uint8_t(c.blue + int((high.blue - c.blue) * s));
            }
            out[x] = c;
            continue;
        }
        Pixa::RgbColor c;
        // Below the first break there is no lower neighbour to blend with, so the first class
        // stays flat even when interpolating.
        if (!smooth || k == 0) {
            c = entries[size_t(std::min(k + 1, n))];
        } else if (k >= n) {
            c = entries[size_t(last)];
        } else {
            // Break k is the first to reach v, so break k - 1 lies below v and the divisor is
            // above zero. With breaks 10 and 20, a value of 15 gives t = 0.5, halfway between the
            // first two class colours; at 20 the second is reached in full.
            const double t = (double(v) - breaks[size_t(k - 1)]) / (double(breaks[size_t(k)]) - breaks[size_t(k - 1)]);
            const Pixa::RgbColor& a = entries[size_t(k)];
            const Pixa::RgbColor& b = entries[size_t(k + 1)];
            c.red = uint8_t(a.red + int((b.red - a.red) * t));
            c.green = uint8_t(a.green + int((b.green - a.green) * t));
            c.blue = uint8_t(a.blue + int((b.blue - a.blue) * t));
            c.alpha = uint8_t(a.alpha + int((b.alpha - a.alpha) * t));
        }
        // Scales the colour towards black and leaves alpha alone: a channel of 200 at shade 0.5
        // becomes 100.
        if (shaded) {
            const float s = clampShade(shade[x]);
            c.red = uint8_t(int(c.red * s));
            c.green = uint8_t(int(c.green * s));
            c.blue = uint8_t(int(c.blue * s));
        }
        out[x] = c;
    }
}

void VexiDemViz32Filter::convertColor(Pixa::ImagePixel& pixel)
{
    if (pixel.type != DMA::kThirtyTwoBit)
        return;
    // The low 32 bits of the pixel hold the bit pattern of a float, so they are copied over, not
    // converted as a number. Pixels of other types were left unchanged above.
    const uint32_t bits = uint32_t(pixel.value);
    float v;
    std::memcpy(&v, &bits, 4);
    const Pixa::RgbColor c = v == kVexiVoidFloat && numColors() > 0 ? colors()[0] : Pixa::RgbColor(0, 0, 0, 255);
    pixel = Pixa::ImagePixel(DMA::kRgb, c.word());
}
