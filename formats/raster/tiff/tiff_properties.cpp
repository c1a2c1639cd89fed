/*
 * Defines the properties that describe a TIFF directory and writes their values to a libtiff
 * handle through writeTag. Constructors load the name and description by message id and set the
 * usage and flags; list properties then append their entries. A list keeps the chosen entry as an
 * index in m_selection, and its writeTag turns that index into the tag's value, so the order of
 * entries carries meaning. The handle is the only link between properties while writing: the data
 * organization reads the compression back from it, so compression has to be written first.
 */
#include "formats/raster/tiff/tiff_properties.h"

#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_property_texts_p.h"

#include <tiffio.h>

#include <algorithm>
#include <array>

using PixaFormats::formatMessage;
using PixaFormats::loadPropertyTexts;

TiffProperty::~TiffProperty() = default;

// List properties pass a kind of their own, while density, association, transparency and data
// organization share kTypedKind, so the kind alone does not tell those four apart.
int TiffProperty::kind() const
{
    return m_kind;
}

// Carries a name and description but no data; it serves as a list entry whose position is its
// meaning, as in TiffFillOrder.
TiffVoidProperty::TiffVoidProperty(int nameId, int descriptionId)
    : Pixa::FormatCodecPropertyInterface(kCodecProperty, kNoDataType, 1)
{
    m_usage = 1;
    loadPropertyTexts(nameId, descriptionId, m_name, m_description);
}

TiffVoidProperty::TiffVoidProperty(const TiffVoidProperty& other) = default;
TiffVoidProperty::~TiffVoidProperty() = default;

// Copying through the concrete class keeps the full type behind the interface pointer. The result
// comes from a plain new, so whoever receives it has to delete it. The other clones work the same
// way.
Pixa::FormatCodecPropertyInterface* TiffVoidProperty::clone() const
{
    return new TiffVoidProperty(*this);
}

TiffIntProperty::TiffIntProperty(int nameId, int descriptionId, int minimum, int maximum,
                                 int defaultValue)
    : Pixa::FormatCodecIntProperty(minimum, maximum, defaultValue)
{
    loadPropertyTexts(nameId, descriptionId, m_name, m_description);
}

TiffIntProperty::TiffIntProperty(const TiffIntProperty& other) = default;
TiffIntProperty::~TiffIntProperty() = default;

Pixa::FormatCodecPropertyInterface* TiffIntProperty::clone() const
{
    return new TiffIntProperty(*this);
}

namespace {

struct CompressionInfo {
    int nameId;
    int descriptionId;
    // The scheme handed to libtiff. Rows 1 and 2 share one scheme, as do rows 7 and 8, so not
    // every code survives a trip through tiffCompression and back through codeOf.
    uint16_t written;
};

// By compression code 0-9.
constexpr std::array<CompressionInfo, 10> kCompressions = {{
    {14107, 14108, COMPRESSION_NONE},
    {14109, 14110, COMPRESSION_CCITTRLE},
    {14111, 14112, COMPRESSION_CCITTRLE},
    {14113, 14114, COMPRESSION_CCITTFAX3},
    {14115, 14116, COMPRESSION_CCITTFAX4},
    {14117, 14118, COMPRESSION_LZW},
    {14119, 14120, COMPRESSION_PACKBITS},
    {14121, 14122, COMPRESSION_JPEG},
    {14123, 14124, COMPRESSION_JPEG},
    {14182, 14183, COMPRESSION_ADOBE_DEFLATE},
}};

// Has to pass before a code is cast to size_t for indexing, since a negative code would become a
// huge index.
bool isCompressionCode(int code)
{
    return code >= 0 && code < static_cast<int>(kCompressions.size());
}

}  // namespace

TiffCompressionType::TiffCompressionType(int code)
    : Pixa::FormatCodecPropertyInterface(kCodecProperty, kNoDataType, 1),
      TiffProperty(kCompressionKind),
      m_compressionCode(code)
{
    m_usage = 1;
    // A code outside the table, such as 12, takes the texts of row 0. m_compressionCode still
    // keeps 12, and tiffCompression answers COMPRESSION_NONE for it, which agrees with the texts
    // shown.
    const CompressionInfo& info = kCompressions[isCompressionCode(code) ? size_t(code) : 0];
    loadPropertyTexts(info.nameId, info.descriptionId, m_name, m_description);
}

TiffCompressionType::TiffCompressionType(const TiffCompressionType& other) = default;
TiffCompressionType::~TiffCompressionType() = default;

Pixa::FormatCodecPropertyInterface* TiffCompressionType::clone() const
{
    return new TiffCompressionType(*this);
}

// A single entry writes nothing; TiffCompression::writeTag sets the tag from the entry that is
// selected.
bool TiffCompressionType::writeTag(TIFF*) const
{
    return false;
}

uint16_t TiffCompressionType::tiffCompression() const
{
    return isCompressionCode(m_compressionCode) ? kCompressions[size_t(m_compressionCode)].written
                                                : uint16_t(COMPRESSION_NONE);
}

// Maps a stored scheme to a compression code. Both deflate schemes give one code, and a scheme not
// listed here reads as kNone, so kNone does not prove that the data is uncompressed.
int TiffCompressionType::codeOf(uint16_t tiffCompression)
{
    switch (tiffCompression) {
    case COMPRESSION_CCITTRLE:
        return kCcittRle;
    case COMPRESSION_CCITTRLEW:
        return kCcittRleWord;
    case COMPRESSION_CCITTFAX3:
        return kGroup3;
    case COMPRESSION_CCITTFAX4:
        return kGroup4;
    case COMPRESSION_LZW:
        return kLzw;
    case COMPRESSION_PACKBITS:
        return kPackBits;
    case COMPRESSION_OJPEG:
        return kOldJpeg;
    case COMPRESSION_JPEG:
        return kJpeg;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return kDeflate;
    default:
        return kNone;
    }
}

// Builds the list from the pixel depth, then looks for code in it. For 24 bits, forWriting true
// and offerLzw false, the list is none, deflate, PackBits, JPEG; a code of kLzw matches no entry
// there and m_selection keeps its initial value.
TiffCompression::TiffCompression(int bitsPerPixel, int code, bool forWriting, bool offerLzw,
                                 bool grayMultiBit)
    : TiffProperty(kCompressionKind)
{
    m_usage = 2;
    m_readOnly = true;
    m_id = 2;
    loadPropertyTexts(14105, 14106, m_name, m_description);
    offer(TiffCompressionType::kNone);
    offer(TiffCompressionType::kDeflate);
    // The fax schemes code one-bit pixels only. This branch also leaves out LZW, whatever offerLzw
    // says.
    if (bitsPerPixel == 1) {
        for (int fax : {TiffCompressionType::kCcittRle, TiffCompressionType::kCcittRleWord,
                        TiffCompressionType::kGroup3, TiffCompressionType::kGroup4})
            offer(fax);
    } else {
        if (bitsPerPixel > 1)
            offer(TiffCompressionType::kPackBits);
        // JPEG needs real intensities: 8-bit gray gets it through grayMultiBit, while other 8-bit
        // pixels, such as palette indexes, do not, because lossy coding would turn an index into a
        // different colour.
        if (bitsPerPixel > 1 && (grayMultiBit || bitsPerPixel > 8)) {
            offer(TiffCompressionType::kJpeg);
            if (!forWriting)
                offer(TiffCompressionType::kOldJpeg);
        }
        if (offerLzw)
            offer(TiffCompressionType::kLzw);
    }
    // The file's compression is selected when it is one of those offered, else none.
    for (int i = 0; i < m_count; ++i)
        if (static_cast<TiffCompressionType*>(m_entries[size_t(i)].get())->compressionCode() == code)
            m_selection = i;
}

TiffCompression::TiffCompression(const TiffCompression& other) = default;
TiffCompression::~TiffCompression() = default;

Pixa::FormatCodecPropertyInterface* TiffCompression::clone() const
{
    return new TiffCompression(*this);
}

void TiffCompression::offer(int code)
{
    append(TiffCompressionType(code));
}

// Returns false without touching the handle when the selection is outside the list or the entry is
// of another type.
bool TiffCompression::writeTag(TIFF* tif) const
{
    const auto* selected = m_selection >= 0 && m_selection < m_count
                               ? dynamic_cast<const TiffCompressionType*>(m_entries[size_t(m_selection)].get())
                               : nullptr;
    return selected && TIFFSetField(tif, TIFFTAG_COMPRESSION, selected->tiffCompression()) == 1;
}

// The organization is 0 for one strip, 1 for tiles and 2 for strips of several rows; getText and
// writeTag both branch on these values.
TiffDataOrganization::TiffDataOrganization(int organization)
    : Pixa::FormatCodecDataOrganization(organization), TiffProperty(kTypedKind)
{
    m_usage = 2;
    m_readOnly = true;
    loadPropertyTexts(14125, 14126, m_name, m_description);
}

TiffDataOrganization::TiffDataOrganization(const TiffDataOrganization& other) = default;
TiffDataOrganization::~TiffDataOrganization() = default;

Pixa::FormatCodecPropertyInterface* TiffDataOrganization::clone() const
{
    return new TiffDataOrganization(*this);
}

bool TiffDataOrganization::getText(Pixa::StringBuffer& text) const
{
    int width = 0;
    int height = 0;
    int rows = 0;
    switch (m_organization) {
    case 0:
        return formatMessage(14188, {}, text);
    case 1:
        getTileSize(width, height);
        return formatMessage(14189, {width, height}, text);
    case 2:
        getRowsPerStrip(rows);
        return formatMessage(14190, {rows}, text);
    default:
        return false;
    }
}

// Tiles set here are square: the width serves for both sides and the height argument is ignored.
// The width must be a multiple of the granularity, so with a granularity of 16 a width of 128 is
// taken and 100 is refused (100 % 16 = 4). A granularity of 1 refuses every size. A refused call
// leaves the old size in place.
bool TiffDataOrganization::setTileSize(int width, int)
{
    if (m_granularity == 1 || width < 1 || width % m_granularity != 0)
        return false;
    m_tileWidth = width;
    m_tileHeight = width;
    return true;
}

// The qualified call picks the base class's setter, so the square shape and the granularity test
// above are not imposed on a size found in a file, such as 256 by 128.
void TiffDataOrganization::setStoredTileSize(int width, int height)
{
    FormatCodecDataOrganization::setTileSize(width, height);
}

bool TiffDataOrganization::writeTag(TIFF* tif) const
{
    // The largest 32-bit value is TIFF's own default for rows per strip and puts the whole image
    // in one strip.
    constexpr uint32_t kOneStrip = 0xFFFFFFFFu;
    if (m_organization == 1) {
        // Both sides must be set for the requested size to count; otherwise both come from the
        // default, so a requested side is not mixed with a default one.
        const bool requested = m_tileWidth >= 1 && m_tileHeight >= 1;
        const uint32_t width = uint32_t(requested ? m_tileWidth : m_defaultTileWidth);
        const uint32_t height = uint32_t(requested ? m_tileHeight : m_defaultTileHeight);
        return TIFFSetField(tif, TIFFTAG_TILEWIDTH, width) == 1 &&
               TIFFSetField(tif, TIFFTAG_TILELENGTH, height) == 1;
    }
    uint32_t rows = kOneStrip;
    if (m_organization == 2) {
        uint16_t compression = COMPRESSION_NONE;
        // Reads what was set on this handle earlier. If the compression were written after this
        // property, JPEG would go unnoticed here and the image would be cut into several strips.
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        // JPEG data goes in one strip.
        if (compression != COMPRESSION_JPEG)
            rows = uint32_t(m_rowsPerStrip > 0 ? m_rowsPerStrip : m_defaultRowsPerStrip);
    }
    return TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows) == 1;
}

// The units are 0 for none, 1 for centimetres and 2 for inches.
TiffDensity::TiffDensity(double x, double y, int units)
    : Pixa::FormatCodecDensity(x, y, units), TiffProperty(kTypedKind)
{
    m_usage = 2;
    m_readOnly = true;
    loadPropertyTexts(14127, 14128, m_name, m_description);
}

TiffDensity::TiffDensity(const TiffDensity& other) = default;
TiffDensity::~TiffDensity() = default;

Pixa::FormatCodecPropertyInterface* TiffDensity::clone() const
{
    return new TiffDensity(*this);
}

int TiffDensity::getDensityKind() const
{
    return 0;
}

bool TiffDensity::getText(Pixa::StringBuffer& text) const
{
    const int unitId = m_units == 1 ? 14186 : m_units == 2 ? 14185 : 14187;
    Pixa::StringBuffer unit;
    loadResourceString(unitId, unit);
    // A unit text that is wide has no narrow form, so the insert becomes empty and the message is
    // still built from the two numbers.
    formatMessage(14184, {m_x, m_y, PixaFormats::narrowText(unit).value_or("")}, text);
    return true;
}

// The tags are set in turn and the first refusal stops the chain, so a false result can leave the
// earlier ones set.
bool TiffDensity::writeTag(TIFF* tif) const
{
    const uint16_t unit = m_units == 1 ? RESUNIT_CENTIMETER : m_units == 2 ? RESUNIT_INCH : RESUNIT_NONE;
    return TIFFSetField(tif, TIFFTAG_XRESOLUTION, m_x) == 1 &&
           TIFFSetField(tif, TIFFTAG_YRESOLUTION, m_y) == 1 &&
           TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unit) == 1;
}

TiffAssociation::TiffAssociation(int association, int image)
    : Pixa::FormatCodecAssociation(association, image), TiffProperty(kTypedKind)
{
    m_usage = 2;
    m_editable = true;
    loadPropertyTexts(14129, 14130, m_name, m_description);
}

TiffAssociation::TiffAssociation(const TiffAssociation& other) = default;
TiffAssociation::~TiffAssociation() = default;

Pixa::FormatCodecPropertyInterface* TiffAssociation::clone() const
{
    return new TiffAssociation(*this);
}

// The message ids follow the association value: 0, 1 and 2 give 14191, 14192 and 14193. The range
// check keeps other values from picking an unrelated message.
bool TiffAssociation::getText(Pixa::StringBuffer& text) const
{
    if (m_first < 0 || m_first > 2)
        return false;
    return formatMessage(14191 + m_first, {m_second}, text);
}

// Only association 0, a reduced-size image, has a tag value here. Other associations return false
// with nothing written, so false does not always mean that libtiff refused.
bool TiffAssociation::writeTag(TIFF* tif) const
{
    return m_first == 0 && TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_REDUCEDIMAGE)) == 1;
}

TiffTransparency::TiffTransparency() : Pixa::FormatCodecTransparency(0), TiffProperty(kTypedKind)
{
    m_usage = 2;
    m_editable = true;
    loadPropertyTexts(14131, 14132, m_name, m_description);
}

TiffTransparency::TiffTransparency(const TiffTransparency& other) = default;
TiffTransparency::~TiffTransparency() = default;

Pixa::FormatCodecPropertyInterface* TiffTransparency::clone() const
{
    return new TiffTransparency(*this);
}

// The sample count includes the alpha sample: 3 colour samples + 1 extra = 4. The fixed 4 suits
// three-sample colour only, and makeTiffPropertySet adds this property just for 24 colour bits.
bool TiffTransparency::writeTag(TIFF* tif) const
{
    const uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
    return TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4)) == 1 &&
           TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), alpha) == 1;
}

TiffPhotometricInterpretation::TiffPhotometricInterpretation(int selection)
    : TiffProperty(kPhotometricKind)
{
    m_usage = 2;
    loadPropertyTexts(14133, 14134, m_name, m_description);
    // The order must match TIFF's numbering, white-is-zero as 0 and black-is-zero as 1, because
    // writeTag writes the index itself as the tag value.
    append(TiffVoidProperty(14135, 14136));
    append(TiffVoidProperty(14137, 14138));
    m_selection = selection;
}

TiffPhotometricInterpretation::TiffPhotometricInterpretation(
    const TiffPhotometricInterpretation& other) = default;
TiffPhotometricInterpretation::~TiffPhotometricInterpretation() = default;

Pixa::FormatCodecPropertyInterface* TiffPhotometricInterpretation::clone() const
{
    return new TiffPhotometricInterpretation(*this);
}

bool TiffPhotometricInterpretation::writeTag(TIFF* tif) const
{
    return TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(m_selection)) == 1;
}

TiffFillOrder::TiffFillOrder() : TiffProperty(kFillOrderKind)
{
    m_usage = 2;
    m_editable = true;
    loadPropertyTexts(14139, 14140, m_name, m_description);
    append(TiffVoidProperty(14141, 14142));
    append(TiffVoidProperty(14143, 14144));
}

TiffFillOrder::TiffFillOrder(const TiffFillOrder& other) = default;
TiffFillOrder::~TiffFillOrder() = default;

Pixa::FormatCodecPropertyInterface* TiffFillOrder::clone() const
{
    return new TiffFillOrder(*this);
}

bool TiffFillOrder::writeTag(TIFF* tif) const
{
    // TIFF numbers fill orders from 1, so index 0 writes 1 (high bit first) and index 1 writes 2
    // (low bit first).
    return TIFFSetField(tif, TIFFTAG_FILLORDER, uint16_t(m_selection + 1)) == 1;
}

TiffFormatCodecPropertySetIterator::TiffFormatCodecPropertySetIterator() = default;
TiffFormatCodecPropertySetIterator::~TiffFormatCodecPropertySetIterator() = default;
