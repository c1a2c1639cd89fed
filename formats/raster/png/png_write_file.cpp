/*
 * Checks that frame, rows and output fit together, then lets the frame encode itself to the stream
 * or the file. Only after a complete image is the frame marked as written, the stream closed and
 * the side files made, in that order.
 */
#include "formats/raster/png/png_write_file.h"

#include "formats/raster/png/png_library_p.h"
#include "formats/raster/png/png_write_file_frame.h"
#include "imaging/core/values/exceptions.h"

PngWriteFile::PngWriteFile(Pixa::ImageFormatCodec* codec, Pixa::DataStreamInterface* stream)
    : CommonWriteFile(codec), m_stream(stream)
{
}

PngWriteFile::~PngWriteFile() = default;

Pixa::WriteImageFileFrameInterface* PngWriteFile::createFrame()
{
    // A stream has no name for side files to go beside.
    return new PngWriteFileFrame(m_stream ? nullptr : outputCorrelations());
}

int PngWriteFile::writeFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows)
{
    auto* pngFrame = dynamic_cast<PngWriteFileFrame*>(frame);
    if (frameWritten() || !pngFrame || !rows || (!m_stream && !output().isOpen()))
        return 0;
    // The encoder loops over the frame's own height and width, so the iterator must agree with
    // them exactly.
    if (!pngFrame->isComplete() || rows->numRows() != pngFrame->height() || rows->rowLength() != pngFrame->width())
        return 0;
    PixaFormats::PngOutput out = m_stream ? PixaFormats::PngOutput(m_stream) : PixaFormats::PngOutput(&output());
    bool written = false;
    try {
        written = pngFrame->encode(out, *rows);
    } catch (Pixa::FormatCodecException* e) {
        // Exceptions are thrown as pointers, so the handler has to delete them.
        delete e;
    }
    if (!written)
        return 0;
    // Marked before the side files, so an exception from them comes after the image is recorded.
    setFrameWritten();
    if (m_stream)
        m_stream->close();
    pngFrame->writeSideFiles();
    return 1;
}
