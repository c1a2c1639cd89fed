/*
 * Gathers what a BMP frame needs before its pixels (data model, depth, palette and density) and
 * turns it into the bytes that open the file. The data model and the depth may be set in either
 * order: each setter checks its value against what the other has stored, and a depth of 0 stands
 * for not chosen yet. isConsistent() then judges the whole state, and headers() writes that state
 * out without checking it again, so it needs a frame that has passed.
 */
#include "formats/raster/bmp/bmp_properties.h"
#include "formats/raster/bmp/bmp_write_file.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/write_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using Pixa::DataModelAttributes;
using PixaFormats::throwWriterError;
using PixaFormats::WriterError;

namespace {

// Low byte first, as BMP fields are stored: 0x1234 becomes 34 12. Bits above the low 16 are
// dropped, and out must already reach at + 1, since nothing here grows it.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

// Two little-endian halves, low half first, so 0x01020304 is stored as 04 03 02 01.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

bool isBmpPackedDepth(int bits)
{
    return bits == 2 || bits == 4 || bits == 8;
}

}  // namespace

BmpWriteFileFrame::BmpWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonWriteFileFrame(std::move(correlations), std::make_unique<BmpPropertySetIterator>())
{
}

BmpWriteFileFrame::~BmpWriteFileFrame() = default;

void BmpWriteFileFrame::requireDepth(std::initializer_list<int> allowed) const
{
    if (std::find(allowed.begin(), allowed.end(), m_bitsUsed) == allowed.end())
        throwWriterError(WriterError::kInvalidBitsPerPixel);
}

// 2^depth evenly spaced levels from black to white, so that every index the depth can
// hold has a colour.
void BmpWriteFileFrame::fillGrayPalette()
{
    // The division by entries - 1 needs a depth of at least 1, which the callers ensure by running
    // requireDepth() first. Depth 2 gives 4 entries at 0, 85, 170 and 255; depth 4 gives 16
    // entries in steps of 17. One memset per entry makes red, green and blue equal.
    const int entries = 1 << m_bitsUsed;
    for (int i = 0; i < entries; ++i)
        std::memset(&m_palette[3 * size_t(i)], i * 255 / (entries - 1), 3);
    m_paletteEntries = entries;
}

void BmpWriteFileFrame::setDataModelType(int type)
{
    m_dataModelType = type;
    switch (type) {
    case DataModelAttributes::kRgbModel:
        // Only a depth of 0 is replaced by the default. One chosen earlier through setBitsUsed()
        // is kept and has to pass the check below, so 32 stays 32 and 8 throws.
        if (m_bitsUsed == 0)
            m_bitsUsed = 24;
        requireDepth({24, 32});
        break;
    case DataModelAttributes::kPaletteModel:
        if (m_bitsUsed == 0)
            m_bitsUsed = 8;
        requireDepth({2, 4, 8});
        break;
    case DataModelAttributes::kGrayModel:
        if (m_bitsUsed == 0)
            m_bitsUsed = 8;
        requireDepth({2, 4, 8});
        fillGrayPalette();
        break;
    case DataModelAttributes::kBitonalModel:
        if (m_bitsUsed == 0)
            m_bitsUsed = 1;
        requireDepth({1});
        // 0 white, 1 black: the library's bitonal rows are written as they come.
        m_palette = {};
        // The palette has just been zeroed, so entry 1 is already black and only the three bytes
        // of entry 0 need to be set.
        std::memset(m_palette.data(), 255, 3);
        m_paletteEntries = 2;
        break;
    default:
        break;
    }
}

void BmpWriteFileFrame::setBitsUsed(int bits)
{
    // Kept so that a refused depth can be undone: requireDepth() reads m_bitsUsed, so the new
    // value has to be stored before it can be tested.
    const int previous = m_bitsUsed;
    m_bitsUsed = bits;
    try {
        // Tested ahead of the switch because with no data model yet, case 0 would let 16 through.
        // Other odd depths do pass there and are caught when setDataModelType() picks one of its
        // four models.
        if (bits == 16)
            throwWriterError(WriterError::kInvalidBitsPerPixel);
        switch (m_dataModelType) {
        case 0:
            break;
        case DataModelAttributes::kRgbModel:
            requireDepth({24, 32});
            break;
        case DataModelAttributes::kPaletteModel:
            requireDepth({2, 4, 8});
            break;
        case DataModelAttributes::kGrayModel:
            requireDepth({2, 4, 8});
            // The number of gray levels follows the depth, so the palette is rebuilt: going from 8
            // to 4 bits cuts it from 256 entries to 16. This comes after the depth check, so a
            // refused depth leaves the old palette whole.
            fillGrayPalette();
            break;
        case DataModelAttributes::kBitonalModel:
            requireDepth({1});
            break;
        default:
            throwWriterError(WriterError::kInvalidBitsPerPixel);
        }
    } catch (...) {
        m_bitsUsed = previous;
        throw;
    }
}

Pixa::FormatCodecPropertySetIterator* BmpWriteFileFrame::newPropertySetIterator()
{
    auto* set = new BmpPropertySetIterator();
    set->append(BmpDensityProperty::fromPixelsPerMetre(m_xDensity, m_yDensity));
    appendCorrelations(*set, false);
    return set;
}

Pixa::FormatCodecPropertyInterface* BmpWriteFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    const auto density = BmpDensityProperty::fromPixelsPerMetre(m_xDensity, m_yDensity);
    // The density is a local object, so the caller gets a clone of its own. Correlations are not
    // looked up by name here, only through getPropertyByKind().
    return Pixa::stringBuffersEqual(density.getName(), name) ? density.clone() : nullptr;
}

Pixa::FormatCodecPropertyInterface* BmpWriteFileFrame::getPropertyByKind(int propertyId)
{
    if (propertyId == Pixa::FormatCodecPropertyInterface::kDensityId)
        return BmpDensityProperty::fromPixelsPerMetre(m_xDensity, m_yDensity).clone();
    if (propertyId == Pixa::FormatCodecPropertyInterface::kCorrelationId)
        return PixaFormats::firstValidCorrelation(correlations());
    return nullptr;
}

bool BmpWriteFileFrame::setProperty(const Pixa::FormatCodecPropertyInterface& property)
{
    if (const auto* density = dynamic_cast<const BmpDensityProperty*>(&property)) {
        double x = 0;
        double y = 0;
        density->getValues(x, y);
        // Pixels per centimetre to the file's pixels per metre; what a 32-bit field
        // cannot hold is not taken.
        const double xPerMetre = std::round(x * 100);
        const double yPerMetre = std::round(y * 100);
        // Written as a negated "within range" so that NaN, which fails every comparison, is
        // refused too. Both axes are tested before either is stored, so a refusal leaves the old
        // pair in place. As an example, 118.11 per centimetre is stored as 11811 per metre.
        if (!(std::fabs(xPerMetre) <= INT32_MAX && std::fabs(yPerMetre) <= INT32_MAX))
            return false;
        m_xDensity = int32_t(xPerMetre);
        m_yDensity = int32_t(yPerMetre);
        return true;
    }
    return takeCorrelation(property);
}

void BmpWriteFileFrame::resetProperties()
{
    m_xDensity = 0;
    m_yDensity = 0;
}

bool BmpWriteFileFrame::isConsistent() const
{
    if (m_width < 1 || m_height < 1)
        return false;
    // Sizes the file's 32-bit fields cannot hold are no BMP.
    const int64_t stride = (int64_t(m_bitsUsed) * m_width + 31) / 32 * 4;
    // The file is 54 bytes of fixed headers (14 and 40), 4 bytes per palette entry and the padded
    // rows. headers() does the same sums in 32 bits, which is why the total is tested here in 64.
    if (54 + 4 * int64_t(m_paletteEntries) + stride * m_height > UINT32_MAX)
        return false;
    switch (m_dataModelType) {
    case DataModelAttributes::kRgbModel:
        return (m_bitsUsed == 24 || m_bitsUsed == 32) && m_paletteEntries == 0;
    case DataModelAttributes::kPaletteModel:
        // A palette may be shorter than the depth allows: at 4 bits up to 16 entries pass, 17 do
        // not.
        return isBmpPackedDepth(m_bitsUsed) && m_paletteEntries <= 1 << m_bitsUsed;
    case DataModelAttributes::kGrayModel:
        return isBmpPackedDepth(m_bitsUsed);
    case DataModelAttributes::kBitonalModel:
        return m_bitsUsed == 1 && m_paletteEntries == 2;
    default:
        return false;
    }
}

std::vector<uint8_t> BmpWriteFileFrame::headers() const
{
    // Rows are padded to whole 4-byte units. At 24 bits and 5 pixels a row has 120 bits; (120 +
    // 31) / 32 is 4 units, so 16 bytes hold the 15 that are used.
    const uint32_t stride = uint32_t((int64_t(m_bitsUsed) * m_width + 31) / 32 * 4);
    const uint32_t dataOffset = 54 + 4 * uint32_t(m_paletteEntries);
    const uint32_t imageBytes = stride * uint32_t(m_height);
    // Starting from zeros matters: the fields not written below, such as the reserved bytes at 6
    // and the compression at 30 (0 is uncompressed), have to be 0.
    std::vector<uint8_t> out(dataOffset, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, dataOffset + imageBytes);
    put32(out, 10, dataOffset);
    put32(out, 14, 40);
    put32(out, 18, uint32_t(m_width));
    // A positive height tells BMP readers that the bottom row comes first, so the pixel rows have
    // to be written in that order.
    put32(out, 22, uint32_t(m_height));
    put16(out, 26, 1);
    put16(out, 28, uint32_t(m_bitsUsed));
    put32(out, 34, imageBytes);
    put32(out, 38, uint32_t(m_xDensity));
    put32(out, 42, uint32_t(m_yDensity));
    put32(out, 46, uint32_t(m_paletteEntries));
    // Blue, green, red, 0 per entry.
    for (size_t i = 0; i < size_t(m_paletteEntries); ++i) {
        // m_palette keeps red first, so its offsets are taken in reverse. Entry 1 comes from bytes
        // 3 to 5 and lands in 58 to 60, while 61 keeps its 0.
        out[54 + 4 * i] = m_palette[3 * i + 2];
        out[54 + 4 * i + 1] = m_palette[3 * i + 1];
        out[54 + 4 * i + 2] = m_palette[3 * i];
    }
    return out;
}
