/*
 * Opens raster objects by id, turns image names into local paths, answers questions about units,
 * and keeps a drawing's raster settings. The settings are one DrDbRasterVariables object in the
 * named objects dictionary, which openRasterVariables finds or creates. The unit queries read it
 * through that call and close it again. Its setters refuse values out of range, while both file
 * readers pass through setFiled, which replaces such values with defaults. Objects returned by the
 * open functions are still open, and the caller has to close them.
 */
#include "host/drpxsobj/pxs_utils.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>

#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/filer.h"
#include "host/drdb/host_services.h"
#include "host/drdb/units.h"
#include "host/drpxsobj/hooks_p.h"
#include "host/drpxsobj/pxs_classes_p.h"

namespace {

constexpr int kTransferred = 20000;
constexpr int kNotTransferred = 72;
// Separated by semicolons, without dots. The list is copied as it stands into a buffer of 1024
// bytes, so it must stay shorter than that.
constexpr const char* kExtensions = "bmp;cal;cg4;dib;flc;fli;gif;gp4;ig4;jfif;jpeg;jpg;mil;pct;pcx;png;rlc;rle;rst;tga;tif;tiff";
constexpr const char* kRasterVariables = "DR_RASTERVARIABLES";

DrRxObject* makeVariables() { return new DrDbRasterVariables; }

// Only the text is lowered, so the prefix must be given in lower case. The cast to unsigned char
// matters because tolower is undefined for negative values other than EOF.
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// T::desc() goes along with the request as the class wanted, and the static_cast relies on that.
// Any failure to open gives null.
template <typename T>
T* openAs(DrDbObjectId id, DrDb::OpenMode mode, bool openErased)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, id, T::desc(), mode, openErased) != Drft::eOk)
        return nullptr;
    return static_cast<T*>(object);
}

}  // namespace

DrDbRasterImageDef* PXSUtils::openImageDef(DrDbObjectId id, DrDb::OpenMode mode, bool openErased)
{
    return openAs<DrDbRasterImageDef>(id, mode, openErased);
}

DrDbRasterImage* PXSUtils::openRasterEntity(DrDbObjectId id, DrDb::OpenMode mode, bool openErased)
{
    return openAs<DrDbRasterImage>(id, mode, openErased);
}

// Local names and "file:" names are the file itself; the host fetches nothing else.
int PXSUtils::TransferFile(const char* name, char* localPath)
{
    if (!name || !localPath || !*name)
        return Drft::eInvalidInput;
    // A nonzero fault is returned as the result before the name is looked at.
    if (const int fault = drpxs::takeTransferFault(localPath))
        return fault;
    std::string local = name;
    if (startsWithNoCase(local, "file:")) {
        local.erase(0, 5);
        if (local.rfind("//", 0) == 0)
            local.erase(0, 2);
    } else if (local.find("://") != std::string::npos) {
        localPath[0] = '\0';
        return kNotTransferred;
    }
    // The caller's buffer must hold 260 bytes, so a path may have up to 259 characters. A longer
    // one counts as not transferred. Whether the file exists isn't checked.
    return drpxs::writeText(local, localPath, 260) ? kTransferred : kNotTransferred;
}

bool PXSUtils::getImageFileExtensions(char* buffer) { return drpxs::writeText(kExtensions, buffer, 1024); }

// Gives 0 when the settings can't be opened. The call can add the settings object to a drawing
// that has none.
int PXSUtils::userScale()
{
    DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForRead);
    if (!variables)
        return 0;
    const int units = variables->userScale();
    variables->close();
    return units;
}

bool PXSUtils::getUserScaleText(char* buffer, int unit)
{
    // A unit of -1 stands for the drawing's current setting. A number with no known unit leaves an
    // empty text in the 128-byte buffer and gives false.
    if (unit == -1)
        unit = userScale();
    const DrUnit* found = drdbUnit(unit);
    if (!found) {
        drpxs::writeText("", buffer, 128);
        return false;
    }
    return drpxs::writeText(found->name, buffer, 128);
}

bool PXSUtils::convertUnits(const char* fromUnit, const char* toUnit, double& factor)
{
    double result = 0;
    // Converting 1.0 yields the factor itself, 25.4 for inches to millimetres. If the conversion
    // fails, factor keeps its old value.
    if (drutCvUnit(1.0, fromUnit, toUnit, &result) != RTNORM)
        return false;
    factor = result;
    return true;
}

DrDbRasterVariables::DrDbRasterVariables() = default;
DrDbRasterVariables::~DrDbRasterVariables() = default;
DrRxClass* DrDbRasterVariables::isA() const { return desc(); }
DrRxClass* DrDbRasterVariables::desc()
{
    return drpxs::pxsClass("DrDbRasterVariables", "DrDbObject", makeVariables, "RASTERVARIABLES");
}

// A null database means the working one, if there is one. Even an open for read may write to the
// drawing, since a missing object is created first.
DrDbRasterVariables* DrDbRasterVariables::openRasterVariables(DrDb::OpenMode mode, DrDbDatabase* db)
{
    if (!db)
        db = s_pServices ? s_pServices->workingDatabase() : nullptr;
    if (!db)
        return nullptr;
    DrDbDictionary* named = nullptr;
    if (db->getNamedObjectsDictionary(named, DrDb::kForRead) != Drft::eOk)
        return nullptr;
    DrDbObjectId id;
    if (named->getAt(kRasterVariables, id) != Drft::eOk) {
        // The dictionary is opened for read and raised to write only when an entry must be added.
        if (named->upgradeOpen() != Drft::eOk) {
            named->close();
            return nullptr;
        }
        auto* made = new DrDbRasterVariables;
        if (named->setAt(kRasterVariables, made, id) != Drft::eOk) {
            // After a failed setAt the dictionary hasn't taken the object, so it is deleted here.
            // After a successful one it belongs to the drawing and is only closed.
            delete made;
            named->close();
            return nullptr;
        }
        // The new object is still open from being added; closing it lets the call at the end open
        // it in the mode asked for.
        made->close();
    }
    named->close();
    return openAs<DrDbRasterVariables>(id, mode, false);
}

DrDbRasterVariables::FrameSettings DrDbRasterVariables::imageFrame() const
{
    assertReadEnabled();
    return frame_;
}
Drft::ErrorStatus DrDbRasterVariables::setImageFrame(FrameSettings frame)
{
    // The range is tested before the write check, so a bad value is refused whether or not the
    // object is open for write.
    if (frame < kImageFrameOff || frame > kImageFrameBelow)
        return Drft::eInvalidInput;
    assertWriteEnabled();
    frame_ = frame;
    return Drft::eOk;
}
DrDbRasterVariables::ImageQuality DrDbRasterVariables::imageQuality() const
{
    assertReadEnabled();
    return quality_;
}
Drft::ErrorStatus DrDbRasterVariables::setImageQuality(ImageQuality quality)
{
    if (quality != kImageQualityDraft && quality != kImageQualityHigh)
        return Drft::eInvalidInput;
    assertWriteEnabled();
    quality_ = quality;
    return Drft::eOk;
}
DrDbRasterImageDef::Units DrDbRasterVariables::userScale() const
{
    assertReadEnabled();
    return units_;
}
Drft::ErrorStatus DrDbRasterVariables::setUserScale(DrDbRasterImageDef::Units units)
{
    if (units < DrDbRasterImageDef::kNone || units > DrDbRasterImageDef::kParsecs)
        return Drft::eInvalidInput;
    assertWriteEnabled();
    units_ = units;
    return Drft::eOk;
}

// Values from a file: one out of range takes the default.
void DrDbRasterVariables::setFiled(std::int16_t frame, std::int16_t quality, std::int16_t units)
{
    // A frame of 99 becomes kImageFrameAbove, any quality but draft becomes high, and units
    // outside 0 to 20 become kNone. A damaged setting therefore doesn't stop the drawing from
    // loading.
    frame_ = frame >= kImageFrameOff && frame <= kImageFrameBelow ? FrameSettings(frame) : kImageFrameAbove;
    quality_ = quality == kImageQualityDraft ? kImageQualityDraft : kImageQualityHigh;
    units_ = units >= 0 && units <= 20 ? DrDbRasterImageDef::Units(units) : DrDbRasterImageDef::kNone;
}

Drft::ErrorStatus DrDbRasterVariables::dwgInFields(DrDbDwgFiler* filer)
{
    Drft::ErrorStatus status = DrDbObject::dwgInFields(filer);
    std::int16_t frame = 0, quality = 0, units = 0;
    if (status != Drft::eOk || filer->readInt16(&frame) != Drft::eOk || filer->readInt16(&quality) != Drft::eOk ||
        filer->readInt16(&units) != Drft::eOk)
        return filer->filerStatus() != Drft::eOk ? filer->filerStatus() : status;
    setFiled(frame, quality, units);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbRasterVariables::dwgOutFields(DrDbDwgFiler* filer) const
{
    const Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer);
    if (status != Drft::eOk)
        return status;
    filer->writeInt16(std::int16_t(frame_));
    filer->writeInt16(std::int16_t(quality_));
    filer->writeInt16(std::int16_t(units_));
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbRasterVariables::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (const Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
        return status;
    filer->writeString(100, "DrDbRasterVariables");
    // Group 90 is the version. dxfInFields accepts 0 and refuses anything greater.
    filer->writeInt32(90, 0);
    filer->writeInt16(70, std::int16_t(frame_));
    filer->writeInt16(71, std::int16_t(quality_));
    filer->writeInt16(72, std::int16_t(units_));
    return filer->filerStatus();
}

// Exchange text written before the settings were in it holds none: the object keeps the
// defaults, as a drawing without the object has them.
Drft::ErrorStatus DrDbRasterVariables::dxfInFields(DrDbDxfFiler* filer)
{
    if (const Drft::ErrorStatus status = DrDbObject::dxfInFields(filer))
        return status;
    if (!filer->atSubclassData("DrDbRasterVariables"))
        return filer->filerStatus();
    // Starting from the defaults means that a group absent from the file leaves its setting at the
    // default.
    std::int16_t values[3] = {kImageFrameAbove, kImageQualityHigh, DrDbRasterImageDef::kNone};
    resbuf item{};
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        if (item.restype == 90) {
            // A later version is refused before setFiled runs, so the object's settings stay as
            // they were.
            if (item.resval.rlong > 0)
                return Drft::eLaterVersion;
        } else if (item.restype >= 70 && item.restype <= 72) {
            // The code gives the index: 71 goes to values[1], the quality. The order matches the
            // arguments of setFiled.
            values[item.restype - 70] = item.resval.rint;
        } else {
            filer->pushBackItem();
            break;
        }
    }
    // A read error also ends the loop, so the status is checked before the values are stored.
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();
    setFiled(values[0], values[1], values[2]);
    return Drft::eOk;
}
