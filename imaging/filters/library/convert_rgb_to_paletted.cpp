/*
 * Maps 32-bit colour rows to indices of a fixed palette, leaving the choice of entry to a
 * nearest-colour provider. getNextRow() pulls one input row into a buffer of its own and sends
 * each pixel through indexOf(), which also applies the key index once setKeyIndex() has been
 * called. The provider is held by pointer and must outlive the filter.
 */
#include "imaging/filters/library/gray_palette_conversion.h"

#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/library/nearest_color_providers.h"
#include "imaging/filters/library/nearest_color_search_p.h"
#include "imaging/filters/library/reduce_filter_p.h"

#include <algorithm>
#include <cstring>

namespace PixaFilters {

ConvertRgbToPaletted::ConvertRgbToPaletted(Pixa::RowProviderInterface* input, const Pixa::RgbColor* palette,
                                           int count, NearestColorProviderInterface* provider)
    : m_provider(provider)
{
    // The count is kept at 1 or more, so index 0, the answer when there is no provider, lies
    // within the palette.
    m_count = std::max(copyEntries(palette, count, m_palette), 1);
    m_valid = adopt(input, Pixa::RgbModel(32));

    const Pixa::Size size = numInputs() > 0 ? this->input(0)->size() : Pixa::Size();
    init(size, Pixa::RgbPaletteModel(m_count, m_palette));
    // Room for 32-bit words even when the input could not be brought to them.
    const int words = Pixa::DataModelAttributes::bytesPerRow(size.width, Pixa::DataModelAttributes::kThirtyTwoBit);
    m_inputRow.setSize(std::max(numInputs() > 0 ? this->input(0)->bytesPerRow() : 0, words));
    m_rowsRemaining = numInputs() > 0 ? this->input(0)->rowsRemaining() : 0;
    m_width = size.width;
}

ConvertRgbToPaletted::~ConvertRgbToPaletted() = default;

// Keeps the output palette in step with the indices: the key entry becomes transparent and the
// replacement opaque.
void ConvertRgbToPaletted::setKeyIndex(int key, int replacement)
{
    m_keyIndex = key;
    m_replacementIndex = replacement;
    m_keyMode = true;
    if (Pixa::RgbPaletteModel* model = outputPalette(*this)) {
        model->setTransparent(uint8_t(key));
        model->setOpaque(uint8_t(replacement));
    }
}

// In key mode the key index stands for transparency alone. With key 5 and replacement 2, a pixel
// of alpha 0 gives 5, while a visible pixel whose nearest entry is 5 gives 2.
uint8_t ConvertRgbToPaletted::indexOf(Pixa::RgbColor color) const
{
    const uint8_t nearest = m_provider ? m_provider->nearestIndex(color) : 0;
    if (!m_keyMode)
        return nearest;
    if (color.alpha == 0)
        return uint8_t(m_keyIndex);
    return nearest == uint8_t(m_keyIndex) ? uint8_t(m_replacementIndex) : nearest;
}

Pixa::ImagePixel& ConvertRgbToPaletted::convert(Pixa::ImagePixel& pixel) const
{
    const Pixa::RgbColor color = Pixa::RgbColor::fromWord(uint32_t(pixel.value));
    pixel.value = m_provider ? m_provider->nearestIndex(color) : 0;
    pixel.type = Pixa::DataModelAttributes::kPalette;
    return pixel;
}

void ConvertRgbToPaletted::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0)
        return;
    input(0)->getNextRow(m_inputRow);
    const uint8_t* in = m_inputRow.data();
    uint8_t* out = row.data();
    // Shared by both paths below; x counts pixels from the row's start, so a span reads and writes
    // at its own place.
    auto map = [&](int start, int length) {
        for (int x = start; x < start + length; ++x) {
            const uint8_t* p = in + 4 * x;
            out[x] = indexOf(Pixa::RgbColor(p[0], p[1], p[2], p[3]));
        }
    };
    if (hasSpans()) {
        // The whole row is set to the key first, since the spans may leave gaps.
        std::memset(out, uint8_t(m_keyIndex), size_t(bytesPerRow()));
        forEachSpan(*this, m_width, map);
    } else {
        map(0, m_width);
    }
    --m_rowsRemaining;
}

int ConvertRgbToPaletted::rowsRemaining()
{
    return m_rowsRemaining;
}

void ConvertRgbToPaletted::convertColor(Pixa::ImagePixel& pixel)
{
    ImageFilter::convertColor(pixel);
    convert(pixel);
}

}  // namespace PixaFilters
