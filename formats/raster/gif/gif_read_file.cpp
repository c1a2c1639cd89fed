/*
 * Serves a GIF's first image through the read interfaces. openFrame parses the file into a reader
 * that the frame keeps for size and palette only; createRowIterator opens another on the same file
 * handle, so iterators decode independently of one another. An iterator holds one row: start fills
 * it with row 0, nextRow replaces it and readRow copies it out, so start must come first.
 */
#include "formats/raster/gif/gif_read_file.h"

#include "formats/framework/correlation_set.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>

using Pixa::DataModelAttributes;
using PixaFormats::GifLzwReader;

namespace {

std::unique_ptr<GifLzwReader> openReader(const PixaFormats::FileHandle& file)
{
    auto reader = std::make_unique<GifLzwReader>(file);
    if (!file.isOpen() || !reader->open())
        return nullptr;
    return reader;
}

}  // namespace

GifReadFile::GifReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                         std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations))
{
}

GifReadFile::~GifReadFile() = default;

Pixa::ReadImageFileFrameInterface* GifReadFile::openFrame(int)
{
    auto reader = openReader(file());
    if (!reader)
        return nullptr;
    return new GifReadFileFrame(file(), std::move(reader), takeCorrelations());
}

GifReadFileFrame::GifReadFileFrame(const PixaFormats::FileHandle& file, std::unique_ptr<GifLzwReader> reader,
                                   std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_file(file), m_reader(std::move(reader)), m_correlations(std::move(correlations))
{
    // The size comes from the member, since the parameter reader was emptied by the move.
    PixaFormats::readSideFiles(m_correlations.get(), {m_reader->height(), m_reader->width()});
}

GifReadFileFrame::~GifReadFileFrame() = default;

int GifReadFileFrame::frameNumber()
{
    return 1;
}

void GifReadFileFrame::getSize(int& height, int& width)
{
    height = m_reader->height();
    width = m_reader->width();
}

int GifReadFileFrame::dataModelType()
{
    return DataModelAttributes::kPaletteModel;
}

DataModelAttributes::PixelType GifReadFileFrame::pixelType()
{
    return DataModelAttributes::kEightBit;
}

int GifReadFileFrame::bitsPerPixel()
{
    return 8;
}

int GifReadFileFrame::orientation()
{
    return 0;
}

int GifReadFileFrame::numPaletteEntries()
{
    return m_reader->paletteEntries();
}

void GifReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    // The smaller count wins: 256 entries asked of a 16-entry table write 48 bytes, and the rest
    // of rgb is left as it was.
    if (rgb && count > 0)
        std::memcpy(rgb, m_reader->palette().data(), 3 * size_t(std::min(count, numPaletteEntries())));
}

Pixa::RowIteratorInterface* GifReadFileFrame::createRowIterator()
{
    // Parsing again gives the iterator its own position in the data. It borrows the same file
    // handle as the frame, so it must not outlive the read file either.
    auto reader = openReader(m_file);
    return reader ? new GifRowIterator(std::move(reader)) : nullptr;
}

bool GifReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* GifReadFileFrame::createPropertySetIterator()
{
    // All three correlations, whether their side files were found or not.
    return m_correlations ? new Pixa::FormatCodecPropertySetIterator(*m_correlations)
                          : new Pixa::FormatCodecPropertySetIterator();
}

Pixa::FormatCodecPropertyInterface* GifReadFileFrame::getProperty(const Pixa::StringBuffer&)
{
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* GifReadFileFrame::getPropertyByKind(int propertyId)
{
    if (propertyId == Pixa::FormatCodecPropertyInterface::kCorrelationId)
        return PixaFormats::firstValidCorrelation(m_correlations.get());
    return nullptr;
}

// m_row is sized from the member m_reader, which is declared before it and so already holds the
// moved reader.
GifRowIterator::GifRowIterator(std::unique_ptr<GifLzwReader> reader)
    : m_reader(std::move(reader)), m_row(size_t(m_reader->width()))
{
}

GifRowIterator::~GifRowIterator() = default;

int GifRowIterator::bytesPerRow()
{
    return m_reader->width();
}

int GifRowIterator::numRows()
{
    return m_reader->height();
}

int GifRowIterator::rowLength()
{
    return m_reader->width();
}

void GifRowIterator::start()
{
    m_currentRow = 0;
    m_reader->rewind();
    m_reader->readRow(0, m_row.data());
}

bool GifRowIterator::nextRow()
{
    // At the last row the call changes nothing and still returns true, so the caller must count
    // rows with numRows to know when to stop.
    if (m_currentRow + 1 < numRows()) {
        ++m_currentRow;
        m_reader->readRow(m_currentRow, m_row.data());
    }
    return true;
}

void GifRowIterator::readRow(Pixa::DataBuffer& row)
{
    // A shorter buffer gets only the start of the row, and a negative size counts as 0.
    if (row.data())
        std::memcpy(row.data(), m_row.data(), std::min(m_row.size(), size_t(std::max(row.numBytes(), 0))));
}

void GifRowIterator::finish()
{
    m_reader->releaseImage();
}
