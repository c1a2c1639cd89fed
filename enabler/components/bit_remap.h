#pragma once
// Images whose samples use more than 8 bits are shown as 8-bit gray or RGB: the image
// carries a BitRemapDm, and the pipelines that need gray or RGB rows ask it for a
// ConvertToEight, which keeps either the low byte of each sample or the top 8 of its
// used bits.

#include "enabler/export.h"
#include "imaging/core/models/color_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"

#include <cstdint>

class VEXI_ENABLER_API BitRemapDm : public Pixa::DataModel, public Pixa::ColorModelInterface {
public:
    // The values of ImageComponent::BitReductionMethod.
    enum Method : int32_t { kLowByte = 0, kHighBits = 1 };

    // Generic, with the basic pixel type and the used bits of source.
    BitRemapDm(const Pixa::DataModel* source, int method);
    ~BitRemapDm() override;
    BitRemapDm* clone() const override;

    int method() const { return m_method; }

    // Gray (3) and RGB (1) targets only.
    bool canConvertTo(const Pixa::ColorModelInterface* target) const override;
    // A new ConvertToEight that owns input for those targets; input itself otherwise, so
    // that nothing the caller handed over is lost.
    Pixa::RowProviderInterface* getModelConversionTo(const Pixa::ColorModelInterface* target,
                                                     Pixa::RowProviderInterface* input) const override;
    bool canConvertFrom(const Pixa::ColorModelInterface* source) const override;
    Pixa::RowProviderInterface* getModelConversionFrom(const Pixa::ColorModelInterface* source,
                                                       Pixa::RowProviderInterface* input) const override;

private:
    BitRemapDm(const BitRemapDm& other) = default;

    int32_t m_method;
};

class VEXI_ENABLER_API ConvertToEight : public Pixa::ImageFilter {
public:
    // targetType 1 gives 32-bit RGB rows, 3 gray bytes; any other type leaves the filter
    // uninitialised (it then throws when used). Owns input.
    ConvertToEight(Pixa::RowProviderInterface* input, int targetType, int method);
    ~ConvertToEight() override;

    // New filters for target types 1 and 3, null for any other (input then stays the
    // caller's).
    static ConvertToEight* create(Pixa::RowProviderInterface* input, int targetType, int method);

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

private:
    uint8_t reduce(uint64_t sample) const;

    int32_t m_method;
    int32_t m_width = 0;
    Pixa::DataBuffer m_inputRow;
    int32_t m_inputType = 0;
    int32_t m_shift = 0;
    bool m_rgbOutput = false;
};
