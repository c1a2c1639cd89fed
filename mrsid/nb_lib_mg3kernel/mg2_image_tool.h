#pragma once
// A generation 2 image embedded in a generation 3 container, seen as a decoder tool: the
// mosaic tool asks it the questions it asks its generation 3 tools and reads the region
// it wants strip by strip, each strip decoded by the generation 2 decoder into interleaved
// samples of the image's own colour space (gray, RGB or CMYK).

#include "mrsid/nb_lib_mg3kernel/mg3_strip_tool.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

class CompatStream;
class CompatSubStream;
class ImageDecoder;
class Mg2ImageReader;

class Mg2ImageTool : public Mg3StripTool {
public:
    // Takes the window stream over. Opens the image on it: the reader's failures (a kit
    // Exception) pass through.
    Mg2ImageTool(std::unique_ptr<CompatSubStream> window, uint32_t initialStripHeight);
    ~Mg2ImageTool() override;

    // The embedded image has no use for them.
    void setProgressCallback(Mg3ProgressCallback*) override {}
    void setInterruptCallback(Mg3InterruptCallback*) override {}
    // The rectangle of level 0 at level levelShift (or magnified for a negative shift),
    // clipped to the image there.
    int32_t mapRegion(const Mg3Rect& rect, int32_t levelShift, Mg3Rect& out) override;
    int32_t setRegion(const Mg3Rect& region, int8_t level) override;
    void getRegion(Mg3Rect& region, int8_t& level) const override;
    int32_t start() override;
    bool hasMoreStrips() override { return m_stripIndex < m_stripCount; }
    // The size counts a whole strip's rows even for a shorter last strip. The decoder's
    // failures (kit exceptions) pass through.
    int32_t nextStrip(Mg3Rect& rect, const uint8_t*& buffer, uint64_t& size) override;
    int32_t finish() override { return 0; }

    uint32_t width() const override { return m_width; }
    uint32_t height() const override { return m_height; }
    uint8_t numLevels() const override { return m_numLevels; }
    uint16_t numBands() const override { return m_numBands; }
    uint8_t bytesPerSample() const override { return m_bytesPerSample; }
    bool hasGeoreference() const override { return true; }
    double xResolution() const override { return m_xResolution; }
    double yResolution() const override { return m_yResolution; }
    double xUpperLeft() const override { return m_xOrigin; }
    double yUpperLeft() const override { return m_yOrigin; }
    double xLowerRight() const override { return m_xLowerRight; }
    double yLowerRight() const override { return m_yLowerRight; }
    double xExtent() const override { return m_xExtent; }
    double yExtent() const override { return m_yExtent; }
    bool hasTransparentPixel() const override { return false; }
    const Mg3PixelValue& transparentPixel() const override { return m_noPixel; }
    bool hasBackgroundPixel() const override { return false; }
    const Mg3PixelValue& backgroundPixel() const override { return m_noPixel; }

private:
    std::unique_ptr<CompatSubStream> m_window;
    std::unique_ptr<Mg2ImageReader> m_reader;
    std::unique_ptr<ImageDecoder> m_decoder;
    Mg3Rect m_region;
    int8_t m_level = 0;
    uint32_t m_stripIndex = 0;
    uint32_t m_stripCount = 0;
    Mg3PixelValue m_noPixel;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint16_t m_numBands = 0;
    uint8_t m_numLevels = 0;
    uint8_t m_bytesPerSample = 0;
    double m_xResolution = 0.0;
    double m_yResolution = 0.0;
    double m_xOrigin = 0.0;
    double m_yOrigin = 0.0;
    double m_xLowerRight = 0.0;
    double m_yLowerRight = 0.0;
    double m_xExtent = 0.0;
    double m_yExtent = 0.0;
    std::vector<uint8_t> m_strip;
};

// Makes decoder tools for windows of one stream.
class Mg3StripToolFactory {
public:
    virtual ~Mg3StripToolFactory() = default;
    // A new tool owned by the caller, or null.
    virtual std::unique_ptr<Mg3StripTool> create(int64_t start, int64_t length) = 0;
};

class Mg2ImageToolFactory : public Mg3StripToolFactory {
public:
    // The stream is not owned and must outlive every tool made.
    explicit Mg2ImageToolFactory(CompatStream& stream) : m_stream(&stream) {}

    // A tool with strip height 32 on the window of the stream, read big-endian. The
    // image's failures to open (kit exceptions) pass through.
    std::unique_ptr<Mg3StripTool> create(int64_t start, int64_t length) override;

private:
    CompatStream* m_stream;
};

}  // namespace Nimbrel
