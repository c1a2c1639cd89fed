// The drawing objects the builder makes: definition, entity, the reactor between them, and
// the blank image of a definition made from settings alone.
#include "hostext/raster/objects/image_create.h"

#include "enabler/override/pixa_raster_image_def_imp.h"
#include "host/drdb/cm_color.h"
#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/host_services.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/nearest_color_providers.h"

#include <strings.h>

#include <memory>
#include <vector>

namespace {

// Makes the drawing objects in the order their links require: definition, entity, then the reactor
// that ties them together. create runs the chain and supplies a blank image when the builder has
// neither image nor file. fileDefinition and placeEntity are shared with the custom images; both
// take over the object they are given and either close it in the drawing or get rid of it. Until a
// drawing holds an object, failure means a plain delete.
constexpr unsigned kUnnamedImageMessage = 14090;

// The host's colour of index 0 as a pixel of the model.
Pixa::ImagePixel hostBackground(const Pixa::DataModel& model)
{
    const std::uint32_t* palette = s_pServices ? s_pServices->colorPalette() : nullptr;
    // The palette entry holds red, green and blue from the high byte down; without a palette the
    // colour is black. For 0x102030 the parts are 16, 32 and 48, and the grey value below is 29.04
    // + 0.5, cut to 29.
    const std::uint32_t rgb = palette ? palette[0] : 0;
    const Pixa::RgbColor colour(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
    Pixa::ImagePixel pixel(model.pixelType());
    switch (model.dataModelType()) {
    case Pixa::DataModelAttributes::kGrayModel:
        pixel.value = std::uint8_t(0.299 * colour.red + 0.587 * colour.green + 0.114 * colour.blue + 0.5);
        break;
    case Pixa::DataModelAttributes::kPaletteModel:
        if (const auto* paletteModel = dynamic_cast<const Pixa::RgbPaletteModel*>(&model)) {
            std::vector<Pixa::RgbColor> entries(size_t(paletteModel->numEntries()));
            paletteModel->getEntries(0, int(entries.size()), entries.data());
            // A palette model stores indexes, so the pixel gets the index of the entry closest to
            // the host's colour.
            PixaFilters::NearestNeighborColormap nearest(entries.data(), int(entries.size()));
            pixel.value = nearest.nearestIndex(colour);
        }
        break;
    case Pixa::DataModelAttributes::kRgbModel: pixel.value = colour.word(); break;
    default: pixel.value = 0; break;
    }
    return pixel;
}

// A definition made here but not kept is deleted, whether or not the drawing took it.
void discard(DrDbRasterImageDef* definition)
{
    // A null id means no database holds the definition. Otherwise the drawing owns it, and it has
    // to be erased and closed instead of deleted.
    if (definition->objectId().isNull()) {
        delete definition;
    } else {
        definition->erase(true);
        definition->close();
    }
}

}  // namespace

// The caller owns the image returned. A colour space must have been set before, from a source or
// by the caller.
VexErrorCode VexiImageCreate::createQrImg(Pixa::Image*& image)
{
    image = nullptr;
    if (!m_colorSpace)
        return VexErrorCode(Drft::eInvalidInput);
    if (Pixa::catchPixa([&] {
            Pixa::ImagePixel zero(m_colorSpace->pixelType());
            auto made = std::make_unique<Pixa::Image>(m_size, m_colorSpace, zero, Pixa::DataModelAttributes::kTileDefault);
            Pixa::ImageRep* rep = Pixa::Image::rep(*made);
            rep->setClearColor(hostBackground(*m_colorSpace));
            rep->clear();
            // Released as the last step, so a throw anywhere earlier frees the half-made image.
            image = made.release();
        })) {
        image = nullptr;
        return VexErrorCode(Drft::eOutOfMemory);
    }
    return eOk;
}

// The image stays the caller's: create frees its own after this returns. With neither a file nor
// an image, an empty definition is filed.
VexErrorCode VexiImageCreate::createDrDbRasterImageDef(DrDbObjectId& definitionId, Pixa::Image* image, int useFile,
                                                       bool load)
{
    DrDbObjectId existing;
    if (m_allowDefMatch && doesDefAlreadyExist(m_fileName, existing)) {
        VexiImpRasterImageDef* imp = VexiUtils::instance()
                                         ? VexiUtils::instance()->openVexiImpRasterImageDef(existing, DrDb::kForRead, false)
                                         : nullptr;
        if (imp) {
            // A definition whose image has been modified no longer shows what its file holds, so a
            // new one is made. An unmodified one is reused as it is, without applying the
            // builder's resolution or the load flag.
            const bool unmodified = !imp->self()->imageModified();
            imp->close();
            if (unmodified) {
                definitionId = existing;
                return eOk;
            }
        }
    }
    DrRxObject* made = DrDbRasterImageDef::desc() ? DrDbRasterImageDef::desc()->create() : nullptr;
    auto* definition = dynamic_cast<DrDbRasterImageDef*>(made);
    if (!definition) {
        delete made;
        return VexErrorCode(Drft::eOutOfMemory);
    }
    // A file name wins over an image in memory; useFile 0 makes the image count even when a name
    // is set.
    const bool withFile = m_fileName && *m_fileName && useFile;
    if (withFile) {
        const Drft::ErrorStatus status = definition->setSourceFileName(m_fileName);
        if (status != Drft::eOk && !m_allowPathError) {
            delete definition;
            return VexErrorCode(status);
        }
    } else if (image) {
        VexiPixaRasterImageDefImp* chain = VexiUtils::getVexiImpRasterImageDefChain(definition);
        // A definition without a reachable implementation cannot take the image, so status 1
        // stands in for the missing answer and leads to the same cleanup.
        const Drft::ErrorStatus status = chain ? chain->setImageA(image, nullptr, 1) : Drft::ErrorStatus(1);
        if (status != Drft::eOk) {
            delete definition;
            return VexErrorCode(status);
        }
    }
    return fileDefinition(definitionId, definition, load);
}

// Takes the definition over: when this returns or throws, it is either closed in the image
// dictionary or gone, and the caller must not use the pointer again.
VexErrorCode VexiImageCreate::fileDefinition(DrDbObjectId& definitionId, DrDbRasterImageDef* definition, bool load)
{
    definition->setResolutionMMPerPixel(m_resolution);
    definition->setResolutionUnits(m_units);
    // A load that throws leaves a definition no drawing holds: it goes before the throw does.
    if (load) {
        try {
            definition->load();
        } catch (...) {
            discard(definition);
            throw;
        }
    }
    return addDefToDictionary(definitionId, definition, m_fileName);
}

// The key is a starting point: suggestName derives the dictionary name from it, and a text of the
// module replaces an empty key.
VexErrorCode VexiImageCreate::addDefToDictionary(DrDbObjectId& id, DrDbRasterImageDef* definition,
                                                 const VexiRmCString& key)
{
    const VexiRmCString name = key && *key ? key : hostext::moduleText(kUnnamedImageMessage);
    VexiUtils* utils = VexiUtils::instance();
    DrDbDictionary* dictionary = utils ? utils->openImageDictionary(DrDb::kForWrite, true, database()) : nullptr;
    // A definition no dictionary holds would stand in no drawing: it goes, and the caller
    // learns that it has no id.
    if (!dictionary) {
        discard(definition);
        return eUnableToGetSuggestedName;
    }
    // The buffer is one byte longer than the length passed on and starts as zeros, so 260
    // characters still end in a terminator.
    char suggested[261] = {};
    Drft::ErrorStatus status = DrDbRasterImageDef::suggestName(dictionary, name, suggested, 260);
    // suggestName can report success and still deliver this word as the name, so the status alone
    // does not tell whether the name can be used.
    const bool badName = status == Drft::eOk && strcasecmp(suggested, "BADFILENAME") == 0;
    if (status == Drft::eOk && !badName)
        status = dictionary->setAt(suggested, definition, id);
    // The dictionary is closed on success and failure alike, before the definition is closed or
    // discarded.
    dictionary->close();
    if (badName || status != Drft::eOk) {
        discard(definition);
        return badName ? eUnableToGetSuggestedName : VexErrorCode(status);
    }
    definition->close();
    return eOk;
}

VexErrorCode VexiImageCreate::createDrDbRasterImage(DrDbObjectId& entityId, const DrDbObjectId& definitionId)
{
    auto* entity = new (std::nothrow) DrDbRasterImage;
    if (!entity)
        return VexErrorCode(20);
    return placeEntity(entity, entityId, definitionId);
}

// Owns the entity from the first line. It is deleted if the definition is refused or the block
// does not take it; after that the drawing holds it and it is closed. entityId is written on
// success alone.
VexErrorCode VexiImageCreate::placeEntity(DrDbRasterImage* entity, DrDbObjectId& entityId,
                                          const DrDbObjectId& definitionId)
{
    DrCmColor colour;
    // m_color is a signed int holding a packed 32-bit colour, so the cast keeps its bits, as with
    // the default 0xC2FFFFFF.
    colour.setColor(std::uint32_t(m_color));
    entity->setColor(colour);
    if (const Drft::ErrorStatus status = entity->setImageDefId(definitionId)) {
        delete entity;
        return VexErrorCode(status);
    }
    if (const int status = Vexi::addToBlockRec(entity, m_blockId)) {
        delete entity;
        return VexErrorCode(status);
    }
    entityId = entity->objectId();
    entity->close();
    return eOk;
}

VexErrorCode VexiImageCreate::createDrDbRasterImageDefReactor(const DrDbObjectId& entityId,
                                                              const DrDbObjectId& definitionId)
{
    // Reactors are switched off while the links are made. The chain below records its outcome in
    // result instead of returning early, so every branch reaches the line that switches them on
    // again.
    DrDbRasterImageDefReactor::setEnable(false);
    VexErrorCode result = eOk;
    auto* reactor = new (std::nothrow) DrDbRasterImageDefReactor;
    DrDbObjectId reactorId;
    if (!reactor) {
        result = VexErrorCode(Drft::eNullObjectPointer);
    } else if (const Drft::ErrorStatus owned = reactor->setOwnerId(entityId)) {
        delete reactor;
        result = VexErrorCode(owned);
    } else if (DrDbDatabase* drawing = entityId.database(); !drawing) {
        delete reactor;
        result = VexErrorCode(Drft::eNullObjectPointer);
    } else if (const Drft::ErrorStatus added = drawing->addDrDbObject(reactorId, reactor)) {
        delete reactor;
        result = VexErrorCode(added);
    } else {
        // The reactor is in the drawing now and is closed before the two ends are linked by its
        // id: the entity stores it, and the definition lists it as a persistent reactor.
        reactor->close();
        DrDbObject* object = nullptr;
        if (drdbOpenDrDbObject(object, entityId, DrDb::kForWrite) == Drft::eOk) {
            if (auto* entity = dynamic_cast<DrDbRasterImage*>(object))
                entity->setReactorId(reactorId);
            object->close();
        }
        if (drdbOpenDrDbObject(object, definitionId, DrDb::kForWrite) == Drft::eOk) {
            object->addPersistentReactor(reactorId);
            object->close();
        }
    }
    DrDbRasterImageDefReactor::setEnable(true);
    return result;
}

VexErrorCode VexiImageCreate::create(DrDbObjectId& entityId, bool load)
{
    Pixa::Image* image = m_image;
    // Holds the blank image until create returns, on error paths too; m_image belongs to the
    // builder and is freed at the end.
    std::unique_ptr<Pixa::Image> blank;
    if (!m_imageGiven && (!m_fileName || !*m_fileName)) {
        Pixa::Image* made = nullptr;
        if (const VexErrorCode status = createQrImg(made); status != eOk)
            return status;
        blank.reset(made);
        image = made;
    }
    DrDbObjectId definitionId;
    VexErrorCode status = createDrDbRasterImageDef(definitionId, image, 1, load);
    if (status == eOk)
        status = createDrDbRasterImage(entityId, definitionId);
    if (status == eOk)
        status = createDrDbRasterImageDefReactor(entityId, definitionId);
    if (status != eOk)
        return status;
    // placeEntity sets colour and definition but no geometry, so the entity is opened once more
    // for its place. Bitonal images are also shown transparent.
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, entityId, DrDb::kForWrite) == Drft::eOk) {
        if (auto* entity = dynamic_cast<DrDbRasterImage*>(object)) {
            entity->setOrientation(m_origin, m_width, m_height);
            if (m_pixelType == Pixa::DataModelAttributes::kBitonal)
                entity->setDisplayOpt(DrDbRasterImage::kTransparent, 1);
        }
        object->close();
    }
    // After success the source is dropped, so the next create without a new one makes a blank
    // image. Size, colour space and geometry stay. A failed call returns earlier and keeps the
    // file name and image.
    m_fileName = VexiRmCString();
    delete m_image;
    m_image = nullptr;
    m_imageGiven = false;
    return eOk;
}
