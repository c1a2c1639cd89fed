#pragma once
// A Targa file opened for reading, and its one frame: size, data model, colour map,
// orientation and side-file correlations, and its row iterator.

#include "formats/framework/export.h"
#include "formats/framework/read_file.h"
#include "formats/raster/targa/targa_header_p.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>

class TEV_FORMATS_API TargaPropertySetIterator : public Pixa::FormatCodecPropertySetIterator {
public:
    TargaPropertySetIterator();
    TargaPropertySetIterator(const TargaPropertySetIterator& other);
    ~TargaPropertySetIterator() override;
};

class TEV_FORMATS_API TargaReadFile : public PixaFormats::CommonReadFile {
public:
    TargaReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                  std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~TargaReadFile() override;

    // The frame (any index), owned by the caller; it takes over the correlations. Null
    // when the file is not open, is not a Targa file the reader decodes, or is shorter
    // than its header says.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;
};

class TEV_FORMATS_API TargaReadFileFrame : public Pixa::ReadImageFileFrameInterface {
public:
    // On the read file's open file (borrowed: the frame must not outlive it).
    TargaReadFileFrame(const PixaFormats::FileHandle& file, const PixaFormats::TargaFileHeader& header,
                       std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~TargaReadFileFrame() override;

    int frameNumber() override;
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    // From the descriptor's origin: bottom left 2, bottom right 3, top left 0, top right 1.
    int orientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

    // Whether 32-bit pixels deliver their fourth byte as alpha.
    bool hasAlpha() const { return m_header.alpha; }

private:
    const PixaFormats::FileHandle& m_file;
    PixaFormats::TargaFileHeader m_header;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
};
