/*
 * Reduces 32-bit colour to palette indices with error diffusion in red, green and blue separately.
 * For each pixel the accumulated error is added, the nearest entry is looked up, and what that
 * entry misses is spread to neighbours in this row and the next. getNextRow() clears the next-row
 * errors, runs processSpan() over the spans or the full width, then swaps the error rows. The
 * direction follows the parity of m_rowIndex, so that counter may move only after the row is done.
 */
#include "imaging/filters/library/error_diffusion.h"

#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/library/nearest_color_providers.h"
#include "imaging/filters/library/nearest_color_search_p.h"
#include "imaging/filters/library/reduce_filter_p.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace PixaFilters {

using Pixa::DataModelAttributes;

DiffuseRgbToPalette::DiffuseRgbToPalette(Pixa::RowProviderInterface* input, const Pixa::RgbColor* entries,
                                         int count, NearestColorProviderInterface* provider)
    : m_provider(provider)
{
    m_count = copyEntries(entries, count, m_entries);
    m_valid = adopt(input, Pixa::RgbModel(32));

    const Pixa::Size size = numInputs() > 0 ? this->input(0)->size() : Pixa::Size();
    m_width = std::max(size.width, 0);
    m_height = std::max(size.height, 0);
    // Room for 32-bit words even when the input could not be brought to them.
    m_inputRow.setSize(std::max(numInputs() > 0 ? this->input(0)->bytesPerRow() : 0,
                                DataModelAttributes::bytesPerRow(m_width, DataModelAttributes::kThirtyTwoBit)));
    init(size, Pixa::RgbPaletteModel(m_count, m_entries));
    m_rowLength = m_width + 2;
    // One block holds six rows, a current and a next one per channel. Channel 1, for instance, has
    // its current row at 2 * m_rowLength and its next at 3 * m_rowLength.
    m_errors = std::make_unique<float[]>(6 * size_t(m_rowLength));
    for (int k = 0; k < 3; ++k) {
        m_current[k] = m_errors.get() + size_t(2 * k) * size_t(m_rowLength);
        m_next[k] = m_current[k] + m_rowLength;
    }
    if (!m_provider) {
        // Built on the filter's own copy of the entries, not on the caller's array. A provider
        // that was passed in is not owned and must outlive the filter.
        m_ownedProvider = std::make_unique<InverseColormap>(m_entries, m_count);
        m_provider = m_ownedProvider.get();
    }
}

DiffuseRgbToPalette::~DiffuseRgbToPalette() = default;

void DiffuseRgbToPalette::setKeyIndex(int keyIndex, int replacementIndex)
{
    m_keyIndex = keyIndex;
    m_replacementIndex = replacementIndex;
    m_keySet = true;
    Pixa::RgbPaletteModel* palette = outputPalette(*this);
    // A key entry that is already transparent leaves the palette untouched, the replacement's
    // alpha included.
    if (palette && !palette->isTransparent(uint8_t(keyIndex))) {
        palette->setTransparent(uint8_t(keyIndex));
        palette->setOpaque(uint8_t(replacementIndex));
    }
}

void DiffuseRgbToPalette::diffuse(int channel, int x, int dir, int level, double error)
{
    diffuseError(m_current[channel], m_next[channel], x, dir, level, error);
}

void DiffuseRgbToPalette::processSpan(const uint8_t* in, uint8_t* out, int start, int length)
{
    const int dir = m_rowIndex % 2 == 0 ? 1 : -1;
    // On rows that run backwards the span is entered at its last pixel.
    int x = dir > 0 ? start : start + length - 1;
    for (int n = 0; n < length; ++n, x += dir) {
        const uint8_t* pixel = in + 4 * x;
        // A transparent pixel takes the key index and passes on the error it received, cut to a
        // whole number, so that its hidden colour does not bleed into visible neighbours.
        if (m_keySet && pixel[3] == 0) {
            out[x] = uint8_t(m_keyIndex);
            for (int k = 0; k < 3; ++k)
                diffuse(k, x, dir, pixel[k], double(int(m_current[k][x + 1])));
            continue;
        }
        int sums[3];
        uint8_t clamped[3];
        for (int k = 0; k < 3; ++k) {
            // The sum is cut toward zero: 200 with an error of 80.6 gives 280. The search sees
            // 255, and against an entry value of 250 an error of 5 is passed on.
            sums[k] = int(pixel[k] + double(m_current[k][x + 1]));
            clamped[k] = uint8_t(std::clamp(sums[k], 0, 255));
        }
        uint8_t index = m_provider->nearestIndex(Pixa::RgbColor(clamped[0], clamped[1], clamped[2]));
        if (m_keySet && index == uint8_t(m_keyIndex))
            index = uint8_t(m_replacementIndex);
        out[x] = index;
        // Read after the replacement, so the error is measured against the entry really written.
        const Pixa::RgbColor chosen = m_entries[index];
        const int values[3] = {chosen.red, chosen.green, chosen.blue};
        // The error is limited before the entry is taken off, so that a run of clamped
        // sums cannot build it up without bound.
        for (int k = 0; k < 3; ++k)
            diffuse(k, x, dir, pixel[k], double(std::clamp(sums[k], -255, 255) - values[k]));
    }
}

void DiffuseRgbToPalette::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowIndex >= m_height)
        return;
    for (float* next : m_next)
        std::fill(next, next + m_rowLength, 0.0f);
    input(0)->getNextRow(m_inputRow);
    const uint8_t* in = m_inputRow.data();
    uint8_t* out = row.data();
    if (hasSpans()) {
        std::memset(out, uint8_t(m_keyIndex), size_t(bytesPerRow()));
        forEachSpan(*this, m_width, [&](int start, int length) { processSpan(in, out, start, length); });
    } else {
        processSpan(in, out, 0, m_width);
    }
    // Only pointers change places; the errors gathered for the next row become the current ones.
    for (int k = 0; k < 3; ++k)
        std::swap(m_current[k], m_next[k]);
    ++m_rowIndex;
}

int DiffuseRgbToPalette::rowsRemaining()
{
    return m_height - m_rowIndex;
}

void DiffuseRgbToPalette::convertColor(Pixa::ImagePixel& pixel)
{
    ImageFilter::convertColor(pixel);
    if (pixel.type != DataModelAttributes::kRgb)
        return;
    pixel.value = m_provider->nearestIndex(Pixa::RgbColor::fromWord(uint32_t(pixel.value)));
    pixel.type = DataModelAttributes::kPalette;
}

bool DiffuseRgbToPalette::isValid()
{
    return m_valid && ImageFilter::isValid();
}

}  // namespace PixaFilters
