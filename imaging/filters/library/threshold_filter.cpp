/*
 * Turns an image into one-bit rows: gray levels at or below the threshold become 1, the rest 0.
 * The constructor connects the input through a conversion to gray and notes which levels are
 * transparent; getNextRow then tests pixels through a table, within the input's spans. Two version
 * functions stand apart from the filter.
 */
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/filters/library/converted_input_p.h"
#include "imaging/filters/library/display_filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace PixaFilters {

using DMA = Pixa::DataModelAttributes;

Threshold::Threshold(Pixa::RowProviderInterface* input, unsigned char level) : m_level(level)
{
    m_valid = connectConvertedOrDrop(*this, input, Pixa::RgbGrayModel());
    if (!m_valid)
        return;
    m_input = this->input(0);
    const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(m_input->dataModel());
    for (int g = 0; g < 256; ++g) {
        m_transparent[g] = gray && gray->isTransparent(uint8_t(g));
        m_hasTransparentLevels = m_hasTransparentLevels || m_transparent[g];
    }
    Pixa::BitonalModel bitonal;
    // Transparent levels never become ink, so they end up as 0; one such level is enough to make
    // entry 0 fully transparent for the whole image.
    bitonal.setAlpha(0, m_hasTransparentLevels ? 0 : 255);
    const Pixa::Size size = m_input->size();
    init(size, bitonal);
    m_width = size.width;
    m_height = size.height;
    m_rowsRemaining = m_height;
    m_inputRow.setSize(m_input->bytesPerRow());
    m_outputBytesPerRow = bytesPerRow();
}

Threshold::~Threshold() = default;

void Threshold::getNextRow(Pixa::DataBuffer& row)
{
    if (!m_valid || m_rowsRemaining <= 0)
        return;
    m_input->getNextRow(m_inputRow);
    unsigned char* out = row.data();
    // The loop below just sets bits, so pixels outside the spans stay 0 through this clearing.
    std::memset(out, 0, size_t(m_outputBytesPerRow));
    bool ink[256];
    for (int g = 0; g < 256; ++g)
        ink[g] = g <= m_level && !m_transparent[g];
    const unsigned char* levels = m_inputRow.data();
    // Without spans of its own the whole row holds pixels.
    const bool spanned = hasSpans();
    const int spans = spanned ? numSpans() : 1;
    for (int s = 0; s < spans; ++s) {
        int start = 0;
        int length = m_width;
        if (spanned)
            getNextSpan(start, length);
        // Spans come from the input: only the part inside the row is read.
        const int first = std::clamp(start, 0, m_width);
        // The sum is formed in 64 bits, and first as lower bound makes a negative length an empty
        // range. In width 10, start -3 with length 5 reads 0..1.
        const int end = int(std::clamp<int64_t>(int64_t(start) + length, first, m_width));
        for (int x = first; x < end; ++x)
            if (ink[levels[x]])
                out[x >> 3] = static_cast<unsigned char>(out[x >> 3] | (0x80 >> (x & 7)));
    }
    --m_rowsRemaining;
}

int Threshold::rowsRemaining()
{
    return m_rowsRemaining;
}

// Applies the rule of the rows to a single colour after the base class has converted it; a colour
// that is not gray by then is left as it is.
void Threshold::convertColor(Pixa::ImagePixel& pixel)
{
    ImageFilter::convertColor(pixel);
    if (pixel.type == DMA::kGray)
        pixel = Pixa::ImagePixel(DMA::kBitonal, (pixel.value & 0xff) <= m_level ? 1 : 0);
}

int apiMajorVersion()
{
    return std::atoi("2");
}

int apiMinorVersion()
{
    return std::atoi("0");
}

}  // namespace PixaFilters
