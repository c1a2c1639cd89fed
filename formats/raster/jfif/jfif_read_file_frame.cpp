/*
 * Presents the header kept by the read file as the image's single frame. The frame stores nothing
 * but a reference, so size, data model and properties are looked up in that header at each call.
 * Side files are read on construction, before a caller can ask for correlations, and pixels are
 * decoded only by the row iterators it creates.
 */
#include "formats/raster/jfif/jfif_read_file_frame.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/jfif/jfif_read_file.h"
#include "formats/raster/jfif/jfif_row_iterator.h"

using Types = Pixa::DataModelAttributes;

JfifReadFileFrame::JfifReadFileFrame(JfifReadFile& file) : m_file(file)
{
    const JfifHeader& header = file.header();
    // The height comes first here, as in getSize; the row layout in createRowIterator starts with
    // the width.
    PixaFormats::ImageGeometry geometry{header.height, header.width};
    geometry.hasPixelSize = true;
    geometry.pixelSize = {header.xDensity, header.yDensity};
    geometry.units = header.units == 2   ? Pixa::FormatCodecCorrelation::kInches
                     : header.units == 1 ? Pixa::FormatCodecCorrelation::kCentimeters
                                         : Pixa::FormatCodecCorrelation::kNoUnits;
    PixaFormats::readSideFiles(file.correlations(), geometry);
}

JfifReadFileFrame::~JfifReadFileFrame() = default;

int JfifReadFileFrame::frameNumber()
{
    return 0;
}

void JfifReadFileFrame::getSize(int& height, int& width)
{
    height = m_file.header().height;
    width = m_file.header().width;
}

int JfifReadFileFrame::dataModelType()
{
    return m_file.header().dataModelType;
}

// Describes the rows handed out, not the file: colour takes 32 bits because each pixel gets a
// fourth byte of 255, while bitsPerPixel reports the 24 bits of its three channels. One bit is
// only the fallback for a frame without a data model, which has no rows.
Pixa::DataModelAttributes::PixelType JfifReadFileFrame::pixelType()
{
    switch (dataModelType()) {
    case Types::kRgbModel:
        return Types::kThirtyTwoBit;
    case Types::kGrayModel:
        return Types::kEightBit;
    default:
        return Types::kOneBit;
    }
}

int JfifReadFileFrame::bitsPerPixel()
{
    switch (dataModelType()) {
    case Types::kRgbModel:
        return 24;
    case Types::kGrayModel:
        return 8;
    default:
        return 0;
    }
}

int JfifReadFileFrame::orientation()
{
    return 0;
}

int JfifReadFileFrame::numPaletteEntries()
{
    return 0;
}

void JfifReadFileFrame::getPalette(int, unsigned char*) {}

Pixa::RowIteratorInterface* JfifReadFileFrame::createRowIterator()
{
    const JfifHeader& header = m_file.header();
    if (header.dataModelType == 0)
        return nullptr;
    // Nothing is decoded yet. The iterator's start opens its own decompressor and throws if the
    // image no longer matches this layout.
    return new JfifRowIterator(m_file, {header.width, header.height, header.dataModelType});
}

bool JfifReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* JfifReadFileFrame::createPropertySetIterator()
{
    // Works on a copy, so the correlations appended next do not pile up in the header's set from
    // call to call.
    auto* set = new JfifPropertySetIterator(m_file.header().properties);
    PixaFormats::appendValidCorrelations(m_file.correlations(), *set);
    return set;
}

// Walks a copy, since stepping moves the set's position. Comments all have the same name, so only
// the first can be found this way; correlations are not searched.
Pixa::FormatCodecPropertyInterface* JfifReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    JfifPropertySetIterator set(m_file.header().properties);
    for (set.start(); !set.endOfList(); set.step())
        if (Pixa::stringBuffersEqual(set.current()->getName(), name))
            return set.current()->clone();
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* JfifReadFileFrame::getPropertyByKind(int propertyId)
{
    if (propertyId == Pixa::FormatCodecPropertyInterface::kCorrelationId)
        return PixaFormats::firstValidCorrelation(m_file.correlations());
    if (propertyId != Pixa::FormatCodecPropertyInterface::kDensityId)
        return nullptr;
    JfifPropertySetIterator set(m_file.header().properties);
    // The property found belongs to the local set, so the caller gets a clone. It is null when the
    // header gave no meaningful density.
    const Pixa::FormatCodecPropertyInterface* density = set.getPropertyById(propertyId);
    return density ? density->clone() : nullptr;
}
