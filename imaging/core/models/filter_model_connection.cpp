// Connecting a filter input in another data model: the colour models build the
// conversion filters, and they are built on the filter base, so this part of the base
// lives beside the models rather than below them.

#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/pipeline/image_filter.h"

namespace Pixa {
namespace {

// Rows need no conversion when their layouts agree and, for palette indexes, when they
// index the same colours.
bool sameModel(const DataModel& a, const DataModel& b)
{
    if (a != b)
        return false;
    const auto* paletteA = dynamic_cast<const RgbPaletteModel*>(&a);
    const auto* paletteB = dynamic_cast<const RgbPaletteModel*>(&b);
    return !paletteA || !paletteB || *paletteA == *paletteB;
}

}  // namespace

bool ImageFilter::connect(RowProviderInterface*& input, const DataModel* model)
{
    if (!input || !model)
        return false;
    const DataModel* own = input->dataModel();
    if (!own)
        return false;
    if (!sameModel(*model, *own)) {
        const auto* target = dynamic_cast<const ColorModelInterface*>(model);
        const auto* source = dynamic_cast<const ColorModelInterface*>(own);
        if (!target || !source)
            return false;
        if (source->canConvertTo(target))
            input = source->getModelConversionTo(target, input);
        else if (target->canConvertFrom(source))
            input = target->getModelConversionFrom(source, input);
        else
            return false;
    }
    append(input);
    return true;
}

}  // namespace Pixa
