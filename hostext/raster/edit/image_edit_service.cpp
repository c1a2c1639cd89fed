/*
 * Carries one change to a raster image's pixels from preparation to commit or abort.
 * prepareForEdit clears leftovers, asks the notification bus, and hands out either the
 * definition's own opened image, with a backup kept beside it, or a separate copy when the
 * definition is shared. commitEdit or abortEdit then closes the session, and the destructor aborts
 * when neither did. m_active admits one edit at a time; m_splitNeeded, settled during preparation,
 * tells the later steps which kind of image is held and so whether the session deletes it.
 * Committing a copy moves the entity to a new definition before the host application is asked for
 * a file.
 */
#include "hostext/raster/edit/image_edit_service.h"

#include "enabler/override/pixa_raster_image_def_imp.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/extents.h"
#include "host/drdb/symbol_tables.h"
#include "host/drge/matrix3d.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/reactors/image_def_reactor_manager.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/file_lock.h"
#include "hostext/raster/objects/image_create.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

#include <new>

#include <strings.h>

namespace {

constexpr Pixa::Size kUnknownSize(-1, -1);

VexiUtils* utils() { return VexiUtils::instance(); }

VexiHostApplicationServices* hostServices() { return VexiHostApplicationServices::service(); }

// Ignores case, so "Scan.TIF" equals "scan.tif". Null counts as empty and two empty texts are
// equal, so a caller for whom a missing name is no match has to rule out empty texts first, as
// findFilename does.
bool sameText(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

bool isEmpty(const char* text) { return !text || !*text; }

// A copy of the image, or null when the library cannot make one.
Pixa::Image* copyOf(const Pixa::Image& image)
{
    Pixa::Image* copy = nullptr;
    Pixa::catchPixa([&] { copy = new Pixa::Image(image); });
    return copy;
}

// The image read whole into a new tiled image, for images whose tiles come straight from
// their file: a copy would keep reading that file.
Pixa::Image* readWhole(const Pixa::Image& image)
{
    // Stays null when the read or the construction throws inside catchPixa; prepareImageEdit turns
    // that null into eNoImageData. Otherwise the new image belongs to the caller.
    Pixa::Image* copy = nullptr;
    Pixa::catchPixa([&] {
        Pixa::ImageRep* rep = Pixa::Image::rep(image);
        copy = new Pixa::Image(rep->read(rep->size(), Pixa::Offset()), Pixa::DataModelAttributes::kTileDefault);
    });
    return copy;
}

// A null image or one without a representation gives the default size instead of a null access.
Pixa::Size sizeOf(const Pixa::Image* image)
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    return rep ? rep->size() : Pixa::Size();
}

}  // namespace

VexiImageEditService::VexiImageEditService(const VexiRmCString& appName, Vexi::EditType editType)
    : m_editType(editType), m_appName(appName)
{
}

VexiImageEditService::VexiImageEditService(const VexiRmCString& appName, const DrDbObjectId& imageId,
                                           Vexi::EditType editType)
    : m_editType(editType), m_appName(appName)
{
    // The result can be dropped: setImageId refuses only during an active edit, and a session
    // under construction has none.
    setImageId(imageId);
}

VexiImageEditService::~VexiImageEditService()
{
    // Destructors run as failures unwind, memory having run out among them: the image is
    // given back first, which takes no memory, and what the abort does after that (the
    // definition's notices) is left where memory runs out again.
    try {
        abortEdit();
    } catch (const std::bad_alloc&) {
    }
}

VexErrorCode VexiImageEditService::setImageId(const DrDbObjectId& id)
{
    if (m_active)
        return eOperationInProgress;
    m_imageId = id;
    // Naming an entity allows splitting again, and setImageDefId forbids it, so setPreventDefSplit
    // has to be called after the id is set or its value is overwritten.
    m_preventSplit = false;
    if (DrDbRasterImage* image = utils() ? utils()->openDrDbRasterImage(id, DrDb::kForRead, false) : nullptr) {
        m_imageDefId = image->imageDefId();
        image->close();
    }
    return eOk;
}

VexErrorCode VexiImageEditService::setImageDefId(const DrDbObjectId& id)
{
    if (m_active)
        return eOperationInProgress;
    if (id.isNull())
        return VexErrorCode(Drft::eNullObjectId);
    m_imageId = DrDbObjectId();
    m_imageDefId = id;
    m_preventSplit = true;
    return eOk;
}

VexErrorCode VexiImageEditService::setAppName(const VexiRmCString& name)
{
    if (m_active)
        return eOperationInProgress;
    if (!isEmpty(name))
        m_appName = name;
    return eOk;
}

VexErrorCode VexiImageEditService::setEditType(Vexi::EditType type, bool on)
{
    // The type is a set of bits: with 1 stored, switching 2 on gives 3, and switching 1 off after
    // that leaves 2. Unlike the ids and the name, it may change during an edit, and the end
    // notification carries the bits as they stand then.
    m_editType = on ? (m_editType | type) : (m_editType & ~type);
    return eOk;
}

VexErrorCode VexiImageEditService::setPreventDefSplit(bool prevent)
{
    // Read by needDefSplit alone, which preparation calls once for an image edit. A change after
    // prepareForEdit does not alter the choice already made for that edit.
    m_preventSplit = prevent;
    return eOk;
}

void VexiImageEditService::resetForNewEdit()
{
    // Has to come before m_splitNeeded is cleared, because deleteEditImages reads that flag to
    // learn whether the edit image is the session's to delete.
    deleteEditImages();
    m_splitNeeded = false;
    // needDefSplit is public and may have set this flag in a query before the edit. Left standing,
    // it would let a later split commit erase the old definition on an outdated answer.
    m_copiesElsewhere = false;
    m_sizeBefore = Pixa::Size();
}

void VexiImageEditService::deleteEditImages()
{
    delete m_backup;
    m_backup = nullptr;
    // The edit image is the session's own only while it is a copy.
    if (m_splitNeeded)
        delete m_editImage;
    // Without a split the image belongs to the definition, so the pointer is just forgotten here;
    // deleting it would destroy an image the definition still holds.
    m_editImage = nullptr;
}

VexErrorCode VexiImageEditService::prepareForEdit(Pixa::Image*& image)
{
    if (m_active)
        return eOperationInProgress;
    resetForNewEdit();
    // A veto returns before m_active is set, so no end notification follows a begin that was
    // refused.
    if (!sendBeginReactorNotification())
        return eUnableToModify;
    // Set before the images are opened, so that an exception leaving the preparation still finds
    // an active session and the destructor aborts it.
    m_active = true;
    const VexErrorCode code = m_imageId.isNull() ? prepareDefEdit(image) : prepareImageEdit(image);
    if (code != eOk)
        abortEdit();
    return code;
}

VexErrorCode VexiImageEditService::failPreparation(VexErrorCode code)
{
    deleteEditImages();
    // Balances the begin notification that prepareForEdit has already sent. The size is unknown
    // because no pixels were changed.
    sendEndReactorNotification(true, kUnknownSize, Pixa::Offset());
    m_active = false;
    return code;
}

VexErrorCode VexiImageEditService::prepareDefEdit(Pixa::Image*& image)
{
    m_splitNeeded = false;
    VexiImpRasterImageDef* imp = utils()->openVexiImpRasterImageDef(m_imageDefId, DrDb::kForWrite, false);
    if (!imp)
        return failPreparation(VexErrorCode(Drft::eNullObjectPointer));
    Pixa::Image* opened = nullptr;
    // A definition whose image does not open has nothing to change: no image is handed
    // out as if the edit could go on.
    if (imp->openImageA(opened) != Drft::eOk || !opened) {
        // The definition is closed before failPreparation, whose notification opens the same
        // definition for writing to pass it to the bus.
        imp->close();
        return failPreparation(eNoImageData);
    }
    // The caller changes the definition's image in place, so abortEdit depends on this copy to
    // bring the pixels back. Without a copy the edit is refused, and the image opened above is
    // closed again.
    m_backup = copyOf(*opened);
    if (!m_backup) {
        imp->closeImageA();
        imp->close();
        return failPreparation(VexErrorCode(Drft::eOutOfMemory));
    }
    m_editImage = opened;
    image = opened;
    m_sizeBefore = sizeOf(m_backup);
    // Only the definition object is closed. Its image stays open for the caller until
    // commitDefEdit or abortEdit calls closeImageA.
    imp->close();
    return eOk;
}

VexErrorCode VexiImageEditService::prepareImageEdit(Pixa::Image*& image)
{
    // Asked before this method opens the definition for writing, since needDefSplit opens the same
    // definition itself to read its entity count and file name.
    m_splitNeeded = needDefSplit();
    DrDbRasterImage* entity = utils()->openDrDbRasterImage(m_imageId, DrDb::kForRead, false);
    if (!entity)
        return failPreparation(VexErrorCode(Drft::eNullObjectPointer));
    VexiImpRasterImageDef* imp = utils()->openVexiImpRasterImageDef(m_imageDefId, DrDb::kForWrite, false);
    if (!imp) {
        entity->close();
        return failPreparation(VexErrorCode(Drft::eNullObjectPointer));
    }
    if (m_splitNeeded) {
        Pixa::FileReadDescriptor* descriptor = imp->imageReadDescriptorA();
        // Layouts 1 to 3 take the readWhole path; any other value, and 0 for a missing descriptor,
        // goes to imageCopyA. Adding a layout whose tiles come from the file means widening this
        // range, or the copy would go on reading that file.
        const int layout = descriptor ? descriptor->layoutType() : 0;
        Pixa::Image* source = imp->imageA();
        if (layout >= 1 && layout <= 3)
            m_editImage = source ? readWhole(*source) : nullptr;
        else
            m_editImage = imp->imageCopyA(0);
        if (!m_editImage) {
            // Without a loaded image there is no copy to hand out.
            imp->close();
            entity->close();
            return failPreparation(eNoImageData);
        }
        // A split edit needs no backup: the caller works on the session's own copy, and an abort
        // just deletes it while the definition's image stays untouched.
        m_sizeBefore = sizeOf(m_editImage);
    } else {
        Pixa::Image* opened = nullptr;
        const Drft::ErrorStatus status = imp->openImageA(opened);
        if (status != Drft::eOk || !opened) {
            imp->close();
            entity->close();
            return failPreparation(status != Drft::eOk ? VexErrorCode(status) : eNoImageData);
        }
        m_backup = copyOf(*opened);
        if (!m_backup) {
            imp->closeImageA();
            imp->close();
            entity->close();
            return failPreparation(VexErrorCode(Drft::eOutOfMemory));
        }
        m_editImage = opened;
        // Measured now because the caller may resize the image before the commit, and commitEdit
        // without arguments reports this earlier size.
        m_sizeBefore = sizeOf(m_backup);
    }
    image = m_editImage;
    imp->close();
    // A refused upgrade skips the graphics mark and nothing more; the image has been handed out
    // and the preparation still succeeds.
    if (entity->upgradeOpen() == Drft::eOk)
        entity->recordGraphicsModified(false);
    entity->close();
    return eOk;
}

// An image that was 640 by 480 when prepared is reported as 640 by 480 at the default offset, even
// if the edit has since cut it to 100 by 100.
VexErrorCode VexiImageEditService::commitEdit() { return commitEdit(m_sizeBefore, Pixa::Offset()); }

VexErrorCode VexiImageEditService::commitEdit(const Pixa::Size& size, const Pixa::Offset& offset)
{
    if (!m_active)
        return eUnableToModify;
    // A definition edit has no entity to place a region on, so size and offset are not used and
    // the bus is told -1 by -1. The embedded object is touched only after the commit has
    // succeeded.
    if (m_imageId.isNull()) {
        const VexErrorCode code = commitDefEdit();
        DrDbObjectId embedded;
        if (code == eOk && utils()->getEmbeddedId(m_imageDefId, embedded))
            modifyEmbeddedImage(embedded);
        return code;
    }
    return m_splitNeeded ? commitSplitImageEdit(size, offset) : commitImageEdit(size, offset);
}

VexErrorCode VexiImageEditService::commitDefEdit()
{
    VexErrorCode result = VexErrorCode(Drft::eNullObjectPointer);
    if (DrDbRasterImageDef* definition = utils()->openDrDbRasterImageDef(m_imageDefId, DrDb::kForWrite, false)) {
        if (VexiBaseReactorManager* bus = VexiBaseReactorManager::instance())
            bus->endDefEdit(definition, m_editType, false, -1, -1, DrGeVector2d(0, 0));
        // Matches the openImageA of prepareDefEdit. It follows the notification, so the bus is
        // told while the image is still open.
        if (VexiPixaRasterImageDefImp* chain = VexiUtils::getVexiImpRasterImageDefChain(definition))
            chain->closeImageA();
        definition->close();
        result = eOk;
    }
    return endCommit(result);
}

VexErrorCode VexiImageEditService::endCommit(VexErrorCode result)
{
    delete m_backup;
    m_backup = nullptr;
    // Forgotten and not deleted, because the commits that end here worked on the definition's own
    // image. A split commit must not end through this method: its copy would never be freed.
    m_editImage = nullptr;
    m_active = false;
    return result;
}

VexErrorCode VexiImageEditService::commitImageEdit(const Pixa::Size& size, const Pixa::Offset& offset)
{
    VexErrorCode result = eOk;
    DrDbRasterImage* entity = utils()->openDrDbRasterImage(m_imageId, DrDb::kForRead, false);
    if (entity) {
        if (DrDbRasterImageDef* definition = utils()->openDrDbRasterImageDef(m_imageDefId, DrDb::kForWrite, false)) {
            if (VexiBaseReactorManager* bus = VexiBaseReactorManager::instance())
                bus->endImageEdit(entity, definition, m_editType, false, size.width, size.height,
                                  DrGeVector2d(offset.x, offset.y));
            // Matches the openImageA of prepareImageEdit and comes after the bus has been told, in
            // the same order as commitDefEdit.
            if (VexiPixaRasterImageDefImp* chain = VexiUtils::getVexiImpRasterImageDefChain(definition))
                chain->closeImageA();
            definition->close();
        } else {
            result = VexErrorCode(Drft::eNullObjectPointer);
        }
        DrDbExtents area;
        if (size == kUnknownSize) {
            entity->getGeomExtents(area);
        } else {
            DrGeMatrix3d pixelToModel;
            entity->getPixelToModelTransform(pixelToModel);
            // The region is widened by half a pixel on each side. Offset (10, 20) with size 100 by
            // 50 gives 9.5 to 110.5 across and 19.5 to 70.5 down. All four corners are
            // transformed, since under a rotated image two opposite corners would not span the
            // area.
            const double left = offset.x - 0.5, right = offset.x + size.width + 0.5;
            const double top = offset.y - 0.5, bottom = offset.y + size.height + 0.5;
            for (DrGePoint3d corner : {DrGePoint3d(left, top, 0), DrGePoint3d(right, top, 0),
                                       DrGePoint3d(right, bottom, 0), DrGePoint3d(left, bottom, 0)})
                area.addPoint(corner.transformBy(pixelToModel));
        }
        // The entity keeps showing the whole image when the edit changed its size.
        const bool resized = entity->imageSize(0) != entity->imageSize(1);
        if (entity->upgradeOpen() == Drft::eOk) {
            if (resized) {
                DrGeVector2d origin(0, 0);
                entity->setClipBoundaryToWholeImage(origin);
            } else {
                entity->recordGraphicsModified(false);
            }
        }
        // The entity is closed before the screen update, so the host application does not redraw
        // while this method still holds it open.
        entity->close();
        if (VexiHostApplicationServices* services = hostServices())
            services->updateScreen(area);
    }
    return endCommit(result);
}

VexErrorCode VexiImageEditService::commitSplitImageEdit(const Pixa::Size& size, const Pixa::Offset& offset)
{
    // Kept aside because a split overwrites m_imageDefId, and both undoSplit and the final erase
    // need the earlier id.
    const DrDbObjectId oldDefinitionId = m_imageDefId;
    if (const VexErrorCode split = splitDrDbRasterImageDef(m_editImage); split != eOk) {
        deleteEditImages();
        sendEndReactorNotification(true, kUnknownSize, Pixa::Offset());
        m_active = false;
        return split;
    }
    // The host application names and writes the new file. A refusal takes the split back,
    // so the entity is not left on a definition that no file holds.
    VexiHostApplicationServices* services = hostServices();
    VexiRmCString path, format;
    // Having no host application services counts as a refusal, with code 1, so the pointer is
    // known to be set wherever asked is eOk, including at the save.
    VexErrorCode asked = services ? services->getSaveFilePath(m_imageDefId, path, format, false) : VexErrorCode(1);
    if (asked == eOk) {
        m_writeInfo.setFileName(path);
        m_writeInfo.setFormat(format);
        asked = services->getSaveInfo(m_imageDefId, m_writeInfo);
    }
    if (asked != eOk) {
        // undoSplit has to run before abortEdit: it puts the old id back into m_imageDefId, and
        // the aborted notification then names the definition the entity really uses. The caller
        // gets the refusal's code, not the abort's.
        undoSplit(oldDefinitionId);
        abortEdit();
        return asked;
    }
    services->save(m_imageDefId, m_writeInfo.fileName(), m_writeInfo.format(), m_writeInfo.dataOrganization(),
                   m_writeInfo.encodingMethod());
    // Only now that the new file is known may the old definition, used nowhere else in
    // this drawing, go.
    if (m_copiesElsewhere)
        if (DrDbRasterImageDef* old = utils()->openDrDbRasterImageDef(oldDefinitionId, DrDb::kForWrite, false)) {
            old->erase(true);
            old->close();
        }
    sendEndReactorNotification(false, size, offset);
    deleteEditImages();
    m_active = false;
    return eOk;
}

VexErrorCode VexiImageEditService::splitDrDbRasterImageDef(Pixa::Image* image)
{
    DrDbObjectId reactorId;
    if (DrDbRasterImage* entity = utils()->openDrDbRasterImage(m_imageId, DrDb::kForRead, false)) {
        // The entity's link to its definition is this persistent reactor. It is read first,
        // because it has to be taken off the old definition and added to the new one, or put back
        // if the creation fails.
        reactorId = entity->reactorId();
        entity->close();
    }
    DrGeVector2d resolution;
    DrDbRasterImageDef::Units units = DrDbRasterImageDef::kNone;
    VexiRmCString sourceFile;
    DrDbDatabase* database = nullptr;
    if (DrDbRasterImageDef* old = utils()->openDrDbRasterImageDef(m_imageDefId, DrDb::kForWrite, false)) {
        // What the new definition must inherit is read while the old one is open. If the old one
        // does not open, the resolution stays at its default and the units at kNone.
        resolution = old->resolutionMMPerPixel();
        units = old->resolutionUnits();
        sourceFile = old->sourceFileName();
        database = old->database();
        old->removePersistentReactor(reactorId);
        if (VexiImageDefReactorManager* reactors = VexiImageDefReactorManager::instance())
            reactors->detach(old);
        old->close();
    }
    VexiImageCreate builder(database);
    // A definition without a source file has nothing on disk to read from, so the builder is given
    // the definition itself.
    VexErrorCode status = isEmpty(sourceFile) ? builder.getDataFrom(m_imageDefId, -1) : builder.getDataFrom(sourceFile);
    DrDbObjectId newId;
    if (status == eOk) {
        builder.setAllowDefMatch(0);
        status = builder.createDrDbRasterImageDef(newId, image, 0, false);
    }
    if (status != eOk) {
        // The old definition keeps its entity.
        if (DrDbRasterImageDef* old = utils()->openDrDbRasterImageDef(m_imageDefId, DrDb::kForWrite, false)) {
            old->addPersistentReactor(reactorId);
            if (VexiImageDefReactorManager* reactors = VexiImageDefReactorManager::instance())
                reactors->attach(old);
            old->close();
        }
        return status;
    }
    DrDbObject* opened = nullptr;
    if (drdbOpenDrDbObject(opened, newId, DrDb::kForWrite, true) != Drft::eOk)
        return VexErrorCode(Drft::eNullObjectPointer);
    auto* definition = static_cast<DrDbRasterImageDef*>(opened);
    VexiImpRasterImageDef* imp = VexiUtils::getVexiImpRasterImageDef(definition);
    if (imp && !isEmpty(m_writeInfo.fileName())) {
        VexiFileLock lock(static_cast<const char*>(m_writeInfo.fileName()));
        lock.setImageDefId(newId);
        lock.setLockDirectory(imp->lockFileDirectory());
        VexiFileLockHandle handle;
        lock.lock(imp->lockMode(), handle, false);
        imp->setLockHandle(handle);
    }
    definition->setResolutionMMPerPixel(resolution);
    definition->setResolutionUnits(units);
    definition->addPersistentReactor(reactorId);
    if (VexiImageDefReactorManager* reactors = VexiImageDefReactorManager::instance())
        reactors->attach(definition);
    definition->setImageModified(1);
    if (imp)
        imp->incrementNextEntityInstance();
    definition->close();

    VexErrorCode result = eOk;
    if (DrDbRasterImage* entity = utils()->openDrDbRasterImage(m_imageId, DrDb::kForWrite, true)) {
        entity->setImageDefId(newId);
        entity->close();
    } else {
        result = VexErrorCode(Drft::eNullObjectPointer);
    }
    // From here the session speaks of the new definition: the file questions, the save and the end
    // notification in commitSplitImageEdit all go by this id.
    m_imageDefId = newId;
    return result;
}

void VexiImageEditService::undoSplit(const DrDbObjectId& oldDefinitionId)
{
    const DrDbObjectId newId = m_imageDefId;
    DrDbObjectId reactorId;
    if (DrDbRasterImage* entity = utils()->openDrDbRasterImage(m_imageId, DrDb::kForWrite, true)) {
        reactorId = entity->reactorId();
        // The entity leaves the new definition before that one is erased below, so it does not
        // point to an erased object in between.
        entity->setImageDefId(oldDefinitionId);
        entity->close();
    }
    VexiRmCString key;
    if (DrDbRasterImageDef* created = utils()->openDrDbRasterImageDef(newId, DrDb::kForWrite, true)) {
        if (VexiImpRasterImageDef* imp = VexiUtils::getVexiImpRasterImageDef(created))
            key = imp->dictionaryName();
        created->removePersistentReactor(reactorId);
        if (VexiImageDefReactorManager* reactors = VexiImageDefReactorManager::instance())
            reactors->detach(created);
        created->erase(true);
        created->close();
    }
    if (!isEmpty(key))
        if (DrDbDictionary* dictionary = utils()->openImageDictionary(DrDb::kForWrite, false, newId.database())) {
            dictionary->remove(key);
            dictionary->close();
        }
    if (DrDbRasterImageDef* old = utils()->openDrDbRasterImageDef(oldDefinitionId, DrDb::kForWrite, false)) {
        old->addPersistentReactor(reactorId);
        if (VexiImageDefReactorManager* reactors = VexiImageDefReactorManager::instance())
            reactors->attach(old);
        old->close();
    }
    // Comes last, since the steps above find the new definition through the id the session held
    // until now.
    m_imageDefId = oldDefinitionId;
}

VexErrorCode VexiImageEditService::abortEdit()
{
    if (!m_active)
        return eUnableToModify;
    VexErrorCode result = eOk;
    // The image takes its picture before the edit back by an exchange, which takes no
    // memory: where memory ran out, the image is as it was whatever fails after this. The
    // edited picture goes at once, so that an abort tried again gives back nothing twice.
    if (!m_splitNeeded && m_editImage && m_backup) {
        // After the exchange m_backup holds the edited pixels and is deleted, while the
        // definition's image has its earlier ones. With m_backup null, a second pass skips this
        // block and cannot swap the edit back in.
        m_editImage->swap(*m_backup);
        delete m_backup;
        m_backup = nullptr;
    }
    // Only an edit without a split opened the definition's image, so only then is there an
    // openImageA to balance. A definition that does not open is reported, but the abort still runs
    // to its end.
    if (!m_splitNeeded) {
        VexiImpRasterImageDef* imp = utils()->openVexiImpRasterImageDef(m_imageDefId, DrDb::kForWrite, false);
        if (imp) {
            imp->closeImageA();
            imp->close();
        } else {
            result = VexErrorCode(Drft::eNullObjectPointer);
        }
    }
    deleteEditImages();
    sendEndReactorNotification(true, kUnknownSize, Pixa::Offset());
    // Cleared after the notification: if that throws, the session still counts as active and the
    // abort can be tried again.
    m_active = false;
    return result;
}

bool VexiImageEditService::needDefSplit()
{
    if (m_preventSplit)
        return false;
    VexiRmCString fileName;
    if (DrDbRasterImageDef* definition = utils()->openDrDbRasterImageDef(m_imageDefId, DrDb::kForRead, false)) {
        const int entities = definition->entityCount();
        fileName = definition->activeFileName();
        definition->close();
        // A second entity on the definition is reason enough to split, and the open drawings are
        // not searched. For a single entity whose file another definition uses, the answer is also
        // true, but m_copiesElsewhere is set as well.
        if (entities > 1)
            return true;
    }
    if (fileUsedElsewhere(m_imageDefId, fileName)) {
        m_copiesElsewhere = true;
        return true;
    }
    return false;
}

bool VexiImageEditService::needDefSplit(DrDbRasterImage* image)
{
    if (!image)
        return false;
    const DrDbObjectId previous = m_imageId;
    // During an active edit setImageId refuses, and the answer is false whether or not the image
    // is shared.
    if (setImageId(image->objectId()) != eOk)
        return false;
    const bool split = needDefSplit();
    setImageId(previous);
    return split;
}

bool VexiImageEditService::hasCopiesInOtherDrawings(DrDbRasterImageDef* definition)
{
    return definition && fileUsedElsewhere(definition->objectId(), definition->activeFileName());
}

bool VexiImageEditService::hasCopiesInOtherDrawings(const DrDbObjectId& definitionId, const VexiRmCString& fileName)
{
    return fileUsedElsewhere(definitionId, fileName);
}

bool VexiImageEditService::fileUsedElsewhere(const DrDbObjectId& definitionId, const VexiRmCString& fileName)
{
    VexiHostApplicationServices* services = hostServices();
    DrArray<DrDbDatabase*> databases;
    if (!services || services->getDatabaseArray(databases) != eOk)
        return false;
    for (int i = 0; i < databases.length(); ++i) {
        DrArray<DrDbObjectId> ids;
        // The result is not needed: definitions appended before a scan stopped are still searched,
        // and a drawing without a sentinel adds none. The array returned by the host application
        // decides which drawings count, and the definition itself is skipped later by its id.
        scanSession(databases[i], ids);
        if (findFilename(definitionId, ids, fileName))
            return true;
    }
    return false;
}

void VexiImageEditService::modifyEmbeddedImage(const DrDbObjectId& id)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, id, DrDb::kForWrite) != Drft::eOk)
        return;
    // No value is changed here; the object is opened for writing, asserted as written to, and
    // closed. An object that does not open is passed over, as the commit has already succeeded.
    object->assertWriteEnabled();
    object->close();
}

bool VexiImageEditService::scanSession(DrDbDatabase* database, DrArray<DrDbObjectId>& ids)
{
    VexiHostApplicationServices* services = hostServices();
    VexiSentinel* sentinel = services ? services->getSentinel(database) : nullptr;
    if (!sentinel)
        return false;
    // Takes the drawing's own definitions from its sentinel. The loop below adds those of drawings
    // attached as external references, which it reaches through their block records.
    ids.append(sentinel->objects(DrDbRasterImageDef::desc()));
    DrDbBlockTable* blocks = nullptr;
    if (database->getSymbolTable(blocks, DrDb::kForRead) != Drft::eOk)
        return false;
    DrDbSymbolTableIterator* records = nullptr;
    if (blocks->newIterator(records) != Drft::eOk) {
        blocks->close();
        return false;
    }
    for (; !records->done(); records->step()) {
        DrDbSymbolTableRecord* record = nullptr;
        if (records->getRecord(record, DrDb::kForRead) != Drft::eOk)
            continue;
        const auto* block = dynamic_cast<const DrDbBlockTableRecord*>(record);
        DrDbDatabase* xref = block && block->isFromExternalReference() ? block->xrefDatabase(false) : nullptr;
        // The record is closed before the dictionary is walked; the referenced database was
        // fetched while it was open.
        record->close();
        if (xref)
            services->traverseDictionaryFor(DrDbRasterImageDef::desc(), DrDbRasterImageDef::imageDictionary(xref),
                                            ids);
    }
    // The iterator from newIterator belongs to this method, and it goes before the table it walks
    // is closed.
    delete records;
    blocks->close();
    return true;
}

bool VexiImageEditService::findFilename(const DrDbObjectId& definitionId, const DrArray<DrDbObjectId>& ids,
                                        const VexiRmCString& fileName)
{
    VexiRmCString ownKey;
    bool ownKeyRead = false;
    for (int i = 0; i < ids.length(); ++i) {
        if (ids[i] == definitionId)
            continue;
        DrDbRasterImageDef* other = utils()->openDrDbRasterImageDef(ids[i], DrDb::kForRead, false);
        if (!other)
            continue;
        const VexiRmCString otherName = other->activeFileName();
        other->close();
        if (!isEmpty(fileName) && sameText(otherName, fileName))
            return true;
        // Past this line both names are empty and both definitions are in one drawing. For "a.tif"
        // against "b.tif", or "a.tif" against no name, the search moves on to the next id.
        if (!isEmpty(fileName) || !isEmpty(otherName) || ids[i].database() != definitionId.database())
            continue;
        // Two definitions of no file are the same image when they stand under one key.
        if (!ownKeyRead) {
            if (VexiImpRasterImageDef* own = utils()->openVexiImpRasterImageDef(definitionId, DrDb::kForRead, true)) {
                ownKey = own->dictionaryName();
                own->close();
            }
            // Set even when the definition did not open, so the own key is looked up at most once
            // per search. It then stays empty and matches nothing, since the key compared with it
            // below must not be empty.
            ownKeyRead = true;
        }
        if (VexiImpRasterImageDef* imp = utils()->openVexiImpRasterImageDef(ids[i], DrDb::kForRead, false)) {
            const VexiRmCString key = imp->dictionaryName();
            imp->close();
            if (!isEmpty(key) && sameText(key, ownKey))
                return true;
        }
    }
    return false;
}

bool VexiImageEditService::sendBeginReactorNotification()
{
    VexiBaseReactorManager* bus = VexiBaseReactorManager::instance();
    if (!bus)
        return true;
    return m_imageId.isNull() ? bus->beginDefEdit(m_appName, m_imageDefId, m_editType)
                              : bus->beginImageEdit(m_appName, m_imageId, m_editType);
}

void VexiImageEditService::sendEndReactorNotification(bool aborted, const Pixa::Size& size, const Pixa::Offset& offset)
{
    VexiBaseReactorManager* bus = VexiBaseReactorManager::instance();
    if (!bus)
        return;
    const DrGeVector2d at(offset.x, offset.y);
    // Sends the same kind of notice as the begin did, chosen by whether an entity is named. If the
    // entity or the definition does not open, no notice is sent, as the bus is handed the open
    // objects themselves.
    if (m_imageId.isNull()) {
        if (DrDbRasterImageDef* definition = utils()->openDrDbRasterImageDef(m_imageDefId, DrDb::kForWrite, false)) {
            bus->endDefEdit(definition, m_editType, aborted, size.width, size.height, at);
            definition->close();
        }
        return;
    }
    DrDbRasterImage* entity = utils()->openDrDbRasterImage(m_imageId, DrDb::kForRead, false);
    if (!entity)
        return;
    if (DrDbRasterImageDef* definition = utils()->openDrDbRasterImageDef(m_imageDefId, DrDb::kForWrite, false)) {
        bus->endImageEdit(entity, definition, m_editType, aborted, size.width, size.height, at);
        definition->close();
    }
    entity->close();
}

VexiRmCString vexiEditAppName()
{
    VexiAppDbx* app = vexiIbApp();
    return app ? app->appName() : VexiRmCString();
}
