/*
 * Writes a JPEG of one frame to the output file or a data stream. The caller gets a frame from
 * createFrame, completes it and passes it to writeFrame with the rows; the result is 1 when the
 * image was written and 0 when it was refused or failed.
 */
#include "formats/raster/jfif/jfif_write_file.h"

#include "formats/raster/jfif/jfif_library_p.h"
#include "formats/raster/jfif/jfif_write_file_frame.h"
#include "imaging/core/values/exceptions.h"

JfifWriteFile::JfifWriteFile(Pixa::ImageFormatCodec* codec, Pixa::DataStreamInterface* stream)
    : CommonWriteFile(codec), m_stream(stream)
{
}

JfifWriteFile::~JfifWriteFile() = default;

Pixa::WriteImageFileFrameInterface* JfifWriteFile::createFrame()
{
    // A stream has no name for side files to go beside.
    return new JfifWriteFileFrame(m_stream ? nullptr : outputCorrelations());
}

int JfifWriteFile::writeFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows)
{
    // A null frame or one of another type gives null here and is refused below.
    auto* jfifFrame = dynamic_cast<JfifWriteFileFrame*>(frame);
    if (frameWritten() || !jfifFrame || !rows || (!m_stream && !output().isOpen()))
        return 0;
    // A frame 480 high with an iterator of 479 rows is refused before encoding starts.
    if (!jfifFrame->isComplete() || rows->numRows() != jfifFrame->height() || rows->rowLength() != jfifFrame->width())
        return 0;
    PixaFormats::JfifByteChannel channel;
    channel.file = m_stream ? nullptr : &output();
    channel.stream = m_stream;
    try {
        if (!jfifFrame->encode(channel, *rows))
            return 0;
    } catch (Pixa::FormatCodecException* e) {
        delete e;
        return 0;
    }
    // Reached only after a successful encode: a failed one leaves the frame unmarked, the stream
    // open and the side files unwritten.
    setFrameWritten();
    if (m_stream)
        m_stream->close();
    jfifFrame->writeSideFiles();
    return 1;
}
