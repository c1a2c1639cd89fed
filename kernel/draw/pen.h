#pragma once
// Pens and the pixel writer they write through. The rasteriser hands a pen single positions
// or horizontal runs; the pen decides which pixels a position sets (a thin pen the pixel
// itself, a rectangular pen a block centred on it) and sets them through the writer, whose
// set() a caller may replace to watch or redirect the writes.

#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"
#include "kernel/draw/error_code.h"
#include "kernel/export.h"

#include <memory>

namespace VexGm {
class TileRuns;
struct LineSteps;
}

class VEXI_KERNEL_API VexGmSetPixel {
public:
    explicit VexGmSetPixel(Pixa::Image* image);
    VexGmSetPixel(Pixa::Image* image, const Pixa::ImagePixel& colour);
    virtual ~VexGmSetPixel();
    VexGmSetPixel(const VexGmSetPixel&) = delete;
    VexGmSetPixel& operator=(const VexGmSetPixel&) = delete;

    // Writes the colour at p; no bounds test, pens clip first.
    virtual void set(const Pixa::Offset& p) const;
    virtual VexErrorCode setColor(const Pixa::ImagePixel& c);
    virtual Pixa::Size getHardExtents() const;
    virtual void flush() const;

    const Pixa::ImagePixel& color() const { return mColour; }
    // Sets x0..x1 of row y: through set() pixel by pixel on a writer that replaces set(),
    // so that it sees every write; a plain writer keeps the runs of a tiled image and writes
    // them tile by tile at flush (or when many are kept), a static image's at once. Like
    // the context's own pixel cache, writes are certain to be in the image after flush.
    void setRun(int32_t y, int32_t x0, int32_t x1) const;
    // Sets the positions of a whole line that lie in the image, as setRun would one by
    // one, when this is the plain writer of a tiled image; false, having set nothing,
    // when it is not.
    bool setLine(const VexGm::LineSteps& line) const;

private:
    void writeRuns() const;

    Pixa::Size mSize;
    Pixa::ImagePixel mColour{Pixa::DataModelAttributes::kOneBit, 0};
    Pixa::ImageContext* mContext = nullptr;
    std::unique_ptr<VexGm::TileRuns> mRuns;
};

class VEXI_KERNEL_API VexGmPen {
public:
    enum Kind { kThin = 1, kRectangular = 2 };

    explicit VexGmPen(VexGmSetPixel& writer) : mWriter(&writer) {}
    virtual ~VexGmPen();
    VexGmPen(const VexGmPen&) = delete;
    VexGmPen& operator=(const VexGmPen&) = delete;

    // Forgets the last position, so that the next one is stamped in full.
    virtual void reset() = 0;
    // The run p, p + (1, 0), ..., p + (n - 1, 0), clipped to the image; n below 1 counts as 1.
    virtual void draw(const Pixa::Offset& p, int n) = 0;
    // The same without clipping: the caller guarantees every pixel lies in the image.
    virtual void ncDraw(const Pixa::Offset& p, int n) = 0;
    virtual int penKind() const = 0;
    virtual void flush() const;

protected:
    VexGmSetPixel* mWriter;
};

class VEXI_KERNEL_API VexGmThinPen : public VexGmPen {
public:
    explicit VexGmThinPen(VexGmSetPixel& writer);

    void reset() override;
    void draw(const Pixa::Offset& p, int n) override;
    void ncDraw(const Pixa::Offset& p, int n) override;
    int penKind() const override { return kThin; }
    // Sets a whole line's positions, each clipped to the image as draw clips it, in one
    // call when the writer can take them so; false when it cannot, and the caller hands
    // the positions over one by one instead.
    bool drawLine(const VexGm::LineSteps& line);

private:
    int32_t mLastX = -1;
    int32_t mLastY = -1;
    int32_t mWidth;
    int32_t mHeight;
};

class VEXI_KERNEL_API VexGmRectangularPen : public VexGmPen {
public:
    VexGmRectangularPen(VexGmSetPixel& writer, const Pixa::Size& size);

    void reset() override;
    void draw(const Pixa::Offset& p, int n) override;
    void ncDraw(const Pixa::Offset& p, int n) override;
    int penKind() const override { return kRectangular; }
    virtual VexErrorCode setWidths(const Pixa::Size& size);
    virtual Pixa::Size penSize() const { return {mPenWidth, mPenHeight}; }

private:
    // The stamp rectangle, inclusive, with the edges the image cut off.
    struct Stamp {
        int32_t x0, y0, x1, y1;
        unsigned clipped;  // 1 left, 2 top, 4 right, 8 bottom
    };
    // Sets what a stamp at centre (x, y) adds to the previous one.
    void stamp(int32_t x, int32_t y, const Stamp& s);
    void row(int32_t y, int32_t x0, int32_t x1) const;
    void column(int32_t x, int32_t y0, int32_t y1) const;

    int32_t mLastX;
    int32_t mLastY;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mHalfX = 0;
    int32_t mHalfY = 0;
    int32_t mPenWidth = 0;
    int32_t mPenHeight = 0;
};
