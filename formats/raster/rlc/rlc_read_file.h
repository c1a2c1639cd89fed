#pragma once
// Reading RLC files: the frames of the file and of the files its trailer references, and
// their rows, read in order from the file.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>
#include <vector>

class TEV_FORMATS_API RlcReadFile final : public Pixa::ReadImageFileInterface {
public:
    // finder (borrowed, may be null) replaces referenced files this codec does not read.
    RlcReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations, Pixa::FindFileInterface* finder);
    ~RlcReadFile() override;

    Pixa::ImageFormatCodec* formatCodec() override;
    const Pixa::FileSpecifier& fileSpecifier() const override;
    int numFiles() override;
    Pixa::FileSpecifier getFile(int index) override;
    int numFrames() override;
    // Null for an index outside the frames.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    struct Frame {
        Pixa::FileSpecifier file;
        int directoryIndex;
    };

    Pixa::ImageFormatCodec* m_codec;
    Pixa::FileSpecifier m_file;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
    std::vector<Frame> m_frames;
};

class TEV_FORMATS_API RlcReadFileFrame final : public Pixa::ReadImageFileFrameInterface {
public:
    RlcReadFileFrame(const Pixa::FileSpecifier& rlcFile, const Pixa::FileSpecifier& frameFile, int index,
                     int directoryIndex, Pixa::FormatCodecPropertySetIterator* correlations);
    ~RlcReadFileFrame() override;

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
    Pixa::FileSpecifier m_rlcFile;
    Pixa::FileSpecifier m_frameFile;
    int32_t m_index;
    int32_t m_directoryIndex;
    Pixa::FormatCodecPropertySetIterator* m_correlations;  // frame 0 only; the read file's
    int32_t m_lines = 0;
    int32_t m_pixelsPerLine = 0;
    int32_t m_orientation = 0;
};

// Rows in order: each a run count and that many pairs of columns counted from the right.
class TEV_FORMATS_API RlcRowIteratorUC_1_1 final : public Pixa::RowIteratorInterface {
public:
    RlcRowIteratorUC_1_1(const Pixa::FileSpecifier& file, int32_t lines, int32_t pixelsPerLine);
    ~RlcRowIteratorUC_1_1() override;

    int bytesPerRow() override;
    // A row at or past damage (a run count or a pair beyond the width, a short read) fails
    // the read with the codec's corrupt-file error. A buffer too short for the row gets
    // what fits.
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

private:
    PixaFormats::FileHandle m_file;
    int32_t m_lines;
    int32_t m_pixelsPerLine;
    int32_t m_row = 0;
    int32_t m_rowRead = -1;  // the last row read from the file
    int64_t m_position = 4;
    bool m_damaged = false;
    std::vector<uint8_t> m_runs;
    std::vector<uint8_t> m_decoded;  // the row last read
};
