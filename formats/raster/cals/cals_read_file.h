#pragma once
// Reading a CALS file: one frame, its header read from the stream, its rows decoded from
// the Group 4 block that follows, one at a time.

#include "formats/framework/ccitt_coder.h"
#include "formats/framework/export.h"
#include "formats/raster/cals/cals_header.h"
#include "formats/raster/cals/cals_stream_io.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>
#include <vector>

class TEV_FORMATS_API CalsReadFile final : public Pixa::ReadImageFileInterface {
public:
    // The file, read through a stream of its own; the correlations (may be null) go to the frame.
    CalsReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                 std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    // The caller's stream (borrowed), read from where it stands.
    CalsReadFile(Pixa::ImageFormatCodec* codec, Pixa::DataStreamInterface* stream);
    ~CalsReadFile() override;

    Pixa::ImageFormatCodec* formatCodec() override;
    const Pixa::FileSpecifier& fileSpecifier() const override;
    int numFiles() override;
    Pixa::FileSpecifier getFile(int index) override;
    // 1, or 0 when the file did not open.
    int numFrames() override;
    // Frame 0; null for any other index.
    Pixa::ReadImageFileFrameInterface* openFrame(int index) override;

private:
    Pixa::ImageFormatCodec* m_codec;
    Pixa::FileSpecifier m_file;
    std::unique_ptr<CalsStreamIo> m_ownStream;
    Pixa::DataStreamInterface* m_stream;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
};

class TEV_FORMATS_API CalsReadFileFrame final : public Pixa::ReadImageFileFrameInterface {
public:
    // Reads the header from the stream. A stream of the codec's own (ownFile) is read from
    // its start, so the frame can be opened and its rows read again; a caller's stream
    // from where it stands, once.
    CalsReadFileFrame(Pixa::DataStreamInterface* stream, bool ownFile,
                      std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~CalsReadFileFrame() override;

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

    const CalsHeader& header() const { return m_header; }

private:
    Pixa::DataStreamInterface* m_stream;
    bool m_ownFile;
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> m_correlations;
    CalsHeader m_header;
    int32_t m_lines = 0;
    int32_t m_pixelsPerLine = 0;
};

class TEV_FORMATS_API CalsRowIterator final : public Pixa::RowIteratorInterface {
public:
    // ownFile: start() first moves the stream to the image data after the header.
    CalsRowIterator(Pixa::DataStreamInterface* stream, bool ownFile, int32_t pixelsPerLine, int32_t lines);
    ~CalsRowIterator() override;

    int bytesPerRow() override;
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

private:
    Pixa::DataStreamInterface* m_stream;
    bool m_ownFile;
    int32_t m_pixelsPerLine;
    int32_t m_lines;
    int32_t m_rowBytes;
    std::vector<uint8_t> m_row;
    int32_t m_rowIndex = 0;
    bool m_rowDecoded = false;  // the decoder delivered m_row whole
    std::unique_ptr<CCITTDecoder> m_decoder;
};
