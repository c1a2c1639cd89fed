#pragma once
// The rows of a Targa frame in stored order (the frame's orientation says how to turn
// them): raw rows read one at a time, run-length rows decoded through a block buffer.
// Delivered pixels are bytes for palette and gray images and red, green, blue, alpha for
// true colour. A run-length packet that crosses the end of a row is cut there and goes
// on at the start of the next, so no packet writes past a row.

#include "formats/framework/block_reader.h"
#include "formats/framework/export.h"
#include "formats/raster/targa/targa_header_p.h"
#include "imaging/core/codec/format_codec.h"

#include <array>
#include <memory>
#include <vector>

class TEV_FORMATS_API TargaRowIterator : public Pixa::RowIteratorInterface {
public:
    // The file is borrowed from the read file, which must outlive the iterator.
    TargaRowIterator(const PixaFormats::FileHandle& file, const PixaFormats::TargaFileHeader& header);
    ~TargaRowIterator() override;

    int bytesPerRow() override;
    // A row the file's data ends before fails the read with the codec's corrupt-file
    // error; a buffer too short for the row gets what fits.
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

private:
    void decodeRow();
    // False when the data ends before the row does.
    bool readRunLengthRow();
    void convertRow();

    const PixaFormats::FileHandle& m_file;
    PixaFormats::TargaFileHeader m_header;
    int32_t m_currentRow = 0;
    bool m_rowDecoded = false;  // the file held the whole current row
    std::unique_ptr<PixaFormats::BlockReader> m_reader;
    std::vector<uint8_t> m_stored;  // one row as the file stores its pixels
    std::vector<uint8_t> m_row;     // the delivered row
    // The packet being decoded: pixels left of it, whether it repeats one pixel, which.
    int32_t m_packetLeft = 0;
    bool m_packetRepeats = false;
    std::array<uint8_t, 4> m_packetPixel = {};
};
