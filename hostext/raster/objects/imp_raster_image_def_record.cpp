// The definition's transparency colour written into its first entity before a save.
#include "hostext/raster/objects/imp_raster_image_def.h"

#include "host/base/resbuf.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/output.h"
#include "host/drpxsobj/raster_image.h"
#include "hostext/raster/objects/color_utils.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_palette_model.h"

#include <memory>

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
