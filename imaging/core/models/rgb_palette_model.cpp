/*
 * Holds a colour table of up to 256 entries on top of RgbModel, for pixels that are indexes into
 * it. The constructors settle two separate figures: the bits used, which bound what setEntries may
 * write, and the entry count, which bounds what getEntries may read and what equality compares.
 * Conversions go out to RGB or gray and come in from bitonal or gray, each through a new row
 * provider around the input.
 */
#include "imaging/core/models/rgb_palette_model.h"

#include "imaging/core/models/convert_palette_to.h"
#include "imaging/core/models/convert_to_palette.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>

namespace Pixa {
namespace {

constexpr RgbColor kMiddleGray(128, 128, 128, 255);

// How many entries bitsUsed can index, within the 256 the model stores.
int64_t indexableEntries(int bitsUsed)
{
    // Four bits index 16 entries, and 8 or more give the full 256. A negative bit count is raised
    // to 0, which gives 1, because a shift by a negative amount is undefined.
    return bitsUsed >= 8 ? RgbPaletteModel::kMaxEntries : int64_t(1) << std::max(bitsUsed, 0);
}

// Used bits of a palette sized by its count: 2 for the smallest, 8 for all others.
int bitsForCount(int count)
{
    return count < 2 ? 2 : 8;
}

int bitsForCount(int count, DataModelAttributes::PixelType basic)
{
    // An oversized count gets 8 bits whatever the pixel type; between 2 and 256 entries the pixel
    // type decides.
    if (count > RgbPaletteModel::kMaxEntries)
        return 8;
    return count < 2 ? 2 : DataModelAttributes::bitsPerPixel(basic);
}

}  // namespace

// The count is brought into 2 to 256: 0 becomes 2 and 300 becomes 256.
RgbPaletteModel::RgbPaletteModel(int count)
    : RgbModel(kPaletteModel, kEightBit, bitsForCount(count)),
      m_entries{},
      m_numEntries(std::clamp(count, 2, kMaxEntries))
{
}

RgbPaletteModel::RgbPaletteModel(int count, const RgbColor* colors)
    : RgbModel(kPaletteModel, kEightBit, bitsForCount(count)), m_entries{}, m_numEntries(0)
{
    if (count < 2)
        setTwoEntries(count, colors);
    else
        copyEntries(std::min(count, kMaxEntries), colors);
}

RgbPaletteModel::RgbPaletteModel(int bitsUsed, int count, const RgbColor* colors)
    : RgbModel(kPaletteModel, kEightBit, bitsUsed), m_entries{}, m_numEntries(0)
{
    // The bits used cap the count here: 4 bits with 20 colours keeps the first 16. A count below 2
    // skips that cap and gives two entries.
    if (count < 2)
        setTwoEntries(count, colors);
    else
        copyEntries(int(std::min<int64_t>(count, indexableEntries(bitsUsed))), colors);
}

RgbPaletteModel::RgbPaletteModel(DataModelType type, PixelType basic, int count)
    : RgbModel(type, basic, bitsForCount(count, basic)),
      m_entries{},
      m_numEntries(std::clamp(count, 2, kMaxEntries))
{
}

RgbPaletteModel::~RgbPaletteModel() = default;

// A colour given with a count below 1 is not read.
void RgbPaletteModel::setTwoEntries(int count, const RgbColor* colors)
{
    if (count >= 1 && colors)
        m_entries[0] = colors[0];
    // With one colour given, entry 0 holds it and entry 1 is this gray.
    m_entries[1] = kMiddleGray;
    m_numEntries = 2;
}

void RgbPaletteModel::copyEntries(int count, const RgbColor* colors)
{
    // The count is set even when colors is null; the entries then keep their initial values.
    // Callers cap the count first, as nothing here checks it against the array.
    m_numEntries = count;
    if (colors)
        std::copy(colors, colors + count, m_entries);
}

DataModelAttributes::PixelType RgbPaletteModel::pixelType() const
{
    return kPalette;
}

DataModelAttributes::DataModelType RgbPaletteModel::dataModelType() const
{
    return kPaletteModel;
}

RgbPaletteModel* RgbPaletteModel::clone() const
{
    // The copy constructor carries the entries and their count along, which the bits used alone
    // could not restore.
    return new RgbPaletteModel(*this);
}

bool RgbPaletteModel::canConvertTo(const ColorModelInterface* target) const
{
    const int type = modelTypeOf(target);
    return type == kRgbModel || type == kGrayModel;
}

RowProviderInterface* RgbPaletteModel::getModelConversionTo(const ColorModelInterface* target,
                                                            RowProviderInterface* input) const
{
    const int type = modelTypeOf(target);
    if (type == kRgbModel || type == kGrayModel)
        return new ConvertPaletteTo(input, type);
    // Other targets get the input back unconverted, so a caller learns from canConvertTo whether a
    // conversion exists.
    return input;
}

bool RgbPaletteModel::canConvertFrom(const ColorModelInterface* source) const
{
    const int type = modelTypeOf(source);
    return type == kBitonalModel || type == kGrayModel;
}

RowProviderInterface* RgbPaletteModel::getModelConversionFrom(const ColorModelInterface* source,
                                                              RowProviderInterface* input) const
{
    const int type = modelTypeOf(source);
    if (type == kBitonalModel || type == kGrayModel)
        return new ConvertToPalette(input, type);
    return input;
}

int RgbPaletteModel::numEntries() const
{
    return m_numEntries;
}

void RgbPaletteModel::setEntries(int start, int count, const RgbColor* colors)
{
    // The sum is taken in 64 bits so that a large start and count cannot overflow past the test.
    // With 4 bits used, start 10 takes 6 colours but not 7.
    if (start < 0 || count < 0 || int64_t(start) + count > indexableEntries(bitsUsed()))
        throwPixa<RgbPaletteModelException>("Attempt to set invalid palette entries", kPaletteInvalidEntries);
    std::copy(colors, colors + count, m_entries + start);
}

void RgbPaletteModel::getEntries(int start, int count, RgbColor* colors) const
{
    // Reading is bounded by the entry count, not by the bits used.
    if (start < 0 || count < 0 || int64_t(start) + count > m_numEntries)
        throwPixa<RgbPaletteModelException>("Attempt to get invalid palette entries", kPaletteInvalidEntries);
    std::copy(m_entries + start, m_entries + start + count, colors);
}

bool RgbPaletteModel::operator==(const RgbPaletteModel& other) const
{
    if (bitsUsed() != other.bitsUsed() || m_numEntries != other.m_numEntries)
        return false;
    // Alpha is left out, so palettes that differ only there are equal. The counts already match,
    // so both arrays are read over the same length.
    return std::equal(m_entries, m_entries + m_numEntries, other.m_entries, [](RgbColor a, RgbColor b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    });
}

bool RgbPaletteModel::operator!=(const RgbPaletteModel& other) const
{
    return !(*this == other);
}

}  // namespace Pixa
