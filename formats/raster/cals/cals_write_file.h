#pragma once
// Writing a CALS file: the header block, then the rows as one Group 4 block. A file is
// made new by openFile and removed again unless its frame was written completely; a
// caller's stream gets the same bytes.

#include "formats/framework/export.h"
#include "formats/framework/write_file.h"
#include "formats/framework/write_file_frame.h"
#include "formats/raster/cals/cals_header.h"
#include "imaging/core/codec/format_codec_property_sets.h"

#include <memory>

class TEV_FORMATS_API CalsWriteFile final : public PixaFormats::CommonWriteFile {
public:
    explicit CalsWriteFile(Pixa::ImageFormatCodec* codec);
    // Writes into the caller's stream (borrowed).
    CalsWriteFile(Pixa::ImageFormatCodec* codec, Pixa::DataStreamInterface* stream);
    ~CalsWriteFile() override;

    Pixa::WriteImageFileFrameInterface* createFrame() override;
    // False on a caller's stream.
    bool openFile(const Pixa::FileSpecifier& file) override;
    // 1 when the image was written; 0 when the iterator asked to stop (nothing is left of
    // the file). Throws Pixa::FormatCodecException for a missing, foreign or mismatched
    // frame or iterator, a second frame, and output that cannot be written (nothing is
    // left of it).
    int writeFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows) override;

private:
    bool write(const uint8_t* bytes, int32_t count);
    // False when the iterator asked to stop.
    bool encodeRows(int32_t pixelsPerLine, int32_t lines, Pixa::RowIteratorInterface& rows);

    Pixa::DataStreamInterface* m_stream = nullptr;
    int64_t m_offset = 0;
    bool m_frameWritten = false;
};

class TEV_FORMATS_API CalsWriteFileFrame final : public PixaFormats::CommonWriteFileFrame {
public:
    explicit CalsWriteFileFrame(std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations);
    ~CalsWriteFileFrame() override;

    void setSize(int height, int width) override;
    // Only bitonal (4); anything else throws "Invalid Color Model".
    void setDataModelType(int type) override;
    // Only 1; anything else throws "Invalid Bits Per Pixel".
    void setBitsPerPixel(int bits) override;
    void setBitsUsed(int bits) override;
    Pixa::FormatCodecPropertySetIterator* newPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;
    // Text records, the density, the compatibility flag and valid correlations.
    bool setProperty(const Pixa::FormatCodecPropertyInterface& property) override;
    // Texts "NONE", density 200.
    void resetProperties() override;

    const CalsHeader& header() const { return m_header; }

private:
    CalsHeader m_header;
    bool m_compatibility = false;
};
