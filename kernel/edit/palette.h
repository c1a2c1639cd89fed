#pragma once
// A fixed table of 256 colours with the count of entries in use.

#include "imaging/core/values/image_pixel.h"
#include "kernel/export.h"

#include <cstdint>

class VEXI_KERNEL_API VexiPalette {
public:
    static constexpr int kMaxColors = 256;

    VexiPalette();
    VexiPalette(const VexiPalette& other);
    VexiPalette& operator=(const VexiPalette& other);
    virtual ~VexiPalette();

    // Entry i while it is in use; entry 0 for any other index, including those a count
    // above 256 would claim.
    Pixa::RgbColor getAt(int i) const;
    // Indexes outside the table are ignored; the count grows to cover i.
    void setAt(int i, Pixa::RgbColor& colour);
    // Taken as given; getAt keeps to the table whatever the count says.
    void setColorsUsed(int count) { mColorsUsed = count; }
    int colorsUsed() const { return mColorsUsed; }
    int maxColors() const { return kMaxColors; }

private:
    Pixa::RgbColor mEntries[kMaxColors];
    int32_t mColorsUsed = 0;
};
