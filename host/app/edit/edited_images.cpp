#include "host/app/edit/edited_images.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/output.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/descriptors/file_write_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/convert_to_rgb.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/core/values/file_specifier.h"

namespace planoraedit {

namespace {

namespace fs = std::filesystem;

// The property id of a codec's compression choices.
constexpr int kCompressionPropertyId = 2;

struct Edited {
    std::string key;  // in the image dictionary
    DrDbObjectId id;
    std::string activeFile;
};

// The definitions of the drawing whose loaded image was changed.
std::vector<Edited> editedDefinitions(DrDbDatabase* db)
{
    std::vector<Edited> edited;
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, DrDbRasterImageDef::imageDictionary(db), DrDb::kForRead) != Drft::eOk)
        return edited;
    std::vector<std::pair<std::string, DrDbObjectId>> entries;
    if (auto* dictionary = dynamic_cast<DrDbDictionary*>(object)) {
        std::unique_ptr<DrDbDictionaryIterator> it(dictionary->newIterator());
        for (; !it->done(); it->next())
            entries.emplace_back(it->name(), it->objectId());
    }
    object->close();
    for (const auto& [key, id] : entries) {
        DrDbObject* opened = nullptr;
        if (drdbOpenDrDbObject(opened, id, DrDb::kForRead) != Drft::eOk)
            continue;
        if (auto* definition = dynamic_cast<DrDbRasterImageDef*>(opened);
            definition && definition->isLoaded() && definition->imageModified())
            edited.push_back({key, id, definition->activeFileName() ? definition->activeFileName() : ""});
        opened->close();
    }
    return edited;
}

bool sameFile(const fs::path& a, const std::string& b)
{
    std::error_code error;
    return !b.empty() && fs::equivalent(a, fs::path(b), error);
}

// Beside the drawing, named after it and the definition; never the file the image is read
// from, which may still be read tile by tile.
fs::path imageFileFor(const std::string& drawingFile, const Edited& definition)
{
    const fs::path drawing(drawingFile);
    const std::string stem = drawing.stem().string() + "-" + definition.key;
    fs::path file = drawing.parent_path() / (stem + ".tif");
    for (int n = 1; sameFile(file, definition.activeFile); ++n)
        file = drawing.parent_path() / (stem + "-" + std::to_string(n) + ".tif");
    return file;
}

Pixa::ImageFormatCodec* tiffCodec()
{
    for (int i = 0; i < getFormatCodecCount(); ++i) {
        Pixa::ImageFormatCodec* codec = getFormatCodec(i);
        Pixa::StringBuffer text;
        if (codec && (codec->getFormatText(0, text), std::string(text.c_str()) == "TIF"))
            return codec;
    }
    return nullptr;
}

// Whether a pixel of the gray or palette image shows its level or entry less than opaque:
// a TIFF's gray levels and palette carry no alpha, so such an image goes to file as RGB
// with alpha, or what an edit hid would show again once the file is read.
bool hidesPixels(Pixa::ImageRep& rep)
{
    const Pixa::DataModel* model = rep.dataModel();
    const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(model);
    const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model);
    // Bitonal images, a gray model of bits, hide nothing a TIFF loses.
    if ((!gray && !palette) || model->basicPixelType() != Pixa::DataModelAttributes::kEightBit)
        return false;
    bool clear[256];
    for (int i = 0; i < 256; ++i)
        clear[i] = (gray ? gray->alpha(uint8_t(i)) : palette->alpha(uint8_t(i))) != 255;
    const Pixa::Size size = rep.size();
    std::unique_ptr<Pixa::RowProviderInterface> rows(rep.read(size, Pixa::Offset()));
    if (!rows || rows->bytesPerRow() < size.width)
        return false;
    Pixa::DataBuffer row(rows->bytesPerRow());
    for (int y = 0; y < size.height; ++y) {
        rows->getNextRow(row);
        const unsigned char* pixel = row.data();
        if (std::any_of(pixel, pixel + size.width, [&](unsigned char v) { return clear[v]; }))
            return true;
    }
    return false;
}

// Bitonal images in CCITT Group 4, the others in Deflate (the codec writes no LZW): an
// edited image takes about the room of the file it came from, not that of its pixels.
void compress(Pixa::FileWriteDescriptor& writer, const Pixa::DataModel& model)
{
    const int wanted = model.dataModelType() == Pixa::DataModelAttributes::kBitonalModel
                           ? TiffCompressionType::kGroup4
                           : TiffCompressionType::kDeflate;
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(writer.getProperty(kCompressionPropertyId));
    auto* choices = dynamic_cast<Pixa::FormatCodecExclusivePropertySetInterface*>(property.get());
    for (int i = 0; choices && i < choices->getNumProperties(); ++i)
        if (const auto* type = dynamic_cast<const TiffCompressionType*>(choices->getProperty(i));
            type && type->compressionCode() == wanted) {
            choices->setSelection(i);
            writer.setProperty(*choices);
            return;
        }
}

// The definition's image as it is now, as a TIFF; empty, or why not. The codec writes
// only new files: an earlier one of the name is replaced once the new one is whole.
std::string writeImage(const DrDbObjectId& id, const fs::path& file)
{
    Pixa::ImageFormatCodec* codec = tiffCodec();
    if (!codec)
        return "the codec library has no TIFF codec";
    VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(id, DrDb::kForRead, false);
    if (!imp)
        return "its definition does not open";
    std::string error;
    const Pixa::Image* image = imp->imageA();
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    if (!rep) {
        error = "it holds no image";
    } else {
        const std::string path = file.string() + ".new";
        std::error_code ignored;
        fs::remove(path, ignored);
        int written = 0;
        Pixa::PixaExceptionPtr thrown = Pixa::catchPixa([&] {
            Pixa::FileWriteDescriptor writer(codec);
            if (!writer.setFileSpecifier(Pixa::FileSpecifier(
                    Pixa::StringBuffer(int(path.size()) + 1, path.c_str(), Pixa::StringBuffer::kAscii),
                    Pixa::FileSpecifier::kPath)))
                return;
            std::unique_ptr<Pixa::RowProviderInterface> rows(rep->read(rep->size(), Pixa::Offset()));
            std::unique_ptr<Pixa::DataModel> model(rep->dataModel()->clone());
            if (hidesPixels(*rep)) {
                rows.reset(new Pixa::ConvertToRgb(rows.release(), model->dataModelType()));
                model = std::make_unique<Pixa::RgbModel>(32);
            }
            writer.createFrame(*model, rep->size());
            compress(writer, *model);
            written = writer.write(rows.release());
        });
        std::error_code renamed;
        if (thrown || written != 1)
            error = "the TIFF codec could not write it";
        else if (fs::rename(path, file, renamed), renamed)
            error = "it could not take the place of the file of that name (" + renamed.message() + ")";
        if (!error.empty())
            fs::remove(path, ignored);
    }
    imp->close();
    return error;
}

// The definition names the file; its image, read from there, is the one it held.
std::string nameFile(const DrDbObjectId& id, const fs::path& file)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, id, DrDb::kForWrite) != Drft::eOk)
        return "its definition does not open for a change";
    auto* definition = dynamic_cast<DrDbRasterImageDef*>(object);
    Drft::ErrorStatus status =
        definition ? definition->setSourceFileName(file.string().c_str()) : Drft::eWrongObjectType;
    // A name the definition's search does not find leaves it reading its old file.
    const char* active = status == Drft::eOk ? definition->activeFileName() : nullptr;
    const bool found = active && sameFile(file, active);
    if (found && !definition->isLoaded())
        status = definition->load();
    object->close();
    if (status != Drft::eOk)
        return std::string("it does not take the file (") + drftErrorStatusText(status) + ")";
    return found ? std::string() : "it does not find the file";
}

// The file holds what the image hides, in its alpha where pixels are hidden: the colour
// needs no record in the drawing, which, read back, would hide every pixel of its colour,
// those of a palette's other entries of that colour too once the palette went to file as
// RGB.
void transparencyInFile(const DrDbObjectId& id)
{
    if (VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(id, DrDb::kForWrite, false)) {
        imp->setTransColorInFile();
        imp->close();
    }
}

}  // namespace

void saveEditedImages(DrDbDatabase* db, const std::string& drawingFile, std::vector<std::string>& problems)
{
    if (!db || !VexiUtils::instance())
        return;
    for (const Edited& definition : editedDefinitions(db)) {
        const fs::path file = imageFileFor(drawingFile, definition);
        std::string error = writeImage(definition.id, file);
        if (error.empty())
            error = nameFile(definition.id, file);
        if (error.empty())
            transparencyInFile(definition.id);
        else
            problems.push_back("the edited image " + definition.key + " was not written to " + file.string() + ": " +
                               error + "; the drawing names its old file");
    }
}

}  // namespace planoraedit
