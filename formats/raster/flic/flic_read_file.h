#pragma once
// A FLIC file opened for reading and its one frame: the animation's first frame, decoded
// when the frame is built, as an 8-bit palette image; and the frame's rows.

#include "formats/framework/export.h"
#include "formats/framework/read_file.h"
#include "formats/raster/flic/flic_decoder_p.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>

class TEV_FORMATS_API FlicReadFile : public PixaFormats::CommonReadFile {
public:
    FlicReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                 std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~FlicReadFile() override;

    // 1 when the header was read and counts frames, else 0: only the first is read.
    int numFrames() override;
    // Frame 0, owned by the caller; null for other indexes and for a damaged file.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    std::optional<PixaFormats::FlicHeader> m_header;
};

class TEV_FORMATS_API FlicReadFileFrame : public Pixa::ReadImageFileFrameInterface {
public:
    explicit FlicReadFileFrame(PixaFormats::FlicImage image);
    ~FlicReadFileFrame() override;

    int frameNumber() override;
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int orientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

private:
    std::shared_ptr<const PixaFormats::FlicImage> m_image;
};

// Rows of a decoded frame; the iterator shares the image, so it may outlive the frame.
class TEV_FORMATS_API FlicRowIterator : public Pixa::RowIteratorInterface {
public:
    explicit FlicRowIterator(std::shared_ptr<const PixaFormats::FlicImage> image);
    ~FlicRowIterator() override;

    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

private:
    std::shared_ptr<const PixaFormats::FlicImage> m_image;
    int m_currentRow = 0;
};

class TEV_FORMATS_API FlicPropertySetIterator : public Pixa::FormatCodecPropertySetIterator {};
