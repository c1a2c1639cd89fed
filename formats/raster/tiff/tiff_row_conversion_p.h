#pragma once
// Stored TIFF pixels to the library's pixels, a run at a time. A run is a piece of one
// stored row (a scanline, or a row of one tile) that lands at some pixel of a delivered
// row; runs of several tiles make up one delivered row.

#include "formats/raster/tiff/tiff_pixel_layout_p.h"
#include "imaging/core/values/data_model.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace PixaFormats {

class TiffRowConverter {
public:
    explicit TiffRowConverter(const TiffPixelLayout& layout);

    Pixa::DataModelAttributes::PixelType outputType() const { return m_outputType; }
    // Bytes of a delivered run of that many pixels (whole bytes for 1-bit pixels).
    size_t outputBytes(size_t pixels) const;
    // Whether a stored row is already a delivered row, so that it may be read in place.
    bool isIdentity() const { return m_identity; }

    // Converts count stored pixels from pixel first of a stored row into the delivered
    // row out from pixel at on. Stored rows of the RGBA path are libtiff's packed pixels.
    void convert(const uint8_t* stored, size_t first, size_t count, uint8_t* out, size_t at) const;

private:
    void convertOneBit(const uint8_t* stored, size_t first, size_t count, uint8_t* out, size_t at) const;
    void convertPacked(const uint8_t* stored, size_t first, size_t count, uint8_t* out) const;
    void convertEightBit(const uint8_t* stored, size_t count, uint8_t* out) const;
    void convertSixteenBit(const uint8_t* stored, size_t count, uint8_t* out) const;
    void convertSixteenBitAlpha(const uint8_t* stored, size_t count, uint8_t* out) const;
    void convertRgb(const uint8_t* stored, size_t count, uint8_t* out) const;

    TiffReadPath m_path;
    Pixa::DataModelAttributes::PixelType m_outputType;
    size_t m_stride;      // samples of one stored pixel
    unsigned m_bits;      // bits of one stored sample
    bool m_invert;        // black stored as 0 must be delivered as 1 (and the reverse)
    int m_alphaSample;    // -1: alpha 255
    bool m_identity;
    std::array<uint8_t, 256> m_levels{};  // packed sample value to delivered byte
};

}  // namespace PixaFormats
