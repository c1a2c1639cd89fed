#pragma once
// A PNG opened for reading, by name or on a data stream. Its one frame describes the
// header libpng read when the file was opened; every row iterator decodes the image with
// a libpng reader of its own, so the rows can be read as often as a caller asks. A file's
// texts are read the first time a caller asks for them, and kept: they may be megabytes
// that most opens never show. (A stream's are read with its header, as it may not go
// back.)

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>

namespace PixaFormats {
class PngDecoder;
}

class TEV_FORMATS_API PngReadFile : public Pixa::ReadImageFileInterface {
public:
    // A file that cannot be opened, is no PNG or has a header libpng refuses has no
    // frames. Takes over the side-file correlations (null when there are none).
    PngReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    // On a stream open for reading, from where it stands; the stream is closed when the
    // read file goes.
    PngReadFile(Pixa::ImageFormatCodec* codec, Pixa::DataStreamInterface* stream);
    ~PngReadFile() override;

    Pixa::ImageFormatCodec* formatCodec() override;
    const Pixa::FileSpecifier& fileSpecifier() const override;
    int numFiles() override;
    Pixa::FileSpecifier getFile(int index) override;
    // 1 once the header was read, else 0.
    int numFrames() override;
    // A new frame for index 0, owned by the caller, which must not outlive the read file.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

    // The header as libpng read it; null when there is none.
    const PixaFormats::PngDecoder* header() const { return m_header.get(); }
    // The header with the file's texts; the one without them when they cannot be read.
    const PixaFormats::PngDecoder* headerWithTexts();
    // A new reader at the start of the PNG with its header read, for a row iterator;
    // null when the stream cannot go back to its start.
    std::unique_ptr<PixaFormats::PngDecoder> openDecoder();
    Pixa::FormatCodecPropertySetIterator* correlations() const { return m_correlations.get(); }

private:
    void readHeader();

    Pixa::ImageFormatCodec* m_codec;
    Pixa::FileSpecifier m_specifier;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
    PixaFormats::FileHandle m_file;
    Pixa::DataStreamInterface* m_stream = nullptr;
    std::unique_ptr<PixaFormats::PngDecoder> m_header;
    std::unique_ptr<PixaFormats::PngDecoder> m_headerWithTexts;
    bool m_textsRead = false;
};
