#pragma once
// Reading a MrSID file: the kit's file image, owned by the read file, serves one frame of
// 8-bit gray or RGB rows (RGB in 32-bit pixels), reduced sizes at the file's levels, the
// image's own georeference and its side-file correlations.

#include "formats/framework/export.h"
#include "formats/framework/read_file.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/sub_sampling_interface.h"

#include <cstdint>
#include <memory>

namespace Nimbrel {
class SidFileImage;
}  // namespace Nimbrel

class TEV_FORMATS_API MrSidReadFile final : public PixaFormats::CommonReadFile {
public:
    // Opens the kit's image; a file the kit refuses leaves the read file without a frame.
    MrSidReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                  std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~MrSidReadFile() override;

    int numFrames() override;
    // A new frame over the image (any index); null when the kit did not open the file.
    // Frames borrow the image and the correlations, so any number can be opened.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    std::unique_ptr<Nimbrel::SidFileImage> m_image;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
};

class TEV_FORMATS_API MrSidReadFileFrame final : public Pixa::ReadImageFileFrameInterface,
                                                 public Pixa::SubSamplingInterface {
public:
    // The image and the correlations stay the read file's.
    MrSidReadFileFrame(Nimbrel::SidFileImage& image, Pixa::FormatCodecPropertySetIterator* correlations);
    ~MrSidReadFileFrame() override;

    int frameNumber() override;
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int orientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    // Gray or RGB rows, each iterator with a navigator of its own; null for other colour
    // spaces and when the kit fails.
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    // The image's correlation and the valid side-file ones; null when there is none.
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    // Kind 7: the image's correlation, else the first valid side-file one.
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

    // The levels nearest the wanted size: both equal to it at an exact level, else the
    // level just smaller and the one above it. Always true.
    bool nearestSubSampling(const Pixa::Size& fullSize, const Pixa::Size& wanted, Pixa::Size& below,
                            Pixa::Size& atLeast) override;

private:
    Nimbrel::SidFileImage& m_image;
    Pixa::FormatCodecPropertySetIterator* m_correlations;
    int32_t m_bitsPerPixel = 64;
    int32_t m_dataModel = 0;
    int32_t m_pixelType = 0;
};
