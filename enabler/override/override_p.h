#pragma once
// Helpers shared by the override's files.
namespace Pixa {
class Image;
}

namespace enabler {

// Bilevel images show their paper (level 0) transparent and their ink (level 1) opaque.
void applyBitonalTransparency(Pixa::Image* image);

// Whether the image exists and is valid.
bool isValidImage(const Pixa::Image* image);

}  // namespace enabler
