#pragma once
// The rows of a PCX frame, top row first: each line (every plane of a row, bytes per line
// each) is run-length decoded from the file, and its pixels delivered in the library's
// layout: packed bits (1 black) for bitonal images, a byte per pixel for 4- and 8-bit
// images, red, green, blue, 255 for 24-bit ones. A run that goes beyond the end of a line
// is cut there and its remainder starts the next line, as older writers encode a whole
// picture as one stream of runs; the 24-bit rows drop that remainder instead, each row
// starting on a run of its own. Writers may pad between the last line and the palette at
// the end of an 8-bit file: that is passed over, but a whole line's data or more left there
// is damage (a byte of the data changed and its runs moved), which fails the read rather
// than show garbled rows.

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
    // A row the file's data ends before fails the read with the codec's corrupt-file
    // error, and so does the last row when a line's data or more is left before the
    // palette at the end; a buffer too short for the row gets what fits.
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;

protected:
    // The file is borrowed from the read file, which must outlive the iterator. runsCarryOver:
    // the remainder of a run cut at the end of a row starts the next row, else it is dropped.
    PcxRowIteratorUC(const PixaFormats::FileHandle& file, const PixaFormats::PcxHeader& header, int deliveredBytes,
                     bool runsCarryOver = true);

    // One decoded line (planes times bytes per line) into a delivered row.
    virtual void convert(const uint8_t* line, uint8_t* out) const = 0;

    const PixaFormats::PcxHeader& header() const { return m_header; }

public:
    // Where the encoded lines end: before the palette at the end of the file, where there
    // is one (the frame says).
    void setDataEnd(int64_t end) { m_dataEnd = end; }

private:
    // False when the data ends before the line does.
    bool decodeLine();
    // Whether what is left of the data after the last line (the rest of its last run, the
    // bytes before the palette) is short enough to be a writer's padding.
    bool leavesOnlyPadding();

    const PixaFormats::FileHandle& m_file;
    PixaFormats::PcxHeader m_header;
    int32_t m_deliveredBytes;
    bool m_runsCarryOver;
    int32_t m_currentRow = 0;
    int32_t m_decodedRow = -1;
    int64_t m_dataEnd = INT64_MAX;
    std::unique_ptr<PixaFormats::BlockReader> m_reader;
    std::vector<uint8_t> m_line;
    std::vector<uint8_t> m_scratch;
    size_t m_pendingCount = 0;
    uint8_t m_pendingValue = 0;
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
