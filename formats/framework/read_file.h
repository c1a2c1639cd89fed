#pragma once
// The read side every file-based codec shares: the read file keeps a copy of the
// specifier, the open file its frames borrow, and the image's side-file correlations
// until a frame takes them over. A read file whose file did not open has no frames.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>

namespace PixaFormats {

class TEV_FORMATS_API CommonReadFile : public Pixa::ReadImageFileInterface {
public:
    ~CommonReadFile() override;

    Pixa::ImageFormatCodec* formatCodec() override;
    const Pixa::FileSpecifier& fileSpecifier() const override;
    int numFiles() override;
    Pixa::FileSpecifier getFile(int index) override;
    // 1 while the file is open, 0 when it did not open.
    int numFrames() override;

protected:
    // Takes over the correlation set (which may be null) and opens the file for reading.
    CommonReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                   std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);

    const FileHandle& file() const { return m_file; }
    // Hands the correlation set over to a frame; null once handed over or when absent.
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> takeCorrelations();

private:
    Pixa::ImageFormatCodec* m_codec;
    Pixa::FileSpecifier m_specifier;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
    FileHandle m_file;
};

}  // namespace PixaFormats
