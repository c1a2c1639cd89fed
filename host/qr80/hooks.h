#pragma once
// Test hooks of QR80, gathered for tests by host/testkit/hosttest.h.
#include "host/base/export.h"

namespace hosttest {

// Engine representations alive now: images and colour spaces other than the constants.
QR80_API int liveEngineImages();
QR80_API int liveEngineSpaces();

}  // namespace hosttest
