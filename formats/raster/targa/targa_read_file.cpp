/*
 * Opens a Targa file as one frame and describes it from a header that is decoded once. openFrame
 * reads and checks the header with its colour map and hands it to the frame, which keeps a copy
 * and answers size, model, depth, orientation and palette from that copy. Pixels are read only by
 * the row iterator, which works on the same borrowed file. The correlations pass from the read
 * file to the frame, go through readSideFiles in its constructor and serve the property queries
 * afterwards.
 */
#include "formats/raster/targa/targa_read_file.h"

#include "formats/framework/correlation_set.h"
#include "formats/raster/targa/targa_row_iterator.h"

#include <algorithm>
#include <cstring>

using Pixa::DataModelAttributes;
using PixaFormats::TargaCheck;
using PixaFormats::TargaFileHeader;

TargaPropertySetIterator::TargaPropertySetIterator() = default;
TargaPropertySetIterator::TargaPropertySetIterator(const TargaPropertySetIterator& other) = default;
TargaPropertySetIterator::~TargaPropertySetIterator() = default;

TargaReadFile::TargaReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                             std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations))
{
}

TargaReadFile::~TargaReadFile() = default;

Pixa::ReadImageFileFrameInterface* TargaReadFile::openFrame(int)
{
    TargaFileHeader header;
    // The colour map is read along with the header because getPalette later answers from memory
    // alone.
    if (!file().isOpen() || PixaFormats::readTargaHeader(file(), header, true) != TargaCheck::kUsable)
        return nullptr;
    // The correlations are taken only after the header has passed, so a refused file does not use
    // them up.
    return new TargaReadFileFrame(file(), header, takeCorrelations());
}

TargaReadFileFrame::TargaReadFileFrame(const PixaFormats::FileHandle& file, const TargaFileHeader& header,
                                       std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_file(file), m_header(header), m_correlations(std::move(correlations))
{
    PixaFormats::ImageGeometry image{m_header.rows(), m_header.columns()};
    image.hasPixelSize = true;
    image.units = Pixa::FormatCodecCorrelation::kMeters;
    PixaFormats::readSideFiles(m_correlations.get(), image);
}

TargaReadFileFrame::~TargaReadFileFrame() = default;

int TargaReadFileFrame::frameNumber()
{
    return 0;
}

void TargaReadFileFrame::getSize(int& height, int& width)
{
    height = m_header.rows();
    width = m_header.columns();
}

int TargaReadFileFrame::dataModelType()
{
    return m_header.dataModelType;
}

DataModelAttributes::PixelType TargaReadFileFrame::pixelType()
{
    // True colour is announced as four bytes a pixel whatever the stored depth, to match the rows
    // TargaRowIterator delivers.
    return m_header.dataModelType == DataModelAttributes::kRgbModel ? DataModelAttributes::kThirtyTwoBit
                                                                     : DataModelAttributes::kEightBit;
}

int TargaReadFileFrame::bitsPerPixel()
{
    // Sixteen-bit pixels carry five bits a colour, which the row iterator widens to eight, hence
    // 24. Depth 15 arrives here as 16 already.
    return m_header.depth() == 16 ? 24 : m_header.depth();
}

int TargaReadFileFrame::orientation()
{
    // Indexed by descriptor bits 4 (right) and 5 (top). Descriptor 0x20 gives index 2, so code 0,
    // top left.
    static constexpr int kCodes[] = {2, 3, 0, 1};
    return kCodes[(m_header.descriptor() >> 4) & 3];
}

int TargaReadFileFrame::numPaletteEntries()
{
    return m_header.paletteEntries();
}

void TargaReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    if (!rgb || count < 1)
        return;
    const size_t bytes = 3 * size_t(count);
    // The caller's buffer is filled completely: asked for 256 entries with 16 known, it gets 48
    // bytes of colours and 720 zero bytes.
    const size_t known = std::min(bytes, m_header.palette.size());
    std::memcpy(rgb, m_header.palette.data(), known);
    std::memset(rgb + known, 0, bytes - known);
}

Pixa::RowIteratorInterface* TargaReadFileFrame::createRowIterator()
{
    return new TargaRowIterator(m_file, m_header);
}

bool TargaReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* TargaReadFileFrame::createPropertySetIterator()
{
    auto* set = new TargaPropertySetIterator();
    PixaFormats::appendValidCorrelations(m_correlations.get(), *set);
    return set;
}

Pixa::FormatCodecPropertyInterface* TargaReadFileFrame::getProperty(const Pixa::StringBuffer&)
{
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* TargaReadFileFrame::getPropertyByKind(int propertyId)
{
    // Correlations are the one kind of property a Targa frame has; other kinds yield null.
    if (propertyId == Pixa::FormatCodecPropertyInterface::kCorrelationId)
        return PixaFormats::firstValidCorrelation(m_correlations.get());
    return nullptr;
}
