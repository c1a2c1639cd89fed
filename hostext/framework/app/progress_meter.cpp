#include "hostext/framework/app/progress_meter.h"

#include "hostext/framework/app/replaceable_p.h"

VexiHostApplicationProgressMeter* VexiHostApplicationProgressMeter::mpThis = nullptr;

VexiHostApplicationProgressMeter::~VexiHostApplicationProgressMeter() = default;

void VexiHostApplicationProgressMeter::setCallbackFunction(bool (*)(int)) {}

VexErrorCode VexiHostApplicationProgressMeter::setUseDrftProgressMeter(bool) { return static_cast<VexErrorCode>(1); }

bool VexiHostApplicationProgressMeter::useDrftProgressMeter() { return false; }

bool VexiHostApplicationProgressMeter::start(MeterType, const char*, int) { return false; }

bool VexiHostApplicationProgressMeter::end() { return false; }

VexiHostApplicationProgressMeter* VexiHostApplicationProgressMeter::service() { return mpThis; }

void VexiHostApplicationProgressMeter::create() { hostext::createDefault(mpThis); }

void VexiHostApplicationProgressMeter::destroy() { hostext::destroyCurrent(mpThis); }

// The old meter is deleted here, so a pointer taken from service() earlier must not be used
// afterwards; the given one must come from new, since destroy deletes it.
VexErrorCode VexiHostApplicationProgressMeter::setService(VexiHostApplicationProgressMeter* meter)
{
    return hostext::replaceCurrent(mpThis, meter);
}
