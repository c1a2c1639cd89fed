#pragma once
// Rows of a DOQ frame, read from the file for the iterator's region: row r of the image
// starts at the data offset plus r file rows. Bytes the file does not hold read as zero.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "formats/framework/region_row_iterator.h"

#include <cstdint>
#include <vector>

class TEV_FORMATS_API DoqRowIterator : public PixaFormats::RegionRowIterator {
public:
    ~DoqRowIterator() override;

    // The bytes of one file row.
    int bytesPerRow() override;

protected:
    DoqRowIterator(const PixaFormats::FileHandle& file, int32_t lines, int32_t samples, int64_t dataOffset,
                   int bytesPerPixel);

    // Reads bytes of the current row from the region's first column into out; throws the
    // codec's corrupt-file error for a row outside the image or one the file cuts short.
    void readRegionRow(unsigned char* out, int64_t bytes);

    int32_t m_bytesPerPixel;
    int64_t m_bytesPerFileRow;
    int64_t m_dataOffset;
    const PixaFormats::FileHandle& m_file;
};

class TEV_FORMATS_API DoqRowIteratorGray final : public DoqRowIterator {
public:
    DoqRowIteratorGray(const PixaFormats::FileHandle& file, int32_t lines, int32_t samples, int64_t dataOffset);
    ~DoqRowIteratorGray() override;
    void readRow(Pixa::DataBuffer& row) override;
};

// Red, green, blue per pixel in the file; red, green, blue, 255 in the rows.
class TEV_FORMATS_API DoqRowIteratorRgbPixelInterleaved final : public DoqRowIterator {
public:
    DoqRowIteratorRgbPixelInterleaved(const PixaFormats::FileHandle& file, int32_t lines, int32_t samples,
                                      int64_t dataOffset);
    ~DoqRowIteratorRgbPixelInterleaved() override;
    void readRow(Pixa::DataBuffer& row) override;
    void finish() override;

private:
    std::vector<unsigned char> m_fileRow;
};
