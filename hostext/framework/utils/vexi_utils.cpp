/*
 * Gathers the module's helpers for opening database objects, converting units and pixels, and
 * handling folders, temporary files and URLs. The openers rest on the free function openObject,
 * which needs no VexiUtils instance, while create and destroy manage the instance and the standard
 * colormap tied to it. Host units are turned into image definition units before any conversion or
 * naming, and ImagingServices does the arithmetic. Temporary names are built in steps: a URL
 * becomes its local copy, a file name its folder, and an empty result falls back to a system
 * folder.
 */
#include "hostext/framework/utils/vexi_utils.h"

#include "host/drdb/dictionary.h"
#include "host/drdb/entity.h"
#include "host/drdb/host_services.h"
#include "host/drdb/rx_object.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "enabler/custom/colormap.h"
#include "enabler/custom/raster_image.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/services/imaging_services.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/app/replaceable_p.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/errors/error_codes.h"
#include "hostext/framework/registry/registry_info.h"
#include "hostext/framework/utils/open_object_p.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "hostext/framework/vexi/vexi.h"
#include "hostext/raster/objects/db_color.h"
#include "platform/directories.h"
#include "platform/message_box.h"
#include "platform/modules.h"
#include "platform/temp_files.h"

#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Null until create has run; the free functions in hostext do not touch it.
VexiUtils* VexiUtils::mpThis = nullptr;

namespace hostext {

DrDbObject* openObject(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased, const DrRxClass* cls)
{
    DrDbObject* object = nullptr;
    // Success with a null pointer is treated as a failure too, so callers need only one test.
    if (drdbOpenDrDbObject(object, id, mode, openErased) != Drft::eOk || !object)
        return nullptr;
    // The object is open by now, so a wrong class has to be closed here; the caller gets null and
    // could not close it.
    if (cls && !object->isKindOf(cls)) {
        object->close();
        return nullptr;
    }
    return object;
}

DrRxClass* classOfObject(const DrDbObjectId& id)
{
    DrDbObject* object = openObject(id, DrDb::kForRead, true, nullptr);
    if (!object)
        return nullptr;
    // The descriptor belongs to the runtime class and not to the object, so it can still be used
    // after the close.
    DrRxClass* cls = object->isA();
    object->close();
    return cls;
}

}  // namespace hostext

// The standard map lives as long as the instance: a grey ramp, every colour opaque.
VexiUtils::~VexiUtils() { VexiDbColormap::destroyStandard(); }

// Returns at once when an instance exists, which leaves a standard colormap already in use
// untouched.
void VexiUtils::create()
{
    if (mpThis)
        return;
    hostext::createDefault(mpThis);
    // Has to come before standardColormap, whose result is used at once without a null test.
    VexiDbColormap::createStandard();
    VexiDbColormap* standard = VexiDbColormap::standardColormap();
    standard->setName(hostext::moduleText(14105));
    standard->setDistribution(VexiDbColormap::Distribution(0));
    standard->setInterpretation(VexiDbColormap::Interpretation(0));
    standard->setPostProcess(VexiDbColormap::PostProcess(0));
    standard->setVerticalExaggeration(1);
    Pixa::RgbColor ramp[VexiDbColormap::kMaxColors];
    // Red, green and blue all equal the index: entry 3 becomes 3, 3, 3 with alpha 255.
    for (int i = 0; i < VexiDbColormap::kMaxColors; ++i)
        ramp[i] = Pixa::RgbColor(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 255);
    standard->setColors(VexiDbColormap::kMaxColors, ramp);
}

VexiUtils* VexiUtils::instance() { return mpThis; }

void VexiUtils::destroy() { hostext::destroyCurrent(mpThis); }

// Like the other openers, this hands back an object that is still open, and the caller closes it.
DrDbEntity* VexiUtils::openDrDbEntity(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    return hostext::openObjectAs<DrDbEntity>(id, mode, openErased);
}

DrDbObject* VexiUtils::openDrDbObject(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    return hostext::openObject(id, mode, openErased, nullptr);
}

DrDbRasterImage* VexiUtils::openDrDbRasterImage(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    return hostext::openObjectAs<DrDbRasterImage>(id, mode, openErased);
}

DrDbRasterImageDef* VexiUtils::openDrDbRasterImageDef(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    return hostext::openObjectAs<DrDbRasterImageDef>(id, mode, openErased);
}

// Asks for the module's own class, so a raster image that is only of the host's class gives null.
VexiDbRasterImage* VexiUtils::openVexiDbRasterImage(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    return hostext::openObjectAs<VexiDbRasterImage>(id, mode, openErased);
}

VexiDbRasterImageDef* VexiUtils::openVexiDbRasterImageDef(const DrDbObjectId& id, DrDb::OpenMode mode,
                                                          bool openErased)
{
    return hostext::openObjectAs<VexiDbRasterImageDef>(id, mode, openErased);
}

VexiDbColor* VexiUtils::openVexiDbColor(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    if (id.isNull())
        return nullptr;
    return hostext::openObjectAs<VexiDbColor>(id, mode, openErased);
}

namespace {

// The unit names the host gives, in the singular, and the module's plural for each, in
// the order they are compared.
constexpr std::pair<unsigned, unsigned> kUnitPlurals[] = {
    {14066, 14065}, {14016, 14015}, {14057, 14056}, {14049, 14048}, {14046, 14045},
    {14037, 14039}, {14099, 14098}, {14064, 14063}, {14059, 14058}, {14067, 14062},
    {14004, 14003}, {14069, 14068}, {14061, 14060}, {14021, 14020}, {14023, 14022},
    {14044, 14043}, {14041, 14040}, {14008, 14007}, {14052, 14051}, {14075, 14074},
};

constexpr int kUnitTextLength = 128;
// This and kTransferFetched both count as success for getInetTempFileName, which turns them into
// eOk; any other status is passed on as it is.
constexpr Drft::ErrorStatus kTransferCopied = Drft::ErrorStatus(20000);
constexpr Drft::ErrorStatus kTransferFetched = Drft::ErrorStatus(20001);
constexpr Drft::ErrorStatus kNotAUrl = Drft::ErrorStatus(20048);

// Null both when the host services are absent and when there is no current drawing; the callers
// have a fallback for that.
DrDbDatabase* workingDrawing() { return s_pServices ? s_pServices->workingDatabase() : nullptr; }

// The assertion convention of the module's own checks: abort ends the host, retry breaks
// into a debugger when one is attached; every other answer goes on along the error path.
void reportAssertion(const char* message, int line)
{
    const int answer = VexiIbAssertFailed(VexiRmCString("0"), VexiRmCString(message), "VexiUtils", __DATE__, line);
    if (answer == IDABORT)
        drrx_abort("%s", "VexiUtils");
    // Without a debugger the signal's default action would end the process, hence the test first.
    if (answer == IDRETRY && platform::debuggerAttached())
        raise(SIGTRAP);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A folder the system names (its temporary or its current one); false when it names none,
// or one too long for a file name in it.
bool systemFolder(DWORD (*nameFolder)(DWORD, LPSTR), std::string& folder)
{
    char buffer[MAX_PATH] = {};
    // On success the system call gives the length without the terminator; when the buffer is too
    // small it gives the size needed. A value of MAX_PATH or more therefore means the buffer holds
    // no usable name.
    const DWORD length = nameFolder(MAX_PATH, buffer);
    if (length == 0 || length >= MAX_PATH)
        return false;
    folder = buffer;
    return true;
}

// Takes its argument by value because it rewrites it: stat knows only the forward slash as
// separator, so tmp\scan is looked up as tmp/scan.
bool isFolder(std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder a name gives for temporary files: the name itself when it is a folder, else
// its folder part (up to its last separator), as for the local copy of a URL, which is a
// file; empty for a name without one.
std::string folderPartOf(const std::string& name)
{
    // Reading the last character needs a non-empty name; generateTempFileName makes sure of that
    // by putting in the temporary folder first.
    if (isSeparator(name.back()) || isFolder(name))
        return name;
    const size_t last = name.find_last_of("\\/");
    // The separator stays on the result: work/scan.tif gives work/, while scan.tif alone gives an
    // empty string and the caller turns to the current folder.
    return last == std::string::npos ? std::string() : name.substr(0, last + 1);
}

}  // namespace

// Host values 1 to 10 go through the table because the two enumerations differ there; 11 to 20 are
// carried over by number. Zero and anything else outside the range become kNone.
DrDbRasterImageDef::Units VexiUtils::drDbToDefUnits(DrDb::UnitsValue units)
{
    static constexpr DrDbRasterImageDef::Units kFirstTen[] = {
        DrDbRasterImageDef::kInch,   DrDbRasterImageDef::kFoot,       DrDbRasterImageDef::kMile,
        DrDbRasterImageDef::kMillimeter, DrDbRasterImageDef::kCentimeter, DrDbRasterImageDef::kMeter,
        DrDbRasterImageDef::kKilometer, DrDbRasterImageDef::kMicroinches, DrDbRasterImageDef::kMils,
        DrDbRasterImageDef::kYard,
    };
    // The table starts at host value 1, so 4 reads index 3 and gives kMillimeter.
    if (units >= 1 && units <= 10)
        return kFirstTen[units - 1];
    if (units >= 11 && units <= 20)
        return DrDbRasterImageDef::Units(int(units));
    return DrDbRasterImageDef::kNone;
}

// Searches the forward mapping instead of keeping a second table, so the two directions cannot
// drift apart. For kMeter the loop stops at 6. kNone and units without a host value give
// kUnitsUndefined.
DrDb::UnitsValue VexiUtils::defToDrDbUnits(DrDbRasterImageDef::Units units)
{
    for (int host = 1; host <= 20; ++host)
        if (units != DrDbRasterImageDef::kNone && drDbToDefUnits(DrDb::UnitsValue(host)) == units)
            return DrDb::UnitsValue(host);
    return DrDb::kUnitsUndefined;
}

Pixa::FormatCodecCorrelation::Units VexiUtils::defToPixaUnits(DrDbRasterImageDef::Units units)
{
    return ImagingServices::defToPixaUnits(units);
}

DrDbRasterImageDef::Units VexiUtils::pixaToDefUnits(Pixa::FormatCodecCorrelation::Units units)
{
    return ImagingServices::pixaToDefUnits(units);
}

double VexiUtils::convertValue(double value, DrDbRasterImageDef::Units from, DrDbRasterImageDef::Units to)
{
    return ImagingServices::convertValue(value, from, to);
}

double VexiUtils::convertValue(double value, DrDb::UnitsValue from, DrDb::UnitsValue to)
{
    return convertValue(value, drDbToDefUnits(from), drDbToDefUnits(to));
}

// The pointer returned comes from text, so it is good only while text lives and is not changed.
const char* VexiUtils::unitsToString(DrDbRasterImageDef::Units units, VexiRmCString& text, bool hostNames)
{
    // No unit is replaced by the service's default unit; without the service the host is asked to
    // name kNone itself.
    if (units == DrDbRasterImageDef::kNone && VexiHostApplicationServices::service())
        units = DrDbRasterImageDef::Units(VexiHostApplicationServices::service()->defaultUnits());
    char name[kUnitTextLength] = {};
    PXSUtils::getUserScaleText(name, units);
    text = name;
    if (hostNames)
        return text;
    // The host's singular is compared without regard to case and replaced by the module's plural.
    // A name with no match stays as the host gave it.
    for (const auto& [singular, plural] : kUnitPlurals) {
        if (text.CompareNoCase(hostext::moduleText(singular)) == 0) {
            text = hostext::moduleText(plural);
            break;
        }
    }
    return text;
}

// A host unit with no counterpart becomes kNone on the way and so ends up named as the default
// unit.
const char* VexiUtils::unitsToString(DrDb::UnitsValue units, VexiRmCString& text, bool hostNames)
{
    return unitsToString(drDbToDefUnits(units), text, hostNames);
}

// The value is taken to be in the insertion units of the working drawing. Without a drawing it
// comes back unconverted and not divided by the pixel size.
double VexiUtils::drftToPixels(double value, double pixelSize, DrDbRasterImageDef::Units imageUnits)
{
    DrDbDatabase* drawing = workingDrawing();
    if (!drawing)
        return value;
    return drftToPixels(value, drDbToDefUnits(drawing->insunits()), pixelSize, imageUnits);
}

double VexiUtils::drftToPixels(double value, DrDbRasterImageDef::Units from, double pixelSize,
                               DrDbRasterImageDef::Units to)
{
    // pixelSize is the size of one pixel in the target units and must not be zero. A value that
    // converts to 10 at a pixel size of 0.5 is 20 pixels.
    return convertValue(value, from, to) / pixelSize;
}

double VexiUtils::pixelsToDrft(int pixels, double pixelSize, DrDbRasterImageDef::Units imageUnits)
{
    DrDbDatabase* drawing = workingDrawing();
    if (!drawing)
        return pixels;
    return pixelsToDrft(pixels, drDbToDefUnits(drawing->insunits()), pixelSize, imageUnits);
}

double VexiUtils::pixelsToDrft(int pixels, DrDbRasterImageDef::Units to, double pixelSize,
                               DrDbRasterImageDef::Units from)
{
    // The reverse order of drftToPixels: 20 pixels of size 0.5 make 10 image units first, and that
    // length is then converted.
    return convertValue(pixels * pixelSize, from, to);
}

double VexiUtils::angleFromWcsXToUcsX()
{
    if (!workingDrawing())
        return 0.0;
    const DrGeVector3d ucsX = Vexi::getUcsXAxis(nullptr);
    const double angle = DrGeVector3d::kXAxis.angleTo(ucsX);
    // angleTo gives an unsigned angle from 0 to pi, so the sign is taken from y: an X axis
    // pointing along negative Y gives minus pi/2 instead of pi/2.
    return ucsX.y < 0 ? -angle : angle;
}

// Splits the path at either separator and creates the folders level by level, since
// CreateDirectoryA makes only the last one of a path. For C:\a\b the first segment C: is the base,
// then C:\a and C:\a\b are made.
bool VexiUtils::createDirectory(const VexiRmCString& path)
{
    std::vector<std::string> segments(1);
    for (const char* c = path; *c; ++c) {
        if (isSeparator(*c))
            segments.emplace_back();
        else
            segments.back() += *c;
    }
    std::string base = segments[0];
    size_t next = 1;
    // Two leading separators leave two empty segments, the mark of a network path. For
    // \\srv\share\a the base becomes \\srv and creation starts at index 3, with share.
    if (base.empty() && segments.size() > 2 && segments[1].empty()) {
        base = "\\\\" + segments[2];
        next = 3;
    }
    bool allExist = true;
    for (; next < segments.size(); ++next) {
        // Doubled or trailing separators leave empty segments, which name no folder.
        if (segments[next].empty())
            continue;
        base += '\\';
        base += segments[next];
        // A level that exists already counts as made. A failure is remembered but does not stop
        // the loop, so deeper levels are still tried.
        if (!CreateDirectoryA(base.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            allExist = false;
    }
    return allExist;
}

bool VexiUtils::isDirectoryReadOnly(const VexiRmCString& folder)
{
    char name[MAX_PATH] = {};
    // Tests by really creating a file, which also covers permissions that attributes would not
    // show. A unique number of 0 makes the call create the file, so it has to be deleted
    // afterwards. A folder that does not exist is reported as read-only too.
    if (!GetTempFileNameA(folder.IsEmpty() ? "." : static_cast<const char*>(folder), "VEXKV", 0, name))
        return true;
    DeleteFileA(name);
    return false;
}

// Gives a name and not a file. With unique at 0 the system picks a free name and creates the file,
// which is deleted again; any other number is only built into the name, with no check whether such
// a file exists.
VexErrorCode VexiUtils::generateTempFileName(VexiRmCString& out, const VexiRmCString& folder,
                                             const VexiRmCString& prefix, unsigned unique)
{
    VexiRmCString local;
    // For an ordinary path the URL step answers kNotAUrl, and the folder is used as given.
    std::string directory = getInetTempFileName(folder, local) == Drft::eOk ? std::string(local) : std::string(folder);
    if (directory.empty() && !systemFolder(GetTempPathA, directory)) {
        reportAssertion("Temp directory does not exist or is not set", __LINE__);
        return eInvalidTempDir;
    }
    directory = folderPartOf(directory);
    // Reached with an empty string when the caller gave a bare file name without a folder part.
    if (directory.empty() && !systemFolder(GetCurrentDirectoryA, directory)) {
        reportAssertion("Error getting curent directory", __LINE__);
        return eInvalidTempDir;
    }
    char name[MAX_PATH] = {};
    if (!GetTempFileNameA(directory.c_str(), prefix, unique, name)) {
        reportAssertion("Unable to create temp file", __LINE__);
        return eInvalidTempDir;
    }
    out = name;
    // A number of the caller's only names the file: one there by that name is not ours.
    if (unique == 0)
        DeleteFileA(name);
    return VexErrorCode(0);
}

bool VexiUtils::isURL(const char* name)
{
    if (!name)
        return false;
    // Tested before the host is asked, so these names are recognised even without host services.
    // The match is case-sensitive and may lie anywhere in the name.
    if (std::strstr(name, "ecwp://"))
        return true;
    return s_pServices && s_pServices->isURL(name);
}

// out is written only when the host reports success and gives a name, so callers should test the
// answer before using it. Without host services the answer is 0.
int VexiUtils::getInetRealFileName(const char* url, VexiRmCString& out)
{
    const char* local = nullptr;
    const int answer = s_pServices ? s_pServices->getLocalFileOfUrl(url, local) : 0;
    if (answer && local)
        out = local;
    return answer;
}

Drft::ErrorStatus VexiUtils::getInetTempFileName(const char* url, VexiRmCString& out)
{
    if (!isURL(url))
        return kNotAUrl;
    char local[MAX_PATH] = {};
    const Drft::ErrorStatus status = Drft::ErrorStatus(PXSUtils::TransferFile(url, local));
    if (status != kTransferCopied && status != kTransferFetched)
        return status;
    out = local;
    return Drft::eOk;
}

// A null database means the working drawing. The dictionary comes back open in the given mode and
// the caller closes it.
DrDbDictionary* VexiUtils::openImageDictionary(DrDb::OpenMode mode, bool create, DrDbDatabase* database)
{
    database = database ? database : workingDrawing();
    if (!database)
        return nullptr;
    DrDbObjectId id = DrDbRasterImageDef::imageDictionary(database);
    // A missing dictionary is made only on request; otherwise, or when making it fails, the answer
    // is null and nothing is open.
    if (id.isNull() && (!create || DrDbRasterImageDef::createImageDictionary(database, id) != Drft::eOk))
        return nullptr;
    DrDbDictionary* dictionary = hostext::openObjectAs<DrDbDictionary>(id, mode, false);
    // Announced only after a successful open, while the dictionary is still open, so listeners can
    // use it during the call.
    if (dictionary && VexiBaseReactorManager::instance())
        VexiBaseReactorManager::instance()->imageDictionaryOpened(dictionary);
    return dictionary;
}

// kErrorBoxesOff is the answer whenever the application or its registry settings are not
// available.
int VexiUtils::errorMode()
{
    VexiAppDbx* app = vexiIbApp();
    VexiRegistryInfo* settings = app ? app->userRegistryInfo() : nullptr;
    return settings ? settings->getRegistryInt("Settings", "ErrorMode", kErrorBoxesOff, true) : kErrorBoxesOff;
}

// Only looks for a module already in the process; the call neither loads it nor adds a reference.
int VexiUtils::cogoIsLoaded() { return GetModuleHandleA("VexCCogo.dmx") ? 3 : 0; }

// The point is left as the caller passed it, so only the returned code carries information.
VexiUtils::CogoPointCode VexiUtils::getCogoPoint3(int, DrGePoint3d&) { return kCogoNotAvailable; }

VexiUtils::CogoPointCode VexiUtils::getCogoPoint4(int, DrGePoint3d&) { return kCogoNotAvailable; }
