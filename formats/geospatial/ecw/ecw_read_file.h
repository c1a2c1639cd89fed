#pragma once
// Reading an ECW file through the ECW decoding library: one frame, gray for one band and
// RGB for three, resampled by the library to any smaller size, with the file's own
// georeference and the image's side-file correlations.

#include "formats/framework/export.h"
#include "formats/framework/read_file.h"
#include "formats/geospatial/ecw/ecw_row_iterators.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <cstdint>
#include <memory>

struct NCSFileInfo;

class TEV_FORMATS_API EcwReadFile final : public PixaFormats::CommonReadFile {
public:
    EcwReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~EcwReadFile() override;

    // The frame of the file, whatever the index; null when the library cannot open a view
    // on it or read its information. The read file keeps the correlations its frames
    // borrow, so it may open the frame any number of times.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
};

class TEV_FORMATS_API EcwReadFileFrame final : public Pixa::ReadImageFileFrameInterface,
                                               public Pixa::SubSamplingInterface {
public:
    // Takes over the open view; the correlations stay the read file's.
    EcwReadFileFrame(NCSFileView* view, const NCSFileInfo& info, Pixa::FormatCodecPropertySetIterator* correlations);
    // Closes the view.
    ~EcwReadFileFrame() override;

    int frameNumber() override;
    // Rows, columns.
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int orientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    // Gray or RGB rows over the frame's view; null for other band counts.
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    // The file's correlation, then the valid side-file correlations.
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    // Kind 7: the file's correlation when valid, else the first valid side-file one.
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

    // Any size below the full one in both directions is decoded as asked; any other
    // request gets the full size.
    bool nearestSubSampling(const Pixa::Size& fullSize, const Pixa::Size& wanted, Pixa::Size& below,
                            Pixa::Size& atLeast) override;

private:
    EcwView m_view;
    Pixa::FormatCodecPropertySetIterator* m_correlations;
    const NCSFileInfo& m_info;
    int32_t m_bitsPerPixel;
    int32_t m_dataModel;
    int32_t m_pixelType;
};
