#include "imaging/core/models/convert_model.h"

#include "imaging/core/models/rgb_gray_model.h"

#include <cstring>

namespace Pixa {
namespace {
using DMA = DataModelAttributes;
}  // namespace

ConvertModel::ConvertModel(RowProviderInterface* input, bool keepAlpha)
{
    const DataModel* model = input ? modelOfAdopted(input) : nullptr;
    const int type = model ? model->dataModelType() : DMA::kGeneric;
    const bool staysGray =
        type == DMA::kGrayModel && !(keepAlpha && RgbGrayModel::hasTranslucentLevel(*model));
    if (type == DMA::kBitonalModel || staysGray)
        adopt(input, RgbGrayModel());
    else if (isOneOf(type, {DMA::kGrayModel, DMA::kPaletteModel, DMA::kRgbModel}))
        adopt(input, RgbModel());
    else
        connect(input);
    const DataModel* converted = numInputs() == 1 ? this->input(0)->dataModel() : nullptr;
    if (converted)
        begin(*converted);
    else
        refuse();
}

ConvertModel::~ConvertModel() = default;

void ConvertModel::convertRow(const unsigned char* in, unsigned char* out)
{
    if (in != out)
        std::memcpy(out, in, size_t(bytesPerRow()));
}

void ConvertModel::convertPixel(ImagePixel&) {}

}  // namespace Pixa
