#pragma once
// The decoder tool interface: what the image decoder and the mosaic tool ask of every tool
// that turns a region of an image at a resolution level into strips of interleaved samples
// (the generation 3 single-image and mosaic tools, the embedded generation 2 tool). The
// base holds only the strip height.

#include "mrsid/kit/level_geometry.h"
#include "mrsid/nb_lib_mg3kernel/mg3_geo_info.h"

#include <cstdint>

namespace Nimbrel {

class Mg3ProgressCallback;
class Mg3InterruptCallback;

class Mg3StripTool {
public:
    explicit Mg3StripTool(uint32_t initialStripHeight)
        : m_initialStripHeight(initialStripHeight), m_stripHeight(initialStripHeight)
    {
    }
    Mg3StripTool(const Mg3StripTool&) = delete;
    Mg3StripTool& operator=(const Mg3StripTool&) = delete;
    virtual ~Mg3StripTool();

    // Neither callback is owned.
    virtual void setProgressCallback(Mg3ProgressCallback* callback) = 0;
    virtual void setInterruptCallback(Mg3InterruptCallback* callback) = 0;
    // The rectangle of level (level - levelShift) at the level, clipped to the image there.
    virtual int32_t mapRegion(const Mg3Rect& rect, int32_t levelShift, Mg3Rect& out) = 0;
    virtual int32_t setRegion(const Mg3Rect& region, int8_t level) = 0;
    virtual void getRegion(Mg3Rect& region, int8_t& level) const = 0;
    virtual int32_t start() = 0;
    virtual bool hasMoreStrips() = 0;
    // The strip's rectangle and its samples, interleaved by pixel, rows of the rectangle's
    // width; the buffer stays valid until the next strip or finish.
    virtual int32_t nextStrip(Mg3Rect& rect, const uint8_t*& buffer, uint64_t& size) = 0;
    virtual int32_t finish() = 0;

    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;
    virtual uint8_t numLevels() const = 0;
    virtual uint16_t numBands() const = 0;
    virtual uint8_t bytesPerSample() const = 0;
    virtual bool hasGeoreference() const = 0;
    virtual double xResolution() const = 0;
    virtual double yResolution() const = 0;
    virtual double xUpperLeft() const = 0;
    virtual double yUpperLeft() const = 0;
    virtual double xLowerRight() const = 0;
    virtual double yLowerRight() const = 0;
    virtual double xExtent() const = 0;
    virtual double yExtent() const = 0;
    virtual bool hasTransparentPixel() const = 0;
    virtual const Mg3PixelValue& transparentPixel() const = 0;
    virtual bool hasBackgroundPixel() const = 0;
    virtual const Mg3PixelValue& backgroundPixel() const = 0;

    // False and no change for 0.
    bool setStripHeight(uint32_t height)
    {
        if (height == 0)
            return false;
        m_stripHeight = height;
        return true;
    }
    uint32_t stripHeight() const { return m_stripHeight; }
    uint32_t initialStripHeight() const { return m_initialStripHeight; }

private:
    uint32_t m_initialStripHeight;
    uint32_t m_stripHeight;
};

}  // namespace Nimbrel
