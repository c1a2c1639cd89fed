#pragma once
// Rows of a JPEG in the library's pixels: red, green, blue and 255 for colour (YCbCr, RGB,
// and CMYK or YCCK converted to colour), one level a byte for gray. Decoded with the
// floating-point DCT, four rows at a time, by a decompressor opened at start, so starting
// again reads the rows again from the top.

#include "formats/framework/export.h"
#include "imaging/core/codec/format_codec.h"

#include <cstdint>
#include <memory>
#include <vector>

class JfifReadFile;

namespace PixaFormats {
class JfifDecompressor;
}

struct JfifRowLayout {
    int32_t width;
    int32_t height;
    int32_t dataModelType;
};

class TEV_FORMATS_API JfifRowIterator : public Pixa::RowIteratorInterface {
public:
    static constexpr int kBatchRows = 4;

    JfifRowIterator(JfifReadFile& file, const JfifRowLayout& layout);
    ~JfifRowIterator() override;

    int bytesPerRow() override;
    // The current row; zeros once every row was read. A short buffer gets what fits.
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    // Throws Pixa::FormatCodecException "Corrupt image file" (code 8) when libjpeg
    // refuses the data (as do the row moves, up to the data after the last row); a file
    // that ends early gives what libjpeg decodes of it.
    void start() override;
    void finish() override;

private:
    void decodeBatch();
    void toLibraryPixels(uint8_t* row) const;

    JfifReadFile& m_file;
    JfifRowLayout m_layout;
    int32_t m_bytesPerRow;
    int32_t m_row = 0;
    int32_t m_batchIndex = 0;
    int32_t m_batchRows = 0;
    bool m_dataEnded = false;  // libjpeg has checked the data after the last row
    size_t m_decodedBytesPerRow = 0;  // as libjpeg decodes them: 3 a pixel for colour
    std::vector<uint8_t> m_batch;
    std::unique_ptr<PixaFormats::JfifDecompressor> m_decoder;
};
