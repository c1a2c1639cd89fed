#include "imaging/core/kernels/pixel_blocks_p.h"

namespace Pixa::plain {

template <class Pixel>
void fillPixels(Pixel* destination, Pixel value, int count)
{
    for (int k = 0; k < count; ++k)
        destination[k] = value;
}

// Rewrites the kept pixels with their own value rather than branching on each pixel: keys
// scattered through a row would defeat the branch predictor.
template <class Pixel>
void copyUnlessKey(Pixel* destination, const Pixel* source, int count, Pixel key, Pixel mask)
{
    for (int k = 0; k < count; ++k)
        destination[k] = (source[k] & mask) == key ? destination[k] : source[k];
}

PIXA_INSTANTIATE_BLOCK_ROUTINES

}  // namespace Pixa::plain
