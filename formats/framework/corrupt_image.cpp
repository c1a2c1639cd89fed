/*
 * Raises the error for damaged images in one place, with one message and code.
 */
#include "formats/framework/corrupt_image_p.h"

#include "imaging/core/values/exceptions.h"

namespace PixaFormats {

void throwCorruptImage()
{
    Pixa::throwPixa<Pixa::FormatCodecException>("Corrupt image file", Pixa::kCodecCorruptImage);
}

}  // namespace PixaFormats
