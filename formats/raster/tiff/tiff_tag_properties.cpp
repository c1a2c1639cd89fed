// The TIFF properties that carry tag values of their own: gray response curve, texts,
// private tags and the sample range.

#include "formats/raster/tiff/tiff_properties.h"

#include "formats/framework/module_functions.h"
#include "formats/raster/tiff/tiff_property_set.h"
#include "formats/raster/tiff/tiff_property_texts_p.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>

using PixaFormats::loadPropertyTexts;

// By GrayResponseUnit 1-5.
static constexpr std::array<int32_t, 6> kResponseDivisors = {0, 10, 100, 1000, 10000, 100000};

// No table is set here, and writeTag returns false while the table is empty, so setTable has to
// run before the property can reach a file.
TiffGrayResponseCurve::TiffGrayResponseCurve()
    : Pixa::FormatCodecPropertyInterface(kCodecProperty, kNoDataType, 1),
      TiffProperty(kGrayResponseKind)
{
    m_usage = 2;
    m_editable = true;
    loadPropertyTexts(14145, 14146, m_name, m_description);
}

TiffGrayResponseCurve::TiffGrayResponseCurve(const TiffGrayResponseCurve& other) = default;
TiffGrayResponseCurve::~TiffGrayResponseCurve() = default;

// The copy is a new heap object that the caller owns.
Pixa::FormatCodecPropertyInterface* TiffGrayResponseCurve::clone() const
{
    return new TiffGrayResponseCurve(*this);
}

int TiffGrayResponseCurve::entryCount() const
{
    return static_cast<int>(m_table.size());
}

// Fills the caller's array, which must have room for entryCount() floats. Each value is the stored
// number over the divisor: 150 with a divisor of 100 gives 1.5.
void TiffGrayResponseCurve::responseValues(float* values) const
{
    for (size_t i = 0; i < m_table.size(); ++i)
        values[i] = float(m_table[i]) / float(m_divisor);
}

// Copies the values, so the caller keeps its array; it must not be the pointer table() returned,
// because a vector may not be assigned from its own elements. A negative count empties the table,
// and a divisor of 0 or less becomes 1 so that responseValues never divides by zero.
void TiffGrayResponseCurve::setTable(int count, const uint16_t* values, int divisor)
{
    m_table.assign(values, values + std::max(count, 0));
    m_divisor = divisor > 0 ? divisor : 1;
}

int TiffGrayResponseCurve::divisor() const
{
    return m_divisor;
}

const uint16_t* TiffGrayResponseCurve::table() const
{
    // The pointer goes into the object's own storage and holds only until the next setTable or the
    // end of the object.
    return m_table.empty() ? nullptr : m_table.data();
}

bool TiffGrayResponseCurve::writeTag(TIFF* tif) const
{
    // An empty curve is no curve: libtiff would record a tag without values.
    if (m_table.empty() || m_table.size() > 0xFFFF)
        return false;
    // Units 1-5 are tenths to hundred-thousandths; a divisor of another kind is written
    // as TIFF's default unit, hundredths.
    uint16_t unit = 2;
    // Starts at 1 because entry 0 only fills the place of a unit that does not exist. A divisor of
    // 1000 is found at index 3, so unit 3 is written.
    for (uint16_t u = 1; u < kResponseDivisors.size(); ++u)
        if (kResponseDivisors[u] == m_divisor)
            unit = u;
    // The count is passed as 16 bits; the size check above keeps it from wrapping. If libtiff
    // refuses the unit, the curve is not set either.
    return TIFFSetField(tif, TIFFTAG_GRAYRESPONSEUNIT, unit) == 1 &&
           TIFFSetField(tif, TIFFTAG_GRAYRESPONSECURVE, uint16_t(m_table.size()), m_table.data()) == 1;
}

namespace {

struct TextKind {
    int kind;
    uint32_t tag;
    int nameId;
    int descriptionId;
    int defaultId;
};

// The byte order has tag 0: it is shown as a text property, but no tag carries it, so writeTag
// refuses it.
constexpr TextKind kTextKinds[] = {
    {TiffProperty::kByteOrderKind, 0, 14171, 14172, 14174},
    {TiffProperty::kArtistKind, TIFFTAG_ARTIST, 14147, 14148, 14163},
    {TiffProperty::kCopyrightKind, TIFFTAG_COPYRIGHT, 14149, 14150, 14164},
    {TiffProperty::kDateTimeKind, TIFFTAG_DATETIME, 14161, 14162, 14170},
    {TiffProperty::kHostComputerKind, TIFFTAG_HOSTCOMPUTER, 14151, 14152, 14165},
    {TiffProperty::kImageDescriptionKind, TIFFTAG_IMAGEDESCRIPTION, 14153, 14154, 14166},
    {TiffProperty::kMakeKind, TIFFTAG_MAKE, 14155, 14156, 14167},
    {TiffProperty::kModelKind, TIFFTAG_MODEL, 14157, 14158, 14168},
    {TiffProperty::kSoftwareKind, TIFFTAG_SOFTWARE, 14159, 14160, 14169},
};

// Null for a kind that is not in the table; each caller tests for that before using the entry.
const TextKind* textKind(int kind)
{
    for (const TextKind& k : kTextKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

Pixa::StringBuffer defaultText(int kind)
{
    Pixa::StringBuffer text;
    if (const TextKind* k = textKind(kind))
        loadResourceString(k->defaultId, text);
    return text;
}

}  // namespace

TiffText::TiffText(int kind) : TiffText(kind, defaultText(kind)) {}

// A kind missing from the table still makes a property, but its name and description are not
// loaded and writeTag refuses it.
TiffText::TiffText(int kind, const Pixa::StringBuffer& value)
    : Pixa::FormatCodecStringProperty(value, kMaxLength), TiffProperty(kind)
{
    m_usage = kind == kByteOrderKind ? 1 : 2;
    if (const TextKind* k = textKind(kind))
        loadPropertyTexts(k->nameId, k->descriptionId, m_name, m_description);
}

TiffText::TiffText(const TiffText& other) = default;
TiffText::~TiffText() = default;

Pixa::FormatCodecPropertyInterface* TiffText::clone() const
{
    return new TiffText(*this);
}

// 0 stands for "no tag", both for an unknown kind and for the byte order.
uint32_t TiffText::tagOf(int kind)
{
    const TextKind* k = textKind(kind);
    return k ? k->tag : 0;
}

// Fails when the kind has no tag, when the text cannot be narrowed or when libtiff refuses it.
// libtiff keeps its own copy of the string, so the local text may go on return.
bool TiffText::writeTag(TIFF* tif) const
{
    const uint32_t tag = tagOf(m_kind);
    const auto text = PixaFormats::narrowText(m_current);
    return tag != 0 && text && TIFFSetField(tif, tag, text->c_str()) == 1;
}

// setValue works out the byte length from m_fieldType, so it may run only after the initializer
// list has set that.
TiffPrivateTag::TiffPrivateTag(uint16_t tag, int fieldType, uint32_t count, const void* value)
    : Pixa::FormatCodecPropertyInterface(kCodecProperty, kNoDataType, 1),
      TiffProperty(kPrivateTagKind),
      m_tag(tag),
      m_fieldType(fieldType)
{
    m_usage = 2;
    loadPropertyTexts(14175, 14176, m_name, m_description);
    privateTagPropertyName(tag, m_name);
    setValue(value, count);
}

TiffPrivateTag::TiffPrivateTag(const TiffPrivateTag& other) = default;
TiffPrivateTag::~TiffPrivateTag() = default;

Pixa::FormatCodecPropertyInterface* TiffPrivateTag::clone() const
{
    return new TiffPrivateTag(*this);
}

// Sizes in memory as libtiff takes the values, not in the file: a rational is passed as a 4-byte
// float although the file stores it as two 32-bit integers. 0 marks a type not handled here.
size_t TiffPrivateTag::bytesPerValue(int fieldType)
{
    switch (fieldType) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
        return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT:
        return 2;
    case TIFF_LONG:
    case TIFF_RATIONAL:
    case TIFF_SLONG:
    case TIFF_SRATIONAL:
    case TIFF_FLOAT:
        return 4;
    case TIFF_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

uint16_t TiffPrivateTag::tagNumber() const
{
    return m_tag;
}

int TiffPrivateTag::fieldType() const
{
    return m_fieldType;
}

uint32_t TiffPrivateTag::valueCount() const
{
    return m_count;
}

// Bytes, where valueCount() counts values: three TIFF_SHORT values are 6 bytes.
size_t TiffPrivateTag::byteSize() const
{
    return m_value.size();
}

// The buffer must hold byteSize() bytes; nothing is written when the result is false.
bool TiffPrivateTag::copyValue(void* buffer) const
{
    if (m_value.empty() || !buffer)
        return false;
    std::memcpy(buffer, m_value.data(), m_value.size());
    return true;
}

// count is in values, not bytes. A null value with bytes to copy is refused before anything
// changes, so the old value stays; a count of 0 empties the tag even with a null pointer.
bool TiffPrivateTag::setValue(const void* value, uint32_t count)
{
    const size_t bytes = size_t(count) * bytesPerValue(m_fieldType);
    if (bytes > 0 && !value)
        return false;
    const auto* first = static_cast<const uint8_t*>(value);
    m_value.assign(first, first + bytes);
    m_count = count;
    return true;
}

bool TiffPrivateTag::writeTag(TIFF* tif) const
{
    const bool ascii = m_fieldType == TIFF_ASCII;
    const TIFFDataType type = bytesPerValue(m_fieldType) ? TIFFDataType(m_fieldType) : TIFF_UNDEFINED;
    // Text is declared without a passed count, other types with one; the two TIFFSetField calls
    // below pass their arguments to match.
    const TIFFFieldInfo info = {m_tag,   TIFF_VARIABLE, TIFF_VARIABLE, type, FIELD_CUSTOM,
                                1,       !ascii,        const_cast<char*>("PrivateTag")};
    // TIFFSetField refuses tags it has no field for, so the tag is registered first. A field
    // libtiff already has is kept, which is why it is looked up again afterwards.
    TIFFMergeFieldInfo(tif, &info, 1);
    // A tag libtiff knows with another meaning would read these arguments as other types.
    const TIFFField* field = TIFFFieldWithTag(tif, m_tag);
    if (!field || TIFFFieldDataType(field) != type || (TIFFFieldPassCount(field) != 0) == ascii)
        return false;
    if (ascii) {
        // Cuts at the first 0 byte, or takes all bytes when there is none; c_str() then adds the
        // terminator libtiff needs. The bytes a, b, 0, c are written as "ab".
        const std::string text(m_value.begin(), std::find(m_value.begin(), m_value.end(), 0));
        return TIFFSetField(tif, m_tag, text.c_str()) == 1;
    }
    // A TIFF_VARIABLE field has a 16-bit count, so longer values cannot be described.
    if (m_count == 0 || m_count > 0xFFFF)
        return false;
    return TIFFSetField(tif, m_tag, int(m_count), m_value.data()) == 1;
}

// Both entries must be in place before setValues, which casts them without a check. A new range is
// 0 to 255.
TiffSampleRange::TiffSampleRange() : Pixa::FormatCodecInclusivePropertySetInterface(2), TiffProperty(kSampleRangeKind)
{
    m_usage = 2;
    loadPropertyTexts(14180, 14181, m_name, m_description);
    setProperty(0, TiffIntProperty(14194, 14195, 0, 65535, 0));
    setProperty(1, TiffIntProperty(14196, 14197, 0, 65535, 0));
    setValues(0, 255);
}

TiffSampleRange::TiffSampleRange(const TiffSampleRange& other) = default;
TiffSampleRange::~TiffSampleRange() = default;

Pixa::FormatCodecPropertyInterface* TiffSampleRange::clone() const
{
    return new TiffSampleRange(*this);
}

// The unchecked casts rely on the constructor having put a TiffIntProperty in both places.
void TiffSampleRange::getValues(uint16_t& minimum, uint16_t& maximum) const
{
    minimum = uint16_t(static_cast<const TiffIntProperty*>(m_entries[0].get())->getValue());
    maximum = uint16_t(static_cast<const TiffIntProperty*>(m_entries[1].get())->getValue());
}

void TiffSampleRange::setValues(uint16_t minimum, uint16_t maximum)
{
    static_cast<TiffIntProperty*>(m_entries[0].get())->setValue(minimum);
    static_cast<TiffIntProperty*>(m_entries[1].get())->setValue(maximum);
}

bool TiffSampleRange::getText(Pixa::StringBuffer& text) const
{
    uint16_t minimum = 0;
    uint16_t maximum = 0;
    getValues(minimum, maximum);
    return PixaFormats::formatMessage(14198, {int(minimum), int(maximum)}, text);
}

// The minimum goes first; when libtiff refuses it, the maximum is not tried.
bool TiffSampleRange::writeTag(TIFF* tif) const
{
    uint16_t minimum = 0;
    uint16_t maximum = 0;
    getValues(minimum, maximum);
    return TIFFSetField(tif, TIFFTAG_MINSAMPLEVALUE, minimum) == 1 &&
           TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, maximum) == 1;
}
