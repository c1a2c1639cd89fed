// The read descriptor's scaled reads: the frame's own reduced decoding where it has one,
// the library's scaling for the rest.

#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/values/adopt_or_delete.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/transform/make_resample_filter.h"
#include "imaging/filters/transform/reorient_filter.h"
#include "imaging/filters/transform/scale.h"

#include <cmath>
#include <limits>
#include <new>

namespace Pixa {
namespace {

constexpr int kNearestNeighbour = 0;

// One side of the target: truncated, at least one pixel and within the int range
// whatever the scale (one pixel for a scale that is not a number).
int scaledSide(int side, double scale)
{
    const double scaled = std::trunc(double(side) * scale);
    if (!(scaled >= 1))
        return 1;
    if (scaled >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(scaled);
}

// Rows come out of the frame as stored; a frame stored in another orientation is turned
// upright last, after the scaling, which has then fewer rows to carry.
RowProviderInterface* upright(RowProviderInterface* rows, int orientation)
{
    if (orientation == 0)
        return rows;
    return adoptOrDelete<ReorientFilter>(rows, orientation);
}

}  // namespace

RowProviderInterface* makeScaleFilter(RowProviderInterface* input, const Size& size)
{
    return adoptOrDelete<Scale>(input, size);
}

RowProviderInterface* FileReadDescriptorImp::scaledRead(const double& scale, int method)
{
    const Size full = getCurrentSize();
    // A frame without pixels (a picture with nothing the codec can show) is refused as an
    // image of it is, rather than scaled up into a pixel that is not in the file.
    if (full.width < 1 || full.height < 1)
        throwPixa<ImageConstructionException>("FileReadDescriptorImp::scaledRead", kConstructionEmptySize);
    const Size target(scaledSide(full.width, scale), scaledSide(full.height, scale));
    const int orientation = dataOrientation();
    Size below;
    Size atLeast;
    RowProviderInterface* rows;
    if (nearestSubSampling(full, target, below, atLeast)) {
        // The decoder delivers the nearest size it can; an exact one needs no scaling.
        const bool exact = below == target;
        rows = readSubSampledRegion(full, Offset(0, 0), exact ? target : atLeast);
        if (!rows)
            return nullptr;
        if (exact)
            return upright(rows, orientation);
    } else {
        rows = read();
        // A frame whose pixels its codec does not decode gives no rows: scaled, they would
        // be blank rows taken for the picture. Refused as an image of it is.
        if (!rows->isValid()) {
            delete rows;
            throwPixa<ImageConstructionException>("FileReadDescriptorImp::scaledRead", kConstructionEmptySize);
        }
    }
    RowProviderInterface* scaled = method == kNearestNeighbour ? makeScaleFilter(rows, target)
                                                               : makeResampleFilter(rows, target, method, true, false);
    return scaled ? upright(scaled, orientation) : nullptr;
}

}  // namespace Pixa
