#pragma once
// Turns a scene of a generation 3 image into pixels: drives the image's decoder tool (the
// single-image tool, or the mosaic tool for a container of several images) over the part
// of the scene the image covers, and copies the strips it hands out into the scene buffer
// region by region. Also the one place where kernel statuses become kit exceptions, and
// the bridges through which the tools reach the kit's process callbacks.

#include "mrsid/kit/image_decoder.h"
#include "mrsid/kit/level_geometry.h"
#include "mrsid/kit/pixel_properties.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_tool.h"

#include <cstdint>
#include <memory>

namespace Nimbrel {

class CompatStream;
class Mg3ContainerImage;
class Mg3FilePlaneStoreSetup;
class Mg3ImageInfo;
class Mg3StripTool;
class Mg3StripToolFactory;

// Throws the kit exception of a kernel status: Interrupt for 2007, else Exception with
// the catalogue text the status stands for.
[[noreturn]] void mg3StatusToException(int32_t status);

class Mg3ProgressBridge : public Mg3ProgressCallback {
public:
    explicit Mg3ProgressBridge(NB_ProcessCallbacks& callbacks) : m_callbacks(&callbacks) {}
    int32_t progress(float fraction) override;

private:
    NB_ProcessCallbacks* m_callbacks;
};

class Mg3InterruptBridge : public Mg3InterruptCallback {
public:
    explicit Mg3InterruptBridge(NB_ProcessCallbacks& callbacks) : m_callbacks(&callbacks) {}
    // 2007 when the kit asks the work to stop.
    int32_t interrupted() override;

private:
    NB_ProcessCallbacks* m_callbacks;
};

// Hands out the rows of a tool's strips as many at a time as asked, fetching the next
// strip when the current one is used up.
class Mg3StripCursor {
public:
    // The region's width and the tool's pixel size give the row stride.
    Mg3StripCursor(Mg3StripTool& tool, const Mg3Rect& region);

    // Up to `wanted` rows from the current strip. 0, the tool's status, or 2015 when the
    // tool has no strip left or hands out one that does not fit the region's rows.
    int32_t next(uint32_t wanted, const uint8_t*& rows, uint32_t& count);
    uint64_t rowBytes() const { return m_rowBytes; }

private:
    Mg3StripTool* m_tool;
    Mg3Rect m_region;
    uint32_t m_rowsLeft = 0;
    const uint8_t* m_next = nullptr;
    uint64_t m_rowBytes;
};

class Mg3ImageDecoder : public ImageDecoder {
public:
    // Neither is owned; both must outlive the decoder.
    Mg3ImageDecoder(Mg3ContainerImage& image, CompatStream& stream);
    ~Mg3ImageDecoder() override;

    // Sets up the element reader and the tool; 0 or the first failing status.
    int32_t init();
    // Connects the tool to the kit's callbacks; throws NullPointerException without them
    // and the kit exception of a failing status.
    void initialize() override;
    void decode(SceneBuffer& buffer) override;
    void finish() override {}

    const PixelProperties& getPixelProperties() const { return m_properties; }
    const Rectangle& getDecodeRegion() const { return m_decodeRegion; }
    Mg3StripTool* tool() const { return m_tool; }

private:
    void copyRows(Mg3StripCursor& cursor, SceneBuffer& buffer, const Rectangle& piece, const Point& offset);

    PixelProperties m_properties;
    Rectangle m_decodeRegion;
    Mg3ContainerImage* m_image;
    std::unique_ptr<Mg3FilePlaneStoreSetup> m_elementReader;
    std::unique_ptr<Mg3StripTool> m_singleImageTool;
    std::unique_ptr<Mg3StripTool> m_mosaicTool;
    // Makes the mosaic's tools of embedded generation 2 images.
    std::unique_ptr<Mg3StripToolFactory> m_toolFactory;
    Mg3StripTool* m_tool = nullptr;
    const Mg3ImageInfo* m_info = nullptr;
    std::unique_ptr<Mg3ProgressBridge> m_progressBridge;
    std::unique_ptr<Mg3InterruptBridge> m_interruptBridge;
    CompatStream* m_stream;
};

}  // namespace Nimbrel
