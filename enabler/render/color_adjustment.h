#pragma once
// Brightness, contrast and fade of a displayed image (each 0 to 100; neutral 50, 50, 0)
// as 256-entry tone tables, appended to a row pipeline as a look-up stage.

#include "enabler/export.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/image_pixel.h"

// The exponent of one setting: 1 at 50, above 1 below it, between 0 and 1 above it;
// -1 marks the bottom of the scale and 0 the top.
VEXI_ENABLER_API double toneExponent(const double& setting);

struct VEXI_ENABLER_API ToneCurve {
    double brightnessExponent;
    double contrastExponent;

    // The adjusted level before rounding, within -0.5 to 255.5.
    double map(unsigned char level) const;
    // T[i] = map(i) + 0.5, truncated.
    void table(unsigned char out[256]) const;
};

// Appends a look-up stage for the settings: LUT8 for gray, LUT32 for RGB, a recoloured
// palette for palette pipelines. True when a stage was appended (pipeline then points at
// it and it owns the previous pipeline); false, pipeline untouched, for neutral settings
// and for bitonal or generic pipelines. The fade colour's alpha is not used.
VEXI_ENABLER_API bool appendColorAdjustment(const double& brightness, const double& contrast, const double& fade,
                                            Pixa::RgbColor fadeColor, Pixa::RowProviderInterface*& pipeline);
