/*
 * Gives a bus client its default behaviour, so a subclass overrides only the events it cares
 * about. Plain events do nothing and questions agree. The exception is endCorrelation, which does
 * real work on the image's definition; a subclass that overrides it loses that work unless it
 * calls this one. Packets go from putMessagePacket to the manager, which keeps them for the
 * raiser.
 */
#include "hostext/framework/bus/base_reactor.h"

#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "imaging/core/image/image.h"

#include <cstring>

VexiBaseReactor::VexiBaseReactor() = default;
VexiBaseReactor::~VexiBaseReactor() = default;

void VexiBaseReactor::imageDictionaryOpened(DrDbDictionary*) {}
void VexiBaseReactor::appendedToSentinel(const VexiSentinel*, const DrDbObject*) {}
void VexiBaseReactor::unappendedFromSentinel(const VexiSentinel*, const DrDbObject*) {}
void VexiBaseReactor::sentinelListChange(const VexiSentinel*, const DrDbObject*) {}
void VexiBaseReactor::defImpObjectToBeDeleted(VexiImpBaseRasterImageDef*, const char*) {}
void VexiBaseReactor::imageImpObjectToBeDeleted(VexiImpBaseRasterImage*, const char*) {}
void VexiBaseReactor::beginImageInsert(DrDbDatabase*) {}
void VexiBaseReactor::endImageInsert(const DrArray<DrDbObjectId>&, DrDbDatabase*) {}
bool VexiBaseReactor::preImageWrite(DrDbRasterImageDef*, Vexi::ImageSaveType) { return true; }
void VexiBaseReactor::beginImageWrite(DrDbRasterImageDef*, Vexi::ImageSaveType) {}
void VexiBaseReactor::endImageWrite(DrDbRasterImageDef*, Vexi::ImageSaveType) {}
void VexiBaseReactor::beginCorrelation(const DrDbObjectId&) {}
// A GIF's or PNG's own transparency becomes the image's set colour when a correlation ends.
void VexiBaseReactor::endCorrelation(const DrDbObjectId& imageId)
{
    VexiUtils* utils = VexiUtils::instance();
    // A missing utils object also ends up as a null image, so the one check below covers both and
    // utils can be used freely after it.
    DrDbRasterImage* image = utils ? utils->openDrDbRasterImage(imageId, DrDb::kForRead, false) : nullptr;
    if (!image)
        return;
    const DrDbObjectId definitionId = image->imageDefId();
    // The image is needed only for its definition's id and is closed before the definition is
    // opened for write.
    image->close();
    VexiImpRasterImageDef* imp = utils->openVexiImpRasterImageDef(definitionId, DrDb::kForWrite, false);
    if (!imp)
        return;
    const char* type = imp->fileType();
    // A transparency colour that is already set is left alone. The type is tested for null first
    // because strcmp must not get a null pointer, and the match is exact, capitals included.
    if (!imp->isSetTransColor() && type && (std::strcmp(type, "GIF") == 0 || std::strcmp(type, "PNG") == 0)) {
        if (!imp->isLoaded())
            imp->self()->load();
        // Loading may fail, so the state is asked again before the data model is fetched.
        const Pixa::DataModel* model = imp->isLoaded() ? imp->imageDataModelA() : nullptr;
        // Only eight-bit pixels qualify; the colour the definition already reports is handed back
        // to it as the set one.
        if (model && model->basicPixelType() == Pixa::DataModelAttributes::kEightBit)
            imp->setTransColor(DrDbObjectId(), imp->transColor());
    }
    imp->close();
}
void VexiBaseReactor::variableChanged(const char*) {}
void VexiBaseReactor::imageFileLockStatus(const char*, const char*, VexiFileLock::Status) {}
bool VexiBaseReactor::preImageSelect(const DrDbObjectId&, int32_t, const char*) { return true; }
bool VexiBaseReactor::preEntitySelect(DrRxClass*, const DrArray<DrDbObjectId>&, DrArray<DrDbObjectId>&)
{
    return true;
}
bool VexiBaseReactor::beginImageEdit(const char*, const DrDbObjectId&, int32_t) { return true; }
bool VexiBaseReactor::endImageEdit(const DrDbRasterImage*, const DrDbRasterImageDef*, int32_t, bool, int32_t,
                                   int32_t, const DrGeVector2d&)
{
    return true;
}
bool VexiBaseReactor::beginDefEdit(const char*, const DrDbObjectId&, int32_t) { return true; }
bool VexiBaseReactor::endDefEdit(const DrDbRasterImageDef*, int32_t, bool, int32_t, int32_t, const DrGeVector2d&)
{
    return true;
}
void VexiBaseReactor::imageSizeChanged(const DrDbRasterImageDef*) {}
int32_t VexiBaseReactor::objectAttributes(const DrDbObjectId&, const char*) { return 0; }
// The list stays empty, so a subclass that overrides appendedToSentinel but not this method never
// hears that event from the manager.
void VexiBaseReactor::worksWith(DrArray<DrRxClass*>&) const {}

VexErrorCode VexiBaseReactor::putMessagePacket(const VexiMessagePacket& packet)
{
    // With no manager the packet is dropped, and the caller still gets eOk.
    if (VexiBaseReactorManager* manager = VexiBaseReactorManager::instance())
        manager->postMessagePacket(packet);
    return eOk;
}
