/*
 * Manages the pixel writer and pen of a drawer on one image. The constructors make the writer;
 * setPen builds a pen on it and installs it in the base class, deleting the one handed back. The
 * writer is made only at construction, so after freePen every setPen returns eUnInitializedData.
 */
#include "kernel/draw/image_draw.h"

#include "imaging/core/image/image_rep.h"

#include <new>

namespace {

// The zero pixel of the image's type; a bitonal zero for an empty handle, whose writer then
// draws nothing.
Pixa::ImagePixel zeroPixel(Pixa::Image* image)
{
    const Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    Pixa::ImagePixel zero(rep && rep->dataModel() ? rep->dataModel()->pixelType() : Pixa::DataModelAttributes::kOneBit);
    return zero.setToZero();
}

}  // namespace

VexGmImageDraw::VexGmImageDraw(Pixa::Image* image)
    : mWriter(new (std::nothrow) VexGmSetPixel(image, zeroPixel(image))), mImage(image)
{
}

VexGmImageDraw::VexGmImageDraw(Pixa::Image* image, const Pixa::ImagePixel& colour, const Pixa::Size& penSize)
    : mWriter(new (std::nothrow) VexGmSetPixel(image, colour)), mImage(image)
{
    setPen(colour, penSize);
}

VexGmImageDraw::~VexGmImageDraw()
{
    freePen();
}

VexErrorCode VexGmImageDraw::setPen(const Pixa::ImagePixel& colour, const Pixa::Size& penSize)
{
    if (!mWriter)
        return eUnInitializedData;
    mWriter->setColor(colour);
    if (penSize.width > 1 || penSize.height > 1) {
        // A rectangular pen already writes through mWriter, so going from 3 by 3 to 5 by 5 only
        // resizes it.
        if (mPen && mPen->penKind() == VexGmPen::kRectangular)
            return static_cast<VexGmRectangularPen*>(mPen)->setWidths(penSize);
        delete VexGmDraw::setPen(new (std::nothrow) VexGmRectangularPen(*mWriter, penSize));
        return eOk;
    }
    delete VexGmDraw::setPen(new (std::nothrow) VexGmThinPen(*mWriter));
    return eOk;
}

void VexGmImageDraw::freePen()
{
    if (!mWriter)
        return;
    // The pen keeps a pointer to the writer, so it goes first.
    delete VexGmDraw::setPen(nullptr);
    delete mWriter;
    mWriter = nullptr;
}
