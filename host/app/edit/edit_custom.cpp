// Images the host extension module makes as the object enabler's custom images: elevation
// grids (USGS DEMs, floating-point or integer GeoTIFFs) and band sets, which a standard
// image cannot colour. CUSTOMATTACH places one; COLORMAP makes or changes a named colour
// map of the drawing, which a custom image of elevations shows its cells through, coloured
// by class and hill-shaded when asked.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "enabler/custom/colormap.h"
#include "enabler/custom/raster_image.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/override/file_names_p.h"
#include "host/app/file_reason.h"
#include "host/app/image_attach.h"
#include "host/app/status_words.h"
#include "host/app/edit/edit_commands.h"
#include "host/app/words.h"
#include "host/drdb/output.h"
#include "hostext/raster/objects/image_create.h"
#include "hostext/framework/errors/error_codes.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/values/exceptions.h"

namespace planoraedit {

namespace {

constexpr double kPi = 3.14159265358979323846;
// What the module answers for a file no codec gave it settings of.
constexpr VexErrorCode kNoCodec = VexErrorCode(72);
// The longest name a custom image's colour-map record holds, its terminator aside.
constexpr size_t kLongestMapName = sizeof(VexiDbRasterImageDefImp::COLORMAPRECORD::name) - 1;

// Post-process values of a colour map: hill-shaded, colours interpolated between breaks.
constexpr int kHillshade = 1;
constexpr int kInterpolate = 2;

bool parseColour(const std::string& text, Pixa::RgbColor& colour)
{
    double parts[3];
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = i < 2 ? text.find(',', at) : text.size();
        if (comma == std::string::npos || !parseNumber(text.substr(at, comma - at), parts[i]) || parts[i] < 0 ||
            parts[i] > 255 || parts[i] != std::floor(parts[i]))
            return false;
        at = comma + 1;
    }
    colour = Pixa::RgbColor(std::uint8_t(parts[0]), std::uint8_t(parts[1]), std::uint8_t(parts[2]), 255);
    return true;
}

// COLORMAP name [HILLSHADE] [INTERPOLATE] [EXAGGERATION n] value r,g,b ...: the classes of
// elevations, each value the upper end of its class (with INTERPOLATE the value where its
// colour stands, the colours blended between).
planora::Answer colormap(DrDbDatabase* db, const std::vector<std::string>& args)
{
    const char* const wrong =
        "it takes a name, then HILLSHADE, INTERPOLATE or EXAGGERATION n as wanted, then pairs of an elevation and "
        "its colour r,g,b in rising order";
    if (args.empty())
        return wrong;
    if (args[0].size() > kLongestMapName)
        return "a colour map's name has " + std::to_string(kLongestMapName) + " bytes at most (images keep no more)";
    int postProcess = 0;
    double exaggeration = 1;
    size_t at = 1;
    for (; at < args.size(); ++at) {
        const std::string word = upper(args[at]);
        if (word == "HILLSHADE")
            postProcess |= kHillshade;
        else if (word == "INTERPOLATE")
            postProcess |= kInterpolate;
        else if (word == "EXAGGERATION" && at + 1 < args.size() && parseNumber(args[at + 1], exaggeration) &&
                 exaggeration >= 1 && exaggeration == std::floor(exaggeration) && exaggeration < 1000)
            ++at;
        else
            break;
    }
    std::vector<double> breaks;
    std::vector<Pixa::RgbColor> colours;
    for (; at + 1 < args.size(); at += 2) {
        double value = 0;
        Pixa::RgbColor colour;
        if (!parseNumber(args[at], value) || !parseColour(args[at + 1], colour) ||
            (!breaks.empty() && value <= breaks.back()))
            return wrong;
        breaks.push_back(value);
        colours.push_back(colour);
    }
    if (at != args.size() || colours.empty() || colours.size() > size_t(VexiDbColormap::kMaxColors))
        return wrong;

    DrDbObjectId id;
    VexiDbColormap* map = VexiDbColormap::openVexiDbColormap(args[0].c_str(), id, true);
    if (!map || id.isNull())
        return planora::refused(map ? args[0] + " is the standard colour map, which cannot be changed; nothing changed"
                                    : std::string("the drawing's colour maps cannot be opened") +
                                          (lastHandleGivenOut(db) ? std::string(": ") + kLastHandleGivenOut : "") +
                                          "; nothing changed");
    // A map found is open for read: it is changed open for write.
    if (!map->isWriteEnabled()) {
        map->close();
        map = VexiDbColormap::openVexiDbColormap(id, DrDb::kForWrite);
        if (!map)
            return planora::refused(args[0] + " cannot be changed now; nothing changed");
    }
    // One range more than colours: the first is the lower limit, the others the breaks.
    DrArray<double> ranges;
    ranges.append(breaks.front());
    for (double value : breaks)
        ranges.append(value);
    map->setColors(int(colours.size()), colours.data());
    for (int i = 0; i < VexiDbColormap::kMaxColors; ++i)
        map->setIsVisible(i, true);
    map->setRanges(ranges);
    map->setInterpretation(VexiDbColormap::Interpretation(0));
    map->setDistribution(VexiDbColormap::Distribution(0));
    map->setPostProcess(VexiDbColormap::PostProcess(postProcess));
    map->setVerticalExaggeration(int(exaggeration));
    map->close();
    drutPrintf("COLORMAP: %s has %d classes.\n", args[0].c_str(), int(colours.size()));
    return {};
}

// The custom definition's record that shows band 0 through the named colour map, given to
// the entity; false when either object does not open.
bool showThrough(const DrDbObjectId& entityId, const std::string& name)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, entityId, DrDb::kForWrite) != Drft::eOk)
        return false;
    auto* entity = dynamic_cast<VexiDbRasterImage*>(object);
    DrDbObject* defObject = nullptr;
    if (!entity || drdbOpenDrDbObject(defObject, entity->imageDefId(), DrDb::kForWrite) != Drft::eOk) {
        object->close();
        return false;
    }
    auto* definition = dynamic_cast<VexiDbRasterImageDef*>(defObject);
    bool done = false;
    if (definition) {
        VexiDbRasterImageDefImp::COLORMAPRECORD record;
        record.type = ColorMapImp::kPalette;
        record.id = -1;
        record.bandCount = 1;
        record.channelFlags[0] = 1;
        record.bandIndex[0] = 0;
        std::strncpy(record.name, name.c_str(), sizeof record.name - 1);
        record.name[sizeof record.name - 1] = '\0';
        entity->setColormap(definition->setColorMap(record));
        done = true;
    }
    defObject->close();
    object->close();
    return done;
}

// Why a file the module reads no settings from cannot be attached, in IMAGEATTACH's words:
// the file system's reason, no codec reads it, or it is damaged, in its codec's words.
std::string whyNotRead(const std::string& file)
{
    if (std::string reason = unreadableReason(file); !reason.empty())
        return reason;
    const Pixa::FileSpecifier specifier = enabler::fileSpecifierOf(file.c_str());
    int identified = -1;
    Pixa::catchPixa([&] { identified = Pixa::FileReadDescriptor::isEncodedBy(specifier, nullptr); });
    if (identified != Pixa::ImageFormatCodec::kIdentified && identified != Pixa::ImageFormatCodec::kDamaged)
        return "no codec reads it";
    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { Pixa::FileReadDescriptor opened(specifier); });
    const std::string words = failure ? failure->getMessage().c_str() : "";
    return "it is damaged" + (words.empty() ? std::string() : ": " + words);
}

// CUSTOMATTACH file x,y [scale] [angle] [COLORMAP name]: the file as the object enabler's
// custom image, one drawing unit a pixel times the scale, turned by the angle in degrees.
planora::Answer customAttach(DrDbDatabase* db, const std::vector<std::string>& args)
{
    const char* const wrong = "it takes a file, x,y, a positive scale and an angle as wanted, and COLORMAP name";
    std::vector<std::string> words = args;
    std::string map;
    if (words.size() >= 2 && upper(words[words.size() - 2]) == "COLORMAP") {
        map = words.back();
        words.resize(words.size() - 2);
    }
    double x = 0, y = 0, scale = 1, degrees = 0;
    if (words.size() < 2 || words.size() > 4 || !parsePoint(words[1], x, y) ||
        (words.size() > 2 && (!parseNumber(words[2], scale) || !(scale > 0))) ||
        (words.size() > 3 && !parseNumber(words[3], degrees)))
        return wrong;
    if (map.size() > kLongestMapName)
        return "a colour map's name has " + std::to_string(kLongestMapName) + " bytes at most (images keep no more)";
    if (!map.empty()) {
        DrDbObjectId id;
        VexiDbColormap* found = VexiDbColormap::openVexiDbColormap(map.c_str(), id, false);
        if (!found)
            return planora::refused("the drawing has no colour map " + map + " (make it with COLORMAP); nothing attached");
        if (!id.isNull())
            found->close();
    }
    VexiImageCreate builder(db);
    VexErrorCode status = builder.getDataFrom(VexiRmCString(words[0].c_str()));
    if (status == kNoCodec)
        return planora::refused("cannot load " + words[0] + ": " + whyNotRead(words[0]));
    // As IMAGEATTACH: a drawing holds no coordinate beyond the farthest.
    const double reach = scale * (double(builder.size().width) + double(builder.size().height));
    if (status == eOk && !(std::fabs(x) + reach <= kFarthestCoordinate && std::fabs(y) + reach <= kFarthestCoordinate))
        return planora::refused("the scale and the place put the image beyond the coordinates a drawing can hold; "
                                "nothing attached");
    DrDbObjectId entityId;
    if (status == eOk)
        status = builder.setOrigin(DrGePoint3d(x, y, 0));
    if (status == eOk) {
        // Pixels the file fails to give when the image is built are the file's damage.
        Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { status = builder.createCustom(entityId, true); });
        if (failure)
            return planora::refused("cannot load " + words[0] + ": it is damaged: " + failure->getMessage().c_str());
    }
    // A drawing without handles left fails the attach at whichever object comes first, the
    // image dictionary's too, which leaves the module no name to give the image.
    if (status != eOk && lastHandleGivenOut(db))
        return planora::refused(words[0] + " cannot be attached: " + kLastHandleGivenOut + " (" +
                                std::to_string(int(status)) + " " + VexErrorCodeText(status) + ")");
    if (status != eOk)
        return planora::refused(words[0] + " cannot be attached: the module answered " + std::to_string(int(status)) +
                                " (" + VexErrorCodeText(status) + ")");
    if (!map.empty() && !showThrough(entityId, map))
        drutPrintf("CUSTOMATTACH: the image cannot take the colour map %s.\n", map.c_str());

    // Placed as IMAGEATTACH places images: the size of what it shows, a unit a pixel.
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, entityId, DrDb::kForWrite) == Drft::eOk) {
        if (auto* entity = dynamic_cast<VexiDbRasterImage*>(object)) {
            const DrGeVector2d size = entity->imageSize(0);
            const double a = degrees * kPi / 180;
            entity->setOrientation(DrGePoint3d(x, y, 0), DrGeVector3d(std::cos(a), std::sin(a), 0) * (size.x * scale),
                                   DrGeVector3d(-std::sin(a), std::cos(a), 0) * (size.y * scale));
        }
        object->close();
    }
    char handle[32] = "";
    entityId.handle().getIntoAsciiBuffer(handle, sizeof handle);
    drutPrintf("%s attached as custom image %s.\n", words[0].c_str(), handle);
    return {};
}

}  // namespace

// Its file may well be a TIFF: what a standard TIFF cannot keep is the colour map.
const char* const kCustomUnsavableOnceEdited =
    "an edited elevation grid or band set (a custom image of CUSTOMATTACH) cannot be saved: an edited image is "
    "saved as a TIFF of its own, which shows as a standard image, without the colour map; the image is as it was";

bool isCustomImage(const DrDbObjectId& entity)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, entity, DrDb::kForRead) != Drft::eOk)
        return false;
    const bool custom = dynamic_cast<VexiDbRasterImage*>(object) != nullptr;
    object->close();
    return custom;
}

planora::Command colormapCommand()
{
    return {"COLORMAP",
            "COLORMAP name [HILLSHADE] [INTERPOLATE] [EXAGGERATION n] value r,g,b ...   make or change a colour map "
            "of elevation classes",
            colormap};
}

planora::Command customAttachCommand()
{
    return {"CUSTOMATTACH",
            "CUSTOMATTACH file x,y [scale] [angle] [COLORMAP name]   place an elevation grid or band set as a "
            "custom image",
            customAttach};
}

}  // namespace planoraedit
