#pragma once
// A GIF file opened for reading and its one frame: the first image of the file as an
// 8-bit palette image, with the image's side-file correlations; and the frame's rows.

#include "formats/framework/export.h"
#include "formats/framework/read_file.h"
#include "formats/raster/gif/gif_lzw_reader.h"

#include <memory>
#include <vector>

class TEV_FORMATS_API GifReadFile : public PixaFormats::CommonReadFile {
public:
    GifReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~GifReadFile() override;

    // The first image (any index), owned by the caller; it takes over the correlations.
    // Null when the file is not open or holds no image the decoder can read.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;
};

class TEV_FORMATS_API GifReadFileFrame : public Pixa::ReadImageFileFrameInterface {
public:
    // On the read file's open file (borrowed: the frame must not outlive it), whose
    // reader has opened.
    GifReadFileFrame(const PixaFormats::FileHandle& file, std::unique_ptr<PixaFormats::GifLzwReader> reader,
                     std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~GifReadFileFrame() override;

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
    const PixaFormats::FileHandle& m_file;
    std::unique_ptr<PixaFormats::GifLzwReader> m_reader;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
};

// Rows of the first image in display order, whether the file interlaces them or not.
class TEV_FORMATS_API GifRowIterator : public Pixa::RowIteratorInterface {
public:
    // The reader has opened on the read file's file.
    explicit GifRowIterator(std::unique_ptr<PixaFormats::GifLzwReader> reader);
    ~GifRowIterator() override;

    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

private:
    std::unique_ptr<PixaFormats::GifLzwReader> m_reader;
    int m_currentRow = 0;
    std::vector<uint8_t> m_row;
};
