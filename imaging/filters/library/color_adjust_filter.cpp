/*
 * Runs an input's rows through a colour adjuster. Gray and colour rows are adjusted in the
 * caller's buffer after the input has filled it. For palette images the constructor adjusts the
 * palette's colours once, and the rows of indexes then pass through unchanged.
 */
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/library/color_adjust.h"
#include "imaging/filters/library/converted_input_p.h"

#include <memory>
#include <vector>

namespace PixaFilters {

using DMA = Pixa::DataModelAttributes;

// The filter works with a clone, so later changes to the caller's adjuster do not reach it.
ColorAdjustFilter::ColorAdjustFilter(Pixa::RowProviderInterface* input, const ColorAdjustInterface& adjuster)
    : m_adjuster(adjuster.clone())
{
    const Pixa::DataModel* model = connectAsIs(*this, input);
    if (!model) {
        initEmpty();
        return;
    }
    m_input = input;
    m_modelType = model->dataModelType();
    m_size = input->size();
    m_rowsRemaining = m_size.height;
    // Rows are read as the model's type says only where its layout agrees.
    const DMA::PixelType basic = model->basicPixelType();
    // A gray model with one-bit pixels, for instance, has rows shorter than one byte per pixel,
    // and adjusting them as bytes would run past the end. As generic rows they pass through
    // unadjusted and m_valid is false.
    if ((m_modelType == DMA::kRgbModel && basic != DMA::kThirtyTwoBit) ||
        (m_modelType == DMA::kGrayModel && basic != DMA::kEightBit))
        m_modelType = DMA::kGeneric;
    m_valid = m_modelType == DMA::kRgbModel || m_modelType == DMA::kPaletteModel || m_modelType == DMA::kGrayModel;
    const std::unique_ptr<Pixa::DataModel> output(model->clone());
    auto* palette = dynamic_cast<Pixa::RgbPaletteModel*>(output.get());
    if (m_valid && m_modelType == DMA::kPaletteModel && palette) {
        // The palette is adjusted as if it were one row of colours, on the cloned model.
        std::vector<Pixa::RgbColor> colors(size_t(palette->numEntries()));
        palette->getEntries(0, int(colors.size()), colors.data());
        m_adjuster->adjustRow(int(colors.size()), colors.data());
        palette->setEntries(0, int(colors.size()), colors.data());
    }
    init(m_size, *output);
}

ColorAdjustFilter::~ColorAdjustFilter() = default;

void ColorAdjustFilter::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0)
        return;
    m_input->getNextRow(row);
    if (m_modelType == DMA::kGrayModel)
        m_adjuster->adjustRow(m_size.width, row.data());
    else if (m_modelType == DMA::kRgbModel)
        m_adjuster->adjustRow(m_size.width, reinterpret_cast<Pixa::RgbColor*>(row.data()));
    --m_rowsRemaining;
}

int ColorAdjustFilter::rowsRemaining()
{
    return m_rowsRemaining;
}

void ColorAdjustFilter::convertColor(Pixa::ImagePixel& pixel)
{
    // The base conversion comes first, as for rows, where the input delivers before the adjuster
    // runs.
    ImageFilter::convertColor(pixel);
    pixel = m_adjuster->adjustColor(pixel);
}

}  // namespace PixaFilters
