#pragma once
// The pixel memory a decoder fills with one decoded scene, region by region: each
// region can be painted with a background pixel first, receives the decoder's samples
// through a pixel transformer, and gets an optional overlay composited when it is done.

#include "mrsid/kit/geometry.h"
#include "mrsid/kit/pixel.h"
#include "mrsid/kit/pixel_properties.h"
#include "mrsid/kit/pixel_transformer.h"
#include "mrsid/kit/sample_buffer.h"

#include <cstdint>
#include <memory>

namespace Nimbrel {

class SceneBuffer {
public:
    // Owned memory, allocated by the first scene.
    SceneBuffer();
    explicit SceneBuffer(const PixelProperties& properties);
    // The caller's memory, which must hold the data size of every extent used.
    SceneBuffer(const PixelProperties& properties, void* data);
    explicit SceneBuffer(void* data);
    SceneBuffer(const SceneBuffer&) = delete;
    SceneBuffer& operator=(const SceneBuffer&) = delete;
    virtual ~SceneBuffer();

    // -1 before the first scene, 0 once a scene has begun.
    virtual int32_t getDataSize() const;
    // Owned memory passes to the caller, who frees it with delete[]; null for caller
    // memory.
    virtual uint8_t* releaseData();
    virtual uint8_t* getPixelAddress(int32_t x, int32_t y, int32_t unused) const;
    virtual uint8_t* getData() const { return m_data; }

protected:
    virtual void onFirstRegion() {}
    virtual void onEndScene() {}
    virtual void onImport() {}
    virtual void onRegionDone() {}
    virtual void onBeginScene() {}
    virtual void computeRowBytes();
    virtual void computeDataSize();

public:
    // Relative to the current region's upper-left corner.
    virtual uint8_t* getRegionPixelAddress(int32_t x, int32_t y, int32_t z) const;

    void setExtent(const Dimensions& size);
    // Below 1: the whole extent, from the next scene on.
    void setRegionHeight(int32_t height) { m_regionStep.y = height; }
    // A pixel without samples paints zeros.
    void setBackgroundPixel(const Pixel& pixel);
    void setOverlay(const SampleBuffer& overlay, int32_t anchor);
    void setDynamicRangeWindow(float window) { m_dynamicRangeWindow = window; }
    void setDynamicRangeLevel(float level) { m_dynamicRangeLevel = level; }
    void setOutputDynamicRangeWindow(float window) { m_outputDynamicRangeWindow = window; }
    void setOutputDynamicRangeLevel(float level) { m_outputDynamicRangeLevel = level; }
    float getDynamicRangeWindow() const { return m_dynamicRangeWindow; }
    float getDynamicRangeLevel() const { return m_dynamicRangeLevel; }
    const Rectangle& getExtent() const { return m_extent; }
    int32_t getRowBytes() const { return m_rowBytes; }
    bool isActive() const { return m_active; }
    const PixelProperties& getProperties() const { return m_properties; }
    const Pixel& getBackgroundPixel() const { return m_background; }
    const Rectangle& getOverlayPlace() const { return m_overlayPlace; }
    int32_t getRegionHeight() const { return m_regionStep.y; }
    int32_t getScenesDone() const { return m_scenesDone; }

    void beginScene();
    bool hasRegion() const { return m_region.getArea() > 0; }
    const Rectangle& getRegion() const { return m_region; }
    // The region after the current one, clipped to the extent.
    Rectangle getClippedRegion() const;
    // Converts a source block into the region at the offset from its upper-left corner;
    // the part of the block outside the region is left out.
    void importSamples(const void* samples, const Dimensions& size, int32_t rowBytes,
                       const PixelProperties& properties, const Point& offset);
    void nextRegion();
    void endScene();

private:
    void allocateForScene();
    void convertBackground();
    void fillBackground();
    void placeOverlay();
    void compositeOverlay();

    PixelProperties m_properties;
    LookupTable m_outputTable;
    Rectangle m_extent;
    Rectangle m_region;
    Point m_regionStep{0, 128, 0};
    int32_t m_rowBytes = 0;
    int32_t m_dataSize = -1;
    bool m_ownsData = true;
    int32_t m_scenesDone = 0;
    uint8_t* m_data = nullptr;
    // Bytes the owned memory holds; a larger scene grows it.
    int64_t m_capacity = 0;
    Pixel m_background;
    std::unique_ptr<PixelTransformer> m_transformer;
    std::unique_ptr<PixelTransformer> m_overlayTransformer;
    bool m_overlayTransformerSought = false;
    SampleBuffer m_overlay;
    Rectangle m_overlayPlace;
    int32_t m_overlayAnchor = kLowerRight;
    float m_dynamicRangeWindow = kUnsetWindow;
    float m_outputDynamicRangeWindow = kUnsetWindow;
    float m_dynamicRangeLevel = kUnsetLevel;
    float m_outputDynamicRangeLevel = kUnsetLevel;
    bool m_active = false;
};

}  // namespace Nimbrel
