#include "hostext/raster/objects/color_utils.h"

#include "enabler/components/bit_remap.h"
#include "enabler/module/application.h"
#include "host/base/resbuf.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/app/progress_meter.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "hostext/raster/edit/image_edit_service.h"
#include "hostext/raster/objects/edit_color_p.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "hostext/raster/objects/recorded_color_p.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/convert_to_rgb.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/display_filters.h"

#include <algorithm>
#include <memory>
#include <new>

const char* const VexiColorUtils::kDictionaryName = "VEXI_COLOR_DICT";
const char* const VexiColorUtils::kColorRecordName = "RWKV_XRTRSCLR";
const char* const VexiColorUtils::kActiveRecordName = "RWKV_XRACTIVE";

namespace {

constexpr unsigned kProgressMessage = 14005;
constexpr int kMultiResolutionLayout = 2;

using Attributes = Pixa::DataModelAttributes;

VexiUtils* vexiUtils() { return VexiUtils::instance(); }

// The first item of the record as a 32-bit value; false when it has none. Only that item
// is read: a record of a drawing may carry any number after it.
bool recordColor(const DrDbXrecord& record, std::uint32_t& color)
{
    const std::unique_ptr<DrDbXrecordIterator> items(record.newIterator());
    if (!items || items->done())
        return false;
    // A text or a chunk holds no colour.
    const short kind = drdbDxfValueType(items->curRestype());
    resbuf first{};
    if (kind == RTSTR || kind == kResbufBinaryChunk || items->getCurResbuf(first) != Drft::eOk)
        return false;
    color = std::uint32_t(first.resval.rlong);
    return true;
}

// The record under the name in the entity's extension dictionary, or null; the dictionary
// stays open for write for the caller.
DrDbDictionary* openExtensionDictionary(DrDbRasterImage* image)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, image->extensionDictionary(), DrDb::kForWrite) != Drft::eOk)
        return nullptr;
    if (auto* dictionary = dynamic_cast<DrDbDictionary*>(object))
        return dictionary;
    object->close();
    return nullptr;
}

// Rows of a 32-bit RGB image with the pixels of one colour clear and every other pixel's
// alpha as it was.
class ClearOneColour : public Pixa::ImageFilter {
public:
    ClearOneColour(Pixa::RowProviderInterface* input, Pixa::RgbColor key)
        : m_key(std::uint32_t(key.red) | std::uint32_t(key.green) << 8 | std::uint32_t(key.blue) << 16)
    {
        if (!input) {
            initEmpty();
            return;
        }
        const Pixa::Size size = input->size();
        connect(input);
        init(size, Pixa::RgbModel(32));
        m_width = size.width;
    }
    void getNextRow(Pixa::DataBuffer& row) override
    {
        if (rowsRemaining() <= 0)
            return;
        input(0)->getNextRow(row);
        unsigned char* pixel = row.data();
        for (int x = 0; x < m_width; ++x, pixel += 4)
            if ((std::uint32_t(pixel[0]) | std::uint32_t(pixel[1]) << 8 | std::uint32_t(pixel[2]) << 16) == m_key)
                pixel[3] = 0;
    }
    int rowsRemaining() override { return input(0) ? input(0)->rowsRemaining() : 0; }

private:
    std::uint32_t m_key;
    int m_width = 0;
};

// The image as RGB with alpha, every pixel keeping its colour and alpha; false when it
// cannot be made.
bool toRgba(Pixa::Image& image)
{
    return !Pixa::catchPixa([&] {
        Pixa::ImageRep* rep = Pixa::Image::rep(image);
        Pixa::Image rgba(new Pixa::ConvertToRgb(rep->read(rep->size(), Pixa::Offset()),
                                                rep->dataModel()->dataModelType()),
                         Attributes::kTileDefault);
        image = rgba;
    });
}

// The session's image, handed out and changed; a refusal of either is answered after the
// session is aborted, memory that ran out in the change too: the image is as it was.
template <class Change>
VexErrorCode prepareAndChange(VexiImageEditService& session, Change change)
{
    Pixa::Image* image = nullptr;
    VexErrorCode status = session.prepareForEdit(image);
    try {
        if (status == eOk)
            status = change(image);
    } catch (const std::bad_alloc&) {
        status = VexErrorCode(Drft::eOutOfMemory);
    }
    if (status != eOk)
        session.abortEdit();
    return status;
}

}  // namespace

hostext::RecordedColors::RecordedColors(DrDbDatabase* database)
{
    VexiUtils* utils = vexiUtils();
    if (!utils)
        return;
    DrArray<DrDbObjectId> images(0, 8);
    VexiPixaDefImpApplication::scanDatabase(database, 1, DrDbRasterImage::desc(), images, 0);
    for (const DrDbObjectId& id : images) {
        DrDbRasterImage* image = utils->openDrDbRasterImage(id, DrDb::kForRead, false);
        if (!image)
            continue;
        const DrDbObjectId definition = image->imageDefId();
        const DrDbObjectId extension = image->extensionDictionary();
        image->close();
        // An entity earlier in the drawing gave its definition a colour already.
        DrDbObject* object = nullptr;
        if (m_recorded.count(definition) || extension.isNull() ||
            drdbOpenDrDbObject(object, extension, DrDb::kForRead) != Drft::eOk)
            continue;
        DrDbObjectId recordId;
        const auto* dictionary = dynamic_cast<const DrDbDictionary*>(object);
        const bool recorded = dictionary && dictionary->getAt(VexiColorUtils::kColorRecordName, recordId) == Drft::eOk;
        object->close();
        DrDbObject* record = nullptr;
        if (!recorded || drdbOpenDrDbObject(record, recordId, DrDb::kForRead) != Drft::eOk)
            continue;
        const auto* xrecord = dynamic_cast<const DrDbXrecord*>(record);
        std::uint32_t rgb = 0;
        const bool read = xrecord && recordColor(*xrecord, rgb);
        record->close();
        if (read)
            m_recorded[definition] = {id, rgb & 0x00FFFFFFu};
    }
}

bool hostext::RecordedColors::find(const DrDbObjectId& definition, DrDbObjectId& entity, std::uint32_t& rgb) const
{
    const auto found = m_recorded.find(definition);
    if (found == m_recorded.end())
        return false;
    entity = found->second.entity;
    rgb = found->second.rgb;
    return true;
}

Pixa::ImagePixel hostext::recordedPixel(const Pixa::Image& image, std::uint32_t rgb)
{
    const Pixa::DataModel* model = Pixa::Image::rep(image)->dataModel();
    Pixa::ImagePixel pixel(model->pixelType(), 0);
    const Pixa::RgbColor colour = Pixa::RgbColor::fromWord(rgb);
    switch (model->dataModelType()) {
    case Attributes::kGrayModel:
        pixel.value = std::uint8_t(0.299 * colour.red + 0.587 * colour.green + 0.114 * colour.blue + 0.5);
        break;
    case Attributes::kPaletteModel:
        if (const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model)) {
            Pixa::RgbColor entries[256];
            const int count = std::min(palette->numEntries(), 256);
            palette->getEntries(0, count, entries);
            for (int i = 0; i < count; ++i)
                if ((entries[i].word() & 0x00FFFFFFu) == rgb) {
                    pixel.value = std::uint64_t(i);
                    break;
                }
        }
        break;
    case Attributes::kRgbModel: pixel.value = rgb; break;
    default: break;
    }
    return pixel;
}

bool VexiColorUtils::isMultiRes(Pixa::Image* image)
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    Pixa::FileReadDescriptor* descriptor = rep ? rep->readDescriptor() : nullptr;
    int layout = 0;
    if (descriptor)
        Pixa::catchPixa([&] { layout = descriptor->layoutType(); });
    return layout == kMultiResolutionLayout;
}

VexErrorCode VexiColorUtils::applyTransColor(Pixa::Image* image, Pixa::ImagePixel pixel)
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    if (!rep)
        return eInvalidParameter;
    if (isMultiRes(image))
        return eUserAbort;
    VexiHostApplicationProgressMeter* meter = VexiHostApplicationProgressMeter::service();
    if (meter)
        meter->start(VexiHostApplicationProgressMeter::MeterType(1), hostext::moduleText(kProgressMessage), 5);
    VexErrorCode result = eOk;
    switch (rep->dataModel()->dataModelType()) {
    case Attributes::kBitonalModel:
        pixel = Pixa::ImagePixel(Attributes::kBitonal, 0);
        result = eInvalidParameter;
        break;
    case Attributes::kRgbModel: result = applyTransparency32(image, pixel); break;
    case Attributes::kPaletteModel:
    case Attributes::kGrayModel:
        // An RGB colour is one the levels or entries may not show: the image becomes RGB
        // with alpha, each pixel keeping its colour, and takes the colour as such.
        if (pixel.type == Attributes::kRgb)
            result = toRgba(*image) ? applyTransparency32(image, pixel) : eErrorWhilePerformingEditOp;
        else if (rep->dataModel()->dataModelType() == Attributes::kPaletteModel)
            result = applyTransparencyIndexed(image, pixel);
        else
            result = applyTransparencyGray(image, pixel);
        break;
    default: break;
    }
    // A promoted image has a representation of its own by now.
    Pixa::catchPixa([&] { Pixa::Image::rep(*image)->setClearColor(pixel); });
    if (meter && meter->end())
        return eUserAbort;
    return result;
}

VexErrorCode VexiColorUtils::applyEditColor(Pixa::Image* image, Pixa::ImagePixel pixel)
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    if (!rep || !rep->dataModel())
        return eInvalidParameter;
    if (isMultiRes(image))
        return eUserAbort;
    const int type = rep->dataModel()->dataModelType();
    if (type == Attributes::kBitonalModel)
        return eOk;  // an edit paints paper, which shows white
    // A turn makes RGB with alpha of 16-bit gray: its white, as its levels' was.
    if (pixel == hiddenGrayPixel() && type == Attributes::kRgbModel)
        pixel = Pixa::ImagePixel(Attributes::kRgb, 0x00FFFFFFu);
    // Every pixel keeps its colour and its alpha in RGB; a gray or palette image without
    // room for the colour becomes RGB with alpha.
    if (pixel.type == Attributes::kRgb && type != Attributes::kRgbModel && !toRgba(*image))
        return eErrorWhilePerformingEditOp;
    const Pixa::PixaExceptionPtr failed = Pixa::catchPixa([&] {
        if (pixel == hiddenGrayPixel()) {
            addOpaqueAlpha(*image);
        } else if (pixel.type == Attributes::kRgb) {
            // Pixels without an alpha of their own become opaque.
            Pixa::ImageRep* rgb = Pixa::Image::rep(*image);
            if (rgb->dataModel()->bitsUsed() != 32) {
                // A picture still read from its file takes its alpha as it is read: an
                // edit then stores only the tiles it changes.
                const Pixa::Image shown = Pixa::Image::fileRegion(*image, Pixa::Offset(0, 0), rgb->size(), true);
                if (Pixa::Image::rep(shown)) {
                    *image = shown;
                } else {
                    rgb->setDataModel(Pixa::RgbModel(32));
                    image->paste(
                        new PixaFilters::RgbaTransparency(rgb->read(rgb->size(), Pixa::Offset()), 0, nullptr),
                        Pixa::Offset(), false);
                }
            }
        } else if (auto* palette = dynamic_cast<Pixa::RgbPaletteModel*>(rep->dataModel())) {
            // The entry takes the removed pixels' colour, hidden; the others stay as they are.
            std::unique_ptr<Pixa::RgbPaletteModel> changed(palette->clone());
            const int index = int(pixel.value & 0xFFu);
            Pixa::RgbColor colors[Pixa::RgbPaletteModel::kMaxEntries];
            const int count = changed->numEntries();
            changed->getEntries(0, count, colors);
            colors[index] = hostext::paletteEditRgb(*changed);
            if (index >= count)
                changed = std::make_unique<Pixa::RgbPaletteModel>(index + 1, colors);
            else
                changed->setEntries(index, 1, colors + index);
            rep->setDataModel(*changed);
        } else if (auto* gray = dynamic_cast<Pixa::RgbGrayModel*>(rep->dataModel())) {
            std::unique_ptr<Pixa::RgbGrayModel> changed(gray->clone());
            changed->setTransparent(std::uint8_t(pixel.value));
            rep->setDataModel(*changed);
        }
        Pixa::Image::rep(*image)->setClearColor(pixel);
    });
    return failed ? eErrorWhilePerformingEditOp : eOk;
}

namespace {

// Whether applyEditColor's steps for the colour can be taken a row at a time: an RGB
// colour for pixels without alpha, which become RGB with every pixel shown.
bool readiedAsRows(const Pixa::DataModel& model, Pixa::ImagePixel pixel)
{
    if (pixel.type != Attributes::kRgb)
        return false;
    switch (model.dataModelType()) {
    case Attributes::kRgbModel: return model.bitsUsed() != 32;
    case Attributes::kPaletteModel:
    case Attributes::kGrayModel: return true;
    default: return false;
    }
}

}  // namespace

bool VexiColorUtils::readiesOnTheWay(Pixa::Image& image, Pixa::ImagePixel pixel)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    const Pixa::DataModel* model = rep ? rep->dataModel() : nullptr;
    return model && readiedAsRows(*model, pixel) && !VexiColorUtils().isMultiRes(&image);
}

// The steps of applyEditColor for an RGB colour, a row at a time.
Pixa::RowProviderInterface* VexiColorUtils::readyRows(Pixa::RowProviderInterface* rows, Pixa::ImagePixel pixel)
{
    const Pixa::DataModel* model = rows ? rows->dataModel() : nullptr;
    if (!model || !readiedAsRows(*model, pixel))
        return rows;
    if (const int type = model->dataModelType(); type != Attributes::kRgbModel)
        rows = new Pixa::ConvertToRgb(rows, type);
    if (rows->dataModel() && rows->dataModel()->bitsUsed() != 32)
        rows = new PixaFilters::RgbaTransparency(rows, 0, nullptr);
    return rows;
}

VexErrorCode VexiColorUtils::applyTransparency32(Pixa::Image* image, Pixa::ImagePixel& pixel)
{
    pixel = Pixa::ImagePixel(Attributes::kRgb, pixel.value & 0x00FFFFFFu);
    const Pixa::RgbColor key = Pixa::RgbColor::fromWord(std::uint32_t(pixel.value));
    if (Pixa::catchPixa([&] {
            Pixa::ImageRep* rep = Pixa::Image::rep(*image);
            // What an image with alpha hid already stays hidden: its file's clear pixels
            // and what edits painted out before.
            const bool withAlpha = rep->dataModel()->bitsUsed() == 32;
            rep->setDataModel(Pixa::RgbModel(32));
            Pixa::RowProviderInterface* rows = rep->read(rep->size(), Pixa::Offset());
            image->paste(withAlpha ? static_cast<Pixa::RowProviderInterface*>(new ClearOneColour(rows, key))
                                   : new PixaFilters::RgbaTransparency(rows, 1, &key),
                         Pixa::Offset(), false);
        }))
        return eErrorWhilePerformingEditOp;
    return eOk;
}

VexErrorCode VexiColorUtils::applyTransparencyIndexed(Pixa::Image* image, Pixa::ImagePixel& pixel)
{
    pixel = Pixa::ImagePixel(Attributes::kPalette, pixel.value & 0xFFu);
    Pixa::ImageRep* rep = Pixa::Image::rep(*image);
    auto* palette = dynamic_cast<Pixa::RgbPaletteModel*>(rep->dataModel());
    if (!palette)
        return eOk;
    std::unique_ptr<Pixa::RgbPaletteModel> changed(palette->clone());
    if (int(pixel.value) >= changed->numEntries()) {
        // An index past the entries in use: the palette grows to hold it, in black.
        Pixa::RgbColor colors[Pixa::RgbPaletteModel::kMaxEntries];
        const int count = changed->numEntries();
        changed->getEntries(0, count, colors);
        std::fill(colors + count, colors + pixel.value + 1, Pixa::RgbColor(0, 0, 0));
        changed = std::make_unique<Pixa::RgbPaletteModel>(int(pixel.value) + 1, colors);
    }
    // The colour replaces the one the image had (the user's, or its file's clear entry),
    // which shows again; what the edits removed stays hidden, or it would show in the middle
    // of the picture.
    const Pixa::RgbColor removed = hostext::paletteEditRgb(*changed);
    Pixa::RgbColor colors[Pixa::RgbPaletteModel::kMaxEntries];
    changed->getEntries(0, changed->numEntries(), colors);
    for (int i = 0; i < changed->numEntries(); ++i)
        if (colors[i] != removed)
            changed->setOpaque(std::uint8_t(i));
    if (int(pixel.value) < changed->numEntries())
        changed->setTransparent(std::uint8_t(pixel.value));
    if (Pixa::catchPixa([&] { rep->setDataModel(*changed); }))
        return eErrorWhilePerformingEditOp;
    return eOk;
}

VexErrorCode VexiColorUtils::applyTransparencyGray(Pixa::Image* image, Pixa::ImagePixel& pixel)
{
    pixel = Pixa::ImagePixel(Attributes::kGray, pixel.value & 0xFFu);
    Pixa::ImageRep* rep = Pixa::Image::rep(*image);
    auto* gray = dynamic_cast<Pixa::RgbGrayModel*>(rep->dataModel());
    if (!gray)
        return eOk;
    // The level replaces the one the image had, as with palettes; white, where the edits
    // paint what they remove, stays hidden once hidden.
    std::unique_ptr<Pixa::RgbGrayModel> changed(gray->clone());
    for (int level = 0; level < 255; ++level)
        changed->setOpaque(std::uint8_t(level));
    changed->setTransparent(std::uint8_t(pixel.value));
    if (Pixa::catchPixa([&] { rep->setDataModel(*changed); }))
        return eErrorWhilePerformingEditOp;
    return eOk;
}

VexErrorCode VexiColorUtils::applyTransColor(const DrDbObjectId& imageId, Pixa::ImagePixel pixel,
                                             DrDbObjectId definitionId)
{
    return applyColor(imageId, pixel, definitionId, true);
}

VexErrorCode VexiColorUtils::applyColor(const DrDbObjectId& imageId, Pixa::ImagePixel pixel, DrDbObjectId definitionId,
                                        bool show)
{
    if (pixel.type == Attributes::kRgb)
        pixel.value &= 0x00FFFFFFu;
    if (!imageId.isNull()) {
        DrDbRasterImage* entity = vexiUtils()->openDrDbRasterImage(imageId, DrDb::kForRead, true);
        if (!entity)
            return eImageNotFound;
        definitionId = entity->imageDefId();
        entity->close();
    }
    int wasModified = 0;
    if (DrDbRasterImageDef* definition = vexiUtils()->openDrDbRasterImageDef(definitionId, DrDb::kForRead, false)) {
        const bool loaded = definition->isLoaded() != 0;
        wasModified = definition->imageModified();
        definition->close();
        if (!loaded)
            return eImageNotLoaded;
    }
    const VexiRmCString appName = vexiIbApp() ? vexiIbApp()->appName() : VexiRmCString(vexiIbModuleName());
    VexiImageEditService session(appName, Vexi::kEditPixels);
    if (imageId.isNull())
        session.setImageDefId(definitionId);
    else
        session.setImageId(imageId);
    if (VexiImpRasterImageDef* imp = vexiUtils()->openVexiImpRasterImageDef(definitionId, DrDb::kForRead, false)) {
        // The colour that is already set changes no pixel another entity sees differently:
        // the shared definition is edited in place.
        if (imp->isSetTransColor() && imp->transColor() == pixel)
            session.setPreventDefSplit(true);
        imp->close();
    }
    if (const VexErrorCode changed =
            prepareAndChange(session, [&](Pixa::Image* image) { return applyTransColor(image, pixel); });
        changed != eOk)
        return changed;
    session.commitEdit();
    // A split gave the entity a definition of its own: the colour goes there.
    const DrDbObjectId edited = session.imageDefId();
    if (!imageId.isNull() && show)
        if (DrDbRasterImage* entity = vexiUtils()->openDrDbRasterImage(imageId, DrDb::kForWrite, true)) {
            entity->setDisplayOpt(DrDbRasterImage::kTransparent, 1);
            entity->close();
        }
    if (VexiImpRasterImageDef* imp = vexiUtils()->openVexiImpRasterImageDef(edited, DrDb::kForWrite, false)) {
        imp->setTransColor(DrDbObjectId(), pixel);
        imp->self()->setImageModified(wasModified);
        imp->close();
    }
    return eOk;
}

VexErrorCode VexiColorUtils::applyEditColor(const DrDbObjectId& imageId, Pixa::ImagePixel pixel)
{
    // Made ready for an edit, the image shows nothing otherwise: the entity's transparency
    // stays as the user left it, and the definition's colour, which the drawing keeps, stays
    // the user's; only the image gains a place for what the edits remove.
    DrDbRasterImage* entity = vexiUtils()->openDrDbRasterImage(imageId, DrDb::kForRead, true);
    if (!entity)
        return eImageNotFound;
    const DrDbObjectId definitionId = entity->imageDefId();
    entity->close();
    bool ready = true;
    if (VexiImpRasterImageDef* imp = vexiUtils()->openVexiImpRasterImageDef(definitionId, DrDb::kForRead, false)) {
        Pixa::Image* image = imp->self()->isLoaded() ? imp->imageA() : nullptr;
        ready = !image || hostext::editColorApplied(*image, pixel);
        imp->close();
    }
    if (ready)
        return eOk;
    const VexiRmCString appName = vexiIbApp() ? vexiIbApp()->appName() : VexiRmCString(vexiIbModuleName());
    VexiImageEditService session(appName, imageId, Vexi::kEditPixels);
    if (const VexErrorCode changed =
            prepareAndChange(session, [&](Pixa::Image* image) { return applyEditColor(image, pixel); });
        changed != eOk)
        return changed;
    return session.commitEdit();
}

bool VexiColorUtils::getTransparencyColor(const DrDbObjectId& imageId, Pixa::ImagePixel& pixel)
{
    DrDbRasterImage* entity = vexiUtils()->openDrDbRasterImage(imageId, DrDb::kForRead, false);
    if (!entity)
        return false;
    const bool shown = entity->isSetDisplayOpt(DrDbRasterImage::kTransparent) != 0;
    const DrDbObjectId definitionId = entity->imageDefId();
    entity->close();
    VexiImpRasterImageDef* imp = vexiUtils()->openVexiImpRasterImageDef(definitionId, DrDb::kForRead, false);
    if (!imp)
        return false;
    pixel = imp->transColor();
    imp->close();
    return shown;
}

void VexiColorUtils::convertXRecordToColor(DrDbRasterImage* image)
{
    if (!image)
        return;
    const DrDbObjectId imageId = image->objectId();
    DrDbDictionary* dictionary = openExtensionDictionary(image);
    if (!dictionary)
        return;
    dictionary->remove(kActiveRecordName);
    DrDbObjectId recordId;
    std::uint32_t rgb = 0;
    bool withColor = false;
    if (dictionary->getAt(kColorRecordName, recordId) == Drft::eOk) {
        DrDbObject* record = nullptr;
        if (drdbOpenDrDbObject(record, recordId, DrDb::kForRead) == Drft::eOk) {
            if (const auto* xrecord = dynamic_cast<const DrDbXrecord*>(record))
                withColor = recordColor(*xrecord, rgb);
            record->close();
        }
    }
    dictionary->close();
    if (!withColor)
        return;
    VexiImpRasterImageDef* imp = vexiUtils()->openVexiImpRasterImageDef(image->imageDefId(), DrDb::kForWrite, false);
    if (!imp)
        return;
    // Only a loaded definition takes a colour; the record stays until one does. A
    // definition read from a drawing holds its file open and makes its image when first
    // asked: a copy tells the image's colours.
    const bool isLoaded = imp->self()->isLoaded() != 0;
    const Pixa::Image* loaded = isLoaded ? imp->imageA() : nullptr;
    std::unique_ptr<Pixa::Image> copy(isLoaded && !loaded ? imp->imageCopyA(1) : nullptr);
    if (copy)
        loaded = copy.get();
    if (!loaded) {
        imp->close();
        return;
    }
    const Pixa::ImagePixel pixel = hostext::recordedPixel(*loaded, rgb & 0x00FFFFFFu);
    copy.reset();
    imp->setTransColor(DrDbObjectId(), pixel);
    imp->close();
    if (DrDbDictionary* again = openExtensionDictionary(image)) {
        again->remove(kColorRecordName);
        again->close();
    }
    Pixa::RgbColor ignored;
    readXRecord(recordId, imageId.database(), ignored);
    image->close();
    // The drawing keeps whether the entity shows it transparent: a colour read back
    // leaves that as it was saved.
    applyColor(imageId, pixel, DrDbObjectId(), false);
    DrDbObject* reopened = nullptr;
    drdbOpenDrDbObject(reopened, imageId, DrDb::kForRead);
}

VexErrorCode VexiColorUtils::getDictionaryId(DrDbDatabase* database, DrDbObjectId& id)
{
    if (!database)
        return eInvalidParameter;
    DrDbDictionary* named = nullptr;
    if (database->getNamedObjectsDictionary(named, DrDb::kForRead) != Drft::eOk)
        return VexErrorCode(Drft::eKeyNotFound);
    const Drft::ErrorStatus status = named->getAt(kDictionaryName, id);
    named->close();
    return VexErrorCode(status);
}

bool VexiColorUtils::readXRecord(const DrDbObjectId& record, DrDbDatabase*, Pixa::RgbColor& color)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, record, DrDb::kForWrite) != Drft::eOk)
        return false;
    bool read = false;
    if (const auto* xrecord = dynamic_cast<const DrDbXrecord*>(object)) {
        std::uint32_t value = 0;
        read = recordColor(*xrecord, value);
        if (read)
            color = Pixa::RgbColor::fromWord(value);
    }
    object->erase(true);
    object->close();
    return read;
}
