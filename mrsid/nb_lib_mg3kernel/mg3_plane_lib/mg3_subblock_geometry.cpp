/*
 * Places one subblock in its subband's grid and works out which of its coefficients are coded. The
 * constructor copies the image's sizes and support region and derives row, column, width and
 * height from the subband table. codedRectangle then takes the support through bandRange once per
 * axis, from image to subband coordinates, and clips the result to the subblock. A subband outside
 * the table leaves the size at zero, which comes out as an empty rectangle.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_geometry.h"

#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"

#include <algorithm>

namespace Nimbrel {

Mg3SubblockGeometry::Mg3SubblockGeometry(const Mg3ImageInfo& info, uint8_t subband,
                                         uint32_t subblock)
    : imageWidth(info.width), imageHeight(info.height), levels(info.numLevels),
      components(info.numComponents),
      levelsRemoved(info.hasVirtualImageProps ? info.levelsRemoved : 0),
      imageNumber(info.imageNumber), subband(subband), subblock(subblock),
      subblockSize(info.subblockSize), width(0), height(0), row(0), column(0),
      subblockMode(info.subblockMode), subblockSubtype(int32_t(info.subblockSubtype))
{
    if (info.hasVirtualImageProps) {
        supportLeft = info.virtualSupport.xLeft;
        supportTop = info.virtualSupport.yTop;
        supportRight = info.virtualSupport.xRight;
        supportBottom = info.virtualSupport.yBottom;
    } else {
        supportLeft = 0;
        supportTop = 0;
        supportRight = int32_t(imageWidth - 1);
        supportBottom = int32_t(imageHeight - 1);
    }
    if (subband >= info.subbands().size())
        return;
    const Mg3SubbandInfo& band = info.subbands()[subband];
    // Both values divide or scale below; a band with no blocks across has no grid to place the
    // subblock in.
    if (band.blocksAcross == 0 || subblockSize == 0)
        return;
    row = uint16_t(subblock / band.blocksAcross);
    column = uint16_t(subblock % band.blocksAcross);
    const uint64_t left = uint64_t(subblockSize) * column;
    const uint64_t top = uint64_t(subblockSize) * row;
    // The last column and row get what the band has left: 150 samples in subblocks of 64 give 64,
    // 64 and 22. The comparison comes before the subtraction, as the unsigned difference would
    // wrap for a subblock beyond the band.
    width = uint16_t(std::min<uint64_t>(subblockSize, band.width > left ? band.width - left : 0));
    height = uint16_t(std::min<uint64_t>(subblockSize, band.height > top ? band.height - top : 0));
}

Mg3SubblockGeometry::~Mg3SubblockGeometry() = default;

void Mg3SubblockGeometry::bandRange(uint8_t shift, int32_t high, int32_t extent, int32_t first,
                                    int32_t last, int32_t& lower, int32_t& upper)
{
    if (shift == 0) {
        lower = first;
        upper = last;
        return;
    }
    // Sizes come from files: work in 64 bits so that no value overflows, and let shifts
    // beyond the width of the values leave only their sign.
    const auto down = [](int64_t value, int32_t by) { return by > 62 ? (value < 0 ? -1 : 0) : value >> by; };
    // A high-pass range starts one coefficient earlier: first 100 at shift 2 gives 25 for low-pass
    // and 24 for high-pass.
    const int64_t low = std::max<int64_t>(0, down(first, shift) - high);
    // Index of the band's last coefficient. Nine samples halved once give 4 for low-pass and 3 for
    // high-pass; a single sample gives -1 for high-pass, an empty band. The shift by shift - 1
    // relies on shift 0 having returned above.
    const int64_t top = high ? (down(int64_t(extent) - 1, shift - 1) - 1) >> 1
                             : down(int64_t(extent) - 1, shift);
    const int64_t limit = last != 0 ? down(int64_t(last) - 1, shift) + 1 : 0;
    lower = int32_t(low);
    upper = int32_t(std::min(top, limit));
}

Mg3SubblockGeometry::Rectangle Mg3SubblockGeometry::codedRectangle() const
{
    const auto reduce = [this](uint32_t extent) {
        // Rounds up: 1001 samples with two levels removed become 251. From 32 levels on, a 32-bit
        // extent can only come to 1 or 0.
        return levelsRemoved >= 32 ? uint32_t(extent != 0)
                                   : uint32_t((uint64_t(extent) + (uint64_t(1) << levelsRemoved) - 1) >>
                                              levelsRemoved);
    };
    const int32_t reducedWidth = int32_t(reduce(imageWidth));
    const int32_t reducedHeight = int32_t(reduce(imageHeight));
    const uint8_t level = subband == 0 ? 0 : uint8_t((subband - 1) / 4);
    // Subband 0 shares level 0 with subbands 1 to 4. With five levels and one removed, subband 6
    // is level 1, shift 3, orientation 1: high-pass across only.
    const uint8_t shift = uint8_t(levels - level - levelsRemoved);
    const uint32_t orientation = subband == 0 ? 0 : (subband - 1) % 4;
    const int32_t highX = subband >= 1 && (orientation == 1 || orientation == 3);
    const int32_t highY = subband >= 1 && (orientation == 2 || orientation == 3);

    int32_t lx, ux, ly, uy;
    bandRange(shift, highX, reducedWidth, supportLeft, supportRight, lx, ux);
    bandRange(shift, highY, reducedHeight, supportTop, supportBottom, ly, uy);

    // Into the subblock: the band range moved by the subblock's origin, clipped to it;
    // an empty range is (1, 0).
    const auto into = [](int32_t lower, int32_t upper, int64_t origin, uint16_t extent,
                         int32_t& first, int32_t& last) {
        // With subblocks of 64, the band range 24 to 70 becomes 24 to 63 in column 0 and 0 to 6 in
        // column 1.
        const int64_t from = std::max<int64_t>(0, lower - origin);
        const int64_t to = std::min<int64_t>(upper - origin, int64_t(extent) - 1);
        first = to < from ? 1 : int32_t(from);
        last = to < from ? 0 : int32_t(to);
    };
    Rectangle rectangle;
    into(lx, ux, int64_t(subblockSize) * column, width, rectangle.x0, rectangle.x1);
    into(ly, uy, int64_t(subblockSize) * row, height, rectangle.y0, rectangle.y1);
    return rectangle;
}

}  // namespace Nimbrel
