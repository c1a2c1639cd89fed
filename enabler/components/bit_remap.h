#pragma once
// Images whose samples use more than 8 bits are shown as 8-bit gray or RGB: the image
// carries a BitRemapDm, and the pipelines that need gray or RGB rows ask it for a
// ConvertToEight, which keeps either the low byte of each sample or the top 8 of its
// used bits.

#include "enabler/export.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/color_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>

// Generic 16-bit pixels of 16 used bits are 16-bit gray levels. Generic 32-bit pixels of
// which 16 bits are used hold a 16-bit gray level and its 16-bit alpha, two samples in the
// machine's order, the level first: 16-bit gray TIFFs with alpha are read so, and a 16-bit
// gray image takes the layout once an edit hides pixels of it, so that it keeps its levels.
// Their pixel values are the level plus the alpha times 65536.
VEXI_ENABLER_API bool isSixteenBitGray(const Pixa::DataModelAttributes& model);
VEXI_ENABLER_API bool isGrayWithAlpha(const Pixa::DataModelAttributes& model);
// The pixel of levels with alpha that the edits paint what they remove with: white
// (level 65535), alpha 0, so that it shows white where the alpha is dropped.
inline Pixa::ImagePixel hiddenGrayPixel()
{
    return Pixa::ImagePixel(Pixa::DataModelAttributes::kThirtyTwoBit, 0xFFFFu);
}
// The 16-bit gray image's levels, each opaque, in the layout with alpha; the image keeps the
// reduction its model shows levels by. Throws what the imaging library throws.
VEXI_ENABLER_API void addOpaqueAlpha(Pixa::Image& image);

class VEXI_ENABLER_API BitRemapDm : public Pixa::DataModel, public Pixa::ColorModelInterface {
public:
    // The values of ImageComponent::BitReductionMethod.
    enum Method : int32_t { kLowByte = 0, kHighBits = 1 };

    // Generic, with the basic pixel type and the used bits of source.
    BitRemapDm(const Pixa::DataModel* source, int method);
    ~BitRemapDm() override;
    BitRemapDm* clone() const override;

    int method() const { return m_method; }

    // Gray (3) and RGB (1) targets only; levels with alpha RGB only.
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
    // uninitialised (it then throws when used). Owns input. Levels with alpha reduce their
    // level, and keep the top 8 bits of their alpha in RGB rows.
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
    bool m_withAlpha = false;
};
