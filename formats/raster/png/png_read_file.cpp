/*
 * Parses the PNG header on opening and keeps that decoder for the frame to query; pixels come from
 * further decoders made by openDecoder, so reading rows never uses up the kept one. A named file
 * is parsed a second time, with its texts, when headerWithTexts is first called, while a stream is
 * parsed once with everything. A header that cannot be read leaves m_header null, which numFrames
 * and openFrame turn into a file without frames.
 */
#include "formats/raster/png/png_read_file.h"

#include "formats/raster/png/png_library_p.h"
#include "formats/raster/png/png_read_file_frame.h"
#include "imaging/core/values/exceptions.h"

using PixaFormats::PngDecoder;
using PixaFormats::PngInput;

PngReadFile::PngReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                         std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_codec(codec), m_specifier(file), m_correlations(std::move(correlations))
{
    if (PixaFormats::namesRealFile(file))
        m_file = PixaFormats::FileHandle::openForReading(PixaFormats::nativePath(file));
    if (m_file.isOpen())
        readHeader();
}

PngReadFile::PngReadFile(Pixa::ImageFormatCodec* codec, Pixa::DataStreamInterface* stream)
    : m_codec(codec), m_specifier(Pixa::AsciiStringBuffer(""), Pixa::FileSpecifier::kNone), m_stream(stream)
{
    if (m_stream)
        readHeader();
}

void PngReadFile::readHeader()
{
    try {
        if (m_file.isOpen()) {
            m_header = std::make_unique<PngDecoder>(std::make_unique<PngInput>(&m_file));
        } else {
            m_header = std::make_unique<PngDecoder>(std::make_unique<PngInput>(m_stream), true);
            // Keeps headerWithTexts from parsing again; it falls back to m_header, which holds a
            // stream's texts already.
            m_textsRead = true;
        }
    } catch (Pixa::PIXAException* e) {
        // Not a PNG, or a header libpng refuses: a file without frames.
        delete e;
    }
}

const PngDecoder* PngReadFile::headerWithTexts()
{
    if (!m_textsRead && m_file.isOpen()) {
        // Set before the attempt, so a file whose texts cannot be read is not parsed anew at each
        // call.
        m_textsRead = true;
        try {
            m_headerWithTexts = std::make_unique<PngDecoder>(std::make_unique<PngInput>(&m_file), true);
        } catch (Pixa::PIXAException* e) {
            delete e;
        }
    }
    return m_headerWithTexts ? m_headerWithTexts.get() : m_header.get();
}

PngReadFile::~PngReadFile()
{
    // The decoders were built on inputs over the stream, so they go before it is closed; left to
    // member destruction they would outlive the close.
    m_headerWithTexts.reset();
    m_header.reset();
    if (m_stream)
        m_stream->close();
}

std::unique_ptr<PngDecoder> PngReadFile::openDecoder()
{
    if (m_file.isOpen())
        return std::make_unique<PngDecoder>(std::make_unique<PngInput>(&m_file));
    // A stream that will not rewind gives null, which the row iterators turn into an exception.
    if (m_stream && m_stream->rewind())
        return std::make_unique<PngDecoder>(std::make_unique<PngInput>(m_stream));
    return nullptr;
}

Pixa::ImageFormatCodec* PngReadFile::formatCodec()
{
    return m_codec;
}

const Pixa::FileSpecifier& PngReadFile::fileSpecifier() const
{
    return m_specifier;
}

int PngReadFile::numFiles()
{
    return 1;
}

Pixa::FileSpecifier PngReadFile::getFile(int)
{
    return m_specifier;
}

int PngReadFile::numFrames()
{
    return m_header ? 1 : 0;
}

Pixa::ReadImageFileFrameInterface* PngReadFile::openFrame(int index)
{
    return index == 0 && m_header ? new PngReadFileFrame0(*this) : nullptr;
}
