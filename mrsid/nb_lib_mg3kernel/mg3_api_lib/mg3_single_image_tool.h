#pragma once
// The decoder tool of a container that holds one generation 3 image: maps the requested
// region to the decode level, builds a wavelet strip decoder for exactly the rectangle
// needed and hands out its rows strip by strip.

#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_plane_store_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_strip_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <cstdint>
#include <memory>

namespace Nimbrel {

class DecodeBase;
class Mg3Image;
class Mg3WaveletStripDecoder;

// The sample type a decode with an output shift produces before it is shifted into the
// image's own type.
Mg3DataType chooseOutputDataType(Mg3DataType type, int32_t dynamicRangeMax);
// Rewrites `count` samples of the decoded type in place in the image's type, shifted by
// s (s > 0 rounds down by 2^s, s < 0 scales up). Pairs without a rewrite throw
// UnimplementedException.
void applyOutputShift(void* samples, std::size_t count, int8_t shift, Mg3DataType decoded, Mg3DataType image);

class Mg3SingleImageTool : public Mg3StripTool, public Mg3PlaneStoreTool {
public:
    // The setup is not owned and must outlive the tool.
    explicit Mg3SingleImageTool(Mg3PlaneStoreSetup& setup);
    ~Mg3SingleImageTool() override;

    // The plane store part's status; kernels "5-3 VH", "9-7 VH" and unknown kernels throw
    // UnimplementedException.
    int32_t init();

    void setProgressCallback(Mg3ProgressCallback* callback) override;
    void setInterruptCallback(Mg3InterruptCallback* callback) override;
    int32_t mapRegion(const Mg3Rect& rect, int32_t levelShift, Mg3Rect& out) override;
    // 2009 for a level below 0 or beyond the image's levels, or a region that misses the
    // image at the level.
    int32_t setRegion(const Mg3Rect& region, int8_t level) override;
    void getRegion(Mg3Rect& region, int8_t& level) const override;
    // Also 2010 for periodic boundaries, which no strip decoder here reads.
    int32_t start() override;
    bool hasMoreStrips() override { return m_stripIndex < m_stripCount; }
    int32_t nextStrip(Mg3Rect& rect, const uint8_t*& buffer, uint64_t& size) override;
    int32_t finish() override;

    uint32_t width() const override;
    uint32_t height() const override;
    uint8_t numLevels() const override;
    uint16_t numBands() const override;
    uint8_t bytesPerSample() const override;
    bool hasGeoreference() const override;
    double xResolution() const override;
    double yResolution() const override;
    double xUpperLeft() const override;
    double yUpperLeft() const override;
    double xLowerRight() const override;
    double yLowerRight() const override;
    double xExtent() const override;
    double yExtent() const override;
    bool hasTransparentPixel() const override;
    const Mg3PixelValue& transparentPixel() const override;
    bool hasBackgroundPixel() const override;
    const Mg3PixelValue& backgroundPixel() const override;

    int32_t computeRegion();
    const Mg3Rect& decodeRect() const { return m_decodeRect; }
    uint32_t stripCount() const { return m_stripCount; }

private:
    int32_t wrapPeriodic(Mg3Rect& support, Mg3Rect& region, const Mg3Size& levelSize) const;
    int32_t createStripDecoder();
    void dropStripDecoder();
    int8_t headerShift() const;
    Mg3Image& image() const;

    bool m_cmyk = false;
    bool m_cmykProcessed = false;
    bool m_multispectral = false;
    uint8_t m_levels = 0;
    Mg3Rect m_support;
    int32_t m_transformMode = 0;
    std::unique_ptr<Mg3WaveletStripDecoder> m_stripDecoder;
    std::unique_ptr<DecodeBase> m_decodeBase;
    Mg3Rect m_decodeRect;
    Mg3Rect m_region;
    int8_t m_level = 0;
    uint8_t m_effectiveLevel = 0;
    Mg3Size m_levelSize;
    Mg3Rect m_regionAtLevel;
    uint8_t* m_stripBuffer = nullptr;
    Mg3Rect m_strip;
    Mg3Rect m_relative;
    uint32_t m_stripCount = 0;
    uint32_t m_stripIndex = 0;
    Mg3DataType m_outputType = Mg3DataType::kNone;
    Mg3PixelValue m_noPixel;
};

}  // namespace Nimbrel
