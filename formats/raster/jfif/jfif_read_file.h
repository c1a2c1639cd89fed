#pragma once
// A JPEG opened for reading, by name or on a data stream. The header is read when the
// file is opened; its one frame describes it, and every row iterator decodes the image
// with a decompressor of its own, so the rows can be read as often as a caller asks.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "formats/raster/jfif/jfif_properties.h"
#include "imaging/core/codec/format_codec.h"

#include <memory>
#include <optional>

namespace PixaFormats {
struct JfifByteChannel;
}

// What the header says: the size, the library's data model (0 none, 1 colour, 3 gray)
// and the density and comments as properties.
struct JfifHeader {
    int32_t width = 0;
    int32_t height = 0;
    int32_t dataModelType = 0;
    double xDensity = 1;
    double yDensity = 1;
    int32_t units = 0;  // the density's: 0 none, 1 centimetre, 2 inch
    JfifPropertySetIterator properties;
};

class TEV_FORMATS_API JfifReadFile : public Pixa::ReadImageFileInterface {
public:
    // A file that cannot be opened or whose header libjpeg refuses has no frames. Takes
    // over the side-file correlations (null when there are none).
    JfifReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                 std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    // On a stream open for reading, from where it stands; the stream is closed when the
    // read file goes.
    JfifReadFile(Pixa::ImageFormatCodec* codec, Pixa::DataStreamInterface* stream);
    ~JfifReadFile() override;

    Pixa::ImageFormatCodec* formatCodec() override;
    const Pixa::FileSpecifier& fileSpecifier() const override;
    int numFiles() override;
    Pixa::FileSpecifier getFile(int index) override;
    int numFrames() override;
    // A new frame for index 0, owned by the caller, which must not outlive the read file.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

    const JfifHeader& header() const { return *m_header; }
    Pixa::FormatCodecPropertySetIterator* correlations() const { return m_correlations.get(); }
    // Where a new decompressor reads the JPEG from its start; none when the stream
    // cannot go back to its start.
    std::optional<PixaFormats::JfifByteChannel> channelFromStart();

private:
    void readHeader();

    Pixa::ImageFormatCodec* m_codec;
    Pixa::FileSpecifier m_specifier;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
    PixaFormats::FileHandle m_file;
    Pixa::DataStreamInterface* m_stream = nullptr;
    std::unique_ptr<JfifHeader> m_header;
};
