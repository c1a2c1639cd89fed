/*
 * Turns rows of one bit per pixel into rows of 32-bit RGB, painting each bit in one of two fixed
 * colors. The constructor connects the input and takes the size from it. getNextRow then unpacks
 * one input row per call through m_inputRow, and convertColor applies the same two colors to a
 * single pixel value.
 */
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/filters/internal/pixel_filters.h"
#include "imaging/filters/library/converted_input_p.h"

#include <cstring>

namespace InternalFilters {

using DMA = Pixa::DataModelAttributes;

BitonalToRgb::BitonalToRgb(Pixa::RowProviderInterface* input, Pixa::RgbColor zeroColor, Pixa::RgbColor oneColor)
    : m_zeroColor(zeroColor), m_oneColor(oneColor)
{
    if (!PixaFilters::connectConvertedOrDrop(*this, input, Pixa::BitonalModel()))
        return;
    const Pixa::Size size = this->input(0)->size();
    init(size, Pixa::RgbModel(32));
    m_width = size.width;
    m_rowsRemaining = size.height;
    m_inputRow.setSize(this->input(0)->bytesPerRow());
}

BitonalToRgb::~BitonalToRgb() = default;

void BitonalToRgb::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0)
        return;
    --m_rowsRemaining;
    input(0)->getNextRow(m_inputRow);
    const unsigned char* bits = m_inputRow.data();
    const uint32_t words[2] = {m_zeroColor.word(), m_oneColor.word()};
    unsigned char* out = row.data();
    // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right by 5.
    // The output row needs 4 bytes per pixel.
    for (int x = 0; x < m_width; ++x)
        std::memcpy(out + 4 * size_t(x), &words[(bits[x >> 3] >> (7 - (x & 7))) & 1], 4);
}

int BitonalToRgb::rowsRemaining()
{
    return m_rowsRemaining;
}

void BitonalToRgb::convertColor(Pixa::ImagePixel& pixel)
{
    ImageFilter::convertColor(pixel);
    if (pixel.type == DMA::kBitonal)
        pixel = Pixa::ImagePixel(DMA::kRgb, (pixel.value & 0xff) ? m_oneColor.word() : m_zeroColor.word());
}

}  // namespace InternalFilters
