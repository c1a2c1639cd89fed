/*
 * Describes 32-bit RGB pixels and picks the row provider that converts rows to or from another
 * colour model. The canConvert methods answer from the other model's type alone. The
 * getModelConversion methods test that type again and either wrap the input in a new converter or
 * return it as it came.
 */
#include "imaging/core/models/rgb_model.h"

#include "imaging/core/models/convert_to_rgb.h"
#include "imaging/core/models/rgb_to_gray.h"

namespace Pixa {

RgbModel::RgbModel() : RgbModel(32) {}

RgbModel::RgbModel(int bitsUsed) : DataModel(kRgbModel, kThirtyTwoBit, bitsUsed) {}

RgbModel::RgbModel(DataModelType type, PixelType basic) : DataModel(type, basic) {}

// RgbPaletteModel comes through here with its own model type, pixel type and bit count.
RgbModel::RgbModel(DataModelType type, PixelType basic, int bitsUsed) : DataModel(type, basic, bitsUsed) {}

RgbModel::~RgbModel() = default;

DataModelAttributes::PixelType RgbModel::pixelType() const
{
    return kRgb;
}

DataModelAttributes::DataModelType RgbModel::dataModelType() const
{
    return kRgbModel;
}

RgbModel* RgbModel::clone() const
{
    return new RgbModel(bitsUsed());
}

bool RgbModel::canConvertTo(const ColorModelInterface* target) const
{
    const int type = modelTypeOf(target);
    return type == kGrayModel || type == kRgbModel;
}

RowProviderInterface* RgbModel::getModelConversionTo(const ColorModelInterface* target,
                                                     RowProviderInterface* input) const
{
    // An RGB target needs no work, so the same pointer comes back. A type that canConvertTo
    // rejects also gets its input back unconverted.
    if (modelTypeOf(target) == kGrayModel)
        return new RgbToGray(input);
    return input;
}

bool RgbModel::canConvertFrom(const ColorModelInterface* source) const
{
    const int type = modelTypeOf(source);
    return type == kBitonalModel || type == kGrayModel || type == kPaletteModel || type == kRgbModel;
}

RowProviderInterface* RgbModel::getModelConversionFrom(const ColorModelInterface* source,
                                                       RowProviderInterface* input) const
{
    const int type = modelTypeOf(source);
    // One converter class serves all three sources, so it is told which type it reads.
    if (type == kBitonalModel || type == kGrayModel || type == kPaletteModel)
        return new ConvertToRgb(input, type);
    return input;
}

}  // namespace Pixa
