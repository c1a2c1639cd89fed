#pragma once
// Rows as the library hands them to writers (8-bit and 32-bit pixels) repacked in place
// to the depth the file stores: red, green, blue without alpha, and gray levels or
// palette indexes of 4 or 2 bits, the first pixel in the highest bits of a byte.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace PixaFormats {

class TiffPrepareRow {
public:
    explicit TiffPrepareRow(size_t pixels) : m_pixels(pixels) {}
    virtual ~TiffPrepareRow() = default;
    virtual void prepare(uint8_t* row) const = 0;

protected:
    size_t m_pixels;
};

// Keeps red, green and blue of every 4-byte pixel.
class TiffCompress32to24 final : public TiffPrepareRow {
public:
    using TiffPrepareRow::TiffPrepareRow;
    void prepare(uint8_t* row) const override;
};

// The low 4 bits of each 8-bit pixel, two pixels a byte; an odd last pixel leaves the
// low half of the last byte 0.
class TiffCompress8to4 final : public TiffPrepareRow {
public:
    using TiffPrepareRow::TiffPrepareRow;
    void prepare(uint8_t* row) const override;
};

// The low 2 bits of each 8-bit pixel, four pixels a byte; the unused low bits of the
// last byte are 0.
class TiffCompress8to2 final : public TiffPrepareRow {
public:
    using TiffPrepareRow::TiffPrepareRow;
    void prepare(uint8_t* row) const override;
};

// Repacks as packing says (if at all), then complements the stored samples: for files
// whose photometric interpretation says the opposite of what the rows mean.
class TiffInvertSamples final : public TiffPrepareRow {
public:
    TiffInvertSamples(std::unique_ptr<TiffPrepareRow> packing, int storedBits, size_t pixels);
    void prepare(uint8_t* row) const override;

private:
    std::unique_ptr<TiffPrepareRow> m_packing;
    size_t m_storedBytes;
};

// The repacker from rows of sourceBits to rows of storedBits, complementing the samples
// when invert is set; null when nothing is to be done.
std::unique_ptr<TiffPrepareRow> makeRowPreparer(int sourceBits, int storedBits, size_t pixels,
                                                bool invert = false);

}  // namespace PixaFormats
