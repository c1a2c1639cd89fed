// The definition's transparency colour written into its first entity before a save, and
// taken back when the definition of a drawing read loads.
#include "hostext/raster/objects/imp_raster_image_def.h"

#include "host/base/resbuf.h"
#include "host/drdb/database.h"
#include "host/drdb/host_services.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/output.h"
#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/color_utils.h"
#include "hostext/raster/objects/recorded_color_p.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_palette_model.h"

#include <memory>
#include <vector>

namespace {

// The colour of the palette entry without its alpha; 0 when the image has no palette or
// no such entry.
std::uint32_t paletteColor(const Pixa::Image* image, std::uint64_t index)
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    const auto* palette = rep ? dynamic_cast<const Pixa::RgbPaletteModel*>(rep->dataModel()) : nullptr;
    if (!palette || index >= std::uint64_t(palette->numEntries()))
        return 0;
    Pixa::RgbColor entry;
    palette->getEntries(int(index), 1, &entry);
    return entry.word() & 0x00FFFFFFu;
}

// The colours the drawing recorded, found in one look over its images and kept while its
// entities and records stay as they are, within one command of the host: a drawing read
// or brought in loads each of its definitions in turn, then takes all their colours.
const hostext::RecordedColors& recordedColorsOf(DrDbDatabase* database)
{
    static struct {
        DrDbDatabase* database = nullptr;
        std::uint64_t changes = 0, command = 0;
        std::unique_ptr<hostext::RecordedColors> colors;
    } kept;
    const std::uint64_t changes = drdbStructureChanges(), command = drdbCommandNumber();
    if (!kept.colors || kept.database != database || kept.changes != changes || kept.command != command) {
        kept.colors.reset();
        kept.colors = std::make_unique<hostext::RecordedColors>(database);
        kept.database = database;
        kept.changes = changes;
        kept.command = command;
    }
    return *kept.colors;
}

}  // namespace

void VexiImpRasterImageDef::saveTransColorAsXrecord()
{
    DrDbObjectId entityId;
    getImageObjectId(entityId);
    DrDbObject* object = nullptr;
    if (entityId.isNull() || drdbOpenDrDbObject(object, entityId, DrDb::kForWrite, true) != Drft::eOk)
        return;
    if (object->extensionDictionary().isNull())
        object->createExtensionDictionary();
    const DrDbObjectId extension = object->extensionDictionary();
    object->close();
    DrDbObject* opened = nullptr;
    if (drdbOpenDrDbObject(opened, extension, DrDb::kForWrite) != Drft::eOk)
        return;
    auto* dictionary = dynamic_cast<DrDbDictionary*>(opened);
    if (!dictionary) {
        opened->close();
        return;
    }
    const Pixa::ImagePixel colour = transColor();
    std::uint32_t value = 0;
    switch (colour.type) {
    case Pixa::DataModelAttributes::kGray: value = std::uint32_t(colour.value & 0xFF) * 0x010101u; break;
    case Pixa::DataModelAttributes::kPalette:
        if (Pixa::Image* image = imageA()) {
            value = paletteColor(image, colour.value);
        } else {
            std::unique_ptr<Pixa::Image> copy(imageCopyA(1));
            value = paletteColor(copy.get(), colour.value);
        }
        break;
    case Pixa::DataModelAttributes::kRgb: value = std::uint32_t(colour.value); break;
    default: break;
    }
    auto* record = new DrDbXrecord;
    DrDbObjectId recordId;
    if (dictionary->setAt(VexiColorUtils::kColorRecordName, record, recordId) != Drft::eOk) {
        delete record;
        dictionary->close();
        return;
    }
    resbuf item{};
    item.restype = 90;
    item.resval.rlong = std::int32_t(value);
    record->setFromRbChain(&item);
    record->close();
    dictionary->close();
}

void VexiImpRasterImageDef::applyRecordedColor()
{
    // The image shows the colour from the start, whether or not a module of the product
    // turns the record into a colour later (which consumes it): a drawing looks the same
    // whatever was loaded when. The record stays, so that a save by the module alone, which
    // writes no records, keeps the colour in the drawing.
    DrDbRasterImageDef* definition = self();
    VexiPixaRasterImageDefImp* head = definition && definition->isWriteEnabled() ? selfImp() : nullptr;
    DrDbObjectId entityId;
    std::uint32_t rgb = 0;
    if (!head || !recordedColorsOf(definition->database()).find(definition->objectId(), entityId, rgb))
        return;
    const int modified = imageModified();
    Pixa::Image* opened = nullptr;
    if (head->openImageA(opened) != Drft::eOk || !opened)
        return;
    m_transColor = hostext::recordedPixel(*opened, rgb);
    m_transColorSet = true;
    m_transColorInFile = false;
    m_convertedPixelType = m_transColor.type;
    VexiColorUtils().applyTransColor(opened, m_transColor);
    head->closeImageA();
    setImageModified(modified);
}

void VexiImpRasterImageDef::applyRecordedColors(DrDbDatabase* database)
{
    VexiUtils* utils = VexiUtils::instance();
    DrDbDictionary* dictionary = utils ? utils->openImageDictionary(DrDb::kForRead, false, database) : nullptr;
    if (!dictionary)
        return;
    std::vector<DrDbObjectId> definitions;
    if (std::unique_ptr<DrDbDictionaryIterator> entries{dictionary->newIterator()})
        for (; !entries->done(); entries->next())
            definitions.push_back(entries->objectId());
    dictionary->close();
    applyRecordedColors(definitions);
}

void VexiImpRasterImageDef::applyRecordedColors(const std::vector<DrDbObjectId>& definitions)
{
    VexiUtils* utils = VexiUtils::instance();
    if (!utils)
        return;
    for (const DrDbObjectId& id : definitions)
        if (VexiImpRasterImageDef* imp = utils->openVexiImpRasterImageDef(id, DrDb::kForWrite, false)) {
            if (imp->isLoaded())
                imp->applyRecordedColor();
            imp->close();
        }
}
