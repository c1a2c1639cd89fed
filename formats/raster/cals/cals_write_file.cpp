/*
 * Writes a one-bit image as a header block followed by Group 4 data. The frame gathers size and
 * properties in its header. writeFrame then checks the frame against the row iterator, writes the
 * header and has encodeRows pull the rows through the encoder. Header and image bytes both pass
 * through write, which sends them to the caller's stream or to the file at a running offset. The
 * output counts as written only once its last byte has been accepted.
 */
#include "formats/raster/cals/cals_write_file.h"

#include "formats/framework/ccitt_coder.h"
#include "formats/framework/correlation_set.h"
#include "formats/framework/module_functions.h"
#include "formats/raster/cals/cals_properties.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <vector>

using PixaFormats::WriterError;
using PixaFormats::throwWriterError;

namespace {

// The header's fields are six digits wide.
constexpr int32_t kMostWrittenPixels = 999999;

// The most a Group 4 row can take: each coding step covers at least one pixel with at
// most a horizontal code and two runs (3 + 8 + 13 bits), rounded up to three bytes.
int64_t worstRowBytes(int32_t pixelsPerLine)
{
    return ccittWorstCaseBytes(pixelsPerLine, 1);
}

}  // namespace

CalsWriteFile::CalsWriteFile(Pixa::ImageFormatCodec* codec) : CommonWriteFile(codec) {}

CalsWriteFile::CalsWriteFile(Pixa::ImageFormatCodec* codec, Pixa::DataStreamInterface* stream)
    : CommonWriteFile(codec), m_stream(stream)
{
}

CalsWriteFile::~CalsWriteFile() = default;

Pixa::WriteImageFileFrameInterface* CalsWriteFile::createFrame()
{
    return new CalsWriteFileFrame(outputCorrelations());
}

bool CalsWriteFile::openFile(const Pixa::FileSpecifier& file)
{
    return !m_stream && CommonWriteFile::openFile(file);
}

bool CalsWriteFile::write(const uint8_t* bytes, int32_t count)
{
    if (count == 0)
        return true;
    if (m_stream)
        return m_stream->write(count, bytes);
    if (!output().writeAt(m_offset, bytes, size_t(count)))
        return false;
    // The offset moves only after a successful write, so it always equals the number of bytes put
    // into the file.
    m_offset += count;
    return true;
}

bool CalsWriteFile::encodeRows(int32_t pixelsPerLine, int32_t lines, Pixa::RowIteratorInterface& rows)
{
    std::unique_ptr<CCITTEncoder> encoder(newCCITTEncoder());
    encoder->init(2, 1, 0, pixelsPerLine);
    // Room for two rows at their worst and some more, written out whenever the next row
    // might not fit: the encoder can never run out of room.
    const int64_t worstRow = worstRowBytes(pixelsPerLine);
    // After the flush test below, pending is at most worstRow + 65536, which leaves worstRow bytes
    // free for the next row. At three bytes a pixel, the 999999 pixels writeFrame allows need
    // about 6 MB here, well inside the int32_t passed to the encoder.
    std::vector<uint8_t> out(size_t(2 * worstRow + 65536));
    encoder->setOutput(out.data(), int32_t(out.size()));
    // One bit per pixel, rounded up to whole bytes: 1001 pixels take 126.
    Pixa::DataBuffer row((pixelsPerLine + 7) / 8);
    // Cleared so that bytes the iterator leaves alone in the first row still have a defined value.
    std::fill(row.data(), row.data() + row.numBytes(), 0);
    int64_t pending = 0;
    rows.start();
    for (int32_t y = 0; y < lines; ++y) {
        rows.readRow(row);
        // The iterator is moved on after every row, the last one too; only a stop
        // before the last row ends the image.
        if (!rows.nextRow() && y + 1 < lines) {
            rows.finish();
            // The rows still pending are dropped. writeFrame turns this into 0 and returns before
            // the output is marked as written.
            return false;
        }
        int32_t written = 0;
        if (!encoder->encodeRows(row.data(), row.numBytes(), written))
            throwWriterError(WriterError::kWriteFailed);
        pending += written;
        if (pending + worstRow > int64_t(out.size())) {
            if (!write(out.data(), int32_t(pending)))
                throwWriterError(WriterError::kWriteFailed);
            // The encoder's place in the buffer and pending must go back together, because the
            // next flush again writes from the start of out.
            encoder->rewindOutput();
            pending = 0;
        }
    }
    rows.finish();
    int32_t written = 0;
    // The encoder's closing bytes land behind the rows still pending, so one last write takes
    // both.
    encoder->finish(written);
    if (!write(out.data(), int32_t(pending + written)))
        throwWriterError(WriterError::kWriteFailed);
    return true;
}

int CalsWriteFile::writeFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows)
{
    // All checks on the frame and the iterator come before the first byte is written and before
    // m_frameWritten is set, so a call they reject uses nothing up.
    if (!frame || !rows)
        throwWriterError(WriterError::kNullParameter);
    // A frame made by another codec gives null here and is refused, since only this class carries
    // the CALS header.
    auto* calsFrame = dynamic_cast<CalsWriteFileFrame*>(frame);
    if (!calsFrame)
        throwWriterError(WriterError::kInvalidFrameAttributes);
    if (!calsFrame->isComplete())
        throwWriterError(WriterError::kRequiredPropertiesNotSet);
    const int32_t pixels = rows->rowLength();
    const int32_t lines = rows->numRows();
    // The header cannot describe more than six digits of pixels or lines.
    if (pixels < 1 || lines < 1 || pixels > kMostWrittenPixels || lines > kMostWrittenPixels)
        throwWriterError(WriterError::kInvalidRowIteratorDimensions);
    // The header was filled from the frame's size while the rows come from the iterator. If the
    // two differed, the header would describe another image than the data behind it.
    if (pixels != calsFrame->width() || lines != calsFrame->height())
        throwWriterError(WriterError::kRowIteratorMismatch);
    if (m_frameWritten)
        PixaFormats::throwMultipleFrames("Cals");
    // Set before any output, so that after a stop or a failed write a second call throws instead
    // of adding another header behind a partial image.
    m_frameWritten = true;
    if (m_stream)
        m_stream->open(Pixa::DataStreamInterface::kWrite);
    else if (!output().isOpen())
        throwWriterError(WriterError::kWriteFailed);
    if (!write(calsFrame->header().block(), CalsHeader::kBlockBytes))
        throwWriterError(WriterError::kWriteFailed);
    if (!encodeRows(pixels, lines, *rows))
        return 0;
    if (m_stream)
        m_stream->close();
    // Reached only when header and rows are out. Every earlier exit skips it, which is how an
    // incomplete file comes to be removed.
    setFrameWritten();
    PixaFormats::writeSideFiles(calsFrame->correlationsToWrite(), lines, pixels, 1);
    return 1;
}

CalsWriteFileFrame::CalsWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : CommonWriteFileFrame(std::move(correlations))
{
}

CalsWriteFileFrame::~CalsWriteFileFrame() = default;

void CalsWriteFileFrame::setSize(int height, int width)
{
    CommonWriteFileFrame::setSize(height, width);
    // The header takes the width first, the reverse of this method's own order.
    m_header.setRPelCnt(width, height);
}

void CalsWriteFileFrame::setDataModelType(int type)
{
    if (type != Pixa::DataModelAttributes::kBitonalModel)
        throwWriterError(WriterError::kInvalidColorModel);
    m_dataModelType = type;
}

void CalsWriteFileFrame::setBitsPerPixel(int bits)
{
    if (bits != 1)
        throwWriterError(WriterError::kInvalidBitsPerPixel);
    m_bitsPerPixel = bits;
}

void CalsWriteFileFrame::setBitsUsed(int bits)
{
    if (bits != 1)
        throwWriterError(WriterError::kInvalidBitsPerPixel);
    m_bitsUsed = bits;
}

Pixa::FormatCodecPropertySetIterator* CalsWriteFileFrame::newPropertySetIterator()
{
    Pixa::FormatCodecPropertySetIterator* set = PixaFormats::makeCalsPropertySet(m_header, 9);
    // The compatibility flag lives in the frame and not in the header, so it has to be added to
    // the header's properties separately.
    set->append(CalsCompatabilityProperty(m_compatibility));
    appendCorrelations(*set, true);
    return set;
}

Pixa::FormatCodecPropertyInterface* CalsWriteFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    Pixa::StringBuffer compatibility;
    loadResourceString(1106, compatibility);
    // This name is tried first because the header, which answers for the other names, knows
    // nothing of the flag.
    if (Pixa::stringBuffersEqual(name, compatibility))
        return new CalsCompatabilityProperty(m_compatibility);
    return PixaFormats::calsPropertyByName(m_header, name);
}

Pixa::FormatCodecPropertyInterface* CalsWriteFileFrame::getPropertyByKind(int propertyId)
{
    return PixaFormats::calsPropertyByKind(m_header, propertyId);
}

bool CalsWriteFileFrame::setProperty(const Pixa::FormatCodecPropertyInterface& property)
{
    // Any string property named by a keyword: the sets hand out plain clones of ours.
    if (const auto* text = dynamic_cast<const Pixa::FormatCodecStringProperty*>(&property)) {
        for (CalsHeader::Record record : CalsHeader::kTextRecords)
            if (PixaFormats::isCalsKeyword(text->getName(), record)) {
                Pixa::StringBuffer value;
                text->getValue(value);
                m_header.setText(record, value.c_str());
                return true;
            }
        // A string property that matches no keyword is refused here and never reaches
        // takeCorrelation.
        return false;
    }
    if (const auto* density = dynamic_cast<const CalsDensityProperty*>(&property)) {
        m_header.setRDensty(density->density());
        return true;
    }
    if (const auto* flag = dynamic_cast<const CalsCompatabilityProperty*>(&property)) {
        flag->getValue(m_compatibility);
        return true;
    }
    return takeCorrelation(property);
}

void CalsWriteFileFrame::resetProperties()
{
    for (CalsHeader::Record record : CalsHeader::kTextRecords)
        m_header.setText(record, "NONE");
    m_header.setRDensty(200);
}
