#include "formats/raster/targa/targa_header_p.h"

#include "formats/framework/little_endian_p.h"
#include "imaging/core/codec/format_codec.h"

#include <algorithm>
#include <cstring>

namespace PixaFormats {

namespace {

constexpr size_t kFooterBytes = 26;
// "TRUEVISION-XFILE", "." and a zero byte, after the two offsets of the footer.
constexpr char kTargaSignature[] = "TRUEVISION-XFILE.";
constexpr size_t kAttributesType = 494;
// Colour-mapped pixels are 8-bit values.
constexpr size_t kPixelValues = 256;

int baseType(const TargaFileHeader& d)
{
    return d.imageType() > 8 ? d.imageType() - 8 : d.imageType();
}

// The format's own test: Targa files carry no signature at their start, so only headers
// of plausible values pass, and a file without the newer footer must look like one of
// the common kinds. 0 a Targa file, 1 a variant, 2 not Targa.
int probeAnswer(const TargaFileHeader& d)
{
    const int depth = d.depth();
    const int base = baseType(d);
    if (!d.hasFooter) {
        if (d.header[1] > 1 || d.columns() == 0 || d.rows() == 0 || depth < 8 || depth >= 40 ||
            d.mapEntryBits() % 8 != 0 || d.descriptor() >= 64)
            return d.descriptor() >= 64 ? 1 : 2;
        const bool plausible = ((base == 1 || base == 3) && depth <= 15) || (base == 2 && depth >= 16);
        if (!plausible)
            return 2;
    }
    const bool known = (base == 1 && d.mapLength() >= 1 && d.mapLength() <= 256) || base == 2 || base == 3;
    return depth >= 8 && depth < 40 && known ? 0 : 1;
}

bool isDecodedVariant(const TargaFileHeader& d)
{
    const int type = d.imageType();
    const int depth = d.depth();
    const int entry = d.mapEntryBits();
    switch (type > 8 ? type - 8 : type) {
    case 1:
        return type <= 9 && d.header[1] == 1 && depth == 8 &&
               (entry == 15 || entry == 16 || entry == 24 || entry == 32);
    case 2:
        return type <= 10 && (depth == 16 || depth == 24 || depth == 32);
    case 3:
        return type <= 11 && depth == 8;
    default:
        return false;
    }
}

// Pixel values index the colour map from its first entry's value on: the entry stored
// first colours that value, not 0. Values below it get black, as other readers show
// them; values past the map stay outside the palette, as in any palette image whose
// values run past its palette.
void readPalette(const FileHandle& file, TargaFileHeader& d)
{
    const size_t origin = size_t(d.mapOrigin());
    // Only the entries an 8-bit pixel value reaches.
    const size_t entries = std::min(size_t(d.mapLength()), kPixelValues - origin);
    const size_t entryBytes = size_t(d.mapEntryBits() + 7) / 8;
    std::vector<uint8_t> stored(entries * entryBytes);
    const size_t got = file.readAt(18 + d.header[0], stored.data(), stored.size());
    std::memset(stored.data() + got, 0, stored.size() - got);
    d.palette.assign(3 * (origin + entries), 0);
    d.paletteAlpha.assign(origin + entries, 255);
    d.alpha = entryBytes == 4;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* e = &stored[i * entryBytes];
        uint8_t* out = &d.palette[3 * (origin + i)];
        if (entryBytes >= 3) {
            out[0] = e[2];
            out[1] = e[1];
            out[2] = e[0];
            if (entryBytes == 4)
                d.paletteAlpha[origin + i] = e[3];
        } else {
            const unsigned v = unsigned(e[0] | e[1] << 8);
            out[0] = expandFiveBits(v >> 10);
            out[1] = expandFiveBits(v >> 5);
            out[2] = expandFiveBits(v);
        }
    }
}

}  // namespace

TargaCheck readTargaHeader(const FileHandle& file, TargaFileHeader& d, bool withTables)
{
    d = TargaFileHeader();
    if (!file.readExactly(0, d.header.data(), d.header.size()))
        return TargaCheck::kNotTarga;
    d.fileSize = file.size();
    d.dataEnd = d.fileSize;
    uint8_t footer[kFooterBytes];
    uint32_t areas[2] = {};  // the extension and developer areas' offsets
    if (d.fileSize >= int64_t(d.header.size() + kFooterBytes) &&
        file.readExactly(d.fileSize - int64_t(kFooterBytes), footer, kFooterBytes) &&
        std::memcmp(footer + 8, kTargaSignature, sizeof kTargaSignature) == 0) {
        d.hasFooter = true;
        d.dataEnd = d.fileSize - int64_t(kFooterBytes);
        areas[0] = le32(footer);
        areas[1] = le32(footer + 4);
        d.hasExtension = areas[0] > 0 && file.readExactly(areas[0], d.extension.data(), d.extension.size());
    }
    switch (probeAnswer(d)) {
    case 0:
        break;
    case 1:
        return TargaCheck::kUnsupported;
    default:
        return TargaCheck::kNotTarga;
    }
    if (!isDecodedVariant(d))
        return TargaCheck::kUnsupported;

    const int base = baseType(d);
    d.runLength = d.imageType() > 8;
    d.dataModelType = base == 1 ? 2 : base == 2 ? 1 : 3;
    d.dataOffset = 18 + int64_t(d.header[0]) + int64_t(d.mapLength()) * ((d.mapEntryBits() + 7) / 8);
    if (d.columns() == 0 || d.rows() == 0 || d.dataOffset > d.fileSize)
        return TargaCheck::kDamaged;
    // A colour map no pixel value reaches leaves every pixel without its colour.
    if (base == 1 && size_t(d.mapOrigin()) >= kPixelValues)
        return TargaCheck::kDamaged;
    for (const uint32_t area : areas)
        if (area > d.dataOffset)
            d.dataEnd = std::min(d.dataEnd, int64_t(area));
    // Raw rows must all be in the file; run-length data is only known once decoded.
    if (!d.runLength && (d.dataEnd - d.dataOffset) / d.rows() < d.bytesPerRow())
        return TargaCheck::kDamaged;
    if (base == 2 && d.depth() == 32 && d.hasExtension && d.extension[kAttributesType] == 4)
        d.alpha = true;
    if (withTables && base == 1)
        readPalette(file, d);
    return TargaCheck::kUsable;
}

int identifyTarga(const FileHandle& file)
{
    TargaFileHeader decoded;
    switch (readTargaHeader(file, decoded, false)) {
    case TargaCheck::kUsable:
        return Pixa::ImageFormatCodec::kIdentified;
    case TargaCheck::kUnsupported:
        return Pixa::ImageFormatCodec::kUnsupportedVariant;
    case TargaCheck::kDamaged:
        return Pixa::ImageFormatCodec::kDamaged;
    case TargaCheck::kNotTarga:
        break;
    }
    return Pixa::ImageFormatCodec::kNotThisFormat;
}

}  // namespace PixaFormats
