/*
 * Sorts a file by its PCX header in a fixed order, signature, then depth, then sizes, so a file
 * with an undecoded depth is reported as unsupported even if its sizes are wrong too.
 */
#include "formats/raster/pcx/pcx_header_p.h"

namespace PixaFormats {

PcxCheck readPcxHeader(const FileHandle& file, PcxHeader& header)
{
    if (!file.readExactly(0, header.bytes.data(), header.bytes.size()))
        return PcxCheck::kNotPcx;
    const int version = header.version();
    if (header.bytes[0] != 10 || (version != 0 && version != 2 && version != 3 && version != 5) ||
        header.bytes[2] != 1)
        return PcxCheck::kNotPcx;
    const int bits = header.bitsPerPixel();
    const bool packed = header.planes() == 1 && (bits == 1 || bits == 4 || bits == 8);
    const bool planar = header.isPlanar() || (header.planes() == 3 && header.bitsPerPlane() == 8);
    if (!packed && !planar)
        return PcxCheck::kUnsupported;
    // Every plane's line must hold the row's pixels, or decoding would read past it.
    const int64_t planeBytes = (int64_t(header.columns()) * header.bitsPerPlane() + 7) / 8;
    // A right edge left of the left edge gives columns below 1. At 1 bit, 100 columns need (100 +
    // 7) / 8 = 13 bytes per plane, so 12 is damaged.
    if (header.columns() < 1 || header.rows() < 1 || header.bytesPerLine() < planeBytes)
        return PcxCheck::kDamaged;
    return PcxCheck::kUsable;
}

}  // namespace PixaFormats
