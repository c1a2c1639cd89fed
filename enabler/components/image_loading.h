#pragma once
// Builds the image of a read descriptor for the override of standard definitions, with
// the failures of building it as host statuses.

#include "enabler/export.h"
#include "host/base/error_status.h"

namespace Pixa {
class FileReadDescriptor;
class Image;
}  // namespace Pixa

// 0 with a new image the caller owns in *out; else *out is null and the status is 337
// (the frame has no size), 6 (no storage for its tiles), 364 (another construction
// failure) or 3 (an image that is not valid). Other exceptions of the imaging library
// reach the caller.
VEXI_ENABLER_API Drft::ErrorStatus makeImageFromDescriptor(Pixa::FileReadDescriptor* descriptor, Pixa::Image** out);
