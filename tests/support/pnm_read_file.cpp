/*
 * Turns the scanned layouts into frames and converted rows. PnmReadFile scans its source once, on
 * construction, and openFrame makes a frame for one of the layouts found. The frame's row iterator
 * then reads one stored row at a time and converts the wanted columns. File, frames and iterators
 * share ownership of the source, while the codec is held by plain pointer and must outlive the
 * iterators, which report their starts and rows to it.
 */
#include "tests/support/pnm_read_file_p.h"

#include "imaging/core/pipeline/data_buffer.h"
#include "tests/support/byte_source_p.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace PixaTest {

PnmReadFile::PnmReadFile(PnmTestCodec* codec, const Pixa::FileSpecifier& file,
                         std::shared_ptr<const ByteSource> source)
    : TestReadFile(codec, file), m_source(std::move(source)), m_options(codec->options())
{
    if (m_source)
        m_contents = scanPnm(*m_source);
}

int PnmReadFile::numFrames()
{
    return int(m_contents.images.size());
}

Pixa::ReadImageFileFrameInterface* PnmReadFile::openFrame(int index)
{
    if (index < 0 || index >= numFrames() || !m_contents.images[size_t(index)].supported)
        return nullptr;
    const PnmImageLayout& image = m_contents.images[size_t(index)];
    if (m_options.frameSubSampling)
        return new PnmSubSamplingReadFrame(m_codec, m_source, image, index, m_options);
    return new PnmReadFrame(m_codec, m_source, image, index, m_options);
}

PnmReadFrame::PnmReadFrame(TestFormatCodec* codec, std::shared_ptr<const ByteSource> source,
                           const PnmImageLayout& image, int index, const PnmTestOptions& options)
    : m_codec(codec), m_source(std::move(source)), m_image(image), m_index(index), m_options(options)
{
}

int PnmReadFrame::frameNumber()
{
    return m_index;
}

void PnmReadFrame::getSize(int& height, int& width)
{
    height = m_image.height;
    width = m_image.width;
}

int PnmReadFrame::dataModelType()
{
    switch (m_image.kind) {
    case PnmKind::kBitmap:
        return Pixa::DataModelAttributes::kBitonalModel;
    case PnmKind::kGray8:
        return Pixa::DataModelAttributes::kGrayModel;
    case PnmKind::kGray16:
        return Pixa::DataModelAttributes::kGeneric;
    case PnmKind::kRgb:
        break;
    }
    return Pixa::DataModelAttributes::kRgbModel;
}

Pixa::DataModelAttributes::PixelType PnmReadFrame::pixelType()
{
    switch (m_image.kind) {
    case PnmKind::kBitmap:
        return Pixa::DataModelAttributes::kOneBit;
    case PnmKind::kGray8:
        return Pixa::DataModelAttributes::kEightBit;
    case PnmKind::kGray16:
        return Pixa::DataModelAttributes::kSixteenBit;
    case PnmKind::kRgb:
        break;
    }
    return Pixa::DataModelAttributes::kThirtyTwoBit;
}

int PnmReadFrame::bitsPerPixel()
{
    // RGB counts the three stored samples, although pixelType() reports the 32-bit pixels that the
    // iterator delivers.
    return m_image.kind == PnmKind::kRgb ? 24 : pnmBitsUsed(m_image);
}

int PnmReadFrame::orientation()
{
    return m_options.orientation;
}

Pixa::RowIteratorInterface* PnmReadFrame::createRowIterator()
{
    return restrictRowIterator(new PnmRowIterator(m_codec, m_source, m_image, m_options.rgbFourthByte),
                               m_options.rowIterators);
}

bool PnmSubSamplingReadFrame::nearestSubSampling(const Pixa::Size& fullSize, const Pixa::Size& wanted,
                                                 Pixa::Size& below, Pixa::Size& atLeast)
{
    // A wanted size that is empty or larger than the full one in either direction is answered with
    // the full size for both results.
    const bool within = wanted.width >= 1 && wanted.height >= 1 && wanted.width <= fullSize.width &&
                        wanted.height <= fullSize.height;
    below = atLeast = within ? wanted : fullSize;
    if (!options().halvingsOnly || !within)
        return true;
    // The last halving not below the wanted height, measured on the height.
    auto halved = [&](int times) {
        // The floor of 1 keeps a narrow side from vanishing: 100 x 3 halved twice is 25 x 1, not
        // 25 x 0.
        return Pixa::Size(std::max(fullSize.width >> times, 1), std::max(fullSize.height >> times, 1));
    };
    int times = 0;
    // For a full size of 100 x 80 and a wanted 30 x 25, 40 rows are enough but 20 are not, so
    // times ends at 1. The sizes are then 50 x 40 at least and 25 x 20 below. The limit of 30
    // keeps all the shifts under 32 bits.
    while (times < 30 && (fullSize.height >> (times + 1)) >= wanted.height)
        ++times;
    // When the wanted size is itself a halving, both results keep it.
    if (halved(times) != wanted) {
        atLeast = halved(times);
        below = halved(times + 1);
    }
    return true;
}

PnmRowIterator::PnmRowIterator(TestFormatCodec* codec, std::shared_ptr<const ByteSource> source,
                               const PnmImageLayout& image, uint8_t rgbFourthByte)
    : RegionRowIterator(image.height, image.width), m_codec(codec), m_source(std::move(source)), m_image(image),
      m_rgbFourthByte(rgbFourthByte)
{
}

int PnmRowIterator::bytesPerRow()
{
    const int64_t n = rowLength();
    switch (m_image.kind) {
    case PnmKind::kBitmap:
        return int((n + 7) / 8);
    case PnmKind::kGray8:
        return int(n);
    case PnmKind::kGray16:
        return int(2 * n);
    case PnmKind::kRgb:
        break;
    }
    return int(4 * n);
}

void PnmRowIterator::readRow(Pixa::DataBuffer& row)
{
    // The whole stored row is read whatever columns are wanted; convertRow picks them afterwards.
    // The 64-bit product matters because a row's offset can exceed 32 bits in a large file.
    const int64_t offset = m_image.dataOffset + int64_t(sourceRowToRead(row)) * m_image.rowBytes;
    if (!m_source->readAt(offset, m_image.rowBytes, m_stored.data()))
        throwCodecError("PnmTestCodec: read error", kReadFailed);
    convertRow(row.data());
    m_codec->countRow();
}

// Entry i of m_columns names the stored column for output pixel i, so cropping and reduction need
// no separate code for the different kinds.
void PnmRowIterator::convertRow(unsigned char* out) const
{
    const uint8_t* in = m_stored.data();
    const size_t n = m_columns.size();
    switch (m_image.kind) {
    case PnmKind::kBitmap:
        // The loop below only sets bits, so the output must start at 0; this also leaves the
        // unused bits of the last byte at 0.
        std::memset(out, 0, (n + 7) / 8);
        for (size_t i = 0; i < n; ++i) {
            const int32_t c = m_columns[i];
            // Pixels run from the high bit down: column 10 is bit 5 of byte 1, and output pixel 3
            // is the bit 0x10 of byte 0.
            if ((in[c >> 3] >> (7 - (c & 7))) & 1)
                out[i >> 3] |= uint8_t(0x80 >> (i & 7));
        }
        break;
    case PnmKind::kGray8:
        for (size_t i = 0; i < n; ++i)
            out[i] = in[m_columns[i]];
        break;
    case PnmKind::kGray16:
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* sample = in + 2 * size_t(m_columns[i]);
            // The file's order is high byte first, so bytes 1 and 2 give 258. memcpy then stores
            // the value in native order without requiring out to be aligned.
            const uint16_t value = uint16_t(sample[0] << 8 | sample[1]);
            std::memcpy(out + 2 * i, &value, 2);
        }
        break;
    case PnmKind::kRgb:
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* rgb = in + 3 * size_t(m_columns[i]);
            out[4 * i] = rgb[0];
            out[4 * i + 1] = rgb[1];
            out[4 * i + 2] = rgb[2];
            out[4 * i + 3] = m_rgbFourthByte;
        }
        break;
    }
}

void PnmRowIterator::startDecoding()
{
    // readRow fills this buffer with rowBytes bytes, so decoding must have been started before a
    // row is read.
    m_stored.assign(size_t(m_image.rowBytes), 0);
    m_codec->countStart();
}

void PnmRowIterator::finishDecoding()
{
    // The buffer is empty from here on, so another startDecoding must come before the next
    // readRow.
    m_stored = {};
}

void PnmRowIterator::setSubSampling(const Pixa::Size& outputSize)
{
    m_region.setOutputSize(outputSize);
}

void PnmRowIterator::clearSubSampling()
{
    m_region.clearOutputSize();
}

}  // namespace PixaTest
