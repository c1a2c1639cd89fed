// The enabler's own images the builder makes: the multi-band definition, its entity, the
// colour map that shows it, and the entity placed where that colour map lies.
#include "hostext/raster/objects/image_create.h"

#include "enabler/custom/colormap.h"
#include "enabler/custom/raster_image.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/color_map_imp.h"
#include "host/drdb/cm_color.h"
#include "host/drdb/database.h"
#include "hostext/framework/utils/open_object_p.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "imaging/core/image/image.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

using Record = VexiDbRasterImageDef::COLORMAPRECORD;

// Builds the enabler's multi-band images in steps: a definition goes into the drawing, an entity
// and its reactor follow, then a colour map is added to the definition and its index is set on the
// entity. The steps pass objects on by id and open them again where needed, so a step must close
// what it opened. A fresh image gets its colour map from the definition's default type, while one
// made from an existing definition uses the builder's colour map id. Both end by giving the entity
// the builder's origin and vectors.
constexpr unsigned kRedMessage = 14107;
constexpr unsigned kGreenMessage = 14108;
constexpr unsigned kBlueMessage = 14109;
constexpr unsigned kBrightnessMessage = 14110;
constexpr unsigned kContrastMessage = 14111;
constexpr unsigned kFadeMessage = 14112;
constexpr unsigned kDisplayMessage = 14113;

std::string text(unsigned message) { return static_cast<const char*>(hostext::moduleText(message)); }

void setName(Record& record, const std::string& name)
{
    // strncpy writes no terminator when the text fills the whole count, so the last byte is set by
    // hand; a longer name is cut to fit.
    std::strncpy(record.name, name.c_str(), sizeof(record.name) - 1);
    record.name[sizeof(record.name) - 1] = '\0';
}

// The object open for write as T: the host's status when it does not open, -39 when it is
// of another class (closed again).
template <typename T>
VexErrorCode openForWrite(const DrDbObjectId& id, T*& out)
{
    out = nullptr;
    DrDbObject* object = nullptr;
    if (const Drft::ErrorStatus status = drdbOpenDrDbObject(object, id, DrDb::kForWrite); status != Drft::eOk)
        return VexErrorCode(status);
    out = dynamic_cast<T*>(object);
    if (!out) {
        // The object did open, and the caller gets a null pointer back, so it has to be closed
        // here.
        object->close();
        return eInvalidObject;
    }
    return eOk;
}

// The record filled for the custom definition is handed to it, and its index to the entity.
template <typename Fill>
VexErrorCode addColorMap(const DrDbObjectId& definitionId, const DrDbObjectId& entityId, Fill fill)
{
    // Both objects must be open before anything is written. fill receives the definition already
    // open, so it can read the bands without opening it a second time.
    VexiDbRasterImageDef* definition = nullptr;
    if (const VexErrorCode status = openForWrite(definitionId, definition); status != eOk)
        return status;
    VexiDbRasterImage* entity = nullptr;
    if (const VexErrorCode status = openForWrite(entityId, entity); status != eOk) {
        definition->close();
        return status;
    }
    Record record;
    record.id = -1;
    fill(*definition, record);
    // The entity refers to the colour map by the index that setColorMap returns, not by the
    // record's id, which goes in as -1.
    entity->setColormap(definition->setColorMap(record));
    entity->close();
    definition->close();
    return eOk;
}

// Where the colour map lies, in millimetres, as a point and two vectors of the drawing's
// units; false without a colour map or a location.
bool placeOf(const ColorMapImp* colorMap, DrDbDatabase* drawing, DrGePoint3d& origin, DrGeVector3d& width,
             DrGeVector3d& height)
{
    Pixa::Point3d corner;
    Pixa::Vector2d x, y;
    // Asking where it lies changes nothing a caller sees, though the colour map's own
    // interface does not say so.
    if (!colorMap || !const_cast<ColorMapImp*>(colorMap)->location(corner, x, y))
        return false;
    VexiUtils* utils = VexiUtils::instance();
    // Without a drawing the target is millimetres as well. In a drawing in metres, a vector of
    // 2000 mm along x becomes (2, 0, 0).
    const auto to = drawing ? VexiUtils::drDbToDefUnits(drawing->insunits()) : DrDbRasterImageDef::kMillimeter;
    const auto convert = [&](double value) {
        return utils ? utils->convertValue(value, DrDbRasterImageDef::kMillimeter, to) : value;
    };
    // The outputs are written after the last failing test, so a false return leaves the caller's
    // values as they were.
    origin = DrGePoint3d(convert(corner.x), convert(corner.y), 0);
    width = DrGeVector3d(convert(x.x), convert(x.y), 0);
    height = DrGeVector3d(convert(y.x), convert(y.y), 0);
    return true;
}

}  // namespace

// Unlike createDrDbRasterImageDef, it looks for no existing definition to reuse. The unnamed int
// has no effect. Once fileDefinition has the definition, this method must not touch it again.
VexErrorCode VexiImageCreate::createVexiDbRasterImageDef(DrDbObjectId& definitionId, int, bool load)
{
    DrRxClass* cls = VexiDbRasterImageDef::desc();
    DrRxObject* made = cls ? cls->create() : nullptr;
    auto* definition = dynamic_cast<VexiDbRasterImageDef*>(made);
    if (!definition) {
        delete made;
        return VexErrorCode(Drft::eOutOfMemory);
    }
    if (m_multiFile) {
        definition->setFileNames(m_fileNames);
        // A band set has no single file name, so the definition's reference name becomes
        // m_fileName. It then serves as the source file name and as the dictionary key in
        // fileDefinition.
        VexiRmCString reference;
        definition->getReferenceName(reference);
        m_fileName = reference;
    } else {
        // Single-file calls of getDataFrom append to m_fileNames, which may therefore hold earlier
        // names; the definition gets a fresh list with just the current one.
        DrArray<VexiRmCString> one;
        one.append(m_fileName);
        definition->setFileNames(one);
    }
    if (const Drft::ErrorStatus status = definition->setSourceFileName(m_fileName);
        status != Drft::eOk && !m_allowPathError) {
        // No drawing holds the definition yet, so it is simply deleted. With m_allowPathError set,
        // a refused path does not stop the definition from being filed.
        delete definition;
        return VexErrorCode(status);
    }
    return fileDefinition(definitionId, definition, load);
}

VexErrorCode VexiImageCreate::createVexiDbRasterImage(DrDbObjectId& entityId, const DrDbObjectId& definitionId)
{
    auto* entity = new VexiDbRasterImage;
    // The id is -1 unless the builder was given one; addColorMap replaces it when a colour map is
    // made for the entity.
    entity->setColormap(m_colormapId);
    return placeEntity(entity, entityId, definitionId);
}

// Type 0 shows band 0 alone. The values 50, 50 and 0 go into the record's name and into no other
// field set here.
VexErrorCode VexiImageCreate::createDisplayableColormap(const DrDbObjectId& definitionId, const DrDbObjectId& entityId)
{
    return addColorMap(definitionId, entityId, [](VexiDbRasterImageDef&, Record& record) {
        record.type = 0;
        record.bandCount = 1;
        record.channelFlags[0] = 1;
        record.bandIndex[0] = 0;
        setName(record, text(kDisplayMessage) + text(kBrightnessMessage) + "50" + text(kContrastMessage) + "50" +
                            text(kFadeMessage) + "0");
    });
}

// Type 1 also uses band 0 alone and takes the name of the standard colour map, or an empty one
// when there is none. The unnamed id is neither read nor filled.
VexErrorCode VexiImageCreate::createVexiDbColormap(const DrDbObjectId& definitionId, DrDbObjectId&,
                                                   const DrDbObjectId& entityId)
{
    return addColorMap(definitionId, entityId, [](VexiDbRasterImageDef&, Record& record) {
        record.type = 1;
        record.bandCount = 1;
        record.channelFlags[0] = 1;
        record.bandIndex[0] = 0;
        const VexiDbColormap* standard = VexiDbColormap::standardColormap();
        setName(record, standard ? static_cast<const char*>(standard->name()) : "");
    });
}

VexErrorCode VexiImageCreate::createBandAssignmentColormap(const DrDbObjectId& definitionId,
                                                           const DrDbObjectId& entityId)
{
    const VexErrorCode status = addColorMap(definitionId, entityId, [](VexiDbRasterImageDef& definition, Record& record) {
        const int bands = definition.numBands();
        record.type = 2;
        record.bandCount = bands;
        // A channel without a band of its own falls back to band 0 and gets flag 0. Two bands give
        // indexes 0, 1, 0 and flags 1, 1, 0; four bands give 0, 1, 2 with all flags 1, and the
        // fourth band stays unassigned.
        const int assigned[3] = {0, bands > 1 ? 1 : 0, bands > 2 ? 2 : 0};
        std::string name;
        const unsigned labels[3] = {kRedMessage, kGreenMessage, kBlueMessage};
        for (int channel = 0; channel < 3; ++channel) {
            record.bandIndex[channel] = assigned[channel];
            record.channelFlags[channel] = channel == 0 || bands > channel ? 1 : 0;
            VexiRmCString band, file;
            // The name covers unflagged channels too: with one band, that band's name follows all
            // three labels.
            definition.getBandName(assigned[channel], band, file);
            name += text(labels[channel]) + static_cast<const char*>(band);
        }
        setName(record, name);
    });
    // Whatever kept either object from opening, the caller learns only that there was
    // nothing to assign bands to.
    return status == eOk ? eOk : eInvalidParameter;
}

VexErrorCode VexiImageCreate::createCustom(DrDbObjectId& entityId, bool load)
{
    DrDbObjectId definitionId;
    VexErrorCode status = createVexiDbRasterImageDef(definitionId, 1, load);
    if (status == eOk)
        status = createVexiDbRasterImage(entityId, definitionId);
    if (status == eOk)
        status = createDrDbRasterImageDefReactor(entityId, definitionId);
    if (status != eOk)
        return status;

    auto* definition = hostext::openObjectAs<VexiDbRasterImageDef>(definitionId, DrDb::kForRead, false);
    if (!definition)
        return eInvalidObject;
    // Type and transparency are read now, because the definition must be closed before the switch:
    // addColorMap opens it again for write.
    const std::int32_t type = definition->defaultColorMapType();
    // Elevations come as 32-bit values of no colour model: what lies outside them shows
    // through.
    bool transparent = false;
    if (std::unique_ptr<Pixa::Image> copy{definition->imageCopyA(1)}) {
        const Pixa::DataModel* model = Pixa::Image::rep(*copy) ? Pixa::Image::rep(*copy)->dataModel() : nullptr;
        transparent = model && model->dataModelType() == Pixa::DataModelAttributes::kGeneric &&
                      model->basicPixelType() == Pixa::DataModelAttributes::kThirtyTwoBit;
    }
    definition->close();

    DrDbObjectId unused;
    switch (type) {
    case 0: status = createDisplayableColormap(definitionId, entityId); break;
    case 1: status = createVexiDbColormap(definitionId, unused, entityId); break;
    case 2: status = createBandAssignmentColormap(definitionId, entityId); break;
    // Another type makes no colour map: status is still eOk, and the entity keeps m_colormapId.
    default: break;
    }
    if (status != eOk)
        return status;

    auto* entity = hostext::openObjectAs<VexiDbRasterImage>(entityId, DrDb::kForWrite, false);
    if (!entity)
        return eInvalidObject;
    if (transparent)
        entity->setDisplayOpt(DrDbRasterImage::kTransparent, 1);
    entity->setOrientation(m_origin, m_width, m_height);
    entity->close();
    return eOk;
}

// Places a further entity on a definition the drawing already has, so neither a definition nor a
// colour map is made.
VexErrorCode VexiImageCreate::createCustomFromDef(DrDbObjectId& entityId, DrDbObjectId& definitionId)
{
    VexErrorCode status = createVexiDbRasterImage(entityId, definitionId);
    if (status == eOk)
        status = createDrDbRasterImageDefReactor(entityId, definitionId);
    if (status != eOk)
        return status;
    auto* definition = hostext::openObjectAs<VexiDbRasterImageDef>(definitionId, DrDb::kForRead, false);
    auto* entity = hostext::openObjectAs<VexiDbRasterImage>(entityId, DrDb::kForWrite, false);
    if (!definition || !entity) {
        // One of the two may have opened alone and has to be closed before the error return.
        if (definition)
            definition->close();
        if (entity)
            entity->close();
        return eInvalidObject;
    }
    // This overload changes the builder's geometry and takes just the database from entityId, so
    // the entity can stay open for write. If it returns false, the geometry the caller set stands.
    // The definition is closed after its colour map has been used.
    if (definition->hasDefaultOrientation())
        setImageOrientation(entityId, definition->colorMapImp(entity->colormap()));
    definition->close();
    entity->setOrientation(m_origin, m_width, m_height);
    entity->close();
    return eOk;
}

bool VexiImageCreate::setImageOrientation(const DrDbObjectId& entityId, const ColorMapImp* colorMap)
{
    DrGePoint3d origin;
    DrGeVector3d width, height;
    if (!placeOf(colorMap, entityId.database(), origin, width, height))
        return false;
    m_origin = origin;
    m_width = width;
    m_height = height;
    return true;
}

// Moves the entity itself and leaves the builder's geometry alone. The entity must be open for
// write, and closing it is left to the caller.
bool VexiImageCreate::setImageOrientation(VexiDbRasterImage* entity)
{
    if (!entity)
        return false;
    auto* definition = hostext::openObjectAs<VexiDbRasterImageDef>(entity->imageDefId(), DrDb::kForRead, false);
    if (!definition)
        return false;
    DrGePoint3d origin;
    DrGeVector3d width, height;
    const bool placed =
        placeOf(definition->colorMapImp(entity->colormap()), entity->database(), origin, width, height);
    definition->close();
    if (!placed)
        return false;
    entity->setOrientation(origin, width, height);
    DrGeVector2d size;
    // The clip boundary becomes the whole image at its new place, so an earlier clip does not
    // survive.
    entity->setClipBoundaryToWholeImage(size);
    return true;
}
