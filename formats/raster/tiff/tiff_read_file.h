#pragma once
// A TIFF file opened for reading. Its frames are the directories that hold an image of
// their own (full-resolution images, reduced-resolution versions and pages, not
// transparency masks); frame i is the i-th of them.

#include "formats/framework/export.h"
#include "formats/raster/tiff/tiff_handle_p.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>
#include <vector>

class TEV_FORMATS_API TiffReadFile : public Pixa::ReadImageFileInterface {
public:
    // Takes over the side-file correlations (null when there are none). A file that
    // cannot be read has no frames.
    TiffReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                 std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    // Another reader of the file other reads: its directories, and clones of its
    // correlations as they stand.
    TiffReadFile(const TiffReadFile& other);
    TiffReadFile& operator=(const TiffReadFile&) = delete;
    ~TiffReadFile() override;

    Pixa::ImageFormatCodec* formatCodec() override;
    const Pixa::FileSpecifier& fileSpecifier() const override;
    int numFiles() override;
    Pixa::FileSpecifier getFile(int index) override;
    int numFrames() override;
    // A new frame for 0 <= index < numFrames(), owned by the caller; null otherwise or
    // when the directory cannot be read.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

    // The directory of frame index; -1 out of range.
    int frameDirectory(int index) const;
    // The correlations the frames borrow; null when there are none.
    Pixa::FormatCodecPropertySetIterator* correlations() const { return m_correlations.get(); }

private:
    Pixa::ImageFormatCodec* m_codec;
    Pixa::FileSpecifier m_file;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
    // The handle the directories were read through, until the first frame opened reads
    // through it. Made with the directories, so before them.
    PixaFormats::TiffHandle m_scanned;
    std::vector<int> m_frameDirectories;
};
