#pragma once
// The checks and preparations around moving rows in and out of an image, shared by the
// tiled and the static image: region checks, the conversion of a pasted source to the
// image's model and the choice of its transparency and key.

#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace Pixa {

using PasteSource = std::unique_ptr<RowProviderInterface>;

// Whether both corners of the region origin .. origin + size - 1 lie inside the image:
// what reads and contexts ask of their regions.
bool regionInside(const Size& image, const Size& size, const Offset& origin);

// The region a paste covers (transposed for sources written as columns) must lie inside
// the image: ImageException code 0 "Image::paste: Region Out Of Bounds" otherwise, also
// for a null source.
void checkPasteRegion(const Size& image, RowProviderInterface* source, const Offset& offset, bool asColumns);

// The source in the image's model: itself when the models agree, else a conversion the
// source or the image model offers (which owns the source). ImageException code 1 with
// failure as message when neither offers one.
void convertToModel(PasteSource& source, const DataModel& model, const char* failure);

// What every paste does first: takes source over, checks the region it covers in an
// image of that size (checkPasteRegion) and brings it to the image's model
// (convertToModel).
PasteSource pasteSource(RowProviderInterface* source, const Size& image, const DataModel& model,
                        const Offset& offset, bool asColumns, const char* failure);

// Whether a transparent paste of source, already in model, stays transparent, and the
// key it is keyed on: RGB rows with alpha (32 bits used) on rgbKey; gray and palette
// rows with levels of alpha 0 through a KeyColorMapper, which then replaces source, on
// the mapper's key colour; no other rows.
bool keyTransparency(PasteSource& source, const DataModel& model, const ImagePixel& rgbKey, ImagePixel& key);

// Calls use(first, count) for every span of the row source delivered last (numSpans of
// them), kept inside the row's width; without spans, once for the whole row.
template <class Use>
void forEachSpan(RowProviderInterface& source, bool spans, int width, Use use)
{
    if (!spans) {
        use(0, width);
        return;
    }
    const int count = source.numSpans();
    for (int i = 0; i < count; ++i) {
        int start = 0;
        int length = 0;
        if (!source.getNextSpan(start, length))
            return;
        const int first = std::max(start, 0);
        const int end = int(std::min<int64_t>(int64_t(start) + length, width));
        if (end > first)
            use(first, end - first);
    }
}

}  // namespace Pixa
