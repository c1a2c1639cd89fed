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

void put16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

bool isPackedDepth(int bits)
{
    return bits == 2 || bits == 4 || bits == 8;
}

}  // namespace

BmpWriteFileFrame::BmpWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_correlations(std::move(correlations)), m_correlationsToWrite(std::make_unique<BmpPropertySetIterator>())
{
}

BmpWriteFileFrame::~BmpWriteFileFrame() = default;

void BmpWriteFileFrame::setSize(int height, int width)
{
    m_height = height;
    m_width = width;
}

void BmpWriteFileFrame::requireDepth(std::initializer_list<int> allowed) const
{
    if (std::find(allowed.begin(), allowed.end(), m_bits) == allowed.end())
        throwWriterError(WriterError::kInvalidBitsPerPixel);
}

// 2^depth evenly spaced levels from black to white, so that every index the depth can
// hold has a colour.
void BmpWriteFileFrame::fillGrayPalette()
{
    const int entries = 1 << m_bits;
    for (int i = 0; i < entries; ++i) {
        const uint8_t level = uint8_t(i * 255 / (entries - 1));
        std::memset(&m_palette[4 * size_t(i)], level, 3);
        m_palette[4 * size_t(i) + 3] = 0;
    }
    m_paletteEntries = entries;
}

void BmpWriteFileFrame::setDataModelType(int type)
{
    m_dataModelType = type;
    switch (type) {
    case DataModelAttributes::kRgbModel:
        if (m_bits == 0)
            m_bits = 24;
        requireDepth({24, 32});
        break;
    case DataModelAttributes::kPaletteModel:
        if (m_bits == 0)
            m_bits = 8;
        requireDepth({2, 4, 8});
        break;
    case DataModelAttributes::kGrayModel:
        if (m_bits == 0)
            m_bits = 8;
        requireDepth({2, 4, 8});
        fillGrayPalette();
        break;
    case DataModelAttributes::kBitonalModel:
        if (m_bits == 0)
            m_bits = 1;
        requireDepth({1});
        // 0 white, 1 black: the library's bitonal rows are written as they come.
        m_palette = {};
        std::memset(m_palette.data(), 255, 3);
        m_paletteEntries = 2;
        break;
    default:
        break;
    }
}

void BmpWriteFileFrame::setBitsPerPixel(int bits)
{
    m_pixelWidth = bits;
}

void BmpWriteFileFrame::setBitsUsed(int bits)
{
    const int previous = m_bits;
    m_bits = bits;
    try {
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
            fillGrayPalette();
            break;
        case DataModelAttributes::kBitonalModel:
            requireDepth({1});
            break;
        default:
            throwWriterError(WriterError::kInvalidBitsPerPixel);
        }
    } catch (...) {
        m_bits = previous;
        throw;
    }
}

void BmpWriteFileFrame::setNumPaletteEntries(int count)
{
    if (count >= 1 && count <= 256)
        m_paletteEntries = count;
}

void BmpWriteFileFrame::setPalette(const unsigned char* rgb)
{
    if (!rgb)
        return;
    m_palette = {};
    for (size_t i = 0; i < size_t(m_paletteEntries); ++i) {
        m_palette[4 * i] = rgb[3 * i + 2];
        m_palette[4 * i + 1] = rgb[3 * i + 1];
        m_palette[4 * i + 2] = rgb[3 * i];
    }
}

Pixa::FormatCodecPropertySetIterator* BmpWriteFileFrame::newPropertySetIterator()
{
    auto* set = new BmpPropertySetIterator();
    set->append(BmpDensityProperty::fromPixelsPerMetre(m_xDensity, m_yDensity));
    for (m_correlations->start(); !m_correlations->endOfList(); m_correlations->step())
        set->append(*m_correlations->current());
    return set;
}

Pixa::FormatCodecPropertyInterface* BmpWriteFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    const auto density = BmpDensityProperty::fromPixelsPerMetre(m_xDensity, m_yDensity);
    return Pixa::stringBuffersEqual(density.getName(), name) ? density.clone() : nullptr;
}

Pixa::FormatCodecPropertyInterface* BmpWriteFileFrame::getPropertyByKind(int propertyId)
{
    if (propertyId == Pixa::FormatCodecPropertyInterface::kDensityId)
        return BmpDensityProperty::fromPixelsPerMetre(m_xDensity, m_yDensity).clone();
    if (propertyId == Pixa::FormatCodecPropertyInterface::kCorrelationId)
        return PixaFormats::firstValidCorrelation(m_correlations.get());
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
        if (!(std::fabs(xPerMetre) <= INT32_MAX && std::fabs(yPerMetre) <= INT32_MAX))
            return false;
        m_xDensity = int32_t(xPerMetre);
        m_yDensity = int32_t(yPerMetre);
        return true;
    }
    const auto* correlation = dynamic_cast<const Pixa::FormatCodecCorrelation*>(&property);
    if (!correlation || !correlation->isValid())
        return false;
    m_correlationsToWrite->append(*correlation);
    return true;
}

void BmpWriteFileFrame::resetProperties()
{
    m_xDensity = 0;
    m_yDensity = 0;
}

bool BmpWriteFileFrame::isComplete()
{
    return true;
}

bool BmpWriteFileFrame::isConsistent() const
{
    if (m_width < 1 || m_height < 1)
        return false;
    // Sizes the file's 32-bit fields cannot hold are no BMP.
    const int64_t stride = (int64_t(m_bits) * m_width + 31) / 32 * 4;
    if (54 + 4 * int64_t(m_paletteEntries) + stride * m_height > UINT32_MAX)
        return false;
    switch (m_dataModelType) {
    case DataModelAttributes::kRgbModel:
        return (m_bits == 24 || m_bits == 32) && m_paletteEntries == 0;
    case DataModelAttributes::kPaletteModel:
        return isPackedDepth(m_bits) && m_paletteEntries <= 1 << m_bits;
    case DataModelAttributes::kGrayModel:
        return isPackedDepth(m_bits);
    case DataModelAttributes::kBitonalModel:
        return m_bits == 1 && m_paletteEntries == 2;
    default:
        return false;
    }
}

std::vector<uint8_t> BmpWriteFileFrame::headers() const
{
    const uint32_t stride = uint32_t((int64_t(m_bits) * m_width + 31) / 32 * 4);
    const uint32_t dataOffset = 54 + 4 * uint32_t(m_paletteEntries);
    const uint32_t imageBytes = stride * uint32_t(m_height);
    std::vector<uint8_t> out(dataOffset, 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, dataOffset + imageBytes);
    put32(out, 10, dataOffset);
    put32(out, 14, 40);
    put32(out, 18, uint32_t(m_width));
    put32(out, 22, uint32_t(m_height));
    put16(out, 26, 1);
    put16(out, 28, uint32_t(m_bits));
    put32(out, 34, imageBytes);
    put32(out, 38, uint32_t(m_xDensity));
    put32(out, 42, uint32_t(m_yDensity));
    put32(out, 46, uint32_t(m_paletteEntries));
    std::memcpy(out.data() + 54, m_palette.data(), 4 * size_t(m_paletteEntries));
    return out;
}
