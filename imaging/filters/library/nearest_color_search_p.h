#pragma once
// The palette searches both nearest-colour providers share.

#include "imaging/core/values/image_pixel.h"

namespace PixaFilters {

inline int colorDistance(Pixa::RgbColor a, Pixa::RgbColor b)
{
    const int r = a.red - b.red;
    const int g = a.green - b.green;
    const int bl = a.blue - b.blue;
    return r * r + g * g + bl * bl;
}

// Copies up to 256 entries into a zeroed table; returns how many (0 without entries).
int copyEntries(const Pixa::RgbColor* entries, int count, Pixa::RgbColor (&into)[256]);
// The entry nearest to entry index among the others of the palette; 0 when there is none.
unsigned char otherNearestEntry(const Pixa::RgbColor* entries, int count, unsigned char index);

}  // namespace PixaFilters
