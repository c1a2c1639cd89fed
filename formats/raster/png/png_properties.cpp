/*
 * Presents PNG's ancillary data and the compression level as properties that can be shown, edited,
 * cloned and handed back to libpng. Constructors load the texts and set the ranges and choices;
 * the writeChunk methods check the value against what the PNG already holds and return false when
 * they set nothing. The image header has to be set before those that ask for colour type or depth,
 * and the palette before transparency and histogram. Calls that can fail run inside
 * guardedPngCall, because libpng reports errors by a jump, so objects with destructors stay
 * outside the lambdas.
 */
#include "formats/raster/png/png_properties.h"

#include "formats/framework/module_functions.h"
#include "formats/raster/png/png_library_p.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <iterator>

using PixaFormats::guardedPngCall;

namespace {

// A description's id is one above its name's: 11103 brings 11104 with it.
void loadPngTexts(int nameId, Pixa::StringBuffer& name, Pixa::StringBuffer& description)
{
    loadResourceString(nameId, name);
    loadResourceString(nameId + 1, description);
}

int colourType(png_structp png, png_infop info)
{
    return png_get_color_type(png, info);
}

// Palette images do not count as colour here; their callers handle them separately.
bool isColour(int type)
{
    return type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA;
}

// Member index of an inclusive or exclusive set, as the class it is; null when absent.
template <class Member>
const Member* member(const Pixa::OwnedProperties& entries, size_t index)
{
    // An entry of another class gives null as well, so callers have a single test for both cases.
    return index < entries.size() ? dynamic_cast<const Member*>(entries[index].get()) : nullptr;
}

int selectedOrZero(int selection, int count)
{
    return selection >= 0 && selection < count ? selection : 0;
}

// The narrow bytes of a text up to its terminator; empty for wide text, which the Latin-1
// chunks cannot hold.
std::string narrowBytes(const Pixa::StringBuffer& text)
{
    if (text.encoding() == Pixa::StringBuffer::kWide || !text.data() || text.numBytes() < 1)
        return {};
    const auto* bytes = static_cast<const char*>(text.data());
    // strnlen stops at the byte count, so a text without a terminator is not read past its end.
    return std::string(bytes, strnlen(bytes, size_t(text.numBytes())));
}

// The order matters: a level's position here selects its texts in PngCompressionType.
constexpr int kCompressionLevels[] = {0, 1, 3, 6, 9};

}  // namespace

PngChunkWriter::~PngChunkWriter() = default;

PngCustomProperty::~PngCustomProperty() = default;

int PngCustomProperty::kind() const
{
    return m_kind;
}

int PngCustomProperty::nameId(int kind)
{
    static constexpr int kNames[] = {11105, 11111, 11123, 11137, 11167, 11169};
    if (kind >= 0 && kind < int(std::size(kNames)))
        return kNames[kind];
    // The text kinds take every second id after 11137: the first gets 11139, the next 11141. The
    // title is the last kind and has its own line below.
    if (kind >= kFirstTextKind && kind < kTitleKind)
        return 11137 + 2 * (kind - kFirstTextKind + 1);
    return kind == kTitleKind ? 11157 : 0;
}

PngVoidProperty::PngVoidProperty(int nameId, int descriptionId)
    : Pixa::FormatCodecPropertyInterface(kCodecProperty, kNoDataType, 1)
{
    m_usage = 1;
    loadResourceString(nameId, m_name);
    loadResourceString(descriptionId, m_description);
}

Pixa::FormatCodecPropertyInterface* PngVoidProperty::clone() const
{
    // Copying through the class's own constructor keeps the dynamic type, which member() depends
    // on when it looks for an entry. The caller owns the copy.
    return new PngVoidProperty(*this);
}

PngIntegerProperty::PngIntegerProperty(int nameId, int descriptionId, int minimum, int maximum, int defaultValue)
    : Pixa::FormatCodecIntProperty(minimum, maximum, defaultValue)
{
    m_usage = 2;
    loadResourceString(nameId, m_name);
    loadResourceString(descriptionId, m_description);
}

Pixa::FormatCodecPropertyInterface* PngIntegerProperty::clone() const
{
    return new PngIntegerProperty(*this);
}

PngDoubleProperty::PngDoubleProperty(int nameId, int descriptionId, double minimum, double maximum,
                                     double defaultValue)
    : Pixa::FormatCodecDoubleProperty(minimum, maximum, defaultValue)
{
    m_usage = 2;
    loadResourceString(nameId, m_name);
    loadResourceString(descriptionId, m_description);
}

Pixa::FormatCodecPropertyInterface* PngDoubleProperty::clone() const
{
    return new PngDoubleProperty(*this);
}

PngStringProperty::PngStringProperty(int nameId, int descriptionId, int maxLength, const Pixa::StringBuffer& value)
    : Pixa::FormatCodecStringProperty(Pixa::AsciiStringBuffer(""), maxLength)
{
    m_usage = 2;
    loadResourceString(nameId, m_name);
    loadResourceString(descriptionId, m_description);
    m_current = value;
}

Pixa::FormatCodecPropertyInterface* PngStringProperty::clone() const
{
    return new PngStringProperty(*this);
}

PngEnumProperty::PngEnumProperty(int nameId, int descriptionId,
                                 std::initializer_list<std::pair<int, int>> alternatives)
{
    m_usage = 2;
    loadResourceString(nameId, m_name);
    loadResourceString(descriptionId, m_description);
    // The position in the list becomes the selection number, and some callers pass that number
    // straight to libpng, so the order of alternatives is part of the file format.
    for (const auto& [name, description] : alternatives)
        append(PngVoidProperty(name, description));
}

Pixa::FormatCodecPropertyInterface* PngEnumProperty::clone() const
{
    return new PngEnumProperty(*this);
}

// ---- transparency, density, background, compression ----------------------------------

int PngTransparency::kindFor(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        return kGrayAlphas;
    case PNG_COLOR_TYPE_RGB:
        return kKeyColors;
    case PNG_COLOR_TYPE_PALETTE:
        return kPaletteAlphas;
    // Types with an alpha channel carry transparency in their pixels, and PNG allows them no tRNS
    // chunk.
    default:
        return 0;
    }
}

PngTransparency::PngTransparency(int colourType) : Pixa::FormatCodecTransparency(kindFor(colourType))
{
    m_usage = 2;
    m_editable = true;
    loadPngTexts(11103, m_name, m_description);
}

// Adopts the kind and table of a general transparency property, then puts the PNG texts and usage
// in place of its own.
PngTransparency::PngTransparency(const Pixa::FormatCodecTransparency& other) : Pixa::FormatCodecTransparency(other)
{
    m_usage = 2;
    m_editable = true;
    loadPngTexts(11103, m_name, m_description);
}

Pixa::FormatCodecPropertyInterface* PngTransparency::clone() const
{
    return new PngTransparency(*this);
}

bool PngTransparency::writeChunk(png_struct_def* png, png_info_def* info) const
{
    const int type = colourType(png, info);
    const int depth = png_get_bit_depth(png, info);
    // The palette and gray branches read up to kAlphaEntries values, so a shorter table keeps them
    // from running.
    const bool table = m_table.size() >= size_t(kAlphaEntries);
    if (type == PNG_COLOR_TYPE_PALETTE && m_kind == kPaletteAlphas && table) {
        // libpng refuses more alphas than palette entries; opaque entries at the end
        // need no alpha at all.
        png_colorp palette = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &palette, &entries);
        // Alphas 0, 128, 255, 255 on a palette of four entries give a count of 2; the two opaque
        // ones are implied by their absence.
        int count = std::clamp(entries, 0, kAlphaEntries);
        while (count > 0 && m_table[size_t(count - 1)] == 255)
            --count;
        // A wholly opaque palette needs no chunk.
        if (count == 0)
            return false;
        guardedPngCall(png, [&] { png_set_tRNS(png, info, m_table.data(), count, nullptr); });
        return true;
    }
    // A colour image can name just one transparent colour, taken from the first three values of
    // the table.
    if (type == PNG_COLOR_TYPE_RGB && m_kind == kKeyColors && m_count >= 1 && m_table.size() >= 3) {
        png_color_16 key{};
        key.red = m_table[0];
        key.green = m_table[1];
        key.blue = m_table[2];
        guardedPngCall(png, [&] { png_set_tRNS(png, info, nullptr, 0, &key); });
        return true;
    }
    // At depth 1 a table of another kind is accepted too, such as palette alphas for a bitonal
    // image.
    if (type == PNG_COLOR_TYPE_GRAY && (m_kind == kGrayAlphas || depth == 1) && table) {
        // A gray image can have only one transparent level, so the first level with alpha 0 is
        // chosen. Partial alphas and further transparent levels are not written.
        const auto first = std::find(m_table.begin(), m_table.begin() + kAlphaEntries, 0);
        const auto level = first - m_table.begin();
        // The level has to exist at this depth: at depth 4, a first zero at position 16 is out of
        // range and nothing is written.
        if (first == m_table.begin() + kAlphaEntries || level >= (1 << depth))
            return false;
        png_color_16 key{};
        key.gray = uint16_t(level);
        guardedPngCall(png, [&] { png_set_tRNS(png, info, nullptr, 0, &key); });
        return true;
    }
    return false;
}

PngDensity::PngDensity(double x, double y, int units) : Pixa::FormatCodecDensity(x, y, units)
{
    m_usage = 2;
    loadPngTexts(11107, m_name, m_description);
}

Pixa::FormatCodecPropertyInterface* PngDensity::clone() const
{
    return new PngDensity(*this);
}

int PngDensity::getDensityKind() const
{
    return 0;
}

bool PngDensity::writeChunk(png_struct_def* png, png_info_def* info) const
{
    // Written as a negation so that NaN is turned away along with zero and negative densities.
    if (!(m_x > 0) || !(m_y > 0))
        return false;
    double x = m_x;
    double y = m_y;
    int unit = PNG_RESOLUTION_METER;
    // PNG stores pixels per metre, so 300 per inch becomes 300 / 0.0254 = 11811.02, stored as
    // 11811. Unit 1 is per centimetre, where 100 becomes 10000.
    if (m_units == 2) {
        x /= 0.0254;
        y /= 0.0254;
    } else if (m_units == 1) {
        x *= 100;
        y *= 100;
    } else {
        // Without a unit only the ratio counts: keep three digits of it.
        while (x < 1000)
            x *= 10;
        while (y < 1000)
            y *= 10;
        unit = PNG_RESOLUTION_UNKNOWN;
    }
    // The cap comes before the conversion, because converting a double too large for the integer
    // type is undefined. The fraction is cut off, not rounded.
    const auto perMetre = [](double v) { return png_uint_32(std::min(v, double(PNG_UINT_31_MAX))); };
    guardedPngCall(png, [&] { png_set_pHYs(png, info, perMetre(x), perMetre(y), unit); });
    return true;
}

PngBackground::PngBackground() : Pixa::FormatCodecColorProperty(2)
{
    m_usage = 2;
    m_editable = true;
    loadPngTexts(11135, m_name, m_description);
}

Pixa::FormatCodecPropertyInterface* PngBackground::clone() const
{
    return new PngBackground(*this);
}

bool PngBackground::writeChunk(png_struct_def* png, png_info_def* info) const
{
    const int type = colourType(png, info);
    const int depth = png_get_bit_depth(png, info);
    png_color_16 colour{};
    // The colour is used only when its own model matches the image's colour type; it is not
    // converted from one to the other.
    const auto pixel = m_color.type;
    if (type == PNG_COLOR_TYPE_GRAY && (pixel == Pixa::DataModelAttributes::kBitonal ||
                                        pixel == Pixa::DataModelAttributes::kGray)) {
        // The level has to fit the depth: depth 4 takes 0 to 15. The shift is done in 64 bits to
        // compare with the value at full width.
        if (m_color.value >= (uint64_t(1) << depth))
            return false;
        colour.gray = uint16_t(m_color.value);
    } else if (isColour(type) && pixel == Pixa::DataModelAttributes::kRgb) {
        // Red is in the lowest byte: 0x332211 gives red 0x11, green 0x22 and blue 0x33.
        colour.red = uint8_t(m_color.value);
        colour.green = uint8_t(m_color.value >> 8);
        colour.blue = uint8_t(m_color.value >> 16);
    } else if (type == PNG_COLOR_TYPE_PALETTE && pixel == Pixa::DataModelAttributes::kPalette) {
        colour.index = uint8_t(m_color.value);
    } else {
        return false;
    }
    guardedPngCall(png, [&] { png_set_bKGD(png, info, &colour); });
    return true;
}

PngCompressionType::PngCompressionType(int level)
    : Pixa::FormatCodecPropertyInterface(kCodecProperty, kNoDataType, 1), m_level(level)
{
    m_usage = 3;
    const auto* found = std::find(std::begin(kCompressionLevels), std::end(kCompressionLevels), level);
    // A level that is not in the table borrows the texts of position 3, which is level 6, but
    // m_level keeps the level asked for.
    const auto index = found == std::end(kCompressionLevels) ? 3 : found - std::begin(kCompressionLevels);
    loadPngTexts(11175 + 2 * int(index), m_name, m_description);
}

Pixa::FormatCodecPropertyInterface* PngCompressionType::clone() const
{
    return new PngCompressionType(*this);
}

PngCompression::PngCompression(int level)
{
    m_id = 2;
    m_usage = 3;
    loadPngTexts(11173, m_name, m_description);
    // The entries have to exist before selectLevel runs, since it searches them.
    for (int offered : kCompressionLevels)
        append(PngCompressionType(offered));
    // The default is selected first so that its position can be recorded. The level asked for is
    // selected after that, and if it is not on offer this first selection stands.
    selectLevel(kDefaultLevel);
    m_defaultSelection = m_selection;
    selectLevel(level);
}

Pixa::FormatCodecPropertyInterface* PngCompression::clone() const
{
    return new PngCompression(*this);
}

int PngCompression::level() const
{
    // A selection outside the list, or an entry of another class, falls back to the default level.
    const auto* selected = m_selection >= 0 && m_selection < m_count
                               ? member<PngCompressionType>(m_entries, size_t(m_selection))
                               : nullptr;
    return selected ? selected->level() : kDefaultLevel;
}

// Without a match the selection stays as it was.
void PngCompression::selectLevel(int level)
{
    for (int i = 0; i < m_count; ++i)
        if (const auto* type = member<PngCompressionType>(m_entries, size_t(i)); type && type->level() == level)
            m_selection = i;
}

bool PngCompression::writeChunk(png_struct_def* png, png_info_def*) const
{
    const int chosen = level();
    // This changes a setting of the write structure and adds no chunk, so info is not needed. It
    // has to happen before libpng starts compressing.
    guardedPngCall(png, [&] { png_set_compression_level(png, chosen); });
    return true;
}

// ---- chunk properties ----------------------------------------------------------------

PngGamma::PngGamma(double gamma)
    : Pixa::FormatCodecDoubleProperty(1e-07, DBL_MAX, kDefaultGamma), PngCustomProperty(kGammaKind, true)
{
    m_usage = 2;
    m_editable = true;
    loadPngTexts(11105, m_name, m_description);
    // Set after construction, so that the property's default stays kDefaultGamma whatever gamma
    // the file has.
    setValue(gamma);
}

Pixa::FormatCodecPropertyInterface* PngGamma::clone() const
{
    return new PngGamma(*this);
}

bool PngGamma::writeChunk(png_struct_def* png, png_info_def* info) const
{
    const double gamma = m_current;
    guardedPngCall(png, [&] { png_set_gAMA(png, info, gamma); });
    return true;
}

PngScale::PngScale() : PngScale(0, 1.0, 1.0) {}

PngScale::PngScale(int unit, double width, double height)
    : Pixa::FormatCodecInclusivePropertySetInterface(3), PngCustomProperty(kScaleKind, false)
{
    m_usage = 2;
    loadPngTexts(11111, m_name, m_description);
    PngDoubleProperty side(11113, 11114, 1e-06, DBL_MAX, 1.0);
    side.setValue(width);
    // Entries 0, 1 and 2 are width, height and unit; getValues reads them back by these positions.
    setProperty(0, side);
    side = PngDoubleProperty(11115, 11116, 1e-06, DBL_MAX, 1.0);
    side.setValue(height);
    setProperty(1, side);
    // The order follows libpng's scale units, 0 unknown, 1 metre and 2 radian, because the
    // selection is passed to png_set_sCAL unchanged.
    PngEnumProperty units(11121, 11122, {{11171, 11172}, {11117, 11118}, {11119, 11120}});
    units.setSelection(unit >= 0 && unit <= 2 ? unit : 0);
    setProperty(2, units);
}

Pixa::FormatCodecPropertyInterface* PngScale::clone() const
{
    return new PngScale(*this);
}

void PngScale::getValues(int& unit, double& width, double& height) const
{
    // Zero sides stand for missing entries, and writeChunk then writes no scale.
    width = height = 0;
    unit = 0;
    if (const auto* w = member<Pixa::FormatCodecDoubleProperty>(m_entries, 0))
        w->getValue(width);
    if (const auto* h = member<Pixa::FormatCodecDoubleProperty>(m_entries, 1))
        h->getValue(height);
    if (const auto* u = member<PngEnumProperty>(m_entries, 2))
        unit = selectedOrZero(u->getSelection(), 3);
}

bool PngScale::writeChunk(png_struct_def* png, png_info_def* info) const
{
    int unit = 0;
    double width = 0;
    double height = 0;
    getValues(unit, width, height);
    // A scale needs a unit and positive sides: libpng refuses anything else.
    if (unit == 0 || !(width > 0) || !(height > 0))
        return false;
    guardedPngCall(png, [&] { png_set_sCAL(png, info, unit, width, height); });
    return true;
}

// Starts at offset 0, 0 in pixels.
PngPageOffset::PngPageOffset() : PngPageOffset(0, 0, 0) {}

PngPageOffset::PngPageOffset(int x, int y, int unit)
    : Pixa::FormatCodecInclusivePropertySetInterface(3), PngCustomProperty(kPageOffsetKind, false)
{
    m_usage = 2;
    loadPngTexts(11123, m_name, m_description);
    PngIntegerProperty offset(11125, 11126, 0, INT_MAX, 0);
    offset.setValue(x);
    setProperty(0, offset);
    offset = PngIntegerProperty(11127, 11128, 0, INT_MAX, 0);
    offset.setValue(y);
    setProperty(1, offset);
    // The selection is also libpng's offset unit: 0 for pixels and 1 for micrometres.
    PngEnumProperty units(11129, 11130, {{11131, 11132}, {11133, 11134}});
    units.setSelection(unit == 1 ? 1 : 0);
    setProperty(2, units);
}

Pixa::FormatCodecPropertyInterface* PngPageOffset::clone() const
{
    return new PngPageOffset(*this);
}

void PngPageOffset::getValues(int& x, int& y, int& unit) const
{
    const auto* px = member<Pixa::FormatCodecIntProperty>(m_entries, 0);
    const auto* py = member<Pixa::FormatCodecIntProperty>(m_entries, 1);
    const auto* u = member<PngEnumProperty>(m_entries, 2);
    x = px ? px->getValue() : 0;
    y = py ? py->getValue() : 0;
    // Whatever is not exactly 1, including a missing entry or no selection, counts as pixels.
    unit = u && u->getSelection() == 1 ? 1 : 0;
}

bool PngPageOffset::writeChunk(png_struct_def* png, png_info_def* info) const
{
    int x = 0;
    int y = 0;
    int unit = 0;
    getValues(x, y, unit);
    // An offset of 0, 0 is written as well; the property's presence is what asks for the chunk.
    guardedPngCall(png, [&] { png_set_oFFs(png, info, x, y, unit); });
    return true;
}

PngSRGB::PngSRGB(int intent) : PngCustomProperty(kSRGBKind, true)
{
    m_usage = 2;
    m_editable = true;
    loadPngTexts(11137, m_name, m_description);
    // Listed in the order of PNG's rendering intents 0 to 3, since the position is what gets
    // written.
    for (int nameId : {11159, 11161, 11163, 11165})
        append(PngVoidProperty(nameId, nameId + 1));
    m_selection = selectedOrZero(intent, 4);
}

Pixa::FormatCodecPropertyInterface* PngSRGB::clone() const
{
    return new PngSRGB(*this);
}

bool PngSRGB::writeChunk(png_struct_def* png, png_info_def* info) const
{
    const int intent = selectedOrZero(m_selection, 4);
    // Also sets the gamma and chromaticities that go with sRGB, so it touches the same gamma value
    // as PngGamma.
    guardedPngCall(png, [&] { png_set_sRGB_gAMA_and_cHRM(png, info, intent); });
    return true;
}

PngHistogram::PngHistogram()
    : Pixa::FormatCodecPropertyInterface(kCodecProperty, kStructuredData, 1),
      PngCustomProperty(kHistogramKind, false)
{
    m_usage = 2;
    m_editable = true;
    loadPngTexts(11167, m_name, m_description);
}

// A count of zero or less, or null frequencies, gives an empty histogram.
PngHistogram::PngHistogram(int count, const uint16_t* frequencies) : PngHistogram()
{
    if (count > 0 && frequencies)
        m_frequencies.assign(frequencies, frequencies + count);
}

Pixa::FormatCodecPropertyInterface* PngHistogram::clone() const
{
    return new PngHistogram(*this);
}

void PngHistogram::getFrequencies(int n, uint16_t* out) const
{
    // Copies what both sides can hold: asked for 256 values with 16 stored, it fills 16 and leaves
    // the rest of out as it was.
    if (out && n > 0)
        std::copy_n(m_frequencies.begin(), std::min(size_t(n), m_frequencies.size()), out);
}

// Overwrites values but does not change how many there are; the number is fixed at construction,
// so an empty histogram stays empty.
void PngHistogram::setFrequencies(int n, const uint16_t* in)
{
    if (in && n > 0)
        std::copy_n(in, std::min(size_t(n), m_frequencies.size()), m_frequencies.begin());
}

bool PngHistogram::writeChunk(png_struct_def* png, png_info_def* info) const
{
    png_colorp palette = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &palette, &entries);
    // libpng reads one frequency for each palette entry without being told the array's length, so
    // a shorter array would be read past its end. Without a palette, entries stays 0 and nothing
    // is written.
    if (entries < 1 || m_frequencies.size() < size_t(entries))
        return false;
    guardedPngCall(png, [&] { png_set_hIST(png, info, m_frequencies.data()); });
    return true;
}

PngGraySignificantBits::PngGraySignificantBits(int bits)
    : Pixa::FormatCodecIntProperty(0, 16, bits), PngCustomProperty(kGraySignificantBitsKind, true)
{
    m_usage = 2;
    m_editable = true;
    loadPngTexts(11169, m_name, m_description);
}

Pixa::FormatCodecPropertyInterface* PngGraySignificantBits::clone() const
{
    return new PngGraySignificantBits(*this);
}

// The value may not exceed the image's depth: at depth 8, the values 1, 3 and 5 to 8 are written.
bool PngGraySignificantBits::writeChunk(png_struct_def* png, png_info_def* info) const
{
    // 2 and 4 are left out: the depths this codec packs itself.
    if (m_current < 1 || m_current == 2 || m_current == 4 || m_current > png_get_bit_depth(png, info))
        return false;
    png_color_8 bits{};
    bits.gray = png_byte(m_current);
    guardedPngCall(png, [&] { png_set_sBIT(png, info, &bits); });
    return true;
}

// ---- texts ---------------------------------------------------------------------------

namespace {

// The index is the text type, which pngTextKind turns into a property kind and so into text ids.
// Reordering these would give keywords the wrong names.
constexpr const char* kPngKeywords[PngText::kTypeCount] = {
    "Title", "Author", "Description", "Copyright", "Creation Time",
    "Software", "Disclaimer", "Warning", "Source", "Comment",
};

int pngTextKind(int type)
{
    // Title is type 0 but the last kind, so the other types move down by one: type 1, Author, is
    // the first text kind and gets name id 11139.
    return type == 0 ? PngCustomProperty::kTitleKind : PngCustomProperty::kFirstTextKind + type - 1;
}

int validType(int type)
{
    // Types out of range are treated as Title, which keeps the keyword table from being read
    // outside its bounds.
    return type >= 0 && type < PngText::kTypeCount ? type : 0;
}

int textNameId(int type)
{
    return PngCustomProperty::nameId(pngTextKind(validType(type)));
}

}  // namespace

PngText::PngText(int type) : PngText(type, Pixa::AsciiStringBuffer("")) {}

// The type is checked anew for each base, because the bases are built before m_type has a value.
PngText::PngText(int type, const Pixa::StringBuffer& value)
    : PngStringProperty(textNameId(type), textNameId(type) + 1, kMaxLength, value),
      PngCustomProperty(pngTextKind(validType(type)), false),
      m_type(validType(type))
{
}

Pixa::FormatCodecPropertyInterface* PngText::clone() const
{
    return new PngText(*this);
}

const char* PngText::keyword(int type)
{
    return kPngKeywords[validType(type)];
}

// Matches the whole keyword, including case. An unknown or null keyword gives 0, which the caller
// cannot tell from Title.
int PngText::typeOf(const char* keyword)
{
    for (int type = 0; type < kTypeCount; ++type)
        if (keyword && std::strcmp(keyword, kPngKeywords[type]) == 0)
            return type;
    return 0;
}

bool PngText::writeChunk(png_struct_def* png, png_info_def* info) const
{
    // The copy is made outside the guarded call, since a jump out of libpng would skip a string's
    // destructor there. Wide text comes back empty and is not written.
    std::string text = narrowBytes(m_current);
    if (text.empty())
        return false;
    png_text chunk{};
    // Texts are stored compressed whatever their length.
    chunk.compression = PNG_TEXT_COMPRESSION_zTXt;
    chunk.key = const_cast<char*>(kPngKeywords[m_type]);
    chunk.text = text.data();
    chunk.text_length = text.size();
    // libpng copies the keyword and text into info, so the local string may end with this method.
    guardedPngCall(png, [&] { png_set_text(png, info, &chunk, 1); });
    return true;
}

PngPropertySetIterator::PngPropertySetIterator() = default;
PngPropertySetIterator::~PngPropertySetIterator() = default;
