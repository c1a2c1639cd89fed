#pragma once
// The rows of a BMP frame, top row first, for any rectangular region: each row is one
// positioned read of exactly the stored bytes of the region, converted in the caller's
// buffer to the library's layout: packed bits (1 black) for bitonal images, a byte per
// pixel for 4- and 8-bit images, red, green, blue, 255 for the 16-, 24- and 32-bit ones.
// The classes are named after the stored and the delivered depth.

#include "formats/framework/export.h"
#include "formats/framework/file_handle.h"
#include "formats/raster/bmp/bmp_layout_p.h"
#include "imaging/core/codec/format_codec.h"

#include <array>
#include <cstdint>
#include <vector>

class TEV_FORMATS_API BmpRowIteratorUC : public Pixa::SubRegionRowIteratorInterface {
public:
    ~BmpRowIteratorUC() override;

    // The bytes a delivered row of the region needs.
    int bytesPerRow() override;
    // A row the file ends before fails the read with the codec's corrupt-file error. A
    // buffer too short for the row gets what fits.
    void readRow(Pixa::DataBuffer& row) override;
    bool nextRow() override;
    int numRows() override;
    int rowLength() override;
    void start() override;
    void finish() override;
    void resetRegion() override;
    void setStart(int row, int column) override;
    void getStart(int& row, int& column) override;
    void setEnd(int lastRow, int lastColumn) override;
    void getEnd(int& lastRow, int& lastColumn) override;

protected:
    // The file is borrowed from the read file, which must outlive the iterator.
    BmpRowIteratorUC(const PixaFormats::FileHandle& file, const PixaFormats::BmpLayout& layout,
                     Pixa::DataModelAttributes::PixelType delivered);

    // Turns the `stored` bytes of the region at the start of row into `pixels` delivered
    // pixels in place; `firstColumn` is the region's first column.
    virtual void convert(uint8_t* row, size_t stored, int pixels, int firstColumn) const = 0;

private:
    int storedBits() const { return m_layout.bitsPerPixel; }
    int64_t firstByte() const;
    size_t bytesToRead() const;

    const PixaFormats::FileHandle& m_file;
    PixaFormats::BmpLayout m_layout;
    Pixa::DataModelAttributes::PixelType m_delivered;
    int32_t m_startRow = 0;
    int32_t m_startColumn = 0;
    int32_t m_endRow;
    int32_t m_endColumn;
    int32_t m_currentRow = 0;
    std::vector<uint8_t> m_scratch;
};

class TEV_FORMATS_API BmpRowIterator_1_1 final : public BmpRowIteratorUC {
public:
    // invert: the palette is not white then black, so stored bits are flipped to make 1
    // black.
    BmpRowIterator_1_1(const PixaFormats::FileHandle& file, const PixaFormats::BmpLayout& layout, bool invert);

private:
    void convert(uint8_t* row, size_t stored, int pixels, int firstColumn) const override;
    bool m_invert;
};

class TEV_FORMATS_API BmpRowIterator_4_8 final : public BmpRowIteratorUC {
public:
    // gray: values 0-15 are spread over 0-255; else they are delivered as indexes.
    BmpRowIterator_4_8(const PixaFormats::FileHandle& file, const PixaFormats::BmpLayout& layout, bool gray);

private:
    void convert(uint8_t* row, size_t stored, int pixels, int firstColumn) const override;
    std::array<uint8_t, 16> m_table;
};

class TEV_FORMATS_API BmpRowIterator_8_8 final : public BmpRowIteratorUC {
public:
    BmpRowIterator_8_8(const PixaFormats::FileHandle& file, const PixaFormats::BmpLayout& layout);

private:
    void convert(uint8_t* row, size_t stored, int pixels, int firstColumn) const override;
};

// 16-bit pixels through the layout's masks, each channel scaled to 0-255.
class TEV_FORMATS_API BmpRowIterator_bf16_32 final : public BmpRowIteratorUC {
public:
    BmpRowIterator_bf16_32(const PixaFormats::FileHandle& file, const PixaFormats::BmpLayout& layout);

private:
    void convert(uint8_t* row, size_t stored, int pixels, int firstColumn) const override;
    std::array<uint16_t, 3> m_masks;
    std::array<int, 3> m_shifts;
    // Per channel, the 8-bit level of every value its mask can hold.
    std::array<std::vector<uint8_t>, 3> m_levels;
};

class TEV_FORMATS_API BmpRowIterator_24_32 final : public BmpRowIteratorUC {
public:
    BmpRowIterator_24_32(const PixaFormats::FileHandle& file, const PixaFormats::BmpLayout& layout);

private:
    void convert(uint8_t* row, size_t stored, int pixels, int firstColumn) const override;
};

class TEV_FORMATS_API BmpRowIterator_32_32 final : public BmpRowIteratorUC {
public:
    BmpRowIterator_32_32(const PixaFormats::FileHandle& file, const PixaFormats::BmpLayout& layout);

private:
    void convert(uint8_t* row, size_t stored, int pixels, int firstColumn) const override;
};
