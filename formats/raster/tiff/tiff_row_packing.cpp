/*
 * Packs a row of samples into fewer bits within its own buffer, and optionally inverts the result;
 * makeRowPreparer picks the packing from the two bit depths.
 */
#include "formats/raster/tiff/tiff_row_packing_p.h"

#include "formats/raster/tiff/tiff_pixel_kernels_p.h"

namespace PixaFormats {

void TiffCompress32to24::prepare(uint8_t* row) const
{
    narrowRgbaToRgb(row, m_pixels, row);
}

void TiffCompress8to4::prepare(uint8_t* row) const
{
    // Output byte i / 2 never passes the samples still to be read, so one buffer serves both. An
    // odd last sample gets a zero low half: 3, 10, 5 become 0x3A, 0x50.
    for (size_t i = 0; i < m_pixels; i += 2) {
        const uint8_t second = i + 1 < m_pixels ? row[i + 1] & 0x0F : 0;
        row[i / 2] = uint8_t((row[i] & 0x0F) << 4 | second);
    }
}

void TiffCompress8to2::prepare(uint8_t* row) const
{
    for (size_t i = 0; i < m_pixels; i += 4) {
        uint8_t packed = 0;
        // The first sample ends in the top bits; 1, 2, 3 at a row's end give 0x6C.
        for (size_t k = 0; k < 4; ++k)
            packed = uint8_t(packed << 2 | (i + k < m_pixels ? row[i + k] & 0x03 : 0));
        row[i / 4] = packed;
    }
}

TiffInvertSamples::TiffInvertSamples(std::unique_ptr<TiffPrepareRow> packing, int storedBits, size_t pixels)
    : TiffPrepareRow(pixels), m_packing(std::move(packing)), m_storedBytes((size_t(storedBits) * pixels + 7) / 8)
{
}

void TiffInvertSamples::prepare(uint8_t* row) const
{
    // Packing comes first because m_storedBytes counts packed bytes; padding bits are inverted
    // too.
    if (m_packing)
        m_packing->prepare(row);
    for (size_t i = 0; i < m_storedBytes; ++i)
        row[i] = uint8_t(~row[i]);
}

std::unique_ptr<TiffPrepareRow> makeRowPreparer(int sourceBits, int storedBits, size_t pixels, bool invert)
{
    if (invert)
        return std::make_unique<TiffInvertSamples>(makeRowPreparer(sourceBits, storedBits, pixels), storedBits,
                                                   pixels);
    if (sourceBits == 32 && storedBits == 24)
        return std::make_unique<TiffCompress32to24>(pixels);
    if (sourceBits == 8 && storedBits == 4)
        return std::make_unique<TiffCompress8to4>(pixels);
    if (sourceBits == 8 && storedBits == 2)
        return std::make_unique<TiffCompress8to2>(pixels);
    // Any other pair of depths gets null, which TiffInvertSamples takes as nothing to pack.
    return nullptr;
}

}  // namespace PixaFormats
