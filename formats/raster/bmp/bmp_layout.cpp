#include "formats/raster/bmp/bmp_layout_p.h"

#include <climits>
#include <cstdlib>

#include "formats/framework/little_endian_p.h"

namespace PixaFormats {

namespace {

constexpr int64_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kCoreHeaderBytes = 12;
// BMP's own masks for 16-bit pixels without masks of their own: 5 bits per channel below
// a spare top bit.
constexpr std::array<uint32_t, 3> kDefaultMasks = {0x7C00, 0x03E0, 0x001F};

bool isKnownDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The entries a frame reports: core headers hold a full table; info headers as many as
// the colours-used field says, and a count beyond what the pixels can index is cut there.
int paletteEntriesOf(const BmpLayout& layout, uint32_t coloursUsed)
{
    const int bits = layout.bitsPerPixel;
    if (bits > 8)
        return 0;
    const int full = 1 << bits;
    if (layout.headerSize < kInfoHeaderBytes || bits == 1)
        return full;
    return coloursUsed == 0 || coloursUsed > uint32_t(full) ? full : int(coloursUsed);
}

bool readPalette(const FileHandle& file, BmpLayout& layout, int entries, int entryBytes)
{
    std::vector<uint8_t> stored(size_t(entries) * size_t(entryBytes));
    if (!file.readExactly(kFileHeaderBytes + layout.headerSize, stored.data(), stored.size()))
        return false;
    layout.palette.resize(size_t(entries) * 3);
    for (size_t i = 0; i < size_t(entries); ++i) {
        const uint8_t* entry = &stored[i * size_t(entryBytes)];
        layout.palette[3 * i] = entry[2];
        layout.palette[3 * i + 1] = entry[1];
        layout.palette[3 * i + 2] = entry[0];
    }
    return true;
}

}  // namespace

BmpCheck readBmpLayout(const FileHandle& file, BmpLayout& layout, bool withPalette)
{
    uint8_t header[kFileHeaderBytes + kInfoHeaderBytes] = {};
    const size_t got = file.readAt(0, header, sizeof header);
    if (int64_t(got) < kFileHeaderBytes || header[0] != 'B' || header[1] != 'M')
        return BmpCheck::kNotBmp;
    layout = BmpLayout();
    layout.fileSize = file.size();
    layout.dataOffset = le32(header + 10);
    layout.headerSize = le32(header + 14);
    const uint8_t* info = header + kFileHeaderBytes;
    const bool core = layout.headerSize < kInfoHeaderBytes;
    if (layout.headerSize < kCoreHeaderBytes ||
        int64_t(got) < kFileHeaderBytes + (core ? kCoreHeaderBytes : kInfoHeaderBytes))
        return BmpCheck::kNotBmp;

    int64_t height = 0;
    uint32_t coloursUsed = 0;
    if (core) {
        layout.columns = le16(info + 4);
        height = le16(info + 6);
        layout.bitsPerPixel = le16(info + 10);
    } else {
        layout.columns = int32_t(le32(info + 4));
        height = int32_t(le32(info + 8));
        layout.bitsPerPixel = le16(info + 14);
        layout.compression = le32(info + 16);
        coloursUsed = le32(info + 32);
        if (int32_t(le32(info + 24)) >= 1) {
            layout.xDensity = int32_t(le32(info + 24));
            layout.yDensity = int32_t(le32(info + 28));
        }
        const bool bitFields = layout.compression == kBmpBitFields && layout.bitsPerPixel == 16;
        if (layout.compression != kBmpUncompressed && !bitFields)
            return BmpCheck::kUnsupported;
    }
    if (!isKnownDepth(layout.bitsPerPixel))
        return BmpCheck::kUnsupported;

    // A negative height marks rows stored top row first.
    layout.topDown = height < 0;
    height = std::llabs(height);
    if (layout.columns < 1 || height < 1 || height > INT32_MAX)
        return BmpCheck::kDamaged;
    layout.rows = int32_t(height);
    layout.stride = (int64_t(layout.bitsPerPixel) * layout.columns + 31) / 32 * 4;
    // Delivered rows take up to four bytes a pixel, in buffers whose size is an int; and a
    // row larger than the whole file cannot be in it.
    if (int64_t(layout.columns) * 4 > INT32_MAX - 64 || layout.stride > layout.fileSize)
        return BmpCheck::kDamaged;

    const int entries = paletteEntriesOf(layout, coloursUsed);
    const int entryBytes = core ? 3 : 4;
    const int64_t tablesEnd = kFileHeaderBytes + int64_t(layout.headerSize) + int64_t(entries) * entryBytes;
    // The masks of bit-field pixels sit right after the 40 bytes every info header begins
    // with: after the header itself for 40-byte headers, inside the longer ones.
    const bool ownMasks = layout.compression == kBmpBitFields;
    const int64_t masksEnd = kFileHeaderBytes + kInfoHeaderBytes + 12;
    if (tablesEnd > layout.fileSize || (ownMasks && masksEnd > layout.fileSize))
        return BmpCheck::kDamaged;
    // Pixels that would begin inside the headers, the palette or the masks are not where
    // the file says: every row would be read shifted, over bytes that are no pixels.
    if (int64_t(layout.dataOffset) < tablesEnd || (ownMasks && int64_t(layout.dataOffset) < masksEnd))
        return BmpCheck::kDamaged;

    if (withPalette) {
        if (entries > 0 && !readPalette(file, layout, entries, entryBytes))
            return BmpCheck::kDamaged;
        if (layout.bitsPerPixel == 16) {
            layout.masks = kDefaultMasks;
            uint8_t masks[12];
            if (ownMasks) {
                if (!file.readExactly(kFileHeaderBytes + kInfoHeaderBytes, masks, sizeof masks))
                    return BmpCheck::kDamaged;
                for (size_t c = 0; c < 3; ++c)
                    layout.masks[c] = le32(masks + 4 * c);
            }
        }
    }

    // The last row's padding may be missing; its pixels may not.
    const int64_t lastRowBytes = (int64_t(layout.bitsPerPixel) * layout.columns + 7) / 8;
    const int64_t pixelBytes = layout.fileSize - int64_t(layout.dataOffset) - lastRowBytes;
    return pixelBytes < 0 || pixelBytes / layout.stride < layout.rows - 1 ? BmpCheck::kTruncated
                                                                          : BmpCheck::kUsable;
}

}  // namespace PixaFormats
