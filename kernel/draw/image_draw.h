#pragma once
// A rasteriser bound to one image: owns a pixel writer on it and the pen it builds from a
// colour and a size (a thin pen up to 1 by 1, a rectangular pen beyond).

#include "imaging/core/image/image.h"
#include "kernel/draw/draw.h"
#include "kernel/export.h"

class VEXI_KERNEL_API VexGmImageDraw : public VexGmDraw {
public:
    // Writes the zero pixel of the image's type and has no pen until setPen.
    explicit VexGmImageDraw(Pixa::Image* image);
    VexGmImageDraw(Pixa::Image* image, const Pixa::ImagePixel& colour, const Pixa::Size& penSize);
    ~VexGmImageDraw() override;

    VexErrorCode setPen(const Pixa::ImagePixel& colour, const Pixa::Size& penSize);
    void freePen();
    Pixa::Image* image() const { return mImage; }

private:
    VexGmSetPixel* mWriter = nullptr;
    Pixa::Image* mImage;
};
