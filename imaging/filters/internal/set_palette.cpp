/*
 * Relabels an input's rows with another data model without touching the pixels, and uses that to
 * make rows opaque. opaqueRows picks a route by model type. Colour rows pass through look-up
 * tables that set the fourth channel to 255, while palette and gray rows only need a model with
 * opaque entries, because the alpha sits in the model and not in the pixels. Inputs with nothing
 * to change come back as they are.
 */
#include "imaging/filters/internal/pixel_filters.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/library/converted_input_p.h"
#include "imaging/filters/library/look_up_tables.h"

#include <algorithm>
#include <memory>

namespace InternalFilters {

SetPalette::SetPalette(Pixa::RowProviderInterface* input, const Pixa::DataModel& model)
{
    const Pixa::DataModel* own = PixaFilters::connectAsIs(*this, input);
    if (!own) {
        initEmpty();
        return;
    }
    // Relabelling works only if both models store pixels in the same basic type. On a mismatch the
    // filter still takes the new model and size, but it reports no rows and is not valid.
    m_fits = own->basicPixelType() == model.basicPixelType();
    init(input->size(), model);
}

SetPalette::~SetPalette() = default;

void SetPalette::getNextRow(Pixa::DataBuffer& row)
{
    if (m_fits)
        input(0)->getNextRow(row);
}

int SetPalette::rowsRemaining()
{
    return m_fits ? input(0)->rowsRemaining() : 0;
}

bool SetPalette::isValid()
{
    return m_fits && ImageFilter::isValid();
}

namespace {

bool hasTranslucentEntry(const Pixa::RgbPaletteModel& palette)
{
    // A negative entry count is clamped to 0, which reads as nothing translucent.
    const int count = std::clamp(palette.numEntries(), 0, Pixa::RgbPaletteModel::kMaxEntries);
    for (int i = 0; i < count; ++i)
        if (!palette.isOpaque(uint8_t(i)))
            return true;
    return false;
}

// The rows under a copy of their model with all 256 entries or levels opaque.
template <class Model>
Pixa::RowProviderInterface* underOpaque(Pixa::RowProviderInterface* input, const Model& model)
{
    // The model belongs to the input, so the alpha is changed on a clone.
    std::unique_ptr<Model> opaque(model.clone());
    for (int i = 0; i < 256; ++i)
        opaque->setOpaque(uint8_t(i));
    return new SetPalette(input, *opaque);
}

}  // namespace

Pixa::RowProviderInterface* opaqueRows(Pixa::RowProviderInterface* input)
{
    const Pixa::DataModel* model = input ? input->dataModel() : nullptr;
    if (!model)
        return input;
    switch (model->dataModelType()) {
    case Pixa::DataModelAttributes::kRgbModel: {
        unsigned char same[256], opaque[256];
        // Three identity tables and a constant one: levels 10, 20, 30, 40 become 10, 20, 30, 255.
        for (int i = 0; i < 256; ++i)
            same[i] = static_cast<unsigned char>(i), opaque[i] = 255;
        return new PixaFilters::LUT32(input, same, same, same, opaque, 256);
    }
    case Pixa::DataModelAttributes::kPaletteModel:
        if (const auto* palette = dynamic_cast<const Pixa::RgbPaletteModel*>(model))
            return hasTranslucentEntry(*palette) ? underOpaque(input, *palette) : input;
        return input;
    case Pixa::DataModelAttributes::kGrayModel:
        if (const auto* gray = dynamic_cast<const Pixa::RgbGrayModel*>(model))
            return Pixa::RgbGrayModel::hasTranslucentLevel(*gray) ? underOpaque(input, *gray) : input;
        return input;
    default:
        return input;
    }
}

}  // namespace InternalFilters
