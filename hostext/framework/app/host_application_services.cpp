/*
 * Keeps one replaceable object per process in mpThis, with the base class itself serving as the
 * default. Operations that need the host application return kNotOffered, look-ups return null, and
 * scans leave the caller's arrays untouched. The static functions pass mpThis to shared helpers
 * that make, delete or swap the object, and callers reach the current one through service().
 */
#include "hostext/framework/app/host_application_services.h"

#include "hostext/framework/app/replaceable_p.h"

VexiHostApplicationServices* VexiHostApplicationServices::mpThis = nullptr;

namespace {

// The default answer of the operations the host application alone can carry out.
constexpr VexErrorCode kNotOffered = static_cast<VexErrorCode>(1);
// The host's raster-image unit code 5, inches.
constexpr int kDefaultUnits = 5;

}  // namespace

// Virtual, so a replacement installed through setService can be deleted through the base pointer.
VexiHostApplicationServices::~VexiHostApplicationServices() = default;

VexErrorCode VexiHostApplicationServices::prepareForEdit(VexiImageEditService&, Pixa::Image*&) { return kNotOffered; }

bool VexiHostApplicationServices::isCommandAllowed(bool) { return true; }

VexErrorCode VexiHostApplicationServices::getDatabaseArray(DrArray<DrDbDatabase*>&) { return kNotOffered; }

VexErrorCode VexiHostApplicationServices::getSentinelArray(DrArray<VexiSentinel*>&) { return kNotOffered; }

// Null is the normal answer without a host application, so callers must test it before use.
VexiSentinel* VexiHostApplicationServices::getSentinel(const DrDbDatabase*) { return nullptr; }

VexiSentinel* VexiHostApplicationServices::currentSentinel() { return nullptr; }

VexiQueue* VexiHostApplicationServices::queue() { return nullptr; }

// Reports success although nothing is redrawn, so a caller that checks the status carries on
// without a host application.
VexErrorCode VexiHostApplicationServices::updateScreen(const DrDbExtents&) { return eOk; }

// The ids are neither filled nor cleared; after false, the array still holds whatever the caller
// put there.
bool VexiHostApplicationServices::scanDatabase(DrDbDatabase*, uint32_t, DrRxClass*, DrArray<DrDbObjectId>&, bool)
{
    return false;
}

void VexiHostApplicationServices::scanBlockTable(DrDbBlockTableRecord*, DrRxClass*, DrArray<DrDbObjectId>&,
                                                 DrDbObjectId, bool)
{
}

void VexiHostApplicationServices::scanBlockTable(DrDbBlockTableRecord*, DrRxClass*, DrArray<DrDbObjectId>&, bool) {}

void VexiHostApplicationServices::scanSymbolTables(DrDbDatabase*, DrRxClass*, DrArray<DrDbObjectId>&, bool) {}

void VexiHostApplicationServices::traverseDictionaryFor(DrRxClass*, DrDbObjectId, DrArray<DrDbObjectId>&) {}

VexErrorCode VexiHostApplicationServices::getSaveFilePath(DrDbObjectId, VexiRmCString&, VexiRmCString&, bool)
{
    return kNotOffered;
}

VexErrorCode VexiHostApplicationServices::getSaveInfo(DrDbObjectId, VexiImageWriteInfo&) { return kNotOffered; }

VexErrorCode VexiHostApplicationServices::save(DrDbObjectId, const VexiRmCString&, const VexiRmCString&,
                                               Vexi::DataOrganization, const VexiRmCString&)
{
    return kNotOffered;
}

int VexiHostApplicationServices::defaultUnits() { return kDefaultUnits; }

// Mode and precision are ignored: pi / 2 gives "90.000000", with the six decimals of %lf. The
// returned pointer is the text of the caller's string, so it is good only while that string lives
// unchanged.
const char* VexiHostApplicationServices::angleToStr(double radians, VexiRmCString& text, int, int)
{
    text.Format("%lf", Vexi::radiansToDegrees(radians));
    return text;
}

// Formats like angleToStr but without conversion, so 2.5 gives "2.500000"; the same limit on the
// returned pointer applies.
const char* VexiHostApplicationServices::doubleToStr(double value, VexiRmCString& text, int, int)
{
    text.Format("%lf", value);
    return text;
}

int VexiHostApplicationServices::unpublishedQuery(int32_t, int32_t, int32_t, int32_t) { return 1; }

void VexiHostApplicationServices::unpublishedNotice() {}

VexiHostApplicationServices* VexiHostApplicationServices::service() { return mpThis; }

void VexiHostApplicationServices::create() { hostext::createDefault(mpThis); }

void VexiHostApplicationServices::destroy() { hostext::destroyCurrent(mpThis); }

// A pointer taken from service() earlier must not be used after this call, because the object it
// names is deleted.
VexErrorCode VexiHostApplicationServices::setService(VexiHostApplicationServices* services)
{
    return hostext::replaceCurrent(mpThis, services);
}
