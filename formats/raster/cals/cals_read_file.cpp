/*
 * Reads a CALS image in three layers: the file object settles whether there is a frame, the frame
 * parses the header, and the row iterator decodes the Group 4 data row by row. All three work on
 * one stream, which belongs either to the file object or to the caller. An own stream is rewound
 * whenever reading starts, while a caller's stream is only read forward, so there the frame has to
 * consume the header before rows are decoded. Decoding failures are remembered and surface in
 * readRow().
 */
#include "formats/raster/cals/cals_read_file.h"

#include "formats/framework/corrupt_image_p.h"
#include "formats/framework/correlation_set.h"
#include "formats/raster/cals/cals_properties.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>

namespace {

// The header's fields are six digits wide: anything larger is not a CALS image.
constexpr int32_t kMostReadPixels = 999999;

// Moves a stream of the codec's own back to the start of the file.
void toFileStart(Pixa::DataStreamInterface* stream, bool ownFile)
{
    // A caller's stream is left where it stands, so its image may begin at any position.
    if (ownFile)
        stream->rewind();
}

// Reads up to count bytes, as many reads as the stream needs; the bytes read.
int readFully(Pixa::DataStreamInterface* stream, void* buffer, int count)
{
    int total = 0;
    // A stream may deliver less than asked: 2048 bytes may come as 1500 and then 548. A read that
    // yields nothing ends the loop, so the result is below count when the data runs out.
    while (total < count) {
        int got = 0;
        stream->read(count - total, static_cast<uint8_t*>(buffer) + total, got);
        if (got <= 0)
            break;
        // A stream that reports more than was asked for cannot push total past count, which keeps
        // the write position inside the buffer.
        total += std::min(got, count - total);
    }
    return total;
}

}  // namespace

// A file that fails identification raises no error here. Its stream is closed, after which
// numFrames() returns 0 and openFrame() null.
CalsReadFile::CalsReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                           std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_codec(codec),
      m_file(file),
      m_ownStream(std::make_unique<CalsStreamIo>(file)),
      m_stream(m_ownStream.get()),
      m_correlations(std::move(correlations))
{
    // A file is read only when its header is a CALS type 1 header (a caller's stream is
    // taken as the caller says).
    if (codec->identifyFile(file, nullptr) != Pixa::ImageFormatCodec::kIdentified)
        m_ownStream->close();
}

CalsReadFile::CalsReadFile(Pixa::ImageFormatCodec* codec, Pixa::DataStreamInterface* stream)
    : m_codec(codec), m_file(Pixa::AsciiStringBuffer(""), 1), m_stream(stream)
{
    // A null stream is accepted and leaves a reader with no frames.
    if (m_stream)
        m_stream->open(Pixa::DataStreamInterface::kRead);
}

CalsReadFile::~CalsReadFile() = default;

Pixa::ImageFormatCodec* CalsReadFile::formatCodec()
{
    return m_codec;
}

const Pixa::FileSpecifier& CalsReadFile::fileSpecifier() const
{
    return m_file;
}

int CalsReadFile::numFiles()
{
    return 1;
}

Pixa::FileSpecifier CalsReadFile::getFile(int)
{
    return m_file;
}

int CalsReadFile::numFrames()
{
    // An own stream has to be open for reading still, which is how the constructor's rejection
    // shows. A caller's stream only has to be there.
    return m_stream && (!m_ownStream || m_ownStream->mode() == Pixa::DataStreamInterface::kRead) ? 1 : 0;
}

Pixa::ReadImageFileFrameInterface* CalsReadFile::openFrame(int index)
{
    if (index != 0 || numFrames() == 0)
        return nullptr;
    // The frame takes over the correlations, so a later call has none to pass on. The stream is
    // only lent: a frame on an own stream must not outlive this object.
    return new CalsReadFileFrame(m_stream, m_ownStream != nullptr, std::move(m_correlations));
}

CalsReadFileFrame::CalsReadFileFrame(Pixa::DataStreamInterface* stream, bool ownFile,
                                     std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_stream(stream), m_ownFile(ownFile), m_correlations(std::move(correlations))
{
    // Once the header is read, a caller's stream stands at the first byte of image data, where
    // CalsRowIterator::start() expects it.
    toFileStart(m_stream, m_ownFile);
    // A short header keeps the defaults of what it lacks.
    readFully(m_stream, m_header.block(), CalsHeader::kBlockBytes);
    int pixels = 0;
    int lines = 0;
    m_header.rpelcnt(pixels, lines);
    // Both numbers are taken or neither: a width of 1728 with 0 lines leaves both members as they
    // were.
    if (pixels >= 1 && pixels <= kMostReadPixels && lines >= 1 && lines <= kMostReadPixels) {
        m_pixelsPerLine = pixels;
        m_lines = lines;
    }
    // The side files are given the image size, height first, so this has to follow the parsing of
    // the header.
    PixaFormats::readSideFiles(m_correlations.get(), {m_lines, m_pixelsPerLine});
}

CalsReadFileFrame::~CalsReadFileFrame() = default;

int CalsReadFileFrame::frameNumber()
{
    return 0;
}

void CalsReadFileFrame::getSize(int& height, int& width)
{
    height = m_lines;
    width = m_pixelsPerLine;
}

int CalsReadFileFrame::dataModelType()
{
    return Pixa::DataModelAttributes::kBitonalModel;
}

Pixa::DataModelAttributes::PixelType CalsReadFileFrame::pixelType()
{
    return Pixa::DataModelAttributes::kOneBit;
}

int CalsReadFileFrame::bitsPerPixel()
{
    return 1;
}

int CalsReadFileFrame::orientation()
{
    int rotation = 0;
    int secondAngle = 0;
    m_header.rorient(rotation, secondAngle);
    // Only a second angle of exactly 90 counts as mirrored. Angles 0 and 270 give 0, 0 and 90 give
    // 2, and 90 and 90 give 4. A rotation that is not one of the four quarter turns gives 0
    // whatever the second angle.
    const bool mirrored = secondAngle == 90;
    switch (rotation) {
    case 0: return mirrored ? 2 : 0;
    case 90: return mirrored ? 4 : 6;
    case 180: return mirrored ? 1 : 3;
    case 270: return mirrored ? 7 : 5;
    default: return 0;
    }
}

int CalsReadFileFrame::numPaletteEntries()
{
    return 0;
}

void CalsReadFileFrame::getPalette(int, unsigned char*) {}

Pixa::RowIteratorInterface* CalsReadFileFrame::createRowIterator()
{
    // Iterators of one frame share its stream and its position, so two of them cannot be run side
    // by side.
    return new CalsRowIterator(m_stream, m_ownFile, m_pixelsPerLine, m_lines);
}

bool CalsReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* CalsReadFileFrame::createPropertySetIterator()
{
    // The seven texts and the density make up the 8; valid correlations are appended after them.
    Pixa::FormatCodecPropertySetIterator* set = PixaFormats::makeCalsPropertySet(m_header, 8);
    PixaFormats::appendValidCorrelations(m_correlations.get(), *set);
    return set;
}

Pixa::FormatCodecPropertyInterface* CalsReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    return PixaFormats::calsPropertyByName(m_header, name);
}

Pixa::FormatCodecPropertyInterface* CalsReadFileFrame::getPropertyByKind(int propertyId)
{
    if (propertyId == Pixa::FormatCodecPropertyInterface::kCorrelationId)
        return PixaFormats::firstValidCorrelation(m_correlations.get());
    return PixaFormats::calsPropertyByKind(m_header, propertyId);
}

// A row takes whole bytes: 1728 pixels need 216, 1729 need 217. The frame's limit of 999999 pixels
// keeps the sum far from overflow.
CalsRowIterator::CalsRowIterator(Pixa::DataStreamInterface* stream, bool ownFile, int32_t pixelsPerLine,
                                 int32_t lines)
    : m_stream(stream),
      m_ownFile(ownFile),
      m_pixelsPerLine(pixelsPerLine),
      m_lines(lines),
      m_rowBytes((pixelsPerLine + 7) / 8)
{
}

CalsRowIterator::~CalsRowIterator() = default;

int CalsRowIterator::bytesPerRow()
{
    return m_rowBytes;
}

// m_row is empty before start() and after finish(), so a read at those times fails like one of a
// damaged row.
void CalsRowIterator::readRow(Pixa::DataBuffer& row)
{
    // A row the data ends before, or that a bad code word damaged, is not the file's: the
    // read fails rather than show paper or garbage for it.
    if (m_row.empty() || !m_rowDecoded || !row.data())
        PixaFormats::throwCorruptImage();
    // Copies the smaller of the two sizes. A longer buffer keeps its remaining bytes, and a
    // negative size copies nothing.
    std::memcpy(row.data(), m_row.data(), size_t(std::clamp(row.numBytes(), 0, m_rowBytes)));
}

bool CalsRowIterator::nextRow()
{
    // Returns true even when no row was decoded; the caller learns of it from readRow(). With 3
    // lines, start() decodes row 0, two calls decode rows 1 and 2, and a third leaves m_rowDecoded
    // false without touching the decoder.
    ++m_rowIndex;
    // Past the last row lies the end of the block, not a row.
    m_rowDecoded = m_decoder && m_rowIndex < m_lines && m_decoder->decodeRows(m_row.data(), m_rowBytes);
    return true;
}

int CalsRowIterator::numRows()
{
    return m_lines;
}

int CalsRowIterator::rowLength()
{
    return m_pixelsPerLine;
}

void CalsRowIterator::start()
{
    m_rowIndex = 0;
    m_rowDecoded = false;
    // An image without a size gets neither row buffer nor decoder, so nextRow() decodes nothing
    // and readRow() throws.
    if (m_lines < 1 || m_pixelsPerLine < 1)
        return;
    m_row.assign(size_t(m_rowBytes), 0);
    if (m_ownFile) {
        // The image data follows the header.
        toFileStart(m_stream, true);
        // The bytes are read only to move the stream past the header and are then dropped. A
        // caller's stream skips this, since the frame has already consumed its header.
        std::vector<uint8_t> header(CalsHeader::kBlockBytes);
        readFully(m_stream, header.data(), CalsHeader::kBlockBytes);
    }
    // A fresh decoder on each start keeps no state from an earlier pass. It has to know the row
    // width and have its stream before the first decodeRows().
    m_decoder.reset(newCCITTDecoder());
    m_decoder->init(2, 1, m_pixelsPerLine);
    m_decoder->attachStream(m_stream);
    // The first row is decoded here, so readRow() can be called before any nextRow().
    m_rowDecoded = m_decoder->decodeRows(m_row.data(), m_rowBytes);
}

void CalsRowIterator::finish()
{
    // Emptying the buffer makes later reads throw until start() runs again; clear() alone would
    // keep the memory allocated.
    m_row.clear();
    m_row.shrink_to_fit();
    m_decoder.reset();
}
