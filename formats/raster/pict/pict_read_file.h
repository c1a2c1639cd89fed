#pragma once
// A PICT file opened for reading: one frame, the picture's bitmaps composed into one
// raster of palette indexes (8 bits) or red, green, blue and alpha bytes (24 bits).

#include "formats/framework/export.h"
#include "formats/framework/read_file.h"
#include "formats/raster/pict/pict_parser.h"

#include <memory>

class TEV_FORMATS_API PictReadFile : public PixaFormats::CommonReadFile {
public:
    // Takes over the side-file correlations (null when there are none).
    PictReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                 std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~PictReadFile() override;

    // The frame (any index), owned by the caller; it takes over the correlations. A
    // picture without usable bitmaps gives a 0 x 0 frame.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;
};

class TEV_FORMATS_API PictReadFileFrame : public Pixa::ReadImageFileFrameInterface {
public:
    // Takes over the parser and the correlations (null when there are none), and has the
    // correlations read their side files for the picture's size.
    PictReadFileFrame(std::unique_ptr<PictParser> parser,
                      std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~PictReadFileFrame() override;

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
    std::unique_ptr<PictParser> m_parser;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
};

class TEV_FORMATS_API PictRowIterator : public Pixa::RowIteratorInterface {
public:
    // On the frame's parser, which must outlive the iterator.
    explicit PictRowIterator(PictParser& parser);
    ~PictRowIterator() override;

    // width bytes (depth 8) or four times the width (depth 24).
    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

private:
    PictParser& m_parser;
    int32_t m_width;
    int32_t m_height;
    int32_t m_row = 0;
    int32_t m_bytesPerRow;
};
