#include "host/app/image_commands.h"

#include <strings.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "host/app/display.h"
#include "host/app/image_attach.h"
#include "host/app/status_words.h"
#include "host/app/words.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/output.h"
#include "host/drge/matrix3d.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"

namespace {

// The key of the drawing's raster settings in its named objects dictionary.
constexpr char kRasterVariablesKey[] = "DR_RASTERVARIABLES";

// The object enabler's implementations answer this id in a definition's chain.
constexpr char kEnablerImplementation[] = "VexiPixaDefImp";

// Closes an entity when it goes.
struct EntityCloser {
    void operator()(DrDbRasterImage* entity) const { entity->close(); }
};
using OpenEntity = std::unique_ptr<DrDbRasterImage, EntityCloser>;

// The image entity of a handle, open in the mode; null with the reason set otherwise.
OpenEntity openImage(DrDbDatabase* db, const std::string& handle, DrDb::OpenMode mode, std::string& reason)
{
    DrDbObjectId id;
    if (!objectOfHandle(db, handle, id)) {
        reason = "no object has the handle " + handle;
        return nullptr;
    }
    DrDbRasterImage* entity = PXSUtils::openRasterEntity(id, mode);
    if (!entity)
        reason = "the object " + handle + " is no image";
    return OpenEntity(entity);
}

// Whether the command still has to change the image of the handle: false where it already
// holds the setting (reason left empty) or where the handle names no image (reason set).
bool needsChange(DrDbDatabase* db, const std::string& handle, std::string& reason,
                const std::function<bool(const DrDbRasterImage&)>& holds)
{
    OpenEntity entity = openImage(db, handle, DrDb::kForRead, reason);
    return entity && !holds(*entity);
}

// The drawing's frame setting, as it shows: a drawing without raster settings draws frames
// (asking the settings for them would add them, a change).
DrDbRasterVariables::FrameSettings frameSetting(DrDbDatabase* db)
{
    DrDbDictionary* named = nullptr;
    if (db->getNamedObjectsDictionary(named, DrDb::kForRead) != Drft::eOk)
        return DrDbRasterVariables::kImageFrameInvalid;
    DrDbObjectId id;
    const bool held = named->getAt(kRasterVariablesKey, id) == Drft::eOk;
    named->close();
    if (!held)
        return DrDbRasterVariables::kImageFrameAbove;
    DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForRead, db);
    if (!variables)
        return DrDbRasterVariables::kImageFrameInvalid;
    const DrDbRasterVariables::FrameSettings frame = variables->imageFrame();
    variables->close();
    return frame;
}

double cross(const DrGePoint2d& o, const DrGePoint2d& a, const DrGePoint2d& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether segments ab and cd share a point.
bool segmentsMeet(const DrGePoint2d& a, const DrGePoint2d& b, const DrGePoint2d& c, const DrGePoint2d& d)
{
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto onSegment = [](const DrGePoint2d& p, const DrGePoint2d& q, const DrGePoint2d& r) {
        return std::fmin(p.x, q.x) <= r.x && r.x <= std::fmax(p.x, q.x) && std::fmin(p.y, q.y) <= r.y &&
               r.y <= std::fmax(p.y, q.y);
    };
    return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) || (d3 == 0 && onSegment(a, b, c)) ||
           (d4 == 0 && onSegment(a, b, d));
}

// A closed outline whose edges meet only where neighbours share a corner, around some area.
bool simplePolygon(const std::vector<DrGePoint2d>& points)
{
    const size_t n = points.size();
    double area = 0;
    for (size_t i = 0; i < n; ++i)
        area += cross(DrGePoint2d(0, 0), points[i], points[(i + 1) % n]);
    if (!(std::fabs(area) > 1e-12))
        return false;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            if (j == i + 1 || (i == 0 && j == n - 1))
                continue;
            if (segmentsMeet(points[i], points[(i + 1) % n], points[j], points[(j + 1) % n]))
                return false;
        }
    return true;
}

// A percentage as IMAGEADJUST takes it.
bool parsePercent(const std::string& text, int& value)
{
    double number = 0;
    if (!parseNumber(text, number) || number < 0 || number > 100 || number != std::floor(number))
        return false;
    value = int(number);
    return true;
}

}  // namespace

std::string clipImage(DrDbDatabase* db, const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return "IMAGECLIP takes a handle and RECT, POLY or OFF";
    const std::string kind = args[1];
    const bool rect = strcasecmp(kind.c_str(), "RECT") == 0;
    const bool poly = strcasecmp(kind.c_str(), "POLY") == 0;
    const bool off = strcasecmp(kind.c_str(), "OFF") == 0;
    if (!rect && !poly && !off)
        return "IMAGECLIP takes RECT, POLY or OFF, not " + kind;
    if ((off && args.size() != 2) || (rect && args.size() != 4))
        return off ? "IMAGECLIP OFF takes nothing more" : "IMAGECLIP RECT takes two corners x,y";
    if (poly && args.size() < 5)
        return "a clip polygon needs three points or more";
    std::vector<DrGePoint2d> drawing;
    for (size_t i = 2; i < args.size(); ++i) {
        double x = 0, y = 0;
        if (!parsePoint(args[i], x, y))
            return "IMAGECLIP takes points x,y, not " + args[i];
        drawing.emplace_back(x, y);
    }
    if (rect) {
        const DrGePoint2d a = drawing[0], b = drawing[1];
        if (a.x == b.x || a.y == b.y)
            return "a clip rectangle needs an area";
        drawing = {a, DrGePoint2d(b.x, a.y), b, DrGePoint2d(a.x, b.y)};
    }
    if (poly && drawing.size() > 3 && drawing.front() == drawing.back())
        drawing.pop_back();
    if (poly && (drawing.size() < 3 || !simplePolygon(drawing)))
        return drawing.size() < 3 ? "a clip polygon needs three points or more"
                                  : "a clip polygon may not cross itself or enclose no area";

    std::string reason;
    // A setting the image already has changes nothing, and leaves the drawing unchanged.
    // An image shows clipped only with both its boundary and its clip shown.
    if (off && !needsChange(db, args[0], reason, [](const DrDbRasterImage& image) {
            return image.isClipped() == 0 || image.isSetDisplayOpt(DrDbRasterImage::kClip) == 0;
        }))
        return reason;
    OpenEntity entity = openImage(db, args[0], DrDb::kForWrite, reason);
    if (!entity)
        return reason;
    if (off) {
        entity->setDisplayOpt(DrDbRasterImage::kClip, 0);
        return {};
    }
    // The boundary lies in the image's pixels.
    DrGeMatrix3d toModel;
    if (entity->getPixelToModelTransform(toModel) != Drft::eOk || toModel.isSingular())
        return "the image has no place in the drawing";
    const DrGeMatrix3d toPixels = toModel.inverse();
    DrArray<DrGePoint2d> points;
    // The image's clip works in whole pixels: a vertex further out than those can count
    // would wrap around.
    constexpr double kFarthestPixel = 1e9;
    for (const DrGePoint2d& p : drawing) {
        DrGePoint3d q(p.x, p.y, 0);
        q.transformBy(toPixels);
        if (!(std::fabs(q.x) <= kFarthestPixel && std::fabs(q.y) <= kFarthestPixel))
            return "a clip point lies too far from the image for its pixels to count";
        points.append(DrGePoint2d(q.x, q.y));
    }
    // The boundary is kept closed, its first point again at its end, as the image's frame,
    // grips and display take it: a triangle is four points, not three.
    points.append(points.first());
    const Drft::ErrorStatus status =
        entity->setClipBoundary(rect ? DrDbRasterImage::kRect : DrDbRasterImage::kPoly, points);
    // The image tells sides apart within its tolerance only, finer than the checks above.
    if (status == Drft::eInvalidInput)
        return "the image refused the boundary: its sides lie too close together to enclose an area (status 3)";
    if (status != Drft::eOk)
        return std::string("the image refused the boundary: status ") + std::to_string(int(status)) + " (" +
               drftErrorStatusText(status) + ")";
    entity->setDisplayOpt(DrDbRasterImage::kClip, 1);
    return {};
}

std::string setImageTransparency(DrDbDatabase* db, const std::vector<std::string>& args)
{
    if (args.size() != 2 || (strcasecmp(args[1].c_str(), "ON") != 0 && strcasecmp(args[1].c_str(), "OFF") != 0))
        return "TRANSPARENCY takes a handle and ON or OFF";
    const int on = strcasecmp(args[1].c_str(), "ON") == 0 ? 1 : 0;
    std::string reason;
    if (!needsChange(db, args[0], reason, [on](const DrDbRasterImage& image) {
            return (image.isSetDisplayOpt(DrDbRasterImage::kTransparent) != 0) == (on != 0);
        }))
        return reason;
    OpenEntity entity = openImage(db, args[0], DrDb::kForWrite, reason);
    if (!entity)
        return reason;
    entity->setDisplayOpt(DrDbRasterImage::kTransparent, on);
    return {};
}

std::string adjustImage(DrDbDatabase* db, const std::vector<std::string>& args)
{
    if (args.size() != 4)
        return "IMAGEADJUST takes a handle, brightness, contrast and fade";
    int values[3] = {};
    static const char* const kNames[3] = {"brightness", "contrast", "fade"};
    for (int i = 0; i < 3; ++i)
        if (!parsePercent(args[size_t(i) + 1], values[i]))
            return std::string("the ") + kNames[i] + " must be a whole number from 0 to 100, not " +
                   args[size_t(i) + 1];
    std::string reason;
    if (!needsChange(db, args[0], reason, [&values](const DrDbRasterImage& image) {
            return image.brightness() == values[0] && image.contrast() == values[1] && image.fade() == values[2];
        }))
        return reason;
    OpenEntity entity = openImage(db, args[0], DrDb::kForWrite, reason);
    if (!entity)
        return reason;
    // Checked above, so each setter takes its value and the three change together.
    entity->setBrightness(std::int8_t(values[0]));
    entity->setContrast(std::int8_t(values[1]));
    entity->setFade(std::int8_t(values[2]));
    const DrDbObjectId definitionId = entity->imageDefId();
    entity.reset();
    // The drawing keeps the settings, but the display adjusts no bitonal image: its two
    // colours are the drawing's foreground and background.
    if (DrDbRasterImageDef* definition = PXSUtils::openImageDef(definitionId, DrDb::kForRead)) {
        const bool bitonal = definition->isLoaded() && definition->organization() == kDrGiBitonal;
        definition->close();
        if (bitonal)
            drutPrintf("IMAGEADJUST: image %s is bitonal: it keeps the settings, but shows in its two colours "
                       "unadjusted.\n",
                       args[0].c_str());
    }
    return {};
}

std::string setImageFrames(DrDbDatabase* db, const std::vector<std::string>& args)
{
    if (args.size() != 1 || (args[0] != "0" && args[0] != "1"))
        return "IMAGEFRAME takes 0 (frames hidden) or 1 (frames drawn)";
    const auto frame = args[0] == "1" ? DrDbRasterVariables::kImageFrameAbove : DrDbRasterVariables::kImageFrameOff;
    if (frameSetting(db) == frame)
        return {};
    DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForWrite, db);
    if (!variables)
        return std::string("the drawing's raster settings cannot be changed") +
               (lastHandleGivenOut(db) ? std::string(": ") + kLastHandleGivenOut : "");
    const Drft::ErrorStatus status = variables->setImageFrame(frame);
    variables->close();
    return status == Drft::eOk ? std::string() : std::string("IMAGEFRAME: ") + drftErrorStatusText(status);
}

std::string frameOnlyReason(DrDbObjectId entityId, const std::string& answerError, const DrDbDatabase* working)
{
    DrDbRasterImage* entity = PXSUtils::openRasterEntity(entityId, DrDb::kForRead);
    if (!entity)
        return "it is no longer in the drawing";
    const DrDbObjectId definitionId = entity->imageDefId();
    entity->close();
    DrDbRasterImageDef* definition = PXSUtils::openImageDef(definitionId, DrDb::kForRead);
    if (!definition)
        return "it has no image definition";
    bool enabler = false;
    for (RasterImageDefImp* imp = definition->imageImp(); imp && !enabler; imp = imp->nextImageImp())
        enabler = imp->rasterImageDefImpID() && std::string(imp->rasterImageDefImpID()) == kEnablerImplementation;
    const std::string file = definition->activeFileName() ? definition->activeFileName() : "";
    const std::string source = definition->sourceFileName() ? definition->sourceFileName() : "";
    const bool loaded = definition->isLoaded() != 0;
    // Single samples of 32 bits that are integers show as gray; those that make no rows are
    // floating-point values (elevations, measures), which have no gray or colour of their own.
    const bool floating = loaded && definition->organization() == kDrGiGray && definition->colorDepth() == 32;
    // The pixels of a file that built may still be refused where they are read.
    const std::string refused = enablerLoadFailure(definition, "it");
    definition->close();
    if (!enabler && !drrxDynamicLinker()->isAppLoaded(kEnablerImplementation))
        return "no object enabler implementation draws its pixels: VexiPixaDefImp is not loaded (APPLOAD "
               "VexiPixaDefImp, or VexiIb, which loads it, then attach the image again or OPEN its drawing)";
    // Its definition was made before the enabler was loaded (or loaded again): attached, or
    // read with its drawing, which reading again makes anew.
    if (!enabler && entityId.database() != working)
        return "no object enabler implementation draws its pixels: the drawing it comes from, an external "
               "reference, was read before VexiPixaDefImp was loaded (or loaded again); XREF RELOAD reads it again";
    if (!enabler)
        return "no object enabler implementation draws its pixels: it was attached, or its drawing read, before "
               "VexiPixaDefImp was loaded (or loaded again); OPEN the saved drawing again, or attach the image "
               "again, now that VexiPixaDefImp is loaded";
    if (!loaded) {
        const std::string why = rememberedLoadFailure(definitionId);
        return "its file " + source + " did not load" + (why.empty() ? std::string() : ": " + why);
    }
    std::error_code error;
    if (file.empty() || !std::filesystem::exists(file, error))
        return "its file " + (file.empty() ? source : file) + " is missing";
    if (answerError == kNotDrawn)
        return "it drew no pixels";
    if (answerError == "no answer")
        return "its file " + file + " failed to load: the object enabler could not read it";
    if (floating)
        return "its pixels are 32-bit floating-point samples, which a standard image shows in no gray or colour; "
               "elevations show coloured as a custom image (CMDLOAD planora-edit, then COLORMAP and CUSTOMATTACH)";
    return "its rows could not be made: " + (refused.empty() ? answerError : refused);
}
