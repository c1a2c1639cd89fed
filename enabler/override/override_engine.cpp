// The override's image as the outside raster engine sees it, the count of entities that
// show the definition, and the reactors told before the image goes.
#include <functional>
#include <memory>
#include <new>

#include "enabler/bridge/image_rows.h"
#include "enabler/bridge/row_bridges.h"
#include "enabler/module/application.h"
#include "enabler/override/def_imp_override.h"
#include "enabler/override/file_names_p.h"
#include "enabler/override/override_p.h"
#include "host/drdb/entity.h"
#include "host/drdb/symbol_tables.h"
#include "host/qr80/qr80.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

namespace {

// An engine image over the image's rows that rowsFrom makes from a row on. The engine takes
// bitonal, gray, palette and RGB rows: wide samples come reduced. Its image reads them by
// bands, which the bridge makes anew through rowsFrom from the band's first row.
QrImg* engineImageOver(const std::function<Pixa::RowProviderInterface*(std::int32_t)>& rowsFrom)
{
    auto inStandardModel = [rowsFrom](std::int32_t firstRow) {
        return enabler::OwnedImageRows::inStandardModel(rowsFrom(firstRow));
    };
    Pixa::RowProviderInterface* rows = inStandardModel(0);
    if (!rows)
        return nullptr;
    auto* bridge = new (std::nothrow) PixatoQr(rows, inStandardModel);
    if (!bridge) {
        delete rows;
        return nullptr;
    }
    if (!bridge->isValid()) {
        delete bridge;
        return nullptr;
    }
    return qrImgRepConstructor3(bridge, qrSizeAny, 0);
}

}  // namespace

QrImg* enabler::engineImageOf(const Pixa::Image& image)
{
    std::unique_ptr<Pixa::Image> copy;
    if (Pixa::catchPixa([&] { copy = std::make_unique<Pixa::Image>(image); }))
        return nullptr;
    return engineImageOf(std::move(copy));
}

QrImg* enabler::engineImageOf(std::unique_ptr<Pixa::Image> copy)
{
    std::shared_ptr<const Pixa::Image> kept;
    try {
        kept = std::move(copy);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return engineImageOver([kept](std::int32_t firstRow) -> Pixa::RowProviderInterface* {
        return enabler::OwnedImageRows::of(*kept, firstRow);
    });
}

QrImg* enabler::engineImageReading(const Pixa::Image& image)
{
    return engineImageOver(
        [&image](std::int32_t firstRow) { return enabler::OwnedImageRows::readFrom(image, firstRow); });
}

void VexiPixaDefImpImpRasterImageDef::DisplayImageDelete::operator()(Pixa::Image* image) const
{
    qrForgetImage(image);
    delete image;
}

QrImg* enabler::displayEngineImage(const Pixa::Image& image)
{
    if (!qrDisplayRunning())
        return engineImageReading(image);
    if (QrImg* kept = qrKeptImage(&image))
        return kept;
    QrImg* made = engineImageReading(image);
    if (made)
        qrKeepImage(&image, *made);
    return made;
}

namespace {

// A tiled image filled from the whole engine image; null when it cannot be read.
Pixa::Image* imageOfEngineImage(const QrImg& engineImage)
{
    if (engineImage.isNull())
        return nullptr;
    auto* rows = new (std::nothrow) QrToPixa(engineImage.reader(qrSizeFull, qrOffsetOrigin));
    if (!rows)
        return nullptr;
    if (!rows->isValid()) {
        delete rows;
        return nullptr;
    }
    Pixa::Image* image = nullptr;
    if (Pixa::catchPixa([&] { image = new Pixa::Image(rows, Pixa::DataModelAttributes::kTileDefault); }))
        return nullptr;
    return image;
}

}  // namespace

QrImg* VexiPixaDefImpImpRasterImageDef::imageCopy(int load) const
{
    traced("imageCopy");
    std::unique_ptr<Pixa::Image> copy(imageCopyA(load));
    return copy ? enabler::engineImageOf(std::move(copy)) : nullptr;
}

QrFileDesc* VexiPixaDefImpImpRasterImageDef::fileDescCopy() const
{
    traced("fileDescCopy");
    std::unique_ptr<Pixa::FileReadDescriptor> copy(fileDescCopyA());
    if (!copy)
        return nullptr;
    Pixa::FileSpecifier file;
    copy->getFileSpecifier(file);
    return qrFileDescConstructor2(enabler::pathOf(file).c_str(), 0, 0);
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::openImage(QrImg*& engineImage)
{
    traced("openImage");
    Pixa::Image* opened = nullptr;
    Drft::ErrorStatus status = openImageA(opened);
    if (status == Drft::eOk && opened) {
        qrImage_.reset(enabler::engineImageOf(*opened));
        if (!qrImage_) {
            closeImageA();
            status = Drft::ErrorStatus(364);
        }
    }
    engineImage = qrImage_.get();
    return status;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::closeImage()
{
    traced("closeImage");
    // Only an image handed out and not yet closed comes back; a later close of nothing
    // must not bring back an engine image of an earlier round.
    if (qrImage_ && imageOpened_)
        if (Pixa::Image* edited = imageOfEngineImage(*qrImage_))
            image_.reset(edited);
    return closeImageA();
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::setImage(const QrImg* engineImage, const QrFileDesc* engineDescriptor,
                                                            int modified)
{
    traced("setImage");
    std::unique_ptr<Pixa::Image> image;
    if (engineImage)
        image.reset(imageOfEngineImage(*engineImage));
    std::unique_ptr<Pixa::FileReadDescriptor> descriptor;
    if (engineDescriptor && engineDescriptor->isValid() && enabler::fitsPathBuffer(engineDescriptor->path()))
        Pixa::catchPixa([&] {
            descriptor = std::make_unique<Pixa::FileReadDescriptor>(
                enabler::fileSpecifierOf(engineDescriptor->path(), Pixa::StringBuffer::kMultiByte));
        });
    if (!image && !descriptor)
        return Drft::eInvalidInput;
    return setImageA(image.get(), descriptor.get(), modified);
}

int enabler::countImageEntities(const DrDbRasterImageDef* definition, int* activeInLockedLayer)
{
    definition->assertReadEnabled();
    if (activeInLockedLayer)
        *activeInLockedLayer = 0;
    bool failed = false;
    int count = 0;
    const DrArray<void*> reactors = *definition->reactors();
    for (void* entry : reactors) {
        if (!drdbIsPersistentReactor(entry))
            continue;
        DrDbObject* reactor = nullptr;
        const Drft::ErrorStatus opened =
            drdbOpenDrDbObject(reactor, drdbPersistentReactorObjectId(entry), DrDb::kForNotify);
        if (opened != Drft::eOk) {
            if (opened != Drft::eWasErased && opened != Drft::eObjectGone)
                failed = true;
            continue;
        }
        DrDbObject* owner = nullptr;
        if (reactor->isKindOf(DrDbRasterImageDefReactor::desc()) &&
            drdbOpenDrDbObject(owner, reactor->ownerId(), DrDb::kForNotify) == Drft::eOk) {
            DrDbObject* block = nullptr;
            bool blockErased = false;
            if (drdbOpenDrDbObject(block, owner->ownerId(), DrDb::kForRead, true) == Drft::eOk) {
                blockErased = block->isErased();
                block->close();
            }
            if (!blockErased && !owner->isErased()) {
                ++count;
                auto* entity = dynamic_cast<DrDbEntity*>(owner);
                DrDbObject* layer = nullptr;
                if (activeInLockedLayer && entity &&
                    drdbOpenDrDbObject(layer, entity->layerId(), DrDb::kForRead) == Drft::eOk) {
                    if (auto* record = dynamic_cast<DrDbLayerTableRecord*>(layer); record && record->isLocked())
                        *activeInLockedLayer = 1;
                    layer->close();
                }
            }
            owner->close();
        }
        reactor->close();
    }
    return failed ? -1 : count;
}

int VexiPixaDefImpImpRasterImageDef::entityCount(int* activeInLockedLayer) const
{
    traced("entityCount");
    return enabler::countImageEntities(self(), activeInLockedLayer);
}

int enabler::tellDeleteImage(const DrDbRasterImageDef* definition, DrDbRasterImageDefReactor::DeleteImageEvent event,
                             int vetoAllowed, const std::function<int(DrRxObject*)>& transient)
{
    definition->assertReadEnabled();
    const DrArray<void*> reactors = *definition->reactors();
    for (void* entry : reactors) {
        int answer = 0;
        if (drdbIsPersistentReactor(entry)) {
            DrDbObject* object = nullptr;
            if (drdbOpenDrDbObject(object, drdbPersistentReactorObjectId(entry), DrDb::kForNotify) != Drft::eOk)
                continue;
            if (auto* reactor = dynamic_cast<DrDbRasterImageDefReactor*>(object))
                answer = reactor->onDeleteImage(definition, nullptr, event, vetoAllowed);
            object->close();
        } else {
            answer = transient(static_cast<DrRxObject*>(entry));
        }
        if (vetoAllowed && answer != 0)
            return answer;
    }
    return 0;
}

int VexiPixaDefImpImpRasterImageDef::notifyOnDeleteImage(DrDbRasterImageDefReactor::DeleteImageEvent event,
                                                         int vetoAllowed) const
{
    return enabler::tellDeleteImage(self(), event, vetoAllowed, [&](DrRxObject* object) {
        const DrRxClass* ours = VexiImpRasterImageDefTransReactor::desc();
        if (ours && object->isKindOf(ours))
            return static_cast<VexiImpRasterImageDefTransReactor*>(object)->onDeleteImage(self(), image_.get(), event,
                                                                                          vetoAllowed);
        if (object->isKindOf(DrDbRasterImageDefTransReactor::desc())) {
            std::unique_ptr<QrImg> copy(imageCopy(0));
            return static_cast<DrDbRasterImageDefTransReactor*>(object)->onDeleteImage(self(), copy.get(), event,
                                                                                      vetoAllowed);
        }
        return 0;
    });
}
