/*
 * Blends an image toward one colour by a percentage, leaving alpha alone. Where the blend happens
 * depends on the input's model: 32-bit colour is changed pixel by pixel in getNextRow(), while for
 * gray and palette images the constructor fades the output palette and the row bytes pass through
 * as they are. Any other model leaves the filter invalid, and getNextRow() then does nothing.
 */
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/library/converted_input_p.h"
#include "imaging/filters/library/display_filters.h"

#include <cmath>
#include <memory>
#include <vector>

namespace PixaFilters {

using DMA = Pixa::DataModelAttributes;

// targetPart is the target channel already multiplied by percent, which spares that product on
// each call. At 25 percent, value 200 and target 100 give (75 * 200 + 2500) * 0.01 = 175.
unsigned char FadeToColor::fade(double percent, int value, double targetPart)
{
    const double blended = std::trunc(((100.0 - percent) * value + targetPart) * 0.01);
    // Percents outside 0..100 wrap to the low 8 bits, as long as the blend is a number
    // an integer can hold at all.
    if (!(std::fabs(blended) < 9.0e18))
        return 0;
    // At 200 percent, value 0 and target 255 blend to 510, which comes out as 254.
    return static_cast<unsigned char>(static_cast<int64_t>(blended) & 0xff);
}

FadeToColor::FadeToColor(Pixa::RowProviderInterface* input, double percent, const Pixa::RgbColor& color)
    : m_percent(percent)
{
    const Pixa::DataModel* model = connectAsIs(*this, input);
    if (!model)
        return;
    // Stored only once the connection is made, since connectAsIs() deletes an input without a
    // model.
    m_input = input;
    m_size = input->size();
    m_rowsRemaining = m_size.height;
    m_redPart = color.red * percent;
    m_greenPart = color.green * percent;
    m_bluePart = color.blue * percent;
    auto fadeColor = [this](Pixa::RgbColor c) {
        return Pixa::RgbColor(fade(m_percent, c.red, m_redPart), fade(m_percent, c.green, m_greenPart),
                              fade(m_percent, c.blue, m_bluePart), c.alpha);
    };
    const std::unique_ptr<Pixa::DataModel> clone(model->clone());
    m_modelType = clone->dataModelType();
    const DMA::PixelType basic = clone->basicPixelType();
    if (m_modelType == DMA::kRgbModel && basic == DMA::kThirtyTwoBit) {
        init(m_size, *clone);
    } else if (const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(clone.get());
               m_modelType == DMA::kGrayModel && gray) {
        // Gray turns into a palette of 256 entries in which entry n is the faded level n, so a
        // gray byte serves as its own index. The level's alpha is carried over.
        Pixa::RgbColor palette[256];
        for (int level = 0; level < 256; ++level)
            palette[level] = fadeColor(Pixa::RgbColor(uint8_t(level), uint8_t(level), uint8_t(level),
                                                      gray->alpha(uint8_t(level))));
        init(m_size, Pixa::RgbPaletteModel(256, palette));
    } else if (auto* indexed = dynamic_cast<Pixa::RgbPaletteModel*>(clone.get());
               m_modelType == DMA::kPaletteModel && indexed) {
        std::vector<Pixa::RgbColor> entries(size_t(indexed->numEntries()));
        indexed->getEntries(0, int(entries.size()), entries.data());
        for (Pixa::RgbColor& entry : entries)
            entry = fadeColor(entry);
        // The faded colours go back into the clone, so the input's own model stays as it was.
        indexed->setEntries(0, int(entries.size()), entries.data());
        init(m_size, *indexed);
    } else {
        return;
    }
    m_valid = true;
}

FadeToColor::~FadeToColor() = default;

void FadeToColor::getNextRow(Pixa::DataBuffer& row)
{
    if (!m_valid || m_rowsRemaining <= 0)
        return;
    // The input writes straight into the caller's row, and the colour case then changes it in
    // place.
    m_input->getNextRow(row);
    if (m_modelType == DMA::kRgbModel) {
        // A table per channel: the fade of each of the 256 values, once per row.
        unsigned char red[256], green[256], blue[256];
        for (int v = 0; v < 256; ++v) {
            red[v] = fade(m_percent, v, m_redPart);
            green[v] = fade(m_percent, v, m_greenPart);
            blue[v] = fade(m_percent, v, m_bluePart);
        }
        unsigned char* pixel = row.data();
        // The fourth byte of each pixel, its alpha, is stepped over.
        for (int x = 0; x < m_size.width; ++x, pixel += 4) {
            pixel[0] = red[pixel[0]];
            pixel[1] = green[pixel[1]];
            pixel[2] = blue[pixel[2]];
        }
    }
    --m_rowsRemaining;
}

int FadeToColor::rowsRemaining()
{
    return m_rowsRemaining;
}

bool FadeToColor::isValid()
{
    return m_valid && ImageFilter::isValid();
}

}  // namespace PixaFilters
