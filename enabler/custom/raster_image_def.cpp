// The enabler's image definition: its class with the host, the placement of its custom
// implementation in the chain the host builds, and where each of its operations goes.
#include "enabler/custom/raster_image_def.h"

#include "enabler/components/image_component.h"
#include "enabler/module/drawing_classes_p.h"
#include "host/drdb/object.h"

namespace {

constexpr const char kDefinitionClassName[] = "VexiDbRasterImageDef";

// Shared by desc, rxInit and forgetDesc. It only refers to the class, which the host deletes, so
// forgetDesc has to clear it then or the next desc would start from a dangling pointer.
DrRxClass* g_definitionClass = nullptr;

// What a definition whose custom implementation is gone lists as its files.
const DrArray<VexiRmCString> kNoNames;

}  // namespace

// The base part is complete before this initialiser runs, so imageImp() already yields the host's
// chain, which goes in as next with nothing previous. The static_cast has no run-time check: the
// constructor function must return a VexiDbRasterImageDefImp.
VexiDbRasterImageDef::VexiDbRasterImageDef()
    : mpCustomImp(
          static_cast<VexiDbRasterImageDefImp*>(VexiDbRasterImageDefImpConstructor(this, nullptr, imageImp())))
{
}

// mpCustomImp is a plain pointer and is not deleted here.
VexiDbRasterImageDef::~VexiDbRasterImageDef() = default;

// Must stay paired with operator delete below: memory taken from the host's heap has to go back to
// that same heap.
void* VexiDbRasterImageDef::operator new(std::size_t size) { return DrHeapOperators::allocRawMem(size); }
void VexiDbRasterImageDef::operator delete(void* memory) { DrHeapOperators::freeRawMem(memory); }

// Handed to the host in rxInit as the way to make an empty definition; the result comes from this
// class's own operator new.
DrRxObject* VexiDbRasterImageDef::pseudoConstructor() { return new VexiDbRasterImageDef; }

DrRxClass* VexiDbRasterImageDef::isA() const { return desc(); }

DrRxClass* VexiDbRasterImageDef::desc() { return enabler::registeredClass(g_definitionClass, kDefinitionClassName); }

void VexiDbRasterImageDef::rxInit() { rxInit(nullptr); }

void VexiDbRasterImageDef::rxInit(DrRxAppNameChangeFunction appNameChange)
{
    enabler::registerDrawingClass(g_definitionClass, kDefinitionClassName, "DrDbRasterImageDef", pseudoConstructor,
                                  "VEXIDBRASTERIMAGEDEF", appNameChange);
}

void VexiDbRasterImageDef::forgetDesc() { g_definitionClass = nullptr; }

// Only the implementation kept here is forgotten; a call for another one changes nothing.
// Afterwards the band operations give their neutral answers (null, 0, false, empty) instead of
// following a dead pointer.
void VexiDbRasterImageDef::forgetCustomImp(const VexiDbRasterImageDefImp* imp)
{
    if (mpCustomImp == imp)
        mpCustomImp = nullptr;
}

// In every chain the system builds the head is one of the enabler's implementations; in
// one the host built alone, the first of them down the chain (the custom one) answers.
// Null once the enabler's implementations are gone.
VexiPixaRasterImageDefImp* VexiDbRasterImageDef::head() const
{
    // The search starts at the head and takes the first link that is one of the enabler's, so an
    // implementation placed in front of the custom one answers before it. For a chain of host,
    // then custom, the first cast gives null and the second succeeds.
    for (RasterImageDefImp* imp = imageImp(); imp; imp = imp->nextImageImp())
        if (auto* pixa = dynamic_cast<VexiPixaRasterImageDefImp*>(imp))
            return pixa;
    // Reached when no link of the chain matched; the kept pointer, possibly null, is the last
    // resort.
    return mpCustomImp;
}

const char* VexiDbRasterImageDef::fileTypeA() const
{
    // The operations from here to setPlotMode go through head() and not mpCustomImp, so that an
    // implementation in front of the custom one can take part. Callers must expect null when none
    // is left.
    VexiPixaRasterImageDefImp* imp = head();
    return imp ? imp->fileTypeA() : nullptr;
}
Pixa::Image* VexiDbRasterImageDef::imageCopyA(int load) const
{
    VexiPixaRasterImageDefImp* imp = head();
    return imp ? imp->imageCopyA(load) : nullptr;
}
Pixa::FileReadDescriptor* VexiDbRasterImageDef::fileDescCopyA() const
{
    VexiPixaRasterImageDefImp* imp = head();
    return imp ? imp->fileDescCopyA() : nullptr;
}
Drft::ErrorStatus VexiDbRasterImageDef::openImageA(Pixa::Image*& image)
{
    VexiPixaRasterImageDefImp* imp = head();
    // Without an implementation the caller's image pointer is not touched, so the status has to be
    // checked before the pointer is used.
    return imp ? imp->openImageA(image) : Drft::eNotImplementedYet;
}
Drft::ErrorStatus VexiDbRasterImageDef::closeImageA()
{
    VexiPixaRasterImageDefImp* imp = head();
    return imp ? imp->closeImageA() : Drft::eNotImplementedYet;
}
Drft::ErrorStatus VexiDbRasterImageDef::setImageA(const Pixa::Image* image,
                                                  const Pixa::FileReadDescriptor* descriptor, int modified)
{
    VexiPixaRasterImageDefImp* imp = head();
    return imp ? imp->setImageA(image, descriptor, modified) : Drft::eNotImplementedYet;
}
Pixa::Image* VexiDbRasterImageDef::imageA() const
{
    VexiPixaRasterImageDefImp* imp = head();
    return imp ? imp->imageA() : nullptr;
}
const Pixa::DataModel* VexiDbRasterImageDef::imageDataModelA() const
{
    VexiPixaRasterImageDefImp* imp = head();
    return imp ? imp->imageDataModelA() : nullptr;
}
Pixa::FileReadDescriptor* VexiDbRasterImageDef::imageReadDescriptorA() const
{
    VexiPixaRasterImageDefImp* imp = head();
    return imp ? imp->imageReadDescriptorA() : nullptr;
}
Pixa::FormatCodecPropertySetIterator* VexiDbRasterImageDef::readProperties() const
{
    VexiPixaRasterImageDefImp* imp = head();
    return imp ? imp->readProperties() : nullptr;
}
void VexiDbRasterImageDef::setPlotMode(int mode)
{
    if (VexiPixaRasterImageDefImp* imp = head())
        imp->setPlotMode(mode);
}

DrGiSentScanLines* VexiDbRasterImageDef::makeScanLinesA(const DrGiRequestScanLines* request,
                                                        const DrGeMatrix2d& pixelToScreen,
                                                        DrArray<DrGePoint2d>* clipBoundary, int quickDraw,
                                                        int transparent, const double& brightness,
                                                        const double& contrast, const double& fade, int colormapId)
{
    // The access check comes before the null test, here and in the operations below that have
    // both, so it runs even when the custom implementation is gone.
    assertReadEnabled();
    if (!mpCustomImp)
        return nullptr;
    // The caller passes only an id; the custom implementation's own colorMap turns it into the
    // record that its scan line code takes.
    return mpCustomImp->makeScanLinesA(request, pixelToScreen, clipBoundary, quickDraw, transparent, brightness,
                                       contrast, fade, mpCustomImp->colorMap(colormapId));
}

bool VexiDbRasterImageDef::isMultiSpectral() const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return false;
    return mpCustomImp->isMultiSpectral();
}

void VexiDbRasterImageDef::getReferenceName(VexiRmCString& name) const
{
    assertReadEnabled();
    // The caller's name keeps its old value when there is no implementation, so it should be set
    // beforehand if that matters.
    if (!mpCustomImp)
        return;
    mpCustomImp->getReferenceName(name);
}

void VexiDbRasterImageDef::setFileNames(const DrArray<VexiRmCString>& names)
{
    // The write check has to come before the change, so that the definition is not altered unless
    // it is open for writing.
    assertWriteEnabled(true, true);
    if (!mpCustomImp)
        return;
    mpCustomImp->setFileNames(names);
}

const DrArray<VexiRmCString>& VexiDbRasterImageDef::fileNames() const
{
    assertReadEnabled();
    // The method returns a reference, so the empty answer must be an object that outlives the
    // call; a local array would dangle.
    if (!mpCustomImp)
        return kNoNames;
    return mpCustomImp->fileNames();
}

int VexiDbRasterImageDef::numBands() const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return 0;
    return mpCustomImp->numBands();
}

int VexiDbRasterImageDef::numBandGroups() const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return 0;
    return mpCustomImp->numBandGroups();
}

void VexiDbRasterImageDef::getBandName(int band, VexiRmCString& name, VexiRmCString& fileName) const
{
    const ImageComponent* found = mpCustomImp ? mpCustomImp->getBand(band) : nullptr;
    if (!found)
        return;
    Pixa::StringBuffer text;
    int number = 0;
    // A band without a name leaves the caller's name as it was, while the file name below is set
    // for any band that was found. The number is needed only to make the call.
    if (found->name(text, number))
        name = text.c_str();
    fileName = found->fileName().string().c_str();
}

void VexiDbRasterImageDef::getBandOrder(int band, int& groupNumber, int& nameNumber) const
{
    const ImageComponent* found = mpCustomImp ? mpCustomImp->getBand(band) : nullptr;
    if (!found)
        return;
    // Only the numbers are wanted here; the two texts land in the same buffer and are thrown away.
    Pixa::StringBuffer dropped;
    found->group(dropped, groupNumber);
    found->name(dropped, nameNumber);
}

void VexiDbRasterImageDef::getGroupNames(DrArray<VexiRmCString>& names) const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return;
    mpCustomImp->getBandGroupNames(names);
}

void VexiDbRasterImageDef::setGroupNames(const DrArray<VexiRmCString>& names)
{
    assertWriteEnabled(true, true);
    if (!mpCustomImp)
        return;
    mpCustomImp->setBandGroupNames(names);
}

const Pixa::FileReadDescriptor* VexiDbRasterImageDef::getBand(int band) const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return nullptr;
    const ImageComponent* found = mpCustomImp->getBand(band);
    // Null has three causes that the caller cannot tell apart: no implementation, no such band, or
    // a band without a read descriptor.
    return found ? found->readDescriptor() : nullptr;
}

const Pixa::FileReadDescriptor* VexiDbRasterImageDef::getBandFromGroup(int group, int band) const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return nullptr;
    const ImageComponent* found = mpCustomImp->getBandFromGroup(group, band);
    return found ? found->readDescriptor() : nullptr;
}

const ImageComponent* VexiDbRasterImageDef::component(int band) const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return nullptr;
    return mpCustomImp->getBand(band);
}

ImageComponent* VexiDbRasterImageDef::getComponent(int band)
{
    // The component is handed out for changing, and later changes made through it do not pass this
    // class again. The write check therefore happens now; component() is the way in for readers.
    assertWriteEnabled(true, true);
    if (!mpCustomImp)
        return nullptr;
    return mpCustomImp->getBand(band);
}

std::int32_t VexiDbRasterImageDef::defaultColorMapType() const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return 0;
    return mpCustomImp->defaultColorMapType();
}

const Pixa::Image* VexiDbRasterImageDef::colorMapImage(int id) const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return nullptr;
    return mpCustomImp->colorMapImage(id);
}

const ColorMapImp* VexiDbRasterImageDef::colorMapImp(int id) const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return nullptr;
    return mpCustomImp->colorMapImp(id);
}

Pixa::Size VexiDbRasterImageDef::colorMapSize(int id) const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return Pixa::Size();
    return mpCustomImp->colorMapSize(id);
}

int VexiDbRasterImageDef::setColorMapDefault(int id)
{
    return mpCustomImp ? mpCustomImp->setColorMapDefault(id) : 0;
}

int VexiDbRasterImageDef::hasDefaultOrientation() const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return 0;
    return mpCustomImp->hasDefaultOrientation();
}

void VexiDbRasterImageDef::setDefaultOrientation(const DrGePoint3d& origin, const DrGeVector3d& u,
                                                 const DrGeVector3d& v)
{
    assertWriteEnabled(true, true);
    if (!mpCustomImp)
        return;
    mpCustomImp->setDefaultOrientation(origin, u, v);
}

int VexiDbRasterImageDef::getDefaultOrientation(DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v) const
{
    assertReadEnabled();
    // A result of 0 from here leaves origin, u and v untouched.
    if (!mpCustomImp)
        return 0;
    return mpCustomImp->getDefaultOrientation(origin, u, v);
}

VexiDbRasterImageDef::COLORMAPRECORD VexiDbRasterImageDef::colorMap(int id) const
{
    assertReadEnabled();
    // A default-constructed record stands for a missing implementation, since a record returned by
    // value cannot be null.
    if (!mpCustomImp)
        return COLORMAPRECORD();
    return mpCustomImp->colorMap(id);
}

int VexiDbRasterImageDef::setColorMap(COLORMAPRECORD& record)
{
    assertWriteEnabled(true, true);
    if (!mpCustomImp)
        return 0;
    // The record is passed on by non-const reference, so the implementation can write back into
    // the caller's copy.
    return mpCustomImp->setColorMap(record);
}

int VexiDbRasterImageDef::numColorMaps() const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return 0;
    return mpCustomImp->numColorMaps();
}

VexiDbRasterImageDef::COLORMAPRECORD VexiDbRasterImageDef::getColorMapAt(int index) const
{
    assertReadEnabled();
    if (!mpCustomImp)
        return COLORMAPRECORD();
    return mpCustomImp->getColorMapAt(index);
}

void VexiDbRasterImageDef::removeColorMap(int id)
{
    assertWriteEnabled(true, true);
    if (!mpCustomImp)
        return;
    mpCustomImp->removeColorMap(id);
}
