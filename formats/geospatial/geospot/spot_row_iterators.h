#pragma once
// Rows of GeoSPOT frames and band planes, read from the raw file for the iterator's
// region. A file row is a record of TOTALROWBYTES after SKIPBYTES; band k's row starts
// RECORDSKIPBYTES + k × BANDROWBYTES into it. Bytes the file does not hold read as zero.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "formats/framework/region_row_iterator.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class SpotHeader;

class TEV_FORMATS_API SpotRowIterator : public PixaFormats::RegionRowIterator {
public:
    ~SpotRowIterator() override;

    int bytesPerRow() override;

protected:
    SpotRowIterator(const PixaFormats::FileHandle& file, const SpotHeader& header, int bytesPerRow);

    // Where the current row's record starts in the file; -1 for a row outside the image.
    int64_t recordOffset() const;
    // The current row's whole record; throws the codec's corrupt-file error for a row
    // outside the image or a record the file cuts short.
    void readRecord();

    int32_t m_bytesPerRow;
    int64_t m_skipBytes;
    int64_t m_recordSkipBytes;
    int64_t m_bandRowBytes;
    int64_t m_totalRowBytes;
    const PixaFormats::FileHandle& m_file;
    std::vector<uint8_t> m_record;
};

// One 8-bit band row, through a grey table when one is given.
class TEV_FORMATS_API SpotRowIterator_8_8 final : public SpotRowIterator {
public:
    SpotRowIterator_8_8(const PixaFormats::FileHandle& file, const SpotHeader& header,
                        std::optional<std::array<uint8_t, 256>> table);
    ~SpotRowIterator_8_8() override;
    void readRow(Pixa::DataBuffer& row) override;

private:
    std::optional<std::array<uint8_t, 256>> m_table;
};

// Three 8-bit bands to red, green, blue, 255; band 2 is red when the bands are reversed.
class TEV_FORMATS_API SpotRowIterator_24_32 final : public SpotRowIterator {
public:
    SpotRowIterator_24_32(const PixaFormats::FileHandle& file, const SpotHeader& header, bool reversed,
                          std::optional<std::array<std::array<uint8_t, 256>, 3>> tables);
    ~SpotRowIterator_24_32() override;
    void readRow(Pixa::DataBuffer& row) override;

private:
    int64_t m_bandStart[3];
    std::optional<std::array<std::array<uint8_t, 256>, 3>> m_tables;
};

// The samples of one band as the file holds them: 1 byte, or 2 for 16-bit planes.
class TEV_FORMATS_API SpotRowIterator_Band final : public SpotRowIterator {
public:
    SpotRowIterator_Band(const PixaFormats::FileHandle& file, const SpotHeader& header, int band, int sampleBytes);
    ~SpotRowIterator_Band() override;
    void readRow(Pixa::DataBuffer& row) override;

private:
    int64_t m_bandStart;
    int32_t m_sampleBytes;
};
