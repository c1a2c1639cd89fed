// The enabler's image entity: its class with the host and the placement of its custom
// implementation in the chain the host builds.
#include "enabler/custom/raster_image.h"

#include "enabler/entity/raster_image_imp.h"
#include "enabler/module/drawing_classes_p.h"
#include "host/drdb/object.h"

namespace {

constexpr const char kImageClassName[] = "VexiDbRasterImage";

// Filled through registerDrawingClass, read through desc() and cleared by forgetDesc(), after
// which desc() has to find the class by its name again.
DrRxClass* g_imageClass = nullptr;

}  // namespace

RasterImageImp* VexiDbRasterImageImpConstructor(DrDbRasterImage* image, RasterImageImp*, RasterImageImp* next)
{
    // The new implementation goes directly before the last one. With A in front of H the chain
    // becomes A, new, H; with H alone it becomes new, H.
    RasterImageImp* last = next;
    while (last && last->nextImageImp())
        last = last->nextImageImp();
    auto* imp = new VexiDbImpRasterImage(image, nullptr, last);
    // An image without a chain gets the custom implementation as its sole member.
    if (!last) {
        image->setImageImp(imp);
        return imp;
    }
    // The old neighbour is read before last is relinked, since the next lines overwrite it. Links
    // must agree in both directions.
    RasterImageImp* previous = last->prevImageImp();
    imp->setPrevImageImp(previous);
    last->setPrevImageImp(imp);
    // Only the enabler's creator puts anything in front of the host's implementation; with
    // the host's alone the custom one becomes the head.
    if (previous)
        previous->setNextImageImp(imp);
    else
        image->setImageImp(imp);
    return imp;
}

// The base class is built first, so imageImp() already gives its chain here. The cast relies on
// the function returning the implementation it made on both of its paths.
VexiDbRasterImage::VexiDbRasterImage()
    : mpCustomImp(static_cast<VexiDbRasterImageImp*>(VexiDbRasterImageImpConstructor(this, nullptr, imageImp())))
{
}

VexiDbRasterImage::~VexiDbRasterImage() = default;

// Memory comes from the host's heap and must go back there, so the two operators have to change
// together.
void* VexiDbRasterImage::operator new(std::size_t size) { return DrHeapOperators::allocRawMem(size); }
void VexiDbRasterImage::operator delete(void* memory) { DrHeapOperators::freeRawMem(memory); }

DrRxObject* VexiDbRasterImage::pseudoConstructor() { return new VexiDbRasterImage; }

DrRxClass* VexiDbRasterImage::isA() const { return desc(); }

DrRxClass* VexiDbRasterImage::desc() { return enabler::registeredClass(g_imageClass, kImageClassName); }

void VexiDbRasterImage::rxInit() { rxInit(nullptr); }

void VexiDbRasterImage::rxInit(DrRxAppNameChangeFunction appNameChange)
{
    enabler::registerDrawingClass(g_imageClass, kImageClassName, "DrDbRasterImage", pseudoConstructor, "VEXIDBRASTERIMAGE",
                                  appNameChange);
}

void VexiDbRasterImage::forgetDesc() { g_imageClass = nullptr; }

void VexiDbRasterImage::setColormap(int id)
{
    assertWriteEnabled(true, true);
    mpCustomImp->setColormap(id);
}

int VexiDbRasterImage::colormap() const
{
    assertReadEnabled();
    return mpCustomImp->colormap();
}

RasterImageImp* VexiDbRasterImage::ptrImp() const { return imageImp(); }

RasterImageImp* VexiDbRasterImage::setPtrImp(RasterImageImp* imp)
{
    // Just the head is exchanged. The old one is returned to the caller, and mpCustomImp still
    // points to the custom implementation.
    RasterImageImp* previous = imageImp();
    setImageImp(imp);
    return previous;
}
