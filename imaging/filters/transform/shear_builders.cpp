/*
 * Chooses and builds the shear that suits an input's colour model, horizontal or vertical, gray or
 * RGB. The model is first classed as one shear kind, and the queries about whether and how a model
 * is sheared use the same classing, so they agree with the builders. A builder then brings a
 * generic colour model to a standard one and wraps the result in the shear. A separate function
 * maps a point through the tiled vertical shear.
 */
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/filters/transform/shear.h"
#include "imaging/filters/transform/shear_p.h"

#include <cmath>
#include <memory>

namespace Pixa {
namespace {

using DMA = DataModelAttributes;

// The standard colour model a generic colour model converts to, or null.
std::unique_ptr<DataModel> standardTargetOf(const DataModel& model)
{
    const auto* colour = dynamic_cast<const ColorModelInterface*>(&model);
    if (model.dataModelType() != DMA::kGeneric || !colour)
        return nullptr;
    // The order decides: the first model that accepts the conversion wins, so a generic model that
    // converts to both gray and RGB becomes gray.
    std::unique_ptr<DataModel> targets[] = {
        std::make_unique<BitonalModel>(), std::make_unique<RgbGrayModel>(),
        std::make_unique<RgbPaletteModel>(256), std::make_unique<RgbModel>()};
    for (auto& target : targets)
        if (colour->canConvertTo(dynamic_cast<const ColorModelInterface*>(target.get())))
            return std::move(target);
    return nullptr;
}

enum class ShearKind { none, gray, grayLevels, rgb, rgbAlpha };

// Which shear an input of that model gets.
ShearKind shearKindOf(const DataModel& model, bool alpha)
{
    int type = model.dataModelType();
    // A convertible generic model is classed by what it will become, so the generic case below is
    // left with models that have no standard target.
    if (const auto target = standardTargetOf(model))
        type = target->dataModelType();
    switch (type) {
    case DMA::kGeneric:
        // Generic levels of a byte are sheared as gray levels; bits have no levels.
        return model.basicPixelType() == DMA::kEightBit ? ShearKind::grayLevels : ShearKind::none;
    case DMA::kBitonalModel:
        return ShearKind::gray;
    case DMA::kGrayModel:
        return alpha && RgbGrayModel::hasTranslucentLevel(model) ? ShearKind::rgbAlpha : ShearKind::gray;
    case DMA::kPaletteModel:
    case DMA::kRgbModel:
        return alpha ? ShearKind::rgbAlpha : ShearKind::rgb;
    default:
        return ShearKind::none;
    }
}

template <class Gray, class Rgb>
RowProviderInterface* newShear(RowProviderInterface* input, const double& s, ImagePixel fill, bool alpha)
{
    // A null result leaves the input with the caller. fill is a copy, so converting it here does
    // not change the caller's pixel.
    if (!input)
        return nullptr;
    if (auto* filter = dynamic_cast<ImageFilter*>(input))
        filter->convertColor(fill);
    const DataModel* model = input->dataModel();
    const ShearKind kind = model ? shearKindOf(*model, alpha) : ShearKind::none;
    if (kind == ShearKind::none)
        return nullptr;
    input = toStandardColorModel(input);
    switch (kind) {
    case ShearKind::grayLevels:
        // The level keeps its value and only the type changes, since the gray shear rejects a fill
        // that is not of gray type.
        fill.type = DMA::kGray;
        [[fallthrough]];
    case ShearKind::gray:
        return new Gray(input, s, fill);
    case ShearKind::rgb:
        return new Rgb(input, s, fill, false);
    default:
        return new Rgb(input, s, fill, true);
    }
}

}  // namespace

bool isShearable(const DataModel& model, bool alpha)
{
    return shearKindOf(model, alpha) != ShearKind::none;
}

// Generic byte levels answer false here, even though the gray shear class handles them.
bool shearsAsGray(const DataModel& model, bool alpha)
{
    return shearKindOf(model, alpha) == ShearKind::gray;
}

RowProviderInterface* toStandardColorModel(RowProviderInterface* input)
{
    const DataModel* model = input ? input->dataModel() : nullptr;
    const auto target = model ? standardTargetOf(*model) : nullptr;
    if (!target)
        return input;
    const auto* colour = dynamic_cast<const ColorModelInterface*>(model);
    return colour->getModelConversionTo(dynamic_cast<const ColorModelInterface*>(target.get()), input);
}

RowProviderInterface* newGrayOrRgbXShear(RowProviderInterface* input, const double& s, ImagePixel fill,
                                         bool alpha)
{
    return newShear<GrayXShear, RgbXShear>(input, s, fill, alpha);
}

RowProviderInterface* newGrayOrRgbYShear(RowProviderInterface* input, const double& s, ImagePixel fill,
                                         bool alpha)
{
    return newShear<GrayYShear, RgbYShear>(input, s, fill, alpha);
}

void yShearPoint(const Size& size, const double& s, Point2d& p)
{
    // The tiled vertical shear is a horizontal shear by -s of the columns read from the
    // bottom up.
    Point2d q(size.height - 1 - p.y, p.x);
    // r is the point that lands farthest right, so its rounded-up x is the last output row. For an
    // image 5 wide and 10 high, s = 0.5 and p = (2, 3), q.x becomes 6 + 1 = 7 and r.x becomes 9 +
    // 2 = 11, which gives y = 11 - 7 = 4.
    Point2d r(size.height - 1, -s >= 0 ? size.width - 1 : 0);
    const Size columns(size.height, size.width);
    xShearPoint(columns, -s, q);
    xShearPoint(columns, -s, r);
    p.set(p.x, std::ceil(r.x) - q.x);
}

}  // namespace Pixa
