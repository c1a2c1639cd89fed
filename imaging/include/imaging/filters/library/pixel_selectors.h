#pragma once
// Region selection on images through contexts: a selector decides whether a pixel
// belongs to a region and acts on runs of selected pixels. ExplodeSelect
// (explode_select.h) grows a region from a seed and hands it every run. The three bases
// act on the runs (copy, cut, fill); concrete selectors derive from them and supply
// isSelected. Contexts stay their callers' and must outlive the selector; their errors
// (out of bounds, read-only) pass through unchanged.

#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>

namespace Pixa {
class ImageContext;
}

namespace PixaFilters {

class TEV_IMAGING_API PixelSelectorInterface {
public:
    virtual ~PixelSelectorInterface();
    virtual bool isSelected(int x, int y) = 0;
    // Acts on the run of count pixels of row y that starts at x.
    virtual void setSelected(int y, int x, int count) = 0;
    // Writes back what the contexts hold.
    virtual void flush() = 0;
};

// Copies every run from the source into the same place of the destination.
class TEV_IMAGING_API CopyPixelSelectorBase : public PixelSelectorInterface {
public:
    // marker: what the destination holds where nothing was copied yet.
    CopyPixelSelectorBase(Pixa::ImageContext* source, Pixa::ImageContext* destination, Pixa::ImagePixel marker);
    ~CopyPixelSelectorBase() override;

    void setSelected(int y, int x, int count) override;
    void flush() override;
    // Whether the destination's pixel differs from the marker.
    virtual bool alreadySelected(int x, int y);

protected:
    Pixa::ImageContext* m_source;
    Pixa::ImageContext* m_destination;
    Pixa::ImagePixel m_marker;
};

// Copies every run into the destination, then overwrites it in the source with fill.
class TEV_IMAGING_API CutPixelSelectorBase : public PixelSelectorInterface {
public:
    CutPixelSelectorBase(Pixa::ImageContext* source, Pixa::ImagePixel fill, Pixa::ImageContext* destination);
    ~CutPixelSelectorBase() override;

    void setSelected(int y, int x, int count) override;
    void flush() override;
    // Whether the source's pixel equals the fill.
    virtual bool alreadySelected(int x, int y);

protected:
    Pixa::ImageContext* m_source;
    Pixa::ImageContext* m_destination;
    Pixa::ImagePixel m_fill;
    Pixa::DataModelAttributes::PixelType m_pixelType;
    int32_t m_bufferCapacity = 0;
    std::unique_ptr<unsigned char[]> m_buffer;
};

// Overwrites every run with fill.
class TEV_IMAGING_API FillPixelSelectorBase : public PixelSelectorInterface {
public:
    FillPixelSelectorBase(Pixa::ImageContext* context, Pixa::ImagePixel fill);
    ~FillPixelSelectorBase() override;

    void setSelected(int y, int x, int count) override;
    void flush() override;
    // Whether the context's pixel equals the fill.
    virtual bool alreadySelected(int x, int y);

protected:
    Pixa::ImageContext* m_context;
    Pixa::ImagePixel m_fill;
};

}  // namespace PixaFilters
