#pragma once
// The decoder tool of a container that holds several images: every image (generation 3
// packets or an embedded generation 2 image) is placed in the mosaic by its georeference,
// and each strip of the mosaic is its background with every image's share of the strip
// laid over it in list order, each image's key pixels left out.

#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_geo_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_image_element_decoder.h"
#include "mrsid/nb_lib_mg3kernel/mg3_strip_tool.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

class Mg3Container;
class Mg3Image;
class Mg3StripToolFactory;

class Mg3MosaicTool : public Mg3StripTool, public Mg3Tool {
public:
    // Nothing is owned; the factory makes the tools of embedded generation 2 images and
    // may be null.
    Mg3MosaicTool(Mg3Container& container, Mg3Image& mosaic, Mg3StripToolFactory* factory);
    ~Mg3MosaicTool() override;

    // 2010 the second time, for a container of one image, for an image whose pixels are
    // not the mosaic's size; the list's and the images' statuses pass.
    int32_t init();

    void setProgressCallback(Mg3ProgressCallback* callback) override { Mg3Tool::setProgressCallback(callback); }
    void setInterruptCallback(Mg3InterruptCallback* callback) override
    {
        Mg3Tool::setInterruptCallback(callback);
    }
    // The full-resolution rectangle at the level, within the mosaic.
    int32_t mapRegion(const Mg3Rect& rect, int32_t levelShift, Mg3Rect& out) override;
    int32_t setRegion(const Mg3Rect& region, int8_t level) override;
    void getRegion(Mg3Rect& region, int8_t& level) const override;
    // 2009 for a negative level: the mosaic is not magnified.
    int32_t start() override;
    // While the region has strips left: strips below or between the images are
    // background.
    bool hasMoreStrips() override { return m_stripIndex < m_stripCount; }
    int32_t nextStrip(Mg3Rect& rect, const uint8_t*& buffer, uint64_t& size) override;
    int32_t finish() override;

    uint32_t width() const override { return m_width; }
    uint32_t height() const override { return m_height; }
    uint8_t numLevels() const override;
    uint16_t numBands() const override { return m_numComponents; }
    uint8_t bytesPerSample() const override { return m_bytesPerSample; }
    bool hasGeoreference() const override;
    double xResolution() const override;
    double yResolution() const override;
    double xUpperLeft() const override;
    double yUpperLeft() const override;
    double xLowerRight() const override;
    double yLowerRight() const override;
    double xExtent() const override { return double(m_width) * xResolution(); }
    double yExtent() const override { return double(m_height) * yResolution(); }
    bool hasTransparentPixel() const override;
    const Mg3PixelValue& transparentPixel() const override;
    bool hasBackgroundPixel() const override;
    const Mg3PixelValue& backgroundPixel() const override;

    const std::vector<std::unique_ptr<Mg3ImageElementDecoder>>& elements() const { return m_elements; }

private:
    // The pixel's samples in the mosaic's layout; empty for a pixel without samples.
    std::vector<uint8_t> pixelBytes(const Mg3PixelValue& value) const;
    void compositeStrip(const Mg3ElementRows& rows, const Mg3Rect& destination, size_t element);

    Mg3Image* m_mosaic;
    Mg3Container* m_container;
    std::vector<std::unique_ptr<Mg3ElementDescriptor>> m_descriptors;
    std::vector<std::unique_ptr<Mg3ImageElementDecoder>> m_elements;
    std::vector<Mg3ElementOrigin> m_levelOrigins;
    std::vector<std::vector<uint8_t>> m_keys;
    uint16_t m_numComponents = 0;
    uint8_t m_bytesPerSample = 0;
    uint32_t m_pixelSize = 0;
    std::vector<uint8_t> m_strip;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    Mg3GeoInfo m_geo;
    Mg3Rect m_region;
    int8_t m_level = 0;
    uint32_t m_stripIndex = 0;
    uint32_t m_stripCount = 0;
    // The strip height of the current decode.
    uint32_t m_rows = 1;
    Mg3StripToolFactory* m_factory;
};

}  // namespace Nimbrel
