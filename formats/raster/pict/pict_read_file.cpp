/*
 * Adapts a parsed PICT picture to the framework's file, frame and row interfaces. Opening a frame
 * builds a parser on the file and gives it to the frame, which answers questions about size, depth
 * and palette from it. The row iterator reads through that same parser by row number, so the frame
 * has to outlive its iterators. Depth 8 means palette indexes, and any other depth is presented as
 * RGB.
 */
#include "formats/raster/pict/pict_read_file.h"

#include "formats/framework/correlation_set.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>

using Pixa::DataModelAttributes;

PictReadFile::PictReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                           std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations))
{
}

PictReadFile::~PictReadFile() = default;

Pixa::ReadImageFileFrameInterface* PictReadFile::openFrame(int)
{
    // Each call builds a new parser, so two frames share no parsing state.
    return new PictReadFileFrame(std::make_unique<PictParser>(fileSpecifier()), takeCorrelations());
}

PictReadFileFrame::PictReadFileFrame(std::unique_ptr<PictParser> parser,
                                     std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_parser(std::move(parser)), m_correlations(std::move(correlations))
{
    // Read through m_parser, because the parameter is null once it has been moved from. The size
    // goes in as height, then width.
    PixaFormats::readSideFiles(m_correlations.get(), {m_parser->height(), m_parser->width()});
}

PictReadFileFrame::~PictReadFileFrame() = default;

int PictReadFileFrame::frameNumber()
{
    return 1;
}

void PictReadFileFrame::getSize(int& height, int& width)
{
    height = m_parser->height();
    width = m_parser->width();
}

int PictReadFileFrame::dataModelType()
{
    return m_parser->depth() == 8 ? DataModelAttributes::kPaletteModel : DataModelAttributes::kRgbModel;
}

DataModelAttributes::PixelType PictReadFileFrame::pixelType()
{
    // The unit of storage, not the colour depth: at depth 24 a pixel takes four bytes in a row,
    // while bitsPerPixel still answers 24.
    return m_parser->depth() == 8 ? DataModelAttributes::kEightBit : DataModelAttributes::kThirtyTwoBit;
}

int PictReadFileFrame::bitsPerPixel()
{
    return m_parser->depth();
}

int PictReadFileFrame::orientation()
{
    return 0;
}

int PictReadFileFrame::numPaletteEntries()
{
    return m_parser->paletteEntries();
}

void PictReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    m_parser->copyPalette(count, rgb);
}

Pixa::RowIteratorInterface* PictReadFileFrame::createRowIterator()
{
    return new PictRowIterator(*m_parser);
}

bool PictReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* PictReadFileFrame::createPropertySetIterator()
{
    // The caller gets its own copy, or an empty set when there are no correlations, so it need not
    // test for null.
    return m_correlations ? new Pixa::FormatCodecPropertySetIterator(*m_correlations)
                          : new Pixa::FormatCodecPropertySetIterator();
}

Pixa::FormatCodecPropertyInterface* PictReadFileFrame::getProperty(const Pixa::StringBuffer&)
{
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* PictReadFileFrame::getPropertyByKind(int propertyId)
{
    if (propertyId == Pixa::FormatCodecPropertyInterface::kCorrelationId)
        return PixaFormats::firstValidCorrelation(m_correlations.get());
    return nullptr;
}

PictRowIterator::PictRowIterator(PictParser& parser)
    : m_parser(parser), m_width(parser.width()), m_height(parser.height()), m_bytesPerRow(parser.bytesPerRow())
{
}

PictRowIterator::~PictRowIterator() = default;

int PictRowIterator::bytesPerRow()
{
    return m_bytesPerRow;
}

void PictRowIterator::readRow(Pixa::DataBuffer& row)
{
    // A negative byte count becomes 0 before the cast; as a size_t, -1 would turn into an enormous
    // buffer size.
    m_parser.readRow(m_row, row.data(), size_t(std::max(row.numBytes(), 0)));
}

bool PictRowIterator::nextRow()
{
    // The result does not tell where the picture ends, so callers count against numRows(): a
    // height of 3 has rows 0 to 2.
    ++m_row;
    return true;
}

int PictRowIterator::numRows()
{
    return m_height;
}

int PictRowIterator::rowLength()
{
    return m_width;
}

void PictRowIterator::start()
{
    m_row = 0;
}

void PictRowIterator::finish() {}
