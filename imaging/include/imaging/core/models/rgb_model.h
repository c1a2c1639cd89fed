#pragma once
// Colour models: data models that say how stored samples become colours. RGB pixels are
// 32-bit words, red in the low byte and alpha in the high byte; with 24 used bits the
// alpha byte carries nothing.

#include "imaging/core/models/color_model.h"

namespace Pixa {

class TEV_IMAGING_API RgbModel : public DataModel, public ColorModelInterface {
public:
    RgbModel();
    explicit RgbModel(int bitsUsed);
    ~RgbModel() override;

    PixelType pixelType() const override;
    DataModelType dataModelType() const override;
    RgbModel* clone() const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

protected:
    RgbModel(DataModelType type, PixelType basic);
    RgbModel(DataModelType type, PixelType basic, int bitsUsed);
};

}  // namespace Pixa
