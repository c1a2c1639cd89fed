#pragma once
// Gray levels of 8 bits, each with its own alpha; and the bitonal model, a gray model of
// two levels stored as bits (1 ink, black; 0 paper, white) whose alphas are those of
// levels 0 and 1. Every codec delivers bilevel pixels so, and every conversion keeps it.

#include "imaging/core/models/rgb_model.h"

#include <cstdint>

namespace Pixa {

class TEV_IMAGING_API RgbGrayModel : public RgbModel {
public:
    RgbGrayModel();
    ~RgbGrayModel() override;

    PixelType pixelType() const override;
    DataModelType dataModelType() const override;
    RgbGrayModel* clone() const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

    bool isTransparent(uint8_t level) const { return m_alpha[level] == 0; }
    void setTransparent(uint8_t level) { m_alpha[level] = 0; }
    bool isOpaque(uint8_t level) const { return m_alpha[level] == 255; }
    void setOpaque(uint8_t level) { m_alpha[level] = 255; }
    uint8_t alpha(uint8_t level) const { return m_alpha[level]; }
    uint8_t setAlpha(uint8_t level, uint8_t a) { return m_alpha[level] = a; }
    // Whether the model is a gray model with a level that is less than fully opaque.
    static bool hasTranslucentLevel(const DataModel& model);

protected:
    RgbGrayModel(DataModelType type, PixelType basic);

private:
    uint8_t m_alpha[256];
};

class TEV_IMAGING_API BitonalModel : public RgbGrayModel {
public:
    BitonalModel();
    ~BitonalModel() override;

    PixelType pixelType() const override;
    DataModelType dataModelType() const override;
    BitonalModel* clone() const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;
};

}  // namespace Pixa
