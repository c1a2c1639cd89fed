/*
 * Publishes one process-wide services pointer through an atomic, so threads can read it without a
 * lock. The pointer is borrowed: installing another one, or null, does not delete the previous
 * object.
 */
#include "imaging/core/services/imaging_services.h"

#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/exceptions.h"

#include <atomic>

namespace Pixa {
namespace {

std::atomic<ImagingServices*> g_services{nullptr};

}  // namespace

ProgressCallbackInterface::~ProgressCallbackInterface() = default;

ImagingServices* imagingServices()
{
    return g_services.load();
}

void installImagingServices(ImagingServices* services)
{
    g_services.store(services);
}

ImagingServices& requiredImagingServices()
{
    ImagingServices* services = g_services.load();
    // Callers that cannot work without services get an exception here, where imagingServices()
    // would return null.
    if (!services)
        throwPixa<SystemException>("Invalid Page Volume", kSystemInvalidPageVolume);
    return *services;
}

}  // namespace Pixa
