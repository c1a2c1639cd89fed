// The enabler's image definition: its class with the host, the placement of its custom
// implementation in the chain the host builds, and where each of its operations goes.
#include "enabler/custom/raster_image_def.h"

#include "enabler/components/image_component.h"
#include "enabler/module/drawing_classes_p.h"
#include "host/drdb/object.h"

namespace {

constexpr const char kClassName[] = "VexiDbRasterImageDef";

DrRxClass* g_class = nullptr;

}  // namespace

VexiDbRasterImageDef::VexiDbRasterImageDef()
    : mpCustomImp(
          static_cast<VexiDbRasterImageDefImp*>(VexiDbRasterImageDefImpConstructor(this, nullptr, imageImp())))
{
}

VexiDbRasterImageDef::~VexiDbRasterImageDef() = default;

void* VexiDbRasterImageDef::operator new(std::size_t size) { return DrHeapOperators::allocRawMem(size); }
void VexiDbRasterImageDef::operator delete(void* memory) { DrHeapOperators::freeRawMem(memory); }

DrRxObject* VexiDbRasterImageDef::pseudoConstructor() { return new VexiDbRasterImageDef; }

DrRxClass* VexiDbRasterImageDef::isA() const { return desc(); }

DrRxClass* VexiDbRasterImageDef::desc() { return enabler::registeredClass(g_class, kClassName); }

void VexiDbRasterImageDef::rxInit() { rxInit(nullptr); }

void VexiDbRasterImageDef::rxInit(DrRxAppNameChangeFunction appNameChange)
{
    enabler::registerDrawingClass(g_class, kClassName, "DrDbRasterImageDef", pseudoConstructor,
                                  "VEXIDBRASTERIMAGEDEF", appNameChange);
}

void VexiDbRasterImageDef::forgetDesc() { g_class = nullptr; }

// In every chain the system builds the head is one of the enabler's implementations; in
// one the host built alone, the first of them down the chain (the custom one) answers.
VexiPixaRasterImageDefImp* VexiDbRasterImageDef::head() const
{
    for (RasterImageDefImp* imp = imageImp(); imp; imp = imp->nextImageImp())
        if (auto* pixa = dynamic_cast<VexiPixaRasterImageDefImp*>(imp))
            return pixa;
    return mpCustomImp;
}

const char* VexiDbRasterImageDef::fileTypeA() const { return head()->fileTypeA(); }
Pixa::Image* VexiDbRasterImageDef::imageCopyA(int load) const { return head()->imageCopyA(load); }
Pixa::FileReadDescriptor* VexiDbRasterImageDef::fileDescCopyA() const { return head()->fileDescCopyA(); }
Drft::ErrorStatus VexiDbRasterImageDef::openImageA(Pixa::Image*& image) { return head()->openImageA(image); }
Drft::ErrorStatus VexiDbRasterImageDef::closeImageA() { return head()->closeImageA(); }
Drft::ErrorStatus VexiDbRasterImageDef::setImageA(const Pixa::Image* image,
                                                  const Pixa::FileReadDescriptor* descriptor, int modified)
{
    return head()->setImageA(image, descriptor, modified);
}
Pixa::Image* VexiDbRasterImageDef::imageA() const { return head()->imageA(); }
const Pixa::DataModel* VexiDbRasterImageDef::imageDataModelA() const { return head()->imageDataModelA(); }
Pixa::FileReadDescriptor* VexiDbRasterImageDef::imageReadDescriptorA() const
{
    return head()->imageReadDescriptorA();
}
Pixa::FormatCodecPropertySetIterator* VexiDbRasterImageDef::readProperties() const
{
    return head()->readProperties();
}
void VexiDbRasterImageDef::setPlotMode(int mode) { head()->setPlotMode(mode); }

DrGiSentScanLines* VexiDbRasterImageDef::makeScanLinesA(const DrGiRequestScanLines* request,
                                                        const DrGeMatrix2d& pixelToScreen,
                                                        DrArray<DrGePoint2d>* clipBoundary, int quickDraw,
                                                        int transparent, const double& brightness,
                                                        const double& contrast, const double& fade, int colormapId)
{
    assertReadEnabled();
    return mpCustomImp->makeScanLinesA(request, pixelToScreen, clipBoundary, quickDraw, transparent, brightness,
                                       contrast, fade, mpCustomImp->colorMap(colormapId));
}

bool VexiDbRasterImageDef::isMultiSpectral() const
{
    assertReadEnabled();
    return mpCustomImp->isMultiSpectral();
}

void VexiDbRasterImageDef::getReferenceName(VexiRmCString& name) const
{
    assertReadEnabled();
    mpCustomImp->getReferenceName(name);
}

void VexiDbRasterImageDef::setFileNames(const DrArray<VexiRmCString>& names)
{
    assertWriteEnabled(true, true);
    mpCustomImp->setFileNames(names);
}

const DrArray<VexiRmCString>& VexiDbRasterImageDef::fileNames() const
{
    assertReadEnabled();
    return mpCustomImp->fileNames();
}

int VexiDbRasterImageDef::numBands() const
{
    assertReadEnabled();
    return mpCustomImp->numBands();
}

int VexiDbRasterImageDef::numBandGroups() const
{
    assertReadEnabled();
    return mpCustomImp->numBandGroups();
}

void VexiDbRasterImageDef::getBandName(int band, VexiRmCString& name, VexiRmCString& fileName) const
{
    const ImageComponent* found = mpCustomImp->getBand(band);
    if (!found)
        return;
    Pixa::StringBuffer text;
    int number = 0;
    if (found->name(text, number))
        name = text.c_str();
    fileName = found->fileName().string().c_str();
}

void VexiDbRasterImageDef::getBandOrder(int band, int& groupNumber, int& nameNumber) const
{
    const ImageComponent* found = mpCustomImp->getBand(band);
    if (!found)
        return;
    Pixa::StringBuffer dropped;
    found->group(dropped, groupNumber);
    found->name(dropped, nameNumber);
}

void VexiDbRasterImageDef::getGroupNames(DrArray<VexiRmCString>& names) const
{
    assertReadEnabled();
    mpCustomImp->getBandGroupNames(names);
}

void VexiDbRasterImageDef::setGroupNames(const DrArray<VexiRmCString>& names)
{
    assertWriteEnabled(true, true);
    mpCustomImp->setBandGroupNames(names);
}

const Pixa::FileReadDescriptor* VexiDbRasterImageDef::getBand(int band) const
{
    assertReadEnabled();
    const ImageComponent* found = mpCustomImp->getBand(band);
    return found ? found->readDescriptor() : nullptr;
}

const Pixa::FileReadDescriptor* VexiDbRasterImageDef::getBandFromGroup(int group, int band) const
{
    assertReadEnabled();
    const ImageComponent* found = mpCustomImp->getBandFromGroup(group, band);
    return found ? found->readDescriptor() : nullptr;
}

const ImageComponent* VexiDbRasterImageDef::component(int band) const
{
    assertReadEnabled();
    return mpCustomImp->getBand(band);
}

ImageComponent* VexiDbRasterImageDef::getComponent(int band)
{
    assertWriteEnabled(true, true);
    return mpCustomImp->getBand(band);
}

std::int32_t VexiDbRasterImageDef::defaultColorMapType() const
{
    assertReadEnabled();
    return mpCustomImp->defaultColorMapType();
}

const Pixa::Image* VexiDbRasterImageDef::colorMapImage(int id) const
{
    assertReadEnabled();
    return mpCustomImp->colorMapImage(id);
}

const ColorMapImp* VexiDbRasterImageDef::colorMapImp(int id) const
{
    assertReadEnabled();
    return mpCustomImp->colorMapImp(id);
}

Pixa::Size VexiDbRasterImageDef::colorMapSize(int id) const
{
    assertReadEnabled();
    return mpCustomImp->colorMapSize(id);
}

int VexiDbRasterImageDef::setColorMapDefault(int id) { return mpCustomImp->setColorMapDefault(id); }

int VexiDbRasterImageDef::hasDefaultOrientation() const
{
    assertReadEnabled();
    return mpCustomImp->hasDefaultOrientation();
}

void VexiDbRasterImageDef::setDefaultOrientation(const DrGePoint3d& origin, const DrGeVector3d& u,
                                                 const DrGeVector3d& v)
{
    assertWriteEnabled(true, true);
    mpCustomImp->setDefaultOrientation(origin, u, v);
}

int VexiDbRasterImageDef::getDefaultOrientation(DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v) const
{
    assertReadEnabled();
    return mpCustomImp->getDefaultOrientation(origin, u, v);
}

VexiDbRasterImageDef::COLORMAPRECORD VexiDbRasterImageDef::colorMap(int id) const
{
    assertReadEnabled();
    return mpCustomImp->colorMap(id);
}

int VexiDbRasterImageDef::setColorMap(COLORMAPRECORD& record)
{
    assertWriteEnabled(true, true);
    return mpCustomImp->setColorMap(record);
}

int VexiDbRasterImageDef::numColorMaps() const
{
    assertReadEnabled();
    return mpCustomImp->numColorMaps();
}

VexiDbRasterImageDef::COLORMAPRECORD VexiDbRasterImageDef::getColorMapAt(int index) const
{
    assertReadEnabled();
    return mpCustomImp->getColorMapAt(index);
}

void VexiDbRasterImageDef::removeColorMap(int id)
{
    assertWriteEnabled(true, true);
    mpCustomImp->removeColorMap(id);
}
