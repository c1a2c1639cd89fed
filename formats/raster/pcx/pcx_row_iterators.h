#pragma once
// The rows of a PCX frame, top row first: each line (every plane of a row, bytes per line
// each) is run-length decoded from the file, and its pixels delivered in the library's
// layout: packed bits (1 black) for bitonal images, a byte per pixel for 4- and 8-bit
// images, red, green, blue, 255 for 24-bit ones. Every line is encoded on its own: a run
// that crosses the end of a line, like data left over between the last line and the
// palette at the end of the file, is damage (a byte of the data changed, its runs moved
// across the lines), which fails the read rather than show garbled rows.

#include "formats/framework/block_reader.h"
#include "formats/framework/export.h"
#include "formats/raster/pcx/pcx_header_p.h"
#include "imaging/core/codec/format_codec.h"

#include <array>
#include <memory>
#include <vector>

class TEV_FORMATS_API PcxRowIteratorUC : public Pixa::RowIteratorInterface {
public:
    ~PcxRowIteratorUC() override;

    int bytesPerRow() override;
    // A row the file's data ends before, or a line whose run crosses its end, fails the
    // read with the codec's corrupt-file error, and so does the last row when data is left
    // before the palette at the end; a buffer too short for the row gets what fits.
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

protected:
    // The file is borrowed from the read file, which must outlive the iterator.
    PcxRowIteratorUC(const PixaFormats::FileHandle& file, const PixaFormats::PcxHeader& header, int deliveredBytes);

    // One decoded line (planes times bytes per line) into a delivered row.
    virtual void convert(const uint8_t* line, uint8_t* out) const = 0;

    const PixaFormats::PcxHeader& header() const { return m_header; }

public:
    // Where the encoded lines end: before the palette at the end of the file, where there
    // is one (the frame says).
    void setDataEnd(int64_t end) { m_dataEnd = end; }

private:
    // False when the data ends before the line does, or a run crosses its end.
    bool decodeLine();
    // Whether the data ends where the last line does: no byte is left before the palette.
    bool endsAfterLastLine();

    const PixaFormats::FileHandle& m_file;
    PixaFormats::PcxHeader m_header;
    int32_t m_deliveredBytes;
    int32_t m_currentRow = 0;
    int32_t m_decodedRow = -1;
    int64_t m_dataEnd = INT64_MAX;
    std::unique_ptr<PixaFormats::BlockReader> m_reader;
    std::vector<uint8_t> m_line;
    std::vector<uint8_t> m_scratch;
};

class TEV_FORMATS_API PcxRowIterator_1_1 final : public PcxRowIteratorUC {
public:
    PcxRowIterator_1_1(const PixaFormats::FileHandle& file, const PixaFormats::PcxHeader& header);

private:
    void convert(const uint8_t* line, uint8_t* out) const override;
};

// Packed 4-bit pixels, or four 1-bit planes of them.
class TEV_FORMATS_API PcxRowIterator_4_8 final : public PcxRowIteratorUC {
public:
    // gray: values 0-15 are spread over 0-255; else they are delivered as indexes.
    PcxRowIterator_4_8(const PixaFormats::FileHandle& file, const PixaFormats::PcxHeader& header, bool gray);

private:
    void convert(const uint8_t* line, uint8_t* out) const override;
    std::array<uint8_t, 16> m_table;
};

class TEV_FORMATS_API PcxRowIterator_8_8 final : public PcxRowIteratorUC {
public:
    // levels: for gray images, the level of every index (the red of its palette entry);
    // empty for palette images, whose indexes are delivered.
    PcxRowIterator_8_8(const PixaFormats::FileHandle& file, const PixaFormats::PcxHeader& header,
                       std::vector<uint8_t> levels);

private:
    void convert(const uint8_t* line, uint8_t* out) const override;
    std::vector<uint8_t> m_levels;
};

class TEV_FORMATS_API PcxRowIterator_24_32 final : public PcxRowIteratorUC {
public:
    PcxRowIterator_24_32(const PixaFormats::FileHandle& file, const PixaFormats::PcxHeader& header);

private:
    void convert(const uint8_t* line, uint8_t* out) const override;
};
