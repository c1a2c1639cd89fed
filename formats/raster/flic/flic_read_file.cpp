/*
 * Offers a FLIC file as at most one 8-bit palette frame. The constructor reads only the header,
 * and openFrame decodes the whole image before a frame exists, so damage shows up there and not
 * while rows are read. The frame and its row iterators share the finished image as a constant,
 * which lets an iterator outlive its frame.
 */
#include "formats/raster/flic/flic_read_file.h"

#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>

using Pixa::DataModelAttributes;

FlicReadFile::FlicReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                           std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonReadFile(codec, file, std::move(correlations))
{
    // If the file is not open or its header is refused, m_header stays empty and numFrames gives
    // 0.
    if (this->file().isOpen())
        m_header = PixaFormats::readFlicHeader(this->file());
}

FlicReadFile::~FlicReadFile() = default;

int FlicReadFile::numFrames()
{
    // The header's count serves only as yes or no: a file of 50 frames still reports 1.
    return m_header && m_header->frames != 0 ? 1 : 0;
}

Pixa::ReadImageFileFrameInterface* FlicReadFile::openFrame(int index)
{
    // The numFrames test also guarantees that m_header holds a value before it is dereferenced
    // below.
    if (index != 0 || numFrames() == 0)
        return nullptr;
    // Each call decodes the file again. A damaged file gives null here even though numFrames said
    // 1.
    auto image = PixaFormats::decodeFirstFlicFrame(file(), *m_header);
    return image ? new FlicReadFileFrame(std::move(*image)) : nullptr;
}

FlicReadFileFrame::FlicReadFileFrame(PixaFormats::FlicImage image)
    : m_image(std::make_shared<const PixaFormats::FlicImage>(std::move(image)))
{
}

FlicReadFileFrame::~FlicReadFileFrame() = default;

int FlicReadFileFrame::frameNumber()
{
    return 0;
}

void FlicReadFileFrame::getSize(int& height, int& width)
{
    height = m_image->height;
    width = m_image->width;
}

int FlicReadFileFrame::dataModelType()
{
    return DataModelAttributes::kPaletteModel;
}

DataModelAttributes::PixelType FlicReadFileFrame::pixelType()
{
    return DataModelAttributes::kEightBit;
}

int FlicReadFileFrame::bitsPerPixel()
{
    return 8;
}

int FlicReadFileFrame::orientation()
{
    return 0;
}

int FlicReadFileFrame::numPaletteEntries()
{
    return 256;
}

void FlicReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    // The palette holds 256 entries, 768 bytes. A larger count is cut to that and the rest of the
    // caller's buffer stays as it was.
    if (rgb && count > 0)
        std::memcpy(rgb, m_image->palette.data(), 3 * size_t(std::min(count, 256)));
}

Pixa::RowIteratorInterface* FlicReadFileFrame::createRowIterator()
{
    return new FlicRowIterator(m_image);
}

bool FlicReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* FlicReadFileFrame::createPropertySetIterator()
{
    return new FlicPropertySetIterator();
}

Pixa::FormatCodecPropertyInterface* FlicReadFileFrame::getProperty(const Pixa::StringBuffer&)
{
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* FlicReadFileFrame::getPropertyByKind(int)
{
    return nullptr;
}

FlicRowIterator::FlicRowIterator(std::shared_ptr<const PixaFormats::FlicImage> image) : m_image(std::move(image)) {}

FlicRowIterator::~FlicRowIterator() = default;

int FlicRowIterator::bytesPerRow()
{
    return m_image->width;
}

int FlicRowIterator::numRows()
{
    return m_image->height;
}

int FlicRowIterator::rowLength()
{
    return m_image->width;
}

void FlicRowIterator::start()
{
    m_currentRow = 0;
}

bool FlicRowIterator::nextRow()
{
    // Returns true even past the last row, so callers must count with numRows; readRow does
    // nothing beyond the height.
    ++m_currentRow;
    return true;
}

void FlicRowIterator::readRow(Pixa::DataBuffer& row)
{
    if (!row.data() || m_currentRow >= m_image->height)
        return;
    // Copies no more than the buffer holds, and a negative buffer size counts as 0.
    const size_t bytes = std::min(size_t(m_image->width), size_t(std::max(row.numBytes(), 0)));
    const std::vector<uint8_t>& stored = m_image->rows[size_t(m_currentRow)];
    // An empty row was never written to by the decoder and stands for a row of zeros.
    if (stored.empty())
        std::memset(row.data(), 0, bytes);
    else
        std::memcpy(row.data(), stored.data(), bytes);
}

void FlicRowIterator::finish() {}
