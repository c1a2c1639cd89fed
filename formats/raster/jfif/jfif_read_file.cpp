/*
 * Opens a JPEG from a named file or a data stream and reads its header once, with a decompressor
 * that lives only for that. The result is kept in m_header, and whether it is there decides if the
 * file reports a frame and hands one out. Row iterators come back later through channelFromStart
 * to decode the image from its beginning.
 */
#include "formats/raster/jfif/jfif_read_file.h"

#include "formats/raster/jfif/jfif_library_p.h"
#include "formats/raster/jfif/jfif_read_file_frame.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>

using PixaFormats::JfifByteChannel;
using PixaFormats::JfifDecompressor;

namespace {

// Expects the output space libjpeg picks by default while reading the header. CMYK, which it also
// picks for YCCK, falls under the default case and counts as colour, because the row iterator
// converts ink to red, green and blue.
int dataModelOf(J_COLOR_SPACE space)
{
    switch (space) {
    case JCS_UNKNOWN:
        return 0;
    case JCS_GRAYSCALE:
        return Pixa::DataModelAttributes::kGrayModel;
    default:
        return Pixa::DataModelAttributes::kRgbModel;
    }
}

void describe(jpeg_decompress_struct& info, JfifHeader& header)
{
    // JDIMENSION is unsigned; the clamp keeps the conversion to int32_t from turning negative.
    header.width = int32_t(std::min<JDIMENSION>(info.image_width, INT32_MAX));
    header.height = int32_t(std::min<JDIMENSION>(info.image_height, INT32_MAX));
    header.dataModelType = dataModelOf(info.out_color_space);
    // JFIF density units: 1 dots per inch, 2 dots per centimetre.
    header.units = info.density_unit == 1 ? 2 : info.density_unit == 2 ? 1 : 0;
    header.xDensity = info.X_density;
    header.yDensity = info.Y_density;
    // Units 0 with 1 by 1 is what libjpeg reports without a JFIF header, so it gives no property.
    // Units 0 with 2 by 1 is a pixel aspect ratio and is kept; unit 1 with 72 by 72 becomes a
    // density of 72 by 72 in units 2, inches.
    const bool meaningful = info.density_unit != 0 || info.X_density != 1 || info.Y_density != 1;
    if (meaningful && info.X_density != 0 && info.Y_density != 0)
        header.properties.append(JfifDensity(info.X_density, info.Y_density, header.units));
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_COM)
            continue;
        // Marker data has no terminating zero and belongs to the decompressor, so it is copied
        // into a string first. The length passed on counts the terminator: 5 bytes of comment give
        // 6.
        const int length = int(std::min<unsigned>(marker->data_length, JfifComment::kMaxReadLength));
        std::string text(reinterpret_cast<const char*>(marker->data), size_t(length));
        header.properties.append(JfifComment(Pixa::StringBuffer(length + 1, text.c_str(), Pixa::StringBuffer::kAscii)));
    }
}

}  // namespace

JfifReadFile::JfifReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                           std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations)
    : m_codec(codec), m_specifier(file), m_correlations(std::move(correlations))
{
    if (PixaFormats::namesRealFile(file))
        m_file = PixaFormats::FileHandle::openForReading(PixaFormats::nativePath(file));
    if (m_file.isOpen())
        readHeader();
}

JfifReadFile::JfifReadFile(Pixa::ImageFormatCodec* codec, Pixa::DataStreamInterface* stream)
    : m_codec(codec), m_specifier(Pixa::AsciiStringBuffer(""), Pixa::FileSpecifier::kNone), m_stream(stream)
{
    if (m_stream)
        readHeader();
}

// The stream is closed but not deleted, so it must still exist when the read file goes.
JfifReadFile::~JfifReadFile()
{
    if (m_stream)
        m_stream->close();
}

void JfifReadFile::readHeader()
{
    JfifByteChannel channel;
    channel.file = m_file.isOpen() ? &m_file : nullptr;
    channel.stream = m_stream;
    try {
        JfifDecompressor decompressor(channel);
        decompressor.readHeader();
        // Filled apart and moved into place only when complete, so an exception on the way leaves
        // m_header null and not half described.
        auto header = std::make_unique<JfifHeader>();
        describe(decompressor.info(), *header);
        m_header = std::move(header);
    } catch (Pixa::PIXAException* e) {
        // Not a JPEG, or a header libjpeg refuses: a file without frames.
        delete e;
    }
}

// File reads are positioned and need no rewinding. Decompressors on a stream share its one
// position, so only one can decode at a time. The channel points into this object and must not
// outlive it.
std::optional<JfifByteChannel> JfifReadFile::channelFromStart()
{
    JfifByteChannel channel;
    if (m_file.isOpen())
        channel.file = &m_file;
    else if (m_stream && m_stream->rewind())
        channel.stream = m_stream;
    else
        return std::nullopt;
    return channel;
}

Pixa::ImageFormatCodec* JfifReadFile::formatCodec()
{
    return m_codec;
}

const Pixa::FileSpecifier& JfifReadFile::fileSpecifier() const
{
    return m_specifier;
}

int JfifReadFile::numFiles()
{
    return 1;
}

Pixa::FileSpecifier JfifReadFile::getFile(int)
{
    return m_specifier;
}

int JfifReadFile::numFrames()
{
    return m_header ? 1 : 0;
}

Pixa::ReadImageFileFrameInterface* JfifReadFile::openFrame(int index)
{
    return index == 0 && m_header ? new JfifReadFileFrame(*this) : nullptr;
}
