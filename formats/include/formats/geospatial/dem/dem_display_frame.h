#pragma once
// How a DEM frame shows its grid. The frames a DEM read file opens are also
// DemDisplayFrames (reach them with a dynamic_cast of the frame). Frame 0 starts in the
// raw-data mode, whose rows are the elevations as 32-bit floats; in every other display
// mode its rows are 32-bit RGBA colours of a ramp over the elevation, the slope or the
// aspect, optionally hill-shaded, and the frame declares an RGB data model. Frames 1 and 2
// stay gray thumbnails whatever their settings. Settings take effect with the next row
// iterator the frame makes.

#include "formats/framework/export.h"

#include <cstdint>

class TEV_FORMATS_API DemDisplayFrame {
public:
    enum DisplayMode : int32_t { kElevation = 0, kSlope = 1, kAspect = 2, kRawData = 3 };
    // Stepped: each colour holds one band of values; interpolated: colours 1 to n - 1 are
    // the breaks of a linear ramp from the lowest value to the highest; shade gradient:
    // with hill shading, from colour 1 in full shadow to colour 2 in full light.
    enum RampMode : int32_t { kStepped = 0, kInterpolated = 1, kShadeGradient = 2 };

    virtual ~DemDisplayFrame();

    virtual int displayMode() const = 0;
    virtual void setDisplayMode(int mode) = 0;
    virtual int rampMode() const = 0;
    virtual void setRampMode(int mode) = 0;
    virtual bool hillShading() const = 0;
    virtual void setHillShading(bool on) = 0;
    // Elevations are multiplied by it before slopes, aspects and shades are taken (5 at first).
    virtual float verticalExaggeration() const = 0;
    virtual void setVerticalExaggeration(float factor) = 0;
    // Ramp colours of 4 bytes each (red, green, blue, alpha); colour 0 is that of void
    // cells and of cells outside a profile. A ramp of fewer than 3 colours leaves the
    // default one: void (0, 0, 0, 0), then gray 50 to white, opaque.
    virtual int numRampColors() const = 0;
    virtual void getRampColors(uint8_t* rgba) const = 0;
    virtual void setRampColors(int count, const uint8_t* rgba) = 0;
};
