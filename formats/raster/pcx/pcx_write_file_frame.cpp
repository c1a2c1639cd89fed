/*
 * Collects the settings of the image to be written directly in the bytes of a PCX header, from
 * which the writer and the property getters read them back. Model and depth can be set in either
 * order, each setter checking against what the other has stored. Nothing is written to the file
 * here; the writer calls isConsistent before it uses the header and palette.
 */
#include "formats/raster/pcx/pcx_properties.h"
#include "formats/raster/pcx/pcx_write_file.h"

#include "formats/framework/correlation_set.h"
#include "imaging/core/values/exceptions.h"

#include <cstring>

using Pixa::DataModelAttributes;
using PixaFormats::throwWriterError;
using PixaFormats::WriterError;

PcxWriteFileFrame::PcxWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonWriteFileFrame(std::move(correlations), std::make_unique<PcxPropertySetIterator>())
{
    m_paletteEntries = 256;
    m_header.bytes[0] = 10;
    m_header.bytes[1] = 5;
    m_header.bytes[2] = 1;
    // Entry i starts as (i, i, i), so an 8-bit image written with this palette passes the reader's
    // ramp test and comes back as gray.
    for (size_t i = 0; i < 256; ++i)
        std::memset(&m_palette[3 * i], int(i), 3);
}

PcxWriteFileFrame::~PcxWriteFileFrame() = default;

// Low byte first: 639 is stored as 7F 02.
void PcxWriteFileFrame::setHeader16(size_t at, int value)
{
    m_header.bytes[at] = uint8_t(value);
    m_header.bytes[at + 1] = uint8_t(value >> 8);
}

void PcxWriteFileFrame::setSize(int height, int width)
{
    // The header holds each side less one, so 65536 is the largest that fits 16 bits. The check
    // comes before anything is stored.
    if (height < 1 || height > 65536 || width < 1 || width > 65536)
        Pixa::throwPixa<Pixa::FormatCodecException>("Invalid Bits Per Pixel", Pixa::kCodecInvalidSize);
    CommonWriteFileFrame::setSize(height, width);
    setHeader16(8, width - 1);
    setHeader16(10, height - 1);
}

void PcxWriteFileFrame::setDataModelType(int type)
{
    switch (type) {
    case DataModelAttributes::kPaletteModel:
    case DataModelAttributes::kGrayModel:
        // Zero means no depth has been set yet; a depth of 1 doesn't suit these models.
        if (m_header.bitsPerPlane() != 0 && m_header.bitsPerPlane() != 8)
            throwWriterError(WriterError::kInvalidBitsPerPixel);
        m_header.bytes[3] = 8;
        break;
    case DataModelAttributes::kBitonalModel:
        m_header.bytes[3] = 1;
        // isConsistent requires exactly two entries for a bitonal image.
        m_paletteEntries = 2;
        m_palette[0] = 0;
        m_palette[1] = 0;
        break;
    default:
        Pixa::throwPixa<Pixa::FormatCodecException>("Invalid Bits Per Pixel", Pixa::kCodecInvalidColorModel);
    }
    m_header.bytes[65] = 1;
    m_dataModelType = type;
    m_bitsUsed = m_header.bitsPerPlane();
}

void PcxWriteFileFrame::setBitsUsed(int bits)
{
    // Model 0 means none has been chosen, so both depths are open; after that the model fixes the
    // depth.
    const bool allowed = m_dataModelType == 0 ? bits == 1 || bits == 8
                         : m_dataModelType == DataModelAttributes::kBitonalModel ? bits == 1
                                                                                 : bits == 8;
    if (!allowed)
        throwWriterError(WriterError::kInvalidBitsPerPixel);
    m_header.bytes[3] = uint8_t(bits);
    m_bitsUsed = bits;
}

Pixa::FormatCodecPropertySetIterator* PcxWriteFileFrame::newPropertySetIterator()
{
    auto* set = new PcxPropertySetIterator();
    // Appended even when both values are 0, whereas the reader leaves a zero density out.
    set->append(PcxDensityProperty(m_header.horizontalDpi(), m_header.verticalDpi()));
    PixaFormats::appendValidCorrelations(correlations(), *set);
    return set;
}

Pixa::FormatCodecPropertyInterface* PcxWriteFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    PcxDensityProperty density(m_header.horizontalDpi(), m_header.verticalDpi());
    return Pixa::stringBuffersEqual(density.getName(), name) ? density.clone() : nullptr;
}

Pixa::FormatCodecPropertyInterface* PcxWriteFileFrame::getPropertyByKind(int propertyId)
{
    if (propertyId == Pixa::FormatCodecPropertyInterface::kDensityId)
        return new PcxDensityProperty(m_header.horizontalDpi(), m_header.verticalDpi());
    return nullptr;
}

bool PcxWriteFileFrame::setProperty(const Pixa::FormatCodecPropertyInterface& property)
{
    // Only the PCX density class matches. Its setValues lets through nothing but whole numbers up
    // to 65535, so values set that way lose nothing in the casts to int.
    if (const auto* density = dynamic_cast<const PcxDensityProperty*>(&property)) {
        double x = 0;
        double y = 0;
        density->getValues(x, y);
        setHeader16(12, int(x));
        setHeader16(14, int(y));
        return true;
    }
    const auto* correlation = dynamic_cast<const Pixa::FormatCodecCorrelation*>(&property);
    if (!correlation)
        return false;
    correlationsToWrite().append(*correlation);
    return true;
}

// A density of 0 is none to the reader, so a file written after this has no density property when
// read.
void PcxWriteFileFrame::resetProperties()
{
    setHeader16(12, 0);
    setHeader16(14, 0);
}

bool PcxWriteFileFrame::isConsistent() const
{
    // Images of one row or one column are not written.
    if (m_header.u16(8) == 0 || m_header.u16(10) == 0)
        return false;
    const int bits = m_header.bitsPerPlane();
    switch (m_dataModelType) {
    case DataModelAttributes::kPaletteModel:
        return bits == 8 && m_paletteEntries == 256;
    case DataModelAttributes::kGrayModel:
        // The number of palette entries is not checked for gray.
        return bits == 8;
    case DataModelAttributes::kBitonalModel:
        return bits == 1 && m_paletteEntries == 2;
    default:
        return false;
    }
}
