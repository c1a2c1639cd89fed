#pragma once
// Reading a KG4 file: its size header, the strip table and the end of the image data the
// trailer points at, and the rows, strip by strip, each strip a Group 4 block.

#include "formats/framework/ccitt_coder.h"
#include "formats/framework/export.h"
#include "formats/framework/read_file.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>
#include <vector>

namespace PixaFormats {

// What a KG4 file holds, checked against the file.
struct Kg4Layout {
    int32_t lines = 0;
    int32_t pixelsPerLine = 0;
    int32_t rowsPerStrip = 0;
    std::vector<int32_t> stripOffsets;
    std::vector<int32_t> stripSizes;
};

// 0 (a KG4 file, layout filled), 2 (not KG4) or 3 (a KG4 trailer over a damaged file:
// too many directory entries, strip tables or records outside the file, strip counts
// outside 1-256, strips too few for the lines, edit counts beyond their record).
TEV_FORMATS_API int describeKg4(const FileHandle& file, Kg4Layout& layout);

}  // namespace PixaFormats

class TEV_FORMATS_API Kg4ReadFile final : public PixaFormats::CommonReadFile {
public:
    Kg4ReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~Kg4ReadFile() override;

    // 1 for a file that reads as KG4, else 0.
    int numFrames() override;
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    PixaFormats::Kg4Layout m_layout;  // filled by the check that gives m_answer
    int m_answer;
};

class TEV_FORMATS_API Kg4ReadFileFrame final : public Pixa::ReadImageFileFrameInterface {
public:
    Kg4ReadFileFrame(const Pixa::FileSpecifier& file, PixaFormats::Kg4Layout layout,
                     std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~Kg4ReadFileFrame() override;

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
    Pixa::FileSpecifier m_file;
    std::shared_ptr<PixaFormats::FileHandle> m_handle;
    PixaFormats::Kg4Layout m_layout;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
};

// Rows in order; a strip is read when its first row is, and decoded a row at a time.
class TEV_FORMATS_API Kg4RowIteratorUC_1_1 final : public Pixa::RowIteratorInterface {
public:
    Kg4RowIteratorUC_1_1(std::shared_ptr<PixaFormats::FileHandle> file, const PixaFormats::Kg4Layout& layout);
    ~Kg4RowIteratorUC_1_1() override;

    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

private:
    std::shared_ptr<PixaFormats::FileHandle> m_file;
    const PixaFormats::Kg4Layout m_layout;
    int32_t m_rowBytes;
    int32_t m_row = 0;
    int32_t m_strip = -1;        // the strip the decoder is on
    int32_t m_nextDecoded = 0;   // the row it decodes next
    std::vector<uint8_t> m_decoded;  // the row last decoded
    std::vector<uint8_t> m_compressed;
    std::unique_ptr<DecodeBlockStream> m_stripStream;
    std::unique_ptr<CCITTDecoder> m_decoder;
};
