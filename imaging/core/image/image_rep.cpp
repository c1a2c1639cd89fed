/*
 * Defines the destructors of the two abstract image classes out of line.
 */
#include "imaging/core/image/image_rep.h"

namespace Pixa {

ImageRep::~ImageRep() = default;
ImageImp::~ImageImp() = default;

}  // namespace Pixa
