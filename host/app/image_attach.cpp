// IMAGEATTACH: the host's attach of an image file. The definition is made and loaded
// first, so a file that is missing or cannot be read adds nothing to the drawing; then it
// goes into the image dictionary under a name suggested from the file's, the entity is
// placed at one drawing unit a pixel times the scale, turned by the angle, and tied to the
// definition by a definition reactor that the entity owns.
#include "host/app/image_attach.h"

#include <dlfcn.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include "host/app/drawing_commands.h"
#include "host/app/file_reason.h"
#include "host/app/status_words.h"
#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/qr80/qr80.h"
#include "enabler/override/load_failure.h"
#include "platform/volume_file.h"

namespace {

std::string statusText(Drft::ErrorStatus status)
{
    const std::string words = statusWords(status);
    return words.empty() ? "status " + std::to_string(int(status)) : words;
}

// A TIFF whose colour samples are wider than 8 bits has no display model of its own: the
// codec reads such pixels into none. Named, so that the user learns which model it is;
// empty for any other file.
std::string wideColourSamples(const std::string& file)
{
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(file.c_str(), "r");
    if (!tiff)
        return {};
    std::uint16_t samples = 1, bits = 1, photometric = 0, extra = 0;
    std::uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFClose(tiff);
    const int colours = int(samples) - int(extra);
    if (bits <= 8 || colours < 3 || photometric != PHOTOMETRIC_RGB)
        return {};
    return "its pixels are RGB" + std::string(extra ? "A" : "") + " of " + std::to_string(bits) +
           "-bit samples, which no display model holds (RGB shows 8-bit samples)";
}

// The definitions whose last load failed, by their ids' serials (never used again in a
// process), with what was wrong.
std::map<std::uint32_t, std::string>& loadFailures()
{
    static std::map<std::uint32_t, std::string> failures;
    return failures;
}

}  // namespace

// The enabler is looked up each time: it may have been unloaded since.
std::string enablerLoadFailure(const DrDbRasterImageDef* definition, const std::string& it)
{
    void* module = dlopen("libVexiPixaDefImp41.so", RTLD_LAZY | RTLD_NOLOAD);
    if (!module)
        return {};
    char words[512] = "";
    int failure = kVexiPixaNoFailure;
    if (auto query = reinterpret_cast<VexiPixaLoadFailureFunction>(dlsym(module, kVexiPixaLoadFailureName)))
        failure = query(definition, words, int(sizeof words));
    dlclose(module);
    switch (failure) {
    case kVexiPixaFileNotFound: return it + " is not found";
    case kVexiPixaNoCodec: return "no codec reads " + it;
    case kVexiPixaDamaged: return it + " is damaged" + (*words ? std::string(": ") + words : " or cut short");
    case kVexiPixaNoDisplayModel: return it + " has no pixel layout a display shows";
    case kVexiPixaAccessRefused: return "a file-access reactor refused to open " + it;
    case kVexiPixaNoMemory: return "out of memory";
    case kVexiPixaNoMoreFiles: return kNoMoreFiles;
    case kVexiPixaFileChanged:
        return it + " changed on disk since it was read, and its image holds changes of its own that are not saved";
    // Not the file's fault: where the imaging library keeps the pixels it holds no room for.
    case kVexiPixaPagingFailed: {
        std::string said = words;
        if (!said.empty() && said.back() == '.')
            said.pop_back();
        return "the imaging library's paging file in the temporary folder " + platform::temporaryFolder() +
               " failed" + (said.empty() ? std::string() : ": " + said);
    }
    default: return {};
    }
}

std::string imageLoadFailure(const DrDbRasterImageDef* definition, Drft::ErrorStatus status, bool nameFile)
{
    if (status == Drft::eOutOfMemory)
        return "out of memory";
    if (status == Drft::eNotImplementedYet)
        return "no image support is loaded";
    // The file the search found, as this system names it; empty when it found none.
    std::string file = definition && definition->activeFileName() ? definition->activeFileName() : "";
    std::replace(file.begin(), file.end(), '\\', '/');
    if (file.empty())
        return "not found in the drawing's folder, the current folder or the search paths";
    if (const std::string reason = unreadableReason(file); !reason.empty())
        return file + ": " + reason;
    const std::string it = nameFile ? file : "it";
    if (status != Drft::eOk)
        if (const std::string wide = wideColourSamples(file); !wide.empty())
            return (nameFile ? file + ": " : std::string()) + wide;
    if (const std::string said = enablerLoadFailure(definition, it); !said.empty())
        return said;
    switch (int(status)) {
    case Drft::eOk: return it + " is damaged: it has no pixels";
    case Drft::eFileAccessRefused: return "no codec reads " + it;
    case 364: return it + " is damaged";
    default: return (nameFile ? file + ": " : std::string()) + statusText(status);
    }
}

std::string imageRefusal(DrDbRasterImageDef* definition, bool nameFile)
{
    if (!definition || !definition->isLoaded())
        return {};
    delete definition->imageCopy(1);
    return definition->isLoaded() ? std::string() : imageLoadFailure(definition, Drft::eOk, nameFile);
}

void rememberLoadFailure(DrDbObjectId definition, const std::string& reason)
{
    if (reason.empty())
        loadFailures().erase(definition.serial());
    else
        loadFailures()[definition.serial()] = reason;
}

std::string rememberedLoadFailure(DrDbObjectId definition)
{
    const auto found = loadFailures().find(definition.serial());
    return found == loadFailures().end() ? std::string() : found->second;
}

std::string attachImage(DrDbDatabase* db, const std::string& file, double x, double y, double scale,
                        double angle, DrDbObjectId* entityOut)
{
    if (!db)
        return "no drawing";
    if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(angle))
        return "the scale must be a positive number";
    if (const std::string reason = unreadableReason(file); !reason.empty())
        return "cannot load " + file + ": " + reason;

    // The definition loads before anything is added.
    auto* definition = new DrDbRasterImageDef;
    Drft::ErrorStatus status = definition->setSourceFileName(file.c_str());
    if (status == Drft::eOk)
        status = definition->load();
    const std::string refused = status == Drft::eOk ? imageRefusal(definition, false) : std::string();
    const DrGeVector2d size = definition->size();
    if (status != Drft::eOk || !refused.empty() || size.x < 1 || size.y < 1) {
        const std::string reason = refused.empty() ? imageLoadFailure(definition, status, false) : refused;
        delete definition;
        return "cannot load " + file + ": " + reason;
    }
    const double reach = scale * (size.x + size.y);
    if (!(std::fabs(x) + reach <= kFarthestCoordinate && std::fabs(y) + reach <= kFarthestCoordinate)) {
        delete definition;
        return "the scale and the place put the image beyond the coordinates a drawing can hold";
    }

    // The handles the attach takes (the image dictionary's when the drawing has none, the
    // definition's, the image's and its reactor's) are counted before it takes one: an
    // attach that failed for the last of them would leave the others given out, and the
    // drawing without a handle for the next object.
    const std::uint64_t needed = DrDbRasterImageDef::imageDictionary(db).isNull() ? 4 : 3;
    if (const std::uint64_t left = UINT64_MAX - db->handseed().value(); left < needed) {
        delete definition;
        if (left == 0)
            return "the image cannot be added: " + statusText(Drft::eNoMemoryForObject);
        return "the image takes " + std::to_string(needed) + " new objects and the drawing has handles left for " +
               std::to_string(left) + " (status " + std::to_string(int(Drft::eNoMemoryForObject)) +
               "); nothing was added";
    }

    DrDbObjectId dictionaryId, definitionId;
    status = DrDbRasterImageDef::createImageDictionary(db, dictionaryId);
    DrDbObject* object = nullptr;
    if (status == Drft::eOk)
        status = drdbOpenDrDbObject(object, dictionaryId, DrDb::kForWrite);
    if (status != Drft::eOk) {
        delete definition;
        return "the image dictionary cannot be opened: " + statusText(status);
    }
    auto* dictionary = static_cast<DrDbDictionary*>(object);
    char name[260] = "";
    status = DrDbRasterImageDef::suggestName(dictionary, file.c_str(), name, sizeof name);
    if (status == Drft::eOk)
        status = dictionary->setAt(name, definition, definitionId);
    dictionary->close();
    if (status != Drft::eOk) {
        delete definition;
        return "the definition cannot be added: " + statusText(status);
    }
    definition->close();
    // The drawing reads the name from its own folder: it keeps it from there.
    if (const std::string kept = pathKeptBy(db, file); kept != file)
        if (DrDbRasterImageDef* def = PXSUtils::openImageDef(definitionId, DrDb::kForWrite)) {
            if (def->setSourceFileName(kept.c_str()) == Drft::eOk)
                def->load();
            def->close();
        }

    DrDbBlockTableRecord* space = openModelSpace(db);
    if (!space)
        return "the drawing has no model space";
    auto* entity = new DrDbRasterImage;
    entity->setDatabaseDefaults(db);
    DrDbObjectId entityId;
    status = space->appendDrDbEntity(entityId, entity);
    space->close();
    if (status != Drft::eOk) {
        delete entity;
        return "the image cannot be added: " + statusText(status);
    }
    entity->setImageDefId(definitionId);
    const DrGeVector3d u = DrGeVector3d(std::cos(angle), std::sin(angle), 0) * (size.x * scale);
    const DrGeVector3d v = DrGeVector3d(-std::sin(angle), std::cos(angle), 0) * (size.y * scale);
    entity->setOrientation(DrGePoint3d(x, y, 0), u, v);

    DrDbRasterImageDefReactor* reactor = RasterImageDefImp::getCreateReactor()->createReactor();
    DrDbObjectId reactorId;
    status = db->addDrDbObject(reactorId, reactor);
    if (status == Drft::eOk) {
        reactor->setOwnerId(entityId);
        reactor->close();
        entity->setReactorId(reactorId);
        if (DrDbRasterImageDef* def = PXSUtils::openImageDef(definitionId, DrDb::kForWrite)) {
            def->addPersistentReactor(reactorId);
            def->close();
        }
    } else {
        // Without it the definition does not know its image: the attach fails, and what it
        // added is taken back with it.
        delete reactor;
        entity->close();
        return "the image cannot be tied to its definition: " + statusText(status);
    }
    entity->close();
    if (entityOut)
        *entityOut = entityId;
    return {};
}
