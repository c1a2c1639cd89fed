#include "host/app/edit/edited_images.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "enabler/components/bit_remap.h"
#include "enabler/components/image_georeference.h"
#include "enabler/override/def_imp_override.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_properties.h"
#include "host/app/edit/edit_commands.h"
#include "host/app/image_files.h"
#include "host/drdb/drawing_file.h"
#include "host/drdb/output.h"
#include "host/drdb/output_file.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/descriptors/file_write_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/codec/format_codec_image_properties.h"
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
// The data organization of rows in strips.
constexpr int kStrips = 2;

struct Edited {
    std::string key;  // in the image dictionary
    DrDbObjectId id;
    std::string sourceFile;  // as the definition names it
};

std::string text(const char* name) { return name ? name : ""; }

// Whether the module's implementation of the definition holds pixels to write: one read
// before the module came holds none.
bool holdsImage(const DrDbObjectId& id)
{
    VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(id, DrDb::kForRead, false);
    if (!imp)
        return false;
    const bool holds = imp->imageA() != nullptr;
    imp->close();
    return holds;
}

// The definitions of the drawing (those of the set only, when there is one) whose loaded
// image was changed: by an edit, or marked so as its file has gone (planora marks them; one
// whose pixels the module does not hold is left to planora, which names its file as read).
std::vector<Edited> editedDefinitions(DrDbDatabase* db, const std::set<DrDbObjectId>* among = nullptr)
{
    std::vector<Edited> edited;
    imagefiles::forEachDefinition(
        db, [&](const std::string& key, const DrDbObjectId& id, DrDbRasterImageDef& definition) {
            if ((!among || among->count(id)) && definition.isLoaded() && definition.imageModified())
                edited.push_back({key, id, text(definition.sourceFileName())});
        });
    std::erase_if(edited, [](const Edited& definition) { return !holdsImage(definition.id); });
    return edited;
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

// The rows of a strip of about 64 KB: libtiff's 8 KB makes a strip of each row of a wide
// colour image, which Deflate then compresses row by row, and whose offsets and counts take
// their own room; a strip no larger keeps the memory of a write and of a read of part of
// the file small.
int rowsPerStrip(int64_t rowBytes, int height)
{
    constexpr int64_t kStripBytes = 65536;
    return int(std::clamp<int64_t>(kStripBytes / std::max<int64_t>(rowBytes, 1), 1, std::max(height, 1)));
}

void stripRows(Pixa::FileWriteDescriptor& writer, const Pixa::DataModel& model, Pixa::Size size)
{
    const int rows = rowsPerStrip((int64_t(model.bitsUsed()) * size.width + 7) / 8, size.height);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(
        writer.getProperty(Pixa::FormatCodecPropertyInterface::kDataOrganizationId));
    if (auto* organization = dynamic_cast<Pixa::FormatCodecDataOrganization*>(property.get());
        organization && organization->setOrganization(kStrips) && organization->setRowsPerStrip(rows))
        writer.setProperty(*organization);
}

// Whether the levels of the file the definition read count from white (a min-is-white
// TIFF): its reader gave them counted from black, and an edited image saved from them
// counts from white again, so that what it stores is what its source stored and every
// program that measures the values reads the same numbers from both.
bool levelsFromWhite(const VexiImpRasterImageDef& imp)
{
    const std::unique_ptr<Pixa::FormatCodecPropertySetIterator> properties(imp.readProperties());
    if (!properties)
        return false;
    for (properties->start(); !properties->endOfList(); properties->step())
        if (const auto* photometric = dynamic_cast<const TiffPhotometricInterpretation*>(properties->current()))
            return photometric->getSelection() == 0;
    return false;
}

// 16-bit gray levels, with an alpha each or without, which the codec does not write.
bool isGray16(const Pixa::DataModel& model) { return isSixteenBitGray(model) || isGrayWithAlpha(model); }

// libtiff's own lines are not planora's words: what it says while it writes is kept (its
// first error, for the reason a failure gives; warnings go), and its process-wide
// handlers, which print, are not called.
int keepFirstError(TIFF*, void* said, const char*, const char* format, va_list args)
{
    auto* first = static_cast<std::string*>(said);
    if (first->empty()) {
        char text[256] = "";
        std::vsnprintf(text, sizeof text, format, args);
        *first = text;
    }
    // Handled: the process-wide handler is not called after it.
    return 1;
}
int dropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

using TiffOptions = std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)>;
// Options of a TIFF opened so: libtiff's first error kept in said, its warnings dropped.
// Null when there is no memory for them.
TiffOptions keepingWords(std::string& said)
{
    TiffOptions options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepFirstError, &said);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), dropWarning, nullptr);
    }
    return options;
}

// Whether a pixel of the 16-bit levels with alpha is less than opaque.
bool hidesLevels(Pixa::ImageRep& rep)
{
    const Pixa::Size size = rep.size();
    std::unique_ptr<Pixa::RowProviderInterface> rows(rep.read(size, Pixa::Offset()));
    if (!rows || rows->bytesPerRow() < 4 * size.width)
        return false;
    Pixa::DataBuffer row(rows->bytesPerRow());
    for (int y = 0; y < size.height; ++y) {
        rows->getNextRow(row);
        for (int x = 0; x < size.width; ++x) {
            uint16_t alpha = 0;
            std::memcpy(&alpha, row.data() + 4 * size_t(x) + 2, 2);
            if (alpha != 0xFFFF)
                return true;
        }
    }
    return false;
}

// 16-bit gray through libtiff itself, as a TIFF of the image's own levels (Deflate, strips
// of rowsPerStrip): a file of 8-bit levels would lose what the source held. Levels that
// hide pixels go with their alpha as an extra sample (unassociated), so that what the edits
// hid stays hidden wherever the file is read; the others as levels alone, which more
// programs read; fromWhite: as min-is-white levels, each the complement of the image's.
// Empty, or why not.
std::string writeGray16(Pixa::ImageRep& rep, const std::string& path, const ImageGeoreference& georeference,
                        bool fromWhite)
{
    const Pixa::Size size = rep.size();
    const bool withAlpha = isGrayWithAlpha(*rep.dataModel());
    const uint16_t samples = withAlpha && hidesLevels(rep) ? 2 : 1;
    const int64_t rowBytes = 2 * int64_t(samples) * size.width;
    std::unique_ptr<Pixa::RowProviderInterface> rows(rep.read(size, Pixa::Offset()));
    if (!rows || size.width < 1 || size.height < 1 || rows->bytesPerRow() < (withAlpha ? 2 : 1) * 2 * size.width)
        return "its rows cannot be read";
    // Declared before the file: libtiff may still speak as it closes it.
    std::string said;
    const TiffOptions options = keepingWords(said);
    if (!options)
        return "out of memory";
    // planora's words, then the system's and libtiff's.
    const auto failure = [&](const char* words) {
        const int why = errno;
        return std::string(words) + (why ? std::string(" (") + std::strerror(why) + ")" : "") +
               (said.empty() ? "" : ": libtiff says \"" + said + "\"");
    };
    errno = 0;
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpenExt(path.c_str(), "w", options.get()), TIFFClose);
    if (!tif)
        return failure("libtiff could not make the file");
    const uint32_t stripRows = uint32_t(rowsPerStrip(rowBytes, size.height));
    const uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
    const bool fields = TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, uint32_t(size.width)) &&
                        TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, uint32_t(size.height)) &&
                        TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(16)) &&
                        TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, samples) &&
                        (samples == 1 || TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha)) &&
                        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC,
                                     uint16_t(fromWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)) &&
                        TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
                        TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE)) &&
                        TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, stripRows);
    if (!fields)
        return failure("libtiff took not its fields");
    for (const TiffPrivateTag& tag : georeference.geoTiffProperties())
        if (!tag.writeTag(tif.get()))
            return failure("libtiff took not its georeference");
    Pixa::DataBuffer row(rows->bytesPerRow());
    for (int y = 0; y < size.height; ++y) {
        rows->getNextRow(row);
        // Levels whose alpha says nothing go without it, each in the place before its own.
        if (withAlpha && samples == 1)
            for (int x = 1; x < size.width; ++x)
                std::memmove(row.data() + 2 * size_t(x), row.data() + 4 * size_t(x), 2);
        // The level of each pixel, never its alpha.
        for (int x = 0; fromWhite && x < size.width; ++x) {
            unsigned char* level = row.data() + 2 * size_t(samples) * size_t(x);
            level[0] = uint8_t(~level[0]);
            level[1] = uint8_t(~level[1]);
        }
        errno = 0;
        if (TIFFWriteScanline(tif.get(), row.data(), uint32_t(y), 0) < 0)
            return failure("libtiff could not write it");
    }
    errno = 0;
    if (!TIFFFlush(tif.get()))
        return failure("libtiff could not write it");
    return {};
}

// The file read back as a reader reads it, its header and directory: those are written as
// the file closes, where no failure is heard, and a file the file system lost them of is
// one no reader opens. It is never named. Empty, or why not.
std::string readBack(const std::string& path)
{
    std::string said;
    const TiffOptions options = keepingWords(said);
    if (!options)
        return "out of memory";
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpenExt(path.c_str(), "r", options.get()), TIFFClose);
    return tif ? std::string()
               : "what was written does not read back whole" +
                     (said.empty() ? std::string() : ": libtiff says \"" + said + "\"");
}

// The definition's image as it is now, as a TIFF in a new file of the name, with the
// GeoTIFF tags of its georeference; empty, or why not (what is left of the file goes).
std::string writeImage(const DrDbObjectId& id, const std::string& path, const ImageGeoreference& georeference)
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
    const VexiPixaDefImpImpRasterImageDef* enabler = enablerImplementationOf(imp->self());
    std::string lost;
    if (rep && enabler && !enabler->pixelsOfFirstFile(&lost)) {
        // The edits were made on the picture the file was: the pixels still to be read
        // from it would come from another.
        error = "its picture is read from the file it was edited on, and " + lost +
                ": nothing is written from another file. Put the file back as it was, or take the image's "
                "edits back (UNDO) to save the drawing with the file as it is now";
    } else if (!rep) {
        error = "it holds no image";
    } else if (isGray16(*rep->dataModel())) {
        error = writeGray16(*rep, path, georeference, levelsFromWhite(*imp));
    } else {
        int written = 0;
        errno = 0;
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
            if (model->dataModelType() == Pixa::DataModelAttributes::kGrayModel && levelsFromWhite(*imp))
                writer.setProperty(TiffPhotometricInterpretation(0));
            compress(writer, *model);
            stripRows(writer, *model, rep->size());
            for (const TiffPrivateTag& tag : georeference.geoTiffProperties())
                writer.setProperty(tag);
            written = writer.write(rows.release());
        });
        if (thrown || written != 1) {
            // The system's word on the write that failed, when the codec left it.
            const int why = errno;
            error = "the TIFF codec could not write it";
            if (why != 0)
                error += std::string(" (") + std::strerror(why) + ")";
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
    if (error.empty())
        error = readBack(path);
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
        definition ? definition->setSourceFileName(imagefiles::nameFromDrawing(definition->database(), file).c_str())
                   : Drft::eWrongObjectType;
    // A name the definition's search does not find leaves it reading its old file.
    const char* active = status == Drft::eOk ? definition->activeFileName() : nullptr;
    const bool found = active && imagefiles::sameFile(file, active);
    if (found && !definition->isLoaded())
        status = definition->load();
    object->close();
    if (status != Drft::eOk)
        return std::string("it does not take the file (") + drftErrorStatusText(status) + ")";
    return found ? std::string() : "it does not find the file";
}

// An edited image written for a drawing file, and whether the drawing said the image's
// file hides what its colour hides before.
struct Written {
    Edited definition;
    fs::path file;
    imagefiles::FileIdentity made;
    // The world file written beside it, when the image has one.
    fs::path world;
    imagefiles::FileIdentity worldMade;
    bool colorWasInFile = false;
};

// What the last write of edited images made, until its drawing file is written or not.
std::vector<Written>& writtenImages()
{
    static std::vector<Written> written;
    return written;
}

// A save removes only what it made itself: files another writer put under the names it
// tried are never touched.
void removeFiles(const std::vector<Written>& written)
{
    for (const Written& image : written) {
        imagefiles::removeMade(image.file.string(), image.made);
        if (!image.world.empty())
            imagefiles::removeMade(image.world.string(), image.worldMade);
    }
}

// While the drawing file is written the colour is taken as the file's, as after a save:
// the TIFF holds it in its alpha, and a record in the file would hide more than the edit
// hid.
bool markColorInFile(const DrDbObjectId& id, bool inFile)
{
    bool was = false;
    if (VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(id, DrDb::kForWrite, false)) {
        was = imp->isTransColorInFile();
        imp->setTransColorInFile(inFile);
        imp->close();
    }
    return was;
}

// The images go back to what the drawing said of their colours before the write marked
// them: a mark left on an image whose file the drawing does not name keeps its colour's
// record out of the next file written.
void unmarkColors(const std::vector<Written>& written)
{
    for (const Written& image : written)
        markColorInFile(image.definition.id, image.colorWasInFile);
}

// Where the definition's image lies in the world as the edits left it; none when the
// enabler does not read the definition.
ImageGeoreference georeferenceOf(const DrDbObjectId& id)
{
    ImageGeoreference georeference;
    if (VexiImpRasterImageDef* imp = VexiUtils::instance()->openVexiImpRasterImageDef(id, DrDb::kForRead, false)) {
        if (const VexiPixaDefImpImpRasterImageDef* enabler = enablerImplementationOf(imp->self()))
            georeference = enabler->georeference();
        imp->close();
    }
    return georeference;
}

// A world file as this system writes them: each number in 37 columns with 14 decimals
// (all its digits where it is wider), on a line of its own.
std::string worldFileText(const ImageGeoreference::WorldNumbers& numbers)
{
    std::string text;
    for (double value : numbers) {
        const int width = std::snprintf(nullptr, 0, "%37.14f", value);
        std::string line(size_t(std::max(width, 0)) + 1, '\0');
        std::snprintf(line.data(), line.size(), "%37.14f", value);
        line.back() = '\n';
        text += line;
    }
    return text;
}

// The text as a new file of the path, by the system's own writes: one that fails is told
// at once, not left to a buffer's flush. Empty, or why not.
std::string writeText(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::string("it could not be made (") + std::strerror(errno) + ")";
    std::string error;
    for (size_t done = 0; done < text.size() && error.empty();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n == 0 || errno != EINTR)
            error = std::string("it could not be written (") + (n == 0 ? "nothing written" : std::strerror(errno)) +
                    ")";
    }
    if (::close(fd) != 0 && error.empty())
        error = std::string("it could not be written (") + std::strerror(errno) + ")";
    return error;
}

// The image's files beside the output file, as one: its TIFF under a name of its own, and
// the world file of its georeference beside it when the image has one (never over another
// file, which is told and left as it is). Empty, or why not: nothing of them is left then.
std::string placeEditedImage(const std::string& outputFile, std::set<std::string>& taken, Written& image,
                             std::vector<std::string>& problems)
{
    const ImageGeoreference georeference = georeferenceOf(image.definition.id);
    const std::string error = imagefiles::placeImageFile(
        outputFile, image.definition.key, taken,
        [&](const std::string& path) { return writeImage(image.definition.id, path, georeference); }, image.file,
        image.made);
    ImageGeoreference::WorldNumbers numbers{};
    if (!error.empty() || !georeference.worldNumbers(numbers))
        return error;
    imagefiles::SidePlacement placement = imagefiles::SidePlacement::placed;
    const std::string unplaced = imagefiles::placeSideFile(
        image.file, imagefiles::kWorldFileExtension,
        [&](const std::string& path) { return writeText(path, worldFileText(numbers)); }, placement,
        image.worldMade);
    if (!unplaced.empty()) {
        imagefiles::removeMade(image.file.string(), image.made);
        return "its world file: " + unplaced;
    }
    if (placement == imagefiles::SidePlacement::placed)
        image.world = fs::path(image.file).replace_extension(imagefiles::kWorldFileExtension);
    else if (placement == imagefiles::SidePlacement::otherThere)
        problems.push_back(imagefiles::otherWorldFile(image.file));
    return {};
}

// Each edited image as a TIFF beside the output file, under a name of its own, which the
// file written names through names, from its own folder by the name alone. False, with what
// failed told and none of the files left, when one could not be written: a drawing written
// without it would show the image's old file where the edit placed it.
bool writeEdited(DrDbDatabase* db, const std::string& outputFile, const std::vector<Edited>& edited,
                 DrDbNamesInFile& names, std::vector<std::string>& problems)
{
    std::vector<Written>& written = writtenImages();
    written.clear();
    std::set<std::string> taken = imagefiles::namesOfFiles(db);
    for (const Edited& definition : edited) {
        Written image{definition, {}, {}, {}, {}};
        if (const std::string error = placeEditedImage(outputFile, taken, image, problems); !error.empty()) {
            problems.push_back("the edited image " + definition.key + " cannot be written to " + image.file.string() +
                               ": " + error);
            unmarkColors(written);
            removeFiles(written);
            written.clear();
            return false;
        }
        names.add(definition.id, definition.sourceFile, image.file.filename().string());
        image.colorWasInFile = markColorInFile(definition.id, true);
        written.push_back(image);
    }
    return true;
}

}  // namespace

const char* const kUnsavableOnceEdited =
    "the image's samples are of a kind no TIFF of the codec holds, and an edited image is saved as a TIFF of its "
    "own: the drawing could not be saved once it was edited; the image is as it was";

std::string unsavableOnceEdited(const DrDbObjectId& entity)
{
    if (isCustomImage(entity))
        return kCustomUnsavableOnceEdited;
    VexiUtils* utils = VexiUtils::instance();
    DrDbRasterImage* image = utils ? utils->openDrDbRasterImage(entity, DrDb::kForRead, false) : nullptr;
    if (!image)
        return {};  // the edit says what the object is to it
    const DrDbObjectId definition = image->imageDefId();
    image->close();
    VexiImpRasterImageDef* imp = utils->openVexiImpRasterImageDef(definition, DrDb::kForRead, false);
    if (!imp)
        return {};
    bool savable = true;
    Pixa::ImageFormatCodec* codec = tiffCodec();
    if (const Pixa::Image* loaded = imp->imageA(); codec && loaded)
        if (Pixa::ImageRep* rep = Pixa::Image::rep(*loaded))
            savable = codec->canWrite(*rep->dataModel(), rep->size()) || isGray16(*rep->dataModel());
    imp->close();
    return savable ? std::string() : kUnsavableOnceEdited;
}

bool writeEditedImages(DrDbDatabase* db, const std::string& file, const DrArray<DrDbObjectId>* entities,
                       DrDbNamesInFile& names, std::vector<std::string>& problems)
{
    writtenImages().clear();
    if (!db || !VexiUtils::instance())
        return true;
    const std::set<DrDbObjectId> shown = entities ? imagefiles::definitionsShown(*entities) : std::set<DrDbObjectId>();
    return writeEdited(db, file, editedDefinitions(db, entities ? &shown : nullptr), names, problems);
}

void editedImagesWritten(WrittenFor what, std::vector<std::string>& problems)
{
    std::vector<Written> written = std::exchange(writtenImages(), {});
    if (what == WrittenFor::savedDrawing) {
        // The drawing names the files from now on.
        for (const Written& image : written)
            if (const std::string error = nameFile(image.definition.id, image.file); !error.empty()) {
                problems.push_back("the edited image " + image.definition.key + " was written to " +
                                   image.file.string() + ", which the file names, but " + error);
                markColorInFile(image.definition.id, image.colorWasInFile);
            }
        return;
    }
    unmarkColors(written);
    if (what == WrittenFor::nothing)
        removeFiles(written);
}

}  // namespace planoraedit
