/*
 * Gathers the properties of the directory a libtiff handle stands on, and fetches private tags by
 * the number in their property name. makeTiffPropertySet first reads the basic fields into one
 * DirectoryPixels, and the later steps use its depth and gray or bilevel flags to decide which
 * properties belong in the set. When reading, optional properties appear mostly when the directory
 * holds them; when writing, they are added as empty or default values for a caller to fill. For
 * private tags, the overload taking a file opens it and hands over to the overload taking a
 * handle.
 */
#include "formats/raster/tiff/tiff_property_set.h"

#include "formats/framework/file_handle.h"
#include "formats/framework/geotiff_correlation.h"
#include "formats/raster/tiff/tiff_handle_p.h"
#include "formats/raster/tiff/tiff_pixel_layout_p.h"
#include "imaging/core/codec/format_codec_value_properties.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// As an array, its sizeof includes the terminating zero, which is why the length compared in
// privateTagNumber is one less.
constexpr char kPrivateTagPrefix[] = "$TIFF_Private_Tag#";

// What the directory's basic fields say about its pixels.
struct DirectoryPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitsPerPixel = 0;  // of the colour samples, extra samples not counted
    bool anyAlpha = false;
    bool gray = false;     // black- or white-is-zero with more than one bit
    bool bilevel = false;  // black- or white-is-zero with one bit
    // Matches no photometric value tested here, so a directory without the tag counts as neither
    // gray nor bilevel. A start value of 0 would read as white-is-zero.
    uint16_t photometric = 0xFFFF;
    uint16_t bitsPerSample = 1;
};

// The defaulted getter fills in TIFF's defaults for absent fields, such as one sample of one bit.
// Fields that have no default keep the start values set here.
DirectoryPixels pixelsOf(TIFF* tif)
{
    DirectoryPixels p;
    uint16_t samples = 1;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    p.bitsPerPixel = PixaFormats::colourBitsPerPixel(samples, extraCount, p.bitsPerSample);
    // Associated alpha is not counted, so a directory whose only extra sample is premultiplied
    // leaves anyAlpha false.
    for (uint16_t i = 0; extraTypes && i < extraCount; ++i)
        p.anyAlpha |= extraTypes[i] == EXTRASAMPLE_UNSPECIFIED || extraTypes[i] == EXTRASAMPLE_UNASSALPHA;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
    if (p.photometric == PHOTOMETRIC_MINISWHITE || p.photometric == PHOTOMETRIC_MINISBLACK) {
        p.gray = p.bitsPerSample != 1;
        p.bilevel = !p.gray;
    }
    return p;
}

// The reduced-image bit wins over the others: type 3 (reduced and page) gives association 0, type
// 2 (page) gives 2. Type 0 adds nothing when reading and association 2 when writing.
void appendAssociation(TIFF* tif, bool forWriting, TiffFormatCodecPropertySetIterator& set)
{
    uint32_t subfileType = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &subfileType);
    if (subfileType != 0)
        set.append(TiffAssociation((subfileType & FILETYPE_REDUCEDIMAGE) ? 0 : 2, 0));
    else if (forWriting)
        set.append(TiffAssociation(2, 0));
}

void appendDensity(TIFF* tif, TiffFormatCodecPropertySetIterator& set)
{
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // libtiff stores resolutions through float pointers, so these cannot be doubles. An absent
    // resolution leaves 1.0, so a directory with no resolution tags reports 1 by 1 with inches as
    // the unit.
    float x = 1.0f;
    float y = 1.0f;
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
    const int units = unit == RESUNIT_NONE ? 0 : unit == RESUNIT_CENTIMETER ? 1 : 2;
    // A zero resolution on either axis is no usable density, and the property is left out.
    if (x != 0 && y != 0)
        set.append(TiffDensity(x, y, units));
}

TiffDataOrganization readOrganization(TIFF* tif, uint32_t height)
{
    uint32_t tileWidth = 0;
    uint32_t tileLength = 0;
    // The presence of a tile width alone decides that the directory is tiled; the strip fields are
    // then not looked at.
    if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth)) {
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        TiffDataOrganization tiles(1);
        // The tags are unsigned 32-bit, and a value above INT32_MAX would turn negative as an int.
        tiles.setStoredTileSize(int(std::min<uint32_t>(tileWidth, INT32_MAX)),
                                int(std::min<uint32_t>(tileLength, INT32_MAX)));
        return tiles;
    }
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // An absent tag defaults to the largest 32-bit value and so lands here as one strip. With a
    // height of 100, 100 rows per strip is one strip too, while 8 gives organization 2.
    if (rowsPerStrip == 0 || rowsPerStrip >= height)
        return TiffDataOrganization(0);
    TiffDataOrganization strips(2);
    strips.setRowsPerStrip(int(rowsPerStrip));
    return strips;
}

// Tiles by default; strips of about 16 KB, but never fewer than 3 of them.
TiffDataOrganization writeOrganization(const DirectoryPixels& p)
{
    TiffDataOrganization organization(1);
    // Bits >> 4 is half the bytes of a row, so 8192 divided by it gives the rows in 16 KB. For 24
    // bits and a width of 1000: 24000 >> 4 = 1500, and 8192 / 1500 = 5 rows of 3000 bytes. The
    // 64-bit product keeps a wide row from overflowing.
    const uint64_t halfBytesPerRow = (uint64_t(p.bitsPerPixel) * p.width) >> 4;
    // A narrow row, such as 10 one-bit pixels, gives 10 >> 4 = 0 and must not be divided by.
    uint64_t rows = halfBytesPerRow ? 8192 / halfBytesPerRow : 0;
    // The zero test comes first because the height is divided by rows. With 5 rows per strip, a
    // height of 12 gives 12 / 5 = 2 strips, fewer than 3, so each row becomes a strip.
    if (rows == 0 || p.height / rows < 3)
        rows = 1;
    // The rows matter only if a caller switches from tiles to strips;
    // TiffDataOrganization::writeTag prefers the set value and uses the default when that is not
    // positive.
    organization.setDefaultRowsPerStrip(int(rows));
    organization.setRowsPerStrip(int(rows));
    // The edges below keep a tile between 32 KB and 64 KB: 512 x 512 at 1 bit is 32768 bytes, 256
    // x 256 at 8 bits is 65536. Other depths, such as 48, leave the edge at 0 and the tile sizes
    // untouched.
    int edge = 0;
    if (p.bitsPerPixel == 1)
        edge = 512;
    else if (p.bitsPerPixel == 4 || p.bitsPerPixel == 8)
        edge = 256;
    else if (p.bitsPerPixel == 24 || p.bitsPerPixel == 32)
        edge = 128;
    if (edge) {
        organization.setDefaultTileSize(edge, edge);
        organization.setTileSize(edge, edge);
    }
    return organization;
}

// When writing, all eight texts are added empty for the caller to fill; when reading, only those
// the directory holds.
void appendTexts(TIFF* tif, bool forWriting, TiffFormatCodecPropertySetIterator& set)
{
    for (int kind : {TiffProperty::kArtistKind, TiffProperty::kCopyrightKind,
                     TiffProperty::kHostComputerKind, TiffProperty::kImageDescriptionKind,
                     TiffProperty::kMakeKind, TiffProperty::kModelKind, TiffProperty::kSoftwareKind,
                     TiffProperty::kDateTimeKind}) {
        // Points into memory that libtiff owns, so it must not be freed here.
        const char* text = nullptr;
        if (forWriting)
            set.append(TiffText(kind));
        else if (TIFFGetField(tif, TiffText::tagOf(kind), &text) && text)
            set.append(TiffText(kind, Pixa::AsciiStringBuffer(text)));
    }
}

void appendGrayResponse(TIFF* tif, bool forWriting, TiffFormatCodecPropertySetIterator& set)
{
    TiffGrayResponseCurve curve;
    if (!forWriting) {
        uint16_t count = 0;
        uint16_t* values = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_GRAYRESPONSECURVE, &count, &values) || !values)
            return;
        // Units 1-5 are tenths to hundred-thousandths; others are taken as TIFF's default,
        // hundredths.
        uint16_t unit = 2;
        TIFFGetField(tif, TIFFTAG_GRAYRESPONSEUNIT, &unit);
        static constexpr int kDivisors[] = {100, 10, 100, 1000, 10000, 100000};
        // Unit 3 divides by 1000, so a stored 1500 stands for 1.5. Unit 0 and units above 5 use
        // index 0, which keeps the lookup inside the table.
        curve.setTable(count, values, kDivisors[unit <= 5 ? unit : 0]);
    }
    set.append(curve);
}

// Uses the plain getter, so both limits must really be set; TIFF's default limits do not produce a
// property.
void appendSampleRange(TIFF* tif, TiffFormatCodecPropertySetIterator& set)
{
    uint16_t minimum = 0;
    uint16_t maximum = 0;
    if (TIFFGetField(tif, TIFFTAG_MINSAMPLEVALUE, &minimum) &&
        TIFFGetField(tif, TIFFTAG_MAXSAMPLEVALUE, &maximum)) {
        TiffSampleRange range;
        range.setValues(minimum, maximum);
        set.append(range);
    }
}

}  // namespace

// Size, samples and bits must already be set on the handle, since the choice of properties rests
// on them. The caller owns the returned set.
std::unique_ptr<TiffFormatCodecPropertySetIterator> makeTiffPropertySet(TIFF* tif, bool forWriting)
{
    auto set = std::make_unique<TiffFormatCodecPropertySetIterator>();
    const DirectoryPixels p = pixelsOf(tif);
    appendAssociation(tif, forWriting, *set);
    appendDensity(tif, *set);
    // A frame to be written may gain alpha, so the property is offered for any 24-bit colour; a
    // frame being read must already have it.
    if (p.bitsPerPixel == 24 && (forWriting || p.anyAlpha))
        set->append(TiffTransparency());
    if (p.gray || p.bilevel)
        set->append(TiffPhotometricInterpretation(p.photometric == PHOTOMETRIC_MINISBLACK ? 1 : 0));
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // LZW is offered only when reading. A scheme that codeOf does not know arrives here as kNone.
    set->append(TiffCompression(p.bitsPerPixel, TiffCompressionType::codeOf(compression), forWriting,
                                !forWriting, p.gray));
    set->append(forWriting ? writeOrganization(p) : readOrganization(tif, p.height));
    if (p.bilevel)
        set->append(TiffFillOrder());
    appendTexts(tif, forWriting, *set);
    if (p.gray)
        appendGrayResponse(tif, forWriting, *set);
    appendSampleRange(tif, *set);
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    // Floating-point samples are told apart from counts of the same width.
    if (!forWriting && TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat) &&
        sampleFormat == SAMPLEFORMAT_IEEEFP)
        set->append(Pixa::FormatCodecSampleFormatProperty(1));
    if (!forWriting) {
        const GeoTiffCorrelation geoTiff(tif);
        if (geoTiff.isValid())
            set->append(geoTiff);
    }
    return set;
}

void privateTagPropertyName(int tag, Pixa::StringBuffer& name)
{
    // Leaves room for the prefix, its terminator and the longest int.
    char text[sizeof kPrivateTagPrefix + 16];
    // Pads with zeros to five digits, so tag 700 ends the name as "00700".
    std::snprintf(text, sizeof text, "%s%05d", kPrivateTagPrefix, tag);
    name = Pixa::AsciiStringBuffer(text);
}

int privateTagNumber(const Pixa::StringBuffer& name)
{
    const auto* text = static_cast<const char*>(name.data());
    const size_t prefix = sizeof kPrivateTagPrefix - 1;
    // The buffer may lack a terminator, so strnlen first proves that the whole prefix lies within
    // its bytes. Wide text is turned away because it cannot be compared byte by byte.
    if (!text || name.encoding() == Pixa::StringBuffer::kWide ||
        strnlen(text, size_t(std::max(name.numBytes(), 0))) < prefix ||
        std::strncmp(text, kPrivateTagPrefix, prefix) != 0)
        return 0;
    int tag = 0;
    // Stops after five digits, at the first other character or at the buffer's end. Five digits
    // can reach 99999, beyond a 16-bit tag, so both readPrivateTag overloads check the upper limit
    // themselves.
    for (size_t i = prefix; i < prefix + 5 && i < size_t(name.numBytes()) && text[i] >= '0' && text[i] <= '9'; ++i)
        tag = tag * 10 + (text[i] - '0');
    return tag;
}

std::unique_ptr<TiffPrivateTag> readPrivateTag(const Pixa::FileSpecifier& file,
                                               const Pixa::StringBuffer& name)
{
    const int tag = privateTagNumber(name);
    // Checked before opening, so a name that is no private tag costs no file access.
    if (tag <= 0 || tag > 0xFFFF || !PixaFormats::namesRealFile(file))
        return nullptr;
    const PixaFormats::TiffHandle tif = PixaFormats::openPlainTiff(PixaFormats::nativePath(file));
    return readPrivateTag(tif.get(), name);
}

std::unique_ptr<TiffPrivateTag> readPrivateTag(TIFF* tif, const Pixa::StringBuffer& name)
{
    const int tag = privateTagNumber(name);
    if (tag <= 0 || tag > 0xFFFF || !tif)
        return nullptr;
    bool present = false;
    // libtiff's tag list holds the custom tags present in this directory. TIFFFieldWithTag only
    // knows definitions, so it could not tell that a tag is absent here.
    for (int i = 0, n = TIFFGetTagListCount(tif); i < n && !present; ++i)
        present = TIFFGetTagListEntry(tif, i) == uint32_t(tag);
    const TIFFField* field = present ? TIFFFieldWithTag(tif, uint32_t(tag)) : nullptr;
    if (!field)
        return nullptr;
    const int type = TIFFFieldDataType(field);
    // A private text libtiff knows (GeoTIFF's ASCII parameters) comes without a count: the
    // value is the text and its terminating zero. The baseline texts are properties of
    // their own.
    constexpr int kFirstPrivateTag = 32768;
    if (type == TIFF_ASCII && !TIFFFieldPassCount(field) && tag >= kFirstPrivateTag) {
        const char* text = nullptr;
        if (!TIFFGetField(tif, uint32_t(tag), &text) || !text)
            return nullptr;
        // The count includes the terminating zero, so a text of 7 characters gives 8.
        return std::make_unique<TiffPrivateTag>(uint16_t(tag), type, uint32_t(std::strlen(text) + 1), text);
    }
    // TIFFGetField takes variable arguments that nothing checks. The calls below pass a count and
    // a value pointer, which fits only fields that are defined with a count.
    if (!TIFFFieldPassCount(field))
        return nullptr;
    // Values are copied as the property's type sizes them; a field libtiff keeps in
    // another size (rationals as doubles, say) is not a private tag's plain value.
    if (TiffPrivateTag::bytesPerValue(type) == 0 ||
        TIFFFieldSetGetSize(field) != int(TiffPrivateTag::bytesPerValue(type)))
        return nullptr;
    uint32_t count = 0;
    void* value = nullptr;
    // libtiff writes the count through the pointer it is given, so the variable must have the
    // width the field is defined with; a 16-bit count written into a 32-bit variable would fill
    // only half of it.
    if (TIFFFieldSetGetCountSize(field) == 4) {
        if (!TIFFGetField(tif, uint32_t(tag), &count, &value))
            return nullptr;
    } else {
        uint16_t shortCount = 0;
        if (!TIFFGetField(tif, uint32_t(tag), &shortCount, &value))
            return nullptr;
        count = shortCount;
    }
    // An empty tag may come with a null value; a null value with a count above 0 is refused.
    if (!value && count > 0)
        return nullptr;
    return std::make_unique<TiffPrivateTag>(uint16_t(tag), type, count, value);
}
