#pragma once
// One image of a mosaic: opens the image's own decode chain (the generation 3 tool for a
// packet image, the embedded generation 2 tool for an MG2Image element), works out where
// the image lies in the mosaic, and hands out the image's rows of each strip the mosaic
// asks for, at any level, through a strip reader and a row store.

#include "mrsid/kit/level_geometry.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_strip_reader.h"
#include "mrsid/nb_lib_mg3kernel/mg3_element_descriptor.h"

#include <cstdint>
#include <memory>

namespace Nimbrel {

class Mg3Container;
class Mg3ContainerImage;
class Mg3GeoInfo;
class Mg3PixelValue;
class Mg3PlaneStoreSetup;
class Mg3StripTool;
class Mg3StripToolFactory;

// The element's answer to a row request: rows of rect's width, rowBytes apart.
struct Mg3ElementRows {
    const uint8_t* rows = nullptr;
    uint64_t rowBytes = 0;
    Mg3Rect rect;
};

// An element's upper-left corner in the mosaic's pixels.
struct Mg3ElementOrigin {
    int32_t x = 0;
    int32_t y = 0;
};

// Where an element lies on the ground: corners and resolution, all 0 without
// georeference.
struct Mg3ElementGeo {
    double xUpperLeft = 0.0;
    double yUpperLeft = 0.0;
    double xLowerRight = 0.0;
    double yLowerRight = 0.0;
    double xResolution = 0.0;
    double yResolution = 0.0;
};

class Mg3ImageElementDecoder {
public:
    // Neither the container, the descriptor, the factory nor the mosaic's georeference
    // is owned; all must outlive the decoder. The factory may be null.
    Mg3ImageElementDecoder(Mg3Container& container, const Mg3ElementDescriptor& element,
                           Mg3StripToolFactory* factory, const Mg3GeoInfo& mosaic);
    Mg3ImageElementDecoder(const Mg3ImageElementDecoder&) = delete;
    Mg3ImageElementDecoder& operator=(const Mg3ImageElementDecoder&) = delete;
    ~Mg3ImageElementDecoder();

    // 2010 for an unknown content kind, an MG2Image element without factory or window, a
    // band count other than 1, 3 and 4 (the strips are laid out as gray, RGB or CMYK), a
    // resolution of 0 or not finite, or a place the mosaic's pixels cannot hold. The
    // tools' statuses pass.
    int32_t open();
    const Mg3Rect& placement() const { return m_placement; }
    const Mg3ElementGeo& georeference() const { return m_geo; }
    // The decoder tool; null before open.
    Mg3StripTool* tool() const { return m_tool; }

    // The element's own region at the level; the origins are the element's place in the
    // mosaic at full resolution and at the level. An empty region delivers nothing.
    // 2010 when the strip reader refuses the strip height or the level.
    int32_t setRegion(const Mg3Rect& region, int8_t level, uint32_t rowsPerStrip, const Mg3ElementOrigin& fullOrigin,
                      const Mg3ElementOrigin& levelOrigin);
    // The request's rows within the region, in the element's coordinates; rows.rows stays
    // null when the request misses the region. Requests come top to bottom; 2009 for one
    // that goes back to rows already handed on.
    int32_t readRows(const Mg3Rect& request, Mg3ElementRows& rows);
    bool hasMoreRows();
    int32_t restart();

    bool hasTransparentPixel() const;
    const Mg3PixelValue& transparentPixel() const;
    bool hasBackgroundPixel() const;
    const Mg3PixelValue& backgroundPixel() const;

private:
    enum State : int32_t { kReady = 0, kEmpty = 1, kRegionSet = 2 };

    int32_t openPackets();
    int32_t openMg2Image();
    int32_t place();

    Mg3Container* m_container;
    const Mg3ElementDescriptor* m_element;
    std::unique_ptr<Mg3ContainerImage> m_image;
    std::unique_ptr<Mg3PlaneStoreSetup> m_setup;
    std::unique_ptr<Mg3StripTool> m_ownedTool;
    Mg3StripTool* m_tool = nullptr;
    std::unique_ptr<Mg3StripReader> m_reader;
    Mg3StripToolFactory* m_factory;
    const Mg3GeoInfo* m_mosaic;
    Mg3ElementGeo m_geo;
    Mg3Rect m_placement;
    Mg3Rect m_own;
    Mg3Rect m_region;
    std::unique_ptr<Mg3RowFifo> m_fifo;
    Mg3ElementOrigin m_fullOrigin;
    Mg3ElementOrigin m_levelOrigin;
    State m_state = kReady;
};

}  // namespace Nimbrel
