/*
 * Turns rows of 8-bit gray into palette indices. The constructor does the costly work once: it
 * lays a colour ramp into the output palette and fills a 256-entry table from gray level to index.
 * Rows and single colours then need only a lookup in that table. setKeyIndex() rewrites the table
 * in place, so it has to come before the rows it should affect.
 */
#include "imaging/filters/library/gray_palette_conversion.h"

#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/library/reduce_filter_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PixaFilters {
namespace {

uint8_t rampValue(int first, double step, int i)
{
    return uint8_t(std::clamp(std::trunc(first + i * step), 0.0, 255.0));
}

}  // namespace

ConvertGrayToPaletted::ConvertGrayToPaletted(Pixa::RowProviderInterface* input, unsigned char low,
                                             unsigned char high, const Pixa::RgbColor& first,
                                             const Pixa::RgbColor& last, int count)
    : m_count(std::clamp(count, 1, 256)), m_low(low), m_high(high)
{
    m_valid = adopt(input, Pixa::RgbGrayModel());

    // The extra 1 spreads the ramp over the whole inclusive range. From 0 to 255 in 4 entries the
    // step is 256 / 4 = 64, giving 0, 64, 128 and 192.
    const double steps[3] = {double(last.red - first.red + 1) / m_count,
                             double(last.green - first.green + 1) / m_count,
                             double(last.blue - first.blue + 1) / m_count};
    for (int i = 0; i < m_count; ++i)
        m_palette[i] = Pixa::RgbColor(rampValue(first.red, steps[0], i), rampValue(first.green, steps[1], i),
                                      rampValue(first.blue, steps[2], i), 255);
    // The ramp stops one step short of its end, so the last entry is set outright: 192 becomes 255
    // in that example.
    m_palette[m_count - 1] = last;

    const Pixa::Size size = numInputs() > 0 ? this->input(0)->size() : Pixa::Size();
    init(size, Pixa::RgbPaletteModel(m_count, m_palette));
    m_rowsRemaining = numInputs() > 0 ? this->input(0)->rowsRemaining() : 0;
    m_width = size.width;
    m_scratch.setSize(std::max(numInputs() > 0 ? this->input(0)->bytesPerRow() : 0, bytesPerRow()));

    // The quotient is taken once, before the products, so that every level of the range
    // truncates the same rounded step.
    const double q = m_high >= m_low ? double(m_count) / (m_high - m_low + 1) : 0.0;
    for (int g = 0; g < 256; ++g) {
        if (g < m_low)
            m_indexTable[g] = 0;
        else if (g > m_high)
            m_indexTable[g] = uint8_t(m_count - 1);
        else
            m_indexTable[g] = uint8_t(std::min(int((g - m_low) * q), m_count - 1));
    }
}

ConvertGrayToPaletted::~ConvertGrayToPaletted() = default;

// Frees the key index for levels below m_low: these take the key, and levels within the range that
// had landed on it move to the replacement.
void ConvertGrayToPaletted::setKeyIndex(int key, int replacement)
{
    m_keyIndex = key;
    m_replacementIndex = replacement;
    for (int g = 0; g < 256; ++g) {
        if (g < m_low)
            m_indexTable[g] = uint8_t(key);
        else if (g <= m_high && m_indexTable[g] == uint8_t(key))
            m_indexTable[g] = uint8_t(replacement);
    }
}

Pixa::ImagePixel& ConvertGrayToPaletted::convert(Pixa::ImagePixel& pixel) const
{
    pixel.value = m_indexTable[pixel.value & 0xFF];
    pixel.type = Pixa::DataModelAttributes::kPalette;
    return pixel;
}

// The input row goes through a buffer of the filter's own: a row the input could not
// deliver as gray may be longer than the caller's.
void ConvertGrayToPaletted::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0)
        return;
    input(0)->getNextRow(m_scratch);
    const uint8_t* in = m_scratch.data();
    uint8_t* out = row.data();
    if (hasSpans()) {
        // Pixels outside the spans are not visited by the loop, so they get the key index
        // beforehand.
        std::memset(out, uint8_t(m_keyIndex), size_t(bytesPerRow()));
        forEachSpan(*this, m_width, [&](int start, int length) {
            for (int x = start; x < start + length; ++x)
                out[x] = m_indexTable[in[x]];
        });
    } else {
        for (int x = 0; x < m_width; ++x)
            out[x] = m_indexTable[in[x]];
    }
    --m_rowsRemaining;
}

int ConvertGrayToPaletted::rowsRemaining()
{
    return m_rowsRemaining;
}

void ConvertGrayToPaletted::convertColor(Pixa::ImagePixel& pixel)
{
    ImageFilter::convertColor(pixel);
    convert(pixel);
}

}  // namespace PixaFilters
