/*
 * Turns brightness, contrast and fade into look-up tables and puts them on a row pipeline.
 * appendColorAdjustment gets one exponent for each of brightness and contrast from toneExponent,
 * lets ToneCurve make 256 levels of them and then blends in the fade colour. The pipeline's model
 * decides the stage; for palettes the entries change and not the pixel indexes. The exponents -1
 * and 0 are markers, not powers, and ToneCurve::map has to test for them before it calls pow.
 */
#include "enabler/render/color_adjustment.h"

#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/internal/pixel_filters.h"
#include "imaging/filters/library/look_up_tables.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTolerance = 1e-10;
// Levels 0 and 255 sit this far inside the open interval (0, 1) of the curve, so that
// the power curves never see 0 or 1 themselves.
constexpr double kMargin = 0.05;
// 255.1 in all: level 0 lies at 0.05 / 255.1 and level 255 at 255.05 / 255.1.
const double kScale = 255 + 2 * kMargin;
const double kHalfScale = kScale * 0.5;

using DMA = Pixa::DataModelAttributes;

// The blend of a tone towards a fade colour channel, percent of the way.
unsigned char faded(double tone, double channel, double fade)
{
    // Tone 200 faded 25 percent towards channel 0 gives 200 * 75 * 0.01 = 150.
    return static_cast<unsigned char>(std::trunc((channel * fade + tone * (100 - fade)) * 0.01 + 0.5));
}

}  // namespace

double toneExponent(const double& setting)
{
    if (std::fabs(setting - 50) <= kTolerance)
        return 1.0;
    // At 0 the formula below would divide by log(1), which is 0, and at 100 it would need log(0),
    // so both ends return markers instead.
    if (setting < kTolerance)
        return -1.0;
    if (setting > 100 - kTolerance)
        return 0.0;
    // The power that takes (100 - setting) / 100 to one half: 75 gives 0.5, and 25 gives about
    // 2.41.
    return std::log(0.5) / std::log((100 - setting) * 0.01);
}

double ToneCurve::map(unsigned char level) const
{
    const double r = 1 / kScale;
    const double x = (level + kMargin) * r;
    double y;
    if (std::fabs(brightnessExponent - 1) <= kTolerance)
        y = x;
    else if (brightnessExponent == 0)
        y = (kMargin + 255) * r;
    else if (brightnessExponent == -1)
        y = kMargin * r;
    else
        y = std::pow(x, brightnessExponent);

    if (std::fabs(contrastExponent - 1) <= kTolerance) {
        const double v = kScale * y - kMargin;
        return v <= 0 ? 0 : v >= 255 ? 255 : v;
    }
    // Full contrast is a threshold at the middle: each level becomes 0 or 255.
    if (contrastExponent == 0)
        return y < 0.5 ? 0 : 255;
    // No contrast is one flat tone, which table rounds to 128.
    if (contrastExponent == -1)
        return 127.5;
    // The distance from the middle is stretched to 0 to 1, raised and scaled back. With exponent
    // 0.5, y = 0.625 gives 0.25, then 0.5, so d is 63.775 and the level 191.275.
    const double d = kHalfScale * std::pow(2 * std::fabs(y - 0.5), contrastExponent);
    if (y < 0.5) {
        const double v = 127.5 - d;
        // Together with the upper limit below this keeps the value plus 0.5 above 0 and under 256,
        // so that table's conversion to a byte cannot overflow.
        return v <= kTolerance - 0.5 ? kTolerance - 0.5 : v;
    }
    const double v = 127.5 + d;
    return v >= 255.5 - kTolerance ? 255.5 - kTolerance : v;
}

void ToneCurve::table(unsigned char out[256]) const
{
    for (int i = 0; i < 256; ++i)
        out[i] = static_cast<unsigned char>(std::trunc(map(static_cast<unsigned char>(i)) + 0.5));
}

bool appendColorAdjustment(const double& brightness, const double& contrast, const double& fade,
                           Pixa::RgbColor fadeColor, Pixa::RowProviderInterface*& pipeline)
{
    if (std::fabs(brightness - 50) < kTolerance && std::fabs(contrast - 50) < kTolerance && fade == 0)
        return false;
    if (!pipeline)
        return false;
    const ToneCurve curve{toneExponent(brightness), toneExponent(contrast)};
    unsigned char tone[256];
    curve.table(tone);

    const Pixa::DataModel* model = pipeline->dataModel();
    if (!model)
        return false;
    switch (model->dataModelType()) {
    case DMA::kGrayModel: {
        unsigned char gray[256];
        for (int i = 0; i < 256; ++i) {
            // A gray row cannot hold a coloured fade, so each channel is faded separately and the
            // three are weighed into one gray level.
            if (fade > 0) {
                const double r = faded(tone[i], fadeColor.red, fade);
                const double g = faded(tone[i], fadeColor.green, fade);
                const double b = faded(tone[i], fadeColor.blue, fade);
                gray[i] = static_cast<unsigned char>(std::trunc(b * 0.114 + g * 0.587 + r * 0.299 + 0.5));
            } else {
                // The weights add up to 1, so without fade the level is tone[i] itself.
                gray[i] = static_cast<unsigned char>(
                    std::trunc(tone[i] * 0.114 + tone[i] * 0.587 + tone[i] * 0.299 + 0.5));
            }
        }
        pipeline = new PixaFilters::LUT8(pipeline, gray, 256);
        return true;
    }
    case DMA::kRgbModel: {
        unsigned char red[256], green[256], blue[256];
        for (int i = 0; i < 256; ++i) {
            red[i] = fade > 0 ? faded(tone[i], fadeColor.red, fade) : tone[i];
            green[i] = fade > 0 ? faded(tone[i], fadeColor.green, fade) : tone[i];
            blue[i] = fade > 0 ? faded(tone[i], fadeColor.blue, fade) : tone[i];
        }
        pipeline = new PixaFilters::LUT32(pipeline, red, green, blue, 256);
        return true;
    }
    case DMA::kPaletteModel: {
        const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model);
        if (!palette)
            return false;
        // Keeps the count within the fixed array below.
        const int n = std::clamp(palette->numEntries(), 0, Pixa::RgbPaletteModel::kMaxEntries);
        Pixa::RgbColor entries[Pixa::RgbPaletteModel::kMaxEntries];
        palette->getEntries(0, n, entries);
        for (int i = 0; i < n; ++i) {
            Pixa::RgbColor& e = entries[i];
            Pixa::RgbColor t(tone[e.red], tone[e.green], tone[e.blue], e.alpha);
            if (fade > 0) {
                t.red = faded(t.red, fadeColor.red, fade);
                t.green = faded(t.green, fadeColor.green, fade);
                t.blue = faded(t.blue, fadeColor.blue, fade);
            } else {
                t.alpha = 255;
            }
            e = t;
        }
        const Pixa::RgbPaletteModel recoloured(n, entries);
        pipeline = new InternalFilters::SetPalette(pipeline, recoloured);
        return true;
    }
    default: return false;
    }
}
