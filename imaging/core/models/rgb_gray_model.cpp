#include "imaging/core/models/rgb_gray_model.h"

#include "imaging/core/models/convert_bitonal_to.h"
#include "imaging/core/models/convert_gray_to.h"
#include "imaging/core/models/convert_to_gray.h"
#include "imaging/core/models/gray_to_bitonal.h"

#include <algorithm>
#include <iterator>

namespace Pixa {
namespace {

bool isRgbPaletteOrBitonal(int type)
{
    return type == DataModelAttributes::kRgbModel || type == DataModelAttributes::kPaletteModel ||
           type == DataModelAttributes::kBitonalModel;
}

bool isRgbPaletteOrGray(int type)
{
    return type == DataModelAttributes::kRgbModel || type == DataModelAttributes::kPaletteModel ||
           type == DataModelAttributes::kGrayModel;
}

}  // namespace

RgbGrayModel::RgbGrayModel() : RgbGrayModel(kGrayModel, kEightBit) {}

RgbGrayModel::RgbGrayModel(DataModelType type, PixelType basic) : RgbModel(type, basic)
{
    std::fill(std::begin(m_alpha), std::end(m_alpha), uint8_t(255));
}

RgbGrayModel::~RgbGrayModel() = default;

DataModelAttributes::PixelType RgbGrayModel::pixelType() const
{
    return kGray;
}

DataModelAttributes::DataModelType RgbGrayModel::dataModelType() const
{
    return kGrayModel;
}

RgbGrayModel* RgbGrayModel::clone() const
{
    return new RgbGrayModel(*this);
}

bool RgbGrayModel::canConvertTo(const ColorModelInterface* target) const
{
    return isRgbPaletteOrBitonal(modelTypeOf(target));
}

RowProviderInterface* RgbGrayModel::getModelConversionTo(const ColorModelInterface* target,
                                                         RowProviderInterface* input) const
{
    const int type = modelTypeOf(target);
    return isRgbPaletteOrBitonal(type) ? new ConvertGrayTo(input, type) : input;
}

bool RgbGrayModel::canConvertFrom(const ColorModelInterface* source) const
{
    return isRgbPaletteOrBitonal(modelTypeOf(source));
}

RowProviderInterface* RgbGrayModel::getModelConversionFrom(const ColorModelInterface* source,
                                                           RowProviderInterface* input) const
{
    const int type = modelTypeOf(source);
    return isRgbPaletteOrBitonal(type) ? new ConvertToGray(input, type) : input;
}

BitonalModel::BitonalModel() : RgbGrayModel(kBitonalModel, kOneBit) {}

BitonalModel::~BitonalModel() = default;

DataModelAttributes::PixelType BitonalModel::pixelType() const
{
    return kBitonal;
}

DataModelAttributes::DataModelType BitonalModel::dataModelType() const
{
    return kBitonalModel;
}

BitonalModel* BitonalModel::clone() const
{
    return new BitonalModel(*this);
}

bool BitonalModel::canConvertTo(const ColorModelInterface* target) const
{
    return isRgbPaletteOrGray(modelTypeOf(target));
}

RowProviderInterface* BitonalModel::getModelConversionTo(const ColorModelInterface* target,
                                                         RowProviderInterface* input) const
{
    const int type = modelTypeOf(target);
    return isRgbPaletteOrGray(type) ? new ConvertBitonalTo(input, type) : input;
}

bool BitonalModel::canConvertFrom(const ColorModelInterface* source) const
{
    return modelTypeOf(source) == kGrayModel;
}

RowProviderInterface* BitonalModel::getModelConversionFrom(const ColorModelInterface* source,
                                                           RowProviderInterface* input) const
{
    return modelTypeOf(source) == kGrayModel ? new GrayToBitonal(input) : input;
}

bool RgbGrayModel::hasTranslucentLevel(const DataModel& model)
{
    const auto* gray = dynamic_cast<const RgbGrayModel*>(&model);
    if (!gray)
        return false;
    for (int level = 0; level < 256; ++level)
        if (!gray->isOpaque(uint8_t(level)))
            return true;
    return false;
}

}  // namespace Pixa
