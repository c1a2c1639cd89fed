#include "formats/raster/tiff/tiff_write_file.h"

#include "formats/framework/correlation_set.h"
#include "formats/framework/file_handle.h"
#include "formats/raster/tiff/tiff_row_packing_p.h"
#include "formats/raster/tiff/tiff_tile_row_writer_p.h"
#include "formats/raster/tiff/tiff_write_file_frame.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

using PixaFormats::throwWriterError;
using PixaFormats::WriterError;

namespace {

// The row buffer a frame's rows pass through: room for what the iterator delivers and
// what the output takes, at least; 0 when that is more than a row buffer (whose size is
// an int) can hold.
size_t rowBufferBytes(Pixa::RowIteratorInterface& rows, size_t outputBytes)
{
    const size_t bytes = std::max(outputBytes, size_t(std::max(rows.bytesPerRow(), 0)));
    return bytes <= size_t(INT_MAX) - 7 ? (bytes + 7) & ~size_t(7) : 0;
}

enum class RowsOutcome { kWritten, kRefused, kStopped };

// Pulls every row of the iterator, repacks it and hands it on, until the output refuses a
// row or the iterator asks to stop. Rows are pulled only while there are rows.
template <class Write>
RowsOutcome writeRows(Pixa::RowIteratorInterface& rows, size_t bufferBytes,
                      const PixaFormats::TiffPrepareRow* preparer, Write write)
{
    Pixa::DataBuffer row(static_cast<int>(bufferBytes));
    const int count = rows.numRows();
    RowsOutcome outcome = RowsOutcome::kWritten;
    rows.start();
    for (int i = 0; i < count && outcome == RowsOutcome::kWritten; ++i) {
        rows.readRow(row);
        if (preparer)
            preparer->prepare(row.data());
        if (!write(uint32_t(i), row.data()))
            outcome = RowsOutcome::kRefused;
        else if (i + 1 < count && !rows.nextRow())
            outcome = RowsOutcome::kStopped;
    }
    rows.finish();
    return outcome;
}

}  // namespace

TiffWriteFile::TiffWriteFile(Pixa::ImageFormatCodec* codec) : CommonWriteFile(codec) {}

TiffWriteFile::~TiffWriteFile()
{
    // The last directory is written as the TIFF closes, before the base class decides
    // whether the output is kept. A frame that failed or was abandoned after complete
    // ones would leave a broken last directory; it is taken out of the chain.
    const bool strayDirectory = m_tif && m_framesWritten > 0 && m_frameBegun;
    m_tif.reset();
    if (strayDirectory)
        dropDirectory(m_framesWritten + 1);
}

void TiffWriteFile::dropDirectory(int directory)
{
    const int descriptor = ::fcntl(output().descriptor(), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return;
    const PixaFormats::TiffHandle tif = PixaFormats::updateTiff(descriptor, PixaFormats::nativePath(fileSpecifier()));
    if (tif && TIFFNumberOfDirectories(tif.get()) >= tdir_t(directory))
        TIFFUnlinkDirectory(tif.get(), tdir_t(directory));
}

bool TiffWriteFile::openFile(const Pixa::FileSpecifier& file)
{
    if (m_tif || !CommonWriteFile::openFile(file))
        return false;
    const int descriptor = ::fcntl(output().descriptor(), F_DUPFD_CLOEXEC, 0);
    if (descriptor >= 0)
        m_tif = PixaFormats::writeTiff(descriptor, PixaFormats::nativePath(file));
    return m_tif != nullptr;
}

Pixa::WriteImageFileFrameInterface* TiffWriteFile::createFrame()
{
    if (!m_tif || m_failed)
        return nullptr;
    if (m_directoryPending) {
        if (!TIFFWriteDirectory(m_tif.get()))
            return nullptr;
        m_directoryPending = false;
    }
    m_frameBegun = true;
    return new TiffWriteFileFrame(m_tif.get(), outputCorrelations());
}

int TiffWriteFile::writeFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows)
{
    if (!frame || !rows)
        throwWriterError(WriterError::kNullParameter);
    auto* tiffFrame = dynamic_cast<TiffWriteFileFrame*>(frame);
    if (!tiffFrame || !m_tif || tiffFrame->tif() != m_tif.get() || m_directoryPending)
        throwWriterError(WriterError::kInvalidFrameAttributes);
    if (!tiffFrame->isComplete())
        throwWriterError(WriterError::kRequiredPropertiesNotSet);
    if (rows->numRows() < 1 || rows->rowLength() < 1)
        throwWriterError(WriterError::kInvalidRowIteratorDimensions);
    if (rows->numRows() != tiffFrame->height() || rows->rowLength() != tiffFrame->width())
        throwWriterError(WriterError::kRowIteratorMismatch);
    // The rows must hold at least what the directory stores of each pixel.
    const int stored = tiffFrame->writtenBits();
    const int source = tiffFrame->bitsPerPixel();
    if (stored <= 0 || source <= 0 || stored > source)
        throwWriterError(WriterError::kParametersMismatch);

    TIFF* tif = m_tif.get();
    // Strips of about 8 KB, as libtiff's own tools write them, unless the frame's
    // properties chose an organization: each strip goes to the file as its rows arrive,
    // where one strip of the whole image would be held until the end. JPEG data stays in
    // one strip, as it does when strips are asked for.
    uint32_t rowsPerStrip = 0;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsTiled(tif) && !TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) && compression != COMPRESSION_JPEG)
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    const size_t width = size_t(tiffFrame->width());
    const auto preparer = PixaFormats::makeRowPreparer(source, stored, width, tiffFrame->invertsSamples());
    const size_t sourceRowBytes = (size_t(source) * width + 7) / 8;
    const bool tiled = TIFFIsTiled(tif);
    const tmsize_t scanline = tiled ? 0 : TIFFScanlineSize(tif);
    // Rows too long for a row buffer fail the frame before anything is made for them.
    const size_t bufferBytes = rowBufferBytes(*rows, std::max(sourceRowBytes, size_t(std::max<tmsize_t>(scanline, 0))));
    RowsOutcome outcome = RowsOutcome::kRefused;
    if (bufferBytes == 0) {
        outcome = RowsOutcome::kRefused;
    } else if (tiled) {
        PixaFormats::TiffTileRowWriter tiles(tif, stored);
        if (tiles.isReady())
            outcome = writeRows(*rows, bufferBytes, preparer.get(),
                                [&](uint32_t, const uint8_t* row) { return tiles.addRow(row); });
        if (outcome == RowsOutcome::kWritten && !tiles.finish())
            outcome = RowsOutcome::kRefused;
    } else if (scanline > 0) {
        outcome = writeRows(*rows, bufferBytes, preparer.get(),
                            [&](uint32_t i, uint8_t* row) { return TIFFWriteScanline(tif, row, i, 0) >= 0; });
    }
    // The rows' last strip and the writes gathered behind them go to the file now, so that
    // a file that refuses them fails this frame rather than pass unnoticed at the close.
    if (outcome == RowsOutcome::kWritten && !(TIFFFlushData(tif) && PixaFormats::flushWrittenTiff(tif)))
        outcome = RowsOutcome::kRefused;
    // A stopped frame is abandoned as a failed one is: no further frames, and its
    // directory never joins the file.
    if (outcome != RowsOutcome::kWritten)
        m_failed = true;
    if (outcome == RowsOutcome::kStopped)
        return 0;
    if (outcome == RowsOutcome::kRefused)
        throwWriterError(WriterError::kWriteFailed);

    ++m_framesWritten;
    m_directoryPending = true;
    m_frameBegun = false;
    setFrameWritten();
    PixaFormats::writeSideFiles(tiffFrame->correlationsToWrite(), tiffFrame->height(), tiffFrame->width(),
                                tiffFrame->bitsUsed());
    return m_framesWritten;
}
