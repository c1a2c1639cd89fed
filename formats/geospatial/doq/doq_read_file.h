#pragma once
// Reading a DOQ file: one frame of 8-bit gray or RGB rows served straight from the file
// after the keyword header, with the header's properties, its georeference and the
// image's side-file correlations.

#include "formats/framework/export.h"
#include "formats/framework/read_file.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <cstdint>
#include <memory>

class TEV_FORMATS_API DoqReadFile final : public PixaFormats::CommonReadFile {
public:
    DoqReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~DoqReadFile() override;

    // Frames 0 and 1 (answered alike) of a file the codec recognises; null otherwise.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
};

class TEV_FORMATS_API DoqReadFileFrame final : public Pixa::ReadImageFileFrameInterface {
public:
    // The file and the correlations stay the read file's.
    DoqReadFileFrame(const PixaFormats::FileHandle& file, int index,
                     Pixa::FormatCodecPropertySetIterator* correlations);
    ~DoqReadFileFrame() override;

    int frameNumber() override;
    // Lines, samples.
    void getSize(int& height, int& width) override;
    int dataModelType() override;
    Pixa::DataModelAttributes::PixelType pixelType() override;
    int bitsPerPixel() override;
    int orientation() override;
    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    // Gray rows, or RGB rows interleaved by pixel; null for any other layout.
    Pixa::RowIteratorInterface* createRowIterator() override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;

private:
    Pixa::FormatCodecPropertySetIterator* m_correlations;
    const PixaFormats::FileHandle& m_file;
    int32_t m_lines = 0;
    int32_t m_samples = 0;
    int32_t m_bitsPerPixel = 0;
    int32_t m_index;
    int64_t m_dataOffset = 0;
    int32_t m_organization = 0;
    int32_t m_dataModel = 0;
    int32_t m_pixelType = 0;
};
