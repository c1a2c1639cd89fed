// planora-edit: the console's image edits, made by the host extension module's exported
// classes on the image entities of planora's working drawing. Every command reports what
// the module answered; what an edit changed in an image lives in the image's definition
// until the drawing is saved, when it goes to a file of its own beside the drawing, and a
// transparency colour goes into the drawing; a copy of the drawing written to file (exchange
// text, a write-out) gets files of its own beside it. While loaded, the module answers the host
// extension module's questions about planora's drawings.
#include <array>
#include <cctype>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/app/command_module.h"
#include "host/app/edit/drawing_services.h"
#include "host/app/edit/edit_commands.h"
#include "host/app/edit/edited_images.h"
#include "host/app/words.h"
#include "host/drdb/output.h"
#include "hostext/framework/errors/error_codes.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/color_utils.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/exceptions.h"

namespace planoraedit {

std::string upper(std::string word)
{
    for (char& c : word)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

bool parsePoints(const std::vector<std::string>& words, size_t first, DrArray<DrGePoint3d>& points)
{
    for (size_t i = first; i < words.size(); ++i) {
        double x = 0, y = 0;
        if (!parsePoint(words[i], x, y))
            return false;
        points.append(DrGePoint3d(x, y, 0));
    }
    return true;
}

bool objectOf(DrDbDatabase* db, const std::string& handle, DrDbObjectId& id) { return objectOfHandle(db, handle, id); }

planora::Answer noObject(const std::string& handle)
{
    return planora::refused("no object has the handle " + handle + "; nothing changed");
}

Pixa::Image imageOf(const DrDbObjectId& entity)
{
    Pixa::Image image;
    VexiUtils* utils = VexiUtils::instance();
    DrDbRasterImage* raster = utils->openDrDbRasterImage(entity, DrDb::kForRead, false);
    if (!raster)
        return image;
    const DrDbObjectId definition = raster->imageDefId();
    raster->close();
    if (VexiImpRasterImageDef* imp = utils->openVexiImpRasterImageDef(definition, DrDb::kForRead, false)) {
        if (const Pixa::Image* loaded = imp->imageA(); loaded && Pixa::Image::rep(*loaded))
            image = *loaded;
        imp->close();
    }
    return image;
}

namespace {

// The pixel type of the image the definition of the entity holds now, and the bits of its
// samples; the bitonal type when it has none.
struct LoadedModel {
    Pixa::DataModelAttributes::PixelType type = Pixa::DataModelAttributes::kBitonal;
    int bits = 1;
};
LoadedModel loadedModel(const DrDbObjectId& entity)
{
    LoadedModel model;
    const Pixa::Image image = imageOf(entity);
    if (const Pixa::ImageRep* rep = Pixa::Image::rep(image)) {
        model.type = rep->dataModel()->pixelType();
        model.bits = rep->dataModel()->bitsUsed();
    }
    return model;
}

// IMAGETRANSPARENCY handle r,g,b | n: the colour of an RGB image, or the palette index or
// gray level of the others, shown transparent from now on.
planora::Answer transparency(DrDbDatabase* db, const std::vector<std::string>& args)
{
    if (args.size() != 2)
        return "it takes a handle and a colour";
    Pixa::ImagePixel pixel;
    const std::string& colour = args[1];
    double parts[3] = {0, 0, 0};
    const size_t comma = colour.find(',');
    const bool rgb = comma != std::string::npos;
    if (rgb) {
        const size_t second = colour.find(',', comma + 1);
        if (second == std::string::npos || !parseNumber(colour.substr(0, comma), parts[0]) ||
            !parseNumber(colour.substr(comma + 1, second - comma - 1), parts[1]) ||
            !parseNumber(colour.substr(second + 1), parts[2]))
            return "a colour is r,g,b or one number";
    } else if (!parseNumber(colour, parts[0])) {
        return "a colour is r,g,b or one number";
    }
    for (double part : parts)
        if (part < 0 || part > 255 || part != double(int(part)))
            return "a colour's parts are whole numbers from 0 to 255";
    DrDbObjectId entity;
    if (!objectOf(db, args[0], entity))
        return noObject(args[0]);
    // The colour alone goes into the drawing, not to a TIFF: only a custom image refuses it.
    if (isCustomImage(entity))
        return planora::refused(kCustomUnsavableOnceEdited);
    const LoadedModel model = loadedModel(entity);
    const Pixa::DataModelAttributes::PixelType type = model.type;
    // Samples of no colour model (16-bit gray, say) have no level or colour the module
    // could hide: it would answer done and change nothing.
    if (type < Pixa::DataModelAttributes::kBitonal && imageState(entity) == ImageState::loaded)
        return planora::refused("the image's samples are of " + std::to_string(model.bits) +
                                " bits: they take no transparent colour (gray, palette and colour images of 8-bit "
                                "samples do); the image is as it was");
    if (rgb) {
        pixel = Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb,
                                 Pixa::RgbColor(uint8_t(parts[0]), uint8_t(parts[1]), uint8_t(parts[2])).word());
    } else if (type == Pixa::DataModelAttributes::kRgb) {
        return planora::refused("the image is in colour: give its colour as r,g,b; the image is as it was");
    } else {
        // A palette index or a gray level; a bitonal image knows only its clear colour.
        pixel = Pixa::ImagePixel(type, uint64_t(parts[0]));
    }
    const VexErrorCode code = VexiColorUtils().applyTransColor(entity, pixel, DrDbObjectId());
    // A bitonal image's paper is its transparent colour, and it has no other.
    const bool bitonal = type == Pixa::DataModelAttributes::kBitonal && imageState(entity) == ImageState::loaded;
    return report("IMAGETRANSPARENCY", code, entity,
                  code == eInvalidParameter && bitonal
                      ? "the image is bitonal: it takes no transparent colour, its paper shows transparent with "
                        "TRANSPARENCY " + args[0] + " ON; the image is as it was"
                      : std::string());
}

const planora::Command kUnguarded[] = {
    imageCropCommand(),
    imageRubCommand(),
    imageDeskewCommand(),
    imageRubberSheetCommand(),
    colormapCommand(),
    customAttachCommand(),
    {"IMAGETRANSPARENCY", "IMAGETRANSPARENCY handle r,g,b | n   the colour (or palette index or gray level) "
                          "the image shows transparent",
     transparency},
};

// planora knows nothing of the imaging library: an exception of it that leaves a command
// (the edits answer codes; this is the last stop) stops the script with what it said.
// What the step threw, as words; empty when it threw nothing. Memory that ran out in an
// edit leaves planora, which ends saying so, as where it runs out in any other command:
// how much of the edit was made is not known.
template <class Step>
std::string failureOf(Step step, bool memoryEndsTheProgram = false)
{
    try {
        step();
    } catch (Pixa::PIXAException* e) {
        const Pixa::PixaExceptionPtr owned(e);
        return std::string("the imaging library failed: ") + owned->getMessage().c_str();
    } catch (const std::bad_alloc&) {
        if (memoryEndsTheProgram)
            throw;
        return "memory ran out (eOutOfMemory)";
    } catch (const std::exception& e) {
        return std::string("it failed: ") + e.what();
    }
    return {};
}

template <size_t Index>
planora::Answer guardedRun(DrDbDatabase* db, const std::vector<std::string>& args)
{
    planora::Answer answer;
    const std::string failure = failureOf([&] { answer = kUnguarded[Index].run(db, args); }, true);
    return failure.empty() ? answer : planora::refused(failure);
}

// Whether the step wrote the edited images; what it threw is told in problems.
template <class Step>
bool imagesWritten(std::vector<std::string>& problems, Step step)
{
    bool written = false;
    const std::string failure = failureOf([&] { written = step(); });
    if (!failure.empty())
        problems.push_back("the edited images were not all written: " + failure);
    return written && failure.empty();
}

bool beforeSave(DrDbDatabase* db, const std::string& file, DrDbNamesInFile& names, std::vector<std::string>& problems)
{
    return imagesWritten(problems, [&] { return writeEditedImages(db, file, nullptr, names, problems); });
}

// What the edited images were given for a file goes back, or stays for a saved drawing.
void afterWrite(WrittenFor what, std::vector<std::string>& problems)
{
    const std::string failure = failureOf([&] { editedImagesWritten(what, problems); });
    if (!failure.empty())
        problems.push_back("what the edited images were given for the file was not all taken back: " + failure);
}

void afterSave(DrDbDatabase*, bool written, std::vector<std::string>& problems)
{
    afterWrite(written ? WrittenFor::savedDrawing : WrittenFor::nothing, problems);
}

bool beforeCopy(DrDbDatabase* db, const std::string& file, const DrArray<DrDbObjectId>* entities,
                DrDbNamesInFile& names, std::vector<std::string>& problems)
{
    return imagesWritten(problems, [&] { return writeEditedImages(db, file, entities, names, problems); });
}

void afterCopy(DrDbDatabase*, bool written, std::vector<std::string>& problems)
{
    afterWrite(written ? WrittenFor::copy : WrittenFor::nothing, problems);
}

void afterRead(DrDbDatabase* db)
{
    const std::string failure = failureOf([&] { restoreTransColors(db); });
    if (!failure.empty())
        drutPrintf("The transparency colours kept in the drawing were not all restored: %s.\n", failure.c_str());
}

template <size_t... Index>
std::array<planora::Command, sizeof...(Index)> guardedCommands(std::index_sequence<Index...>)
{
    return {planora::Command{kUnguarded[Index].name, kUnguarded[Index].usage, guardedRun<Index>}...};
}

const std::array<planora::Command, std::size(kUnguarded)> kCommands =
    guardedCommands(std::make_index_sequence<std::size(kUnguarded)>());

bool start(std::string& reason)
{
    if (!VexiUtils::instance()) {
        reason = "the host extension module has not started";
        return false;
    }
    installDrawingServices();
    return true;
}

void stop() { removeDrawingServices(); }

const planora::CommandModule kModule = {
    planora::kCommandModuleVersion,
    kCommands.data(),
    int(kCommands.size()),
    start,
    stop,
    beforeSave,
    afterSave,
    beforeCopy,
    afterCopy,
    afterRead,
};

}  // namespace

}  // namespace planoraedit

extern "C" __attribute__((visibility("default"))) const planora::CommandModule* planoraCommandModule()
{
    return &planoraedit::kModule;
}
