/*
 * Keeps reads inside a fixed colour table: setAt raises the in-use count as entries are written,
 * and getAt answers with entry 0 for an index beyond it.
 */
#include "kernel/edit/palette.h"

#include <algorithm>
#include <iterator>

VexiPalette::VexiPalette()
{
    std::fill(std::begin(mEntries), std::end(mEntries), Pixa::RgbColor(0, 0, 0, 255));
}

VexiPalette::VexiPalette(const VexiPalette& other) = default;

VexiPalette& VexiPalette::operator=(const VexiPalette& other)
{
    if (this != &other) {
        std::copy(std::begin(other.mEntries), std::end(other.mEntries), std::begin(mEntries));
        mColorsUsed = other.mColorsUsed;
    }
    return *this;
}

VexiPalette::~VexiPalette() = default;

Pixa::RgbColor VexiPalette::getAt(int i) const
{
    if (i >= 0 && i < mColorsUsed && i < kMaxColors)
        return mEntries[i];
    return mEntries[0];
}

void VexiPalette::setAt(int i, Pixa::RgbColor& colour)
{
    if (i < 0 || i >= kMaxColors)
        return;
    mEntries[i] = colour;
    // Writing entry 9 of an empty palette makes the count 10; entries 0 to 8 keep the
    // constructor's colour.
    if (i >= mColorsUsed)
        mColorsUsed = i + 1;
}
