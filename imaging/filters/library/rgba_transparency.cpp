/*
 * Makes listed colours transparent and all others opaque. The input is connected as 32-bit RGB,
 * and each row is read straight into the caller's buffer, where only the alpha bytes are
 * rewritten; alpha from the input is therefore lost.
 */
#include "imaging/core/models/rgb_model.h"
#include "imaging/filters/library/converted_input_p.h"
#include "imaging/filters/library/display_filters.h"

#include <algorithm>

namespace PixaFilters {

RgbaTransparency::RgbaTransparency(Pixa::RowProviderInterface* input, int count, const Pixa::RgbColor* colors)
{
    // A null or empty list is allowed and makes every pixel opaque.
    if (colors && count > 0)
        for (int i = 0; i < count; ++i)
            m_colors.push_back(Pixa::RgbColor(colors[i].red, colors[i].green, colors[i].blue, 0));
    m_count = int32_t(m_colors.size());
    const Pixa::RgbModel rgba(32);
    if (!connectConvertedOrDrop(*this, input, rgba))
        return;
    const Pixa::Size size = this->input(0)->size();
    init(size, rgba);
    m_width = size.width;
    m_height = size.height;
}

RgbaTransparency::~RgbaTransparency() = default;

void RgbaTransparency::getNextRow(Pixa::DataBuffer& row)
{
    // Once the last row is delivered, further calls leave the buffer as it is and do not read the
    // input.
    if (m_currentRow >= m_height)
        return;
    input(0)->getNextRow(row);
    unsigned char* pixel = row.data();
    // The listed colours carry alpha 0, so a pixel matches where its colour with alpha 0
    // is listed; the search stops at the first match.
    for (int x = 0; x < m_width; ++x, pixel += 4) {
        const Pixa::RgbColor rgb(pixel[0], pixel[1], pixel[2], 0);
        // The list is searched for every pixel, so the time per row grows with its length.
        pixel[3] = std::find(m_colors.begin(), m_colors.end(), rgb) == m_colors.end() ? 255 : 0;
    }
    ++m_currentRow;
}

int RgbaTransparency::rowsRemaining()
{
    return m_height - m_currentRow;
}

}  // namespace PixaFilters
