/*
 * Keeps the transparent colour of an image definition, and with it a colour id, lock settings and
 * a cached colour depth. The colour is stored with its pixel type and is translated when
 * transColor() finds that the image has changed type; m_convertedPixelType remembers the type last
 * settled on. Undo records carry the colour, so an undo brings back colour and image together.
 * init() fills the state from the drawing's dictionaries and the loaded image, and both it and
 * pseudoConstructor() raise the undo store's size.
 */
#include "hostext/raster/objects/imp_raster_image_def.h"

#include "hostext/raster/objects/color_utils.h"

#include "enabler/components/bit_remap.h"
#include "host/drdb/cm_color.h"
#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/filer.h"
#include "host/drdb/host_services.h"
#include "host/drdb/output.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/registry/registry_info.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "host/drpxsobj/raster_image.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/library/nearest_color_providers.h"

#include <algorithm>
#include <cstdint>
#include <new>

const char* const VexiImpRasterImageDef::kImpId = "VEXIIB";
RasterImageDefImpCreator VexiImpRasterImageDef::mpfnCreateNextImp = nullptr;

namespace {

// Used when there is no application or no settings object, and also passed to the settings lookup.
constexpr int kDefaultUndoLimit = 40;
constexpr const char* kColorDictionary = "VEXI_COLOR_DICT";

// The host's colour of index 0 as a 24-bit value, red in the low byte.
uint32_t hostColorZero()
{
    DrCmColor color;
    color.setColorIndex(0);
    // A colour with red 1, green 2 and blue 3 becomes 0x030201, the layout convertColor() takes.
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

int undoLimit()
{
    VexiAppDbx* app = vexiIbApp();
    VexiRegistryInfo* settings = app ? app->userRegistryInfo() : nullptr;
    return settings ? settings->getRegistryInt("Settings", "UndoLimit", kDefaultUndoLimit, false) : kDefaultUndoLimit;
}

// Raises the definition's undo store to the module's limit, recording nothing for undo.
void applyUndoLimit(DrDbRasterImageDef* definition)
{
    DrDbDatabase* database = definition->database();
    // The present state is remembered because recording may already be off, and the last step must
    // then leave it off.
    const bool recording = database && database->undoRecording();
    if (database)
        database->disableUndoRecording(true);
    const int limit = undoLimit();
    // The store is only ever raised: with a limit of 40, a store of 20 grows to 40 and one of 60
    // stays. The test for a positive limit has to come before the cast, as -1 cast to unsigned
    // would be larger than any store size.
    if (limit > 0 && definition->undoStoreSize() < unsigned(limit)) {
        const bool wasWritable = definition->isWriteEnabled();
        // Write access is taken only if the definition does not have it, and given back only if it
        // was taken here, so the caller finds the open mode unchanged. If the upgrade fails, the
        // size stays as it was.
        if (wasWritable || definition->upgradeOpen() == Drft::eOk) {
            definition->setUndoStoreSize(unsigned(limit));
            if (!wasWritable)
                definition->downgradeOpen();
        }
    }
    if (database)
        database->disableUndoRecording(!recording);
}

}  // namespace

// The lock handle is made here and lives as long as the object, which lets the lock setters use it
// without a null test. The colour starts as RGB and is translated when an image asks for it.
VexiImpRasterImageDef::VexiImpRasterImageDef(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                             RasterImageDefImp* next)
    : VexiImpBaseRasterImageDef(definition, previous, next),
      m_lockHandle(std::make_unique<VexiFileLockHandle>()),
      m_transColor(Pixa::DataModelAttributes::kRgb, hostColorZero())
{
}

VexiImpRasterImageDef::~VexiImpRasterImageDef() = default;

const char* VexiImpRasterImageDef::rasterImageDefImpID() const { return kImpId; }

Drft::ErrorStatus VexiImpRasterImageDef::dwgOutFields(DrDbDwgFiler* filer) const
{
    const Drft::ErrorStatus status = VexiImpBaseRasterImageDef::dwgOutFields(filer);
    // The extra fields go to undo records alone, so what is written to drawings is just what the
    // rest of the chain writes. They follow the chain's own fields, and dwgInFields() must read
    // them in the same order and widths.
    if (status != Drft::eOk || filer->filerType() != DrDb::kUndoFiler)
        return status;
    filer->writeBool(m_transColorSet);
    filer->writeBool(m_transColorInFile);
    filer->writeInt32(std::int32_t(m_transColor.type));
    // The 64-bit value is filed as two halves, low first: 0x500000007 is written as 7 and then 5.
    filer->writeUInt32(std::uint32_t(m_transColor.value));
    filer->writeUInt32(std::uint32_t(m_transColor.value >> 32));
    filer->writeInt32(m_convertedPixelType);
    return filer->filerStatus();
}

Drft::ErrorStatus VexiImpRasterImageDef::dwgInFields(DrDbDwgFiler* filer)
{
    const Drft::ErrorStatus status = VexiImpBaseRasterImageDef::dwgInFields(filer);
    if (status != Drft::eOk || filer->filerType() != DrDb::kUndoFiler)
        return status;
    // Everything is read into locals first, so a record that ends early cannot leave the members
    // half changed.
    bool set = false, inFile = false;
    std::int32_t type = 0, converted = -1;
    std::uint32_t low = 0, high = 0;
    filer->readBool(&set);
    filer->readBool(&inFile);
    filer->readInt32(&type);
    filer->readUInt32(&low);
    filer->readUInt32(&high);
    filer->readInt32(&converted);
    // A record filed before the module joined the chain (a drawing opened before it was
    // loaded) ends with the chain's: the colour stays as it is.
    if (filer->filerStatus() != Drft::eOk) {
        // The status is cleared because the failed read is expected here; left set, it would make
        // the filer look broken to whatever reads from it next.
        filer->resetFilerStatus();
        return Drft::eOk;
    }
    m_transColorSet = set;
    m_transColorInFile = inFile;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // Halves of 7 and 5 give 0x500000007 again.
    m_transColor = Pixa::ImagePixel(Pixa::ImagePixel::PixelType(type), std::uint64_t(high) << 32 | low);
    m_convertedPixelType = converted;
    return Drft::eOk;
}

RasterImageDefImp* VexiImpRasterImageDef::create(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                                 RasterImageDefImp* next)
{
    auto* made = new (std::nothrow) VexiImpRasterImageDef(definition, previous, next);
    if (!made)
        return nullptr;
    // This link is already built when the installed creator runs, because the next link needs it
    // as its previous. A next passed in by the caller takes the creator's place.
    if (!next && mpfnCreateNextImp)
        made->setNextImageImp(mpfnCreateNextImp(definition, made, nullptr));
    if (previous)
        previous->setNextImageImp(made);
    return made;
}

RasterImageDefImpCreator VexiImpRasterImageDef::createNextImpPtr() { return mpfnCreateNextImp; }

VexErrorCode VexiImpRasterImageDef::setCreateNextImpPtr(RasterImageDefImpCreator creator)
{
    mpfnCreateNextImp = creator;
    return eOk;
}

// Makes a definition with the larger undo store from the start. A failed allocation comes back as
// null.
DrDbRasterImageDef* VexiImpRasterImageDef::pseudoConstructor()
{
    auto* definition = new (std::nothrow) DrDbRasterImageDef;
    if (definition)
        applyUndoLimit(definition);
    return definition;
}

void VexiImpRasterImageDef::cacheColorDepth()
{
    const int depth = colorDepth();
    // Colour images are kept with an alpha sample.
    m_colorDepthCache = depth == 24 ? 32 : depth;
}

void VexiImpRasterImageDef::init()
{
    DrDbRasterImageDef* definition = self();
    if (!definition)
        return;
    applyUndoLimit(definition);
    // An id that is already known, for instance from setColor(), is not looked up again.
    if (m_colorId.isNull()) {
        // Colours are filed under the same key as the image itself, so the definition's name in
        // the image dictionary finds its colour. Without a name there is nothing to search for.
        const VexiRmCString key = dictionaryName();
        DrDbDatabase* database = definition->database();
        DrDbDictionary* named = nullptr;
        if (!key.IsEmpty() && database && database->getNamedObjectsDictionary(named, DrDb::kForRead) == Drft::eOk) {
            DrDbObject* colors = nullptr;
            if (named->getAt(kColorDictionary, colors, DrDb::kForRead) == Drft::eOk) {
                if (auto* dictionary = dynamic_cast<DrDbDictionary*>(colors))
                    dictionary->getAt(key, m_colorId);
                // Closed whether or not it proved to be a dictionary, since getAt() opened it. The
                // outer dictionary is closed after it.
                colors->close();
            }
            named->close();
        }
    }
    if (isLoaded()) {
        cacheColorDepth();
        std::unique_ptr<Pixa::Image> copy(imageCopyA(1));
        if (Pixa::ImageRep* rep = copy ? Pixa::Image::rep(*copy) : nullptr) {
            // Taking type and colour from the same image makes the two agree, so transColor() can
            // return the colour untranslated until the image's type changes. The copy belongs to
            // this block and is freed at its end.
            m_convertedPixelType = rep->dataModel()->pixelType();
            m_transColor = rep->clearColor();
        }
    }
}

Pixa::ImagePixel VexiImpRasterImageDef::convertColor(const Pixa::Image& image, uint32_t rgb)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    const Pixa::DataModel* model = rep ? rep->dataModel() : nullptr;
    if (!model)
        return Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, rgb);
    // The value starts at 0 in the image's own type, and that is the answer for models the switch
    // does not handle and for an empty palette.
    Pixa::ImagePixel pixel(model->pixelType(), 0);
    const Pixa::RgbColor color = Pixa::RgbColor::fromWord(rgb);
    switch (model->dataModelType()) {
    case Pixa::DataModel::kRgbModel:
        pixel.value = rgb;
        break;
    case Pixa::DataModel::kPaletteModel:
        if (const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model)) {
            Pixa::RgbColor entries[256];
            // The array holds 256 entries, so a longer palette is searched in its first 256 only.
            const int count = std::min(palette->numEntries(), 256);
            if (count > 0) {
                palette->getEntries(0, count, entries);
                // The pixel of a palette image is an index, so what is stored is the position of
                // the closest entry and not the colour.
                pixel.value = PixaFilters::NearestNeighborColormap(entries, count).nearestIndex(color);
            }
        }
        break;
    case Pixa::DataModel::kGrayModel:
        // The weights add up to 1 and the 0.5 rounds, so white gives 255.5, cut to 255, and stays
        // within a byte. Pure red gives 76.745 and becomes 76.
        pixel.value = uint8_t(0.299 * color.red + 0.587 * color.green + 0.114 * color.blue + 0.5);
        break;
    default:
        break;
    }
    return pixel;
}

// Returns the colour in the pixel type of the current image and stores the translation, so this
// getter changes the object. Translations build on each other and may lose detail: red becomes
// gray level 76, and if the image then turns to RGB the colour comes back as 0x4C4C4C and not as
// red.
Pixa::ImagePixel VexiImpRasterImageDef::transColor()
{
    Pixa::Image* image = imageA();
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    if (!rep || !rep->dataModel())
        return m_transColor;
    const int current = rep->dataModel()->pixelType();
    // All three types must agree: the one last settled on, the colour's own and the image's. If
    // one differs, the colour is translated again.
    if (m_convertedPixelType == m_transColor.type && m_transColor.type == current)
        return m_transColor;
    uint32_t rgb = 0;
    switch (m_transColor.type) {
    case Pixa::DataModelAttributes::kRgb:
        // The top byte is masked off, so an alpha sample does not reach the conversion.
        rgb = uint32_t(m_transColor.value) & 0xFFFFFFu;
        m_transColor = convertColor(*image, rgb);
        break;
    case Pixa::DataModelAttributes::kGray: {
        const uint32_t level = uint32_t(m_transColor.value) & 0xFFu;
        // The level is repeated in red, green and blue: 0x80 becomes 0x808080.
        m_transColor = convertColor(*image, level | level << 8 | level << 16);
        break;
    }
    case Pixa::DataModelAttributes::kBitonal:
        // A bitonal colour is reset to value 0 whatever it was, without asking the image.
        m_transColor = Pixa::ImagePixel(Pixa::DataModelAttributes::kBitonal, 0);
        break;
    default:
        // No pixel at all, what the edits of 16-bit gray hide, in an image without the
        // alpha that hid them (a turn makes RGB with alpha of the levels): the colour last
        // applied to the image, which hides them now. The next edit paints with it as it
        // stands; the host's colour 0, which a picture without black would keep instead,
        // would change the picture and take a place of its own in the undo store.
        m_transColor = m_transColor == hiddenGrayPixel() && rep->clearColor().type == current
                           ? rep->clearColor()
                           : convertColor(*image, hostColorZero());
        break;
    }
    // Kept in step with the colour, so the early return above can apply on later calls.
    m_convertedPixelType = m_transColor.type;
    return m_transColor;
}

// Reads the clear colour of the image passed in and leaves the stored colour alone, unlike the
// overload without arguments. An image without a representation gives a default pixel.
Pixa::ImagePixel VexiImpRasterImageDef::transColor(const Pixa::Image* image) const
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    return rep ? rep->clearColor() : Pixa::ImagePixel();
}

void VexiImpRasterImageDef::setTransColor(const DrDbObjectId& imageId, const Pixa::ImagePixel& pixel)
{
    // Without a loaded image the call changes nothing, not even the flags.
    if (!isLoaded())
        return;
    m_transColor = pixel;
    m_transColorSet = true;
    m_transColorInFile = false;
    // Marks the pixel as already in its final type, so transColor() hands it back unchanged if the
    // image has that type and translates it otherwise.
    m_convertedPixelType = pixel.type;
    // Other modules may name an entity whose image takes the colour; the module's own
    // callers pass none.
    if (!imageId.isNull())
        VexiColorUtils().applyTransColor(imageId, pixel, DrDbObjectId());
}

void VexiImpRasterImageDef::unsetTransColor()
{
    m_transColorSet = false;
    m_transColorInFile = false;
    // The type is kept and only the value is cleared, so transColor() still has a type to
    // translate from.
    m_transColor.value = 0;
}

VexErrorCode VexiImpRasterImageDef::setColor(const DrDbObjectId& id)
{
    // A null id is refused and the earlier one stays, because init() reads null as "not looked up
    // yet".
    if (id.isNull())
        return VexErrorCode(Drft::eNullObjectId);
    m_colorId = id;
    return eOk;
}

VexiRmCString VexiImpRasterImageDef::dictionaryName() const
{
    VexiRmCString name;
    VexiUtils* utils = VexiUtils::instance();
    DrDbRasterImageDef* definition = self();
    if (!utils || !definition)
        return name;
    DrDbDictionary* dictionary = utils->openImageDictionary(DrDb::kForRead, false, definition->database());
    if (!dictionary)
        return name;
    char* key = nullptr;
    // The dictionary is searched backwards, from the definition's id to its key. The key is a
    // string the caller has to release, so it is assigned to the name before it is freed.
    if (dictionary->nameAt(definition->objectId(), key) == Drft::eOk && key) {
        name = key;
        drutDelString(key);
    }
    dictionary->close();
    return name;
}

// Finds an entity that shows this definition by going through the drawing's raster images in turn.
// The first match wins where several share the definition, and the id is left untouched when there
// is none or a service is missing, so callers should pass in a null id.
void VexiImpRasterImageDef::getImageObjectId(DrDbObjectId& id) const
{
    VexiHostApplicationServices* services = VexiHostApplicationServices::service();
    VexiUtils* utils = VexiUtils::instance();
    DrDbRasterImageDef* definition = self();
    VexiSentinel* sentinel = services && definition ? services->getSentinel(definition->database()) : nullptr;
    if (!sentinel || !utils)
        return;
    const DrArray<DrDbObjectId> images = sentinel->allObjects(DrDbRasterImage::desc(), true);
    for (int i = 0; i < images.length(); ++i) {
        DrDbRasterImage* image = utils->openDrDbRasterImage(images[i], DrDb::kForRead, true);
        if (!image)
            continue;
        // The comparison is kept in a local so that the entity can be closed at one place, before
        // the loop goes on or returns.
        const bool ours = image->imageDefId() == definition->objectId();
        image->close();
        if (ours) {
            id = images[i];
            return;
        }
    }
}

VexErrorCode VexiImpRasterImageDef::setLockMode(Vexi::FileLockMode mode)
{
    m_lockHandle->setLockMode(mode);
    return eOk;
}

// Assigns into the handle made by the constructor instead of replacing it, so the object keeps its
// one handle and a mode set earlier gives way to that of the new value.
VexErrorCode VexiImpRasterImageDef::setLockHandle(const VexiFileLockHandle& handle)
{
    *m_lockHandle = handle;
    return eOk;
}

VexErrorCode VexiImpRasterImageDef::setLockFileDirectory(const VexiRmCString& directory)
{
    // Only remembered here; the lock handle is not told of the directory.
    m_lockFileDirectory = directory;
    return eOk;
}
