#pragma once
// The colour a drawing recorded for an image when it was written: the extension record
// "RWKV_XRTRSCLR" on an entity of the image, read back.
#include <cstdint>

#include "host/drdb/object_id.h"
#include "imaging/core/values/image_pixel.h"

class DrDbRasterImageDef;
namespace Pixa {
class Image;
}

namespace hostext {

// The colour (red in the lowest byte) recorded on the first entity of the definition's
// drawing that shows the definition and carries one, and that entity; false when none
// does. The record stays where it is.
bool recordedColor(const DrDbRasterImageDef& definition, DrDbObjectId& entity, std::uint32_t& rgb);
// The recorded colour as a pixel of the image: a palette takes the entry of exactly that
// colour (index 0 when none has it).
Pixa::ImagePixel recordedPixel(const Pixa::Image& image, std::uint32_t rgb);

}  // namespace hostext
