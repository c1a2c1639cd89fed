#pragma once
// Palette indexes of 8 bits with a table of 256 colours, of which numEntries are in use.

#include "imaging/core/models/rgb_model.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>

namespace Pixa {

class TEV_IMAGING_API RgbPaletteModel : public RgbModel {
public:
    static constexpr int kMaxEntries = 256;

    // Fewer than 2 entries make 2 with 2 used bits, more than 256 make 256.
    explicit RgbPaletteModel(int count);
    // Fewer than 2 colours make the first colour and opaque middle gray, 2 used bits.
    RgbPaletteModel(int count, const RgbColor* colors);
    // As many colours as bitsUsed can index, keeping bitsUsed.
    RgbPaletteModel(int bitsUsed, int count, const RgbColor* colors);
    ~RgbPaletteModel() override;

    PixelType pixelType() const override;
    DataModelType dataModelType() const override;
    RgbPaletteModel* clone() const override;

    bool canConvertTo(const ColorModelInterface* target) const override;
    RowProviderInterface* getModelConversionTo(const ColorModelInterface* target,
                                               RowProviderInterface* input) const override;
    bool canConvertFrom(const ColorModelInterface* source) const override;
    RowProviderInterface* getModelConversionFrom(const ColorModelInterface* source,
                                                 RowProviderInterface* input) const override;

    virtual int numEntries() const;
    // Any entry bitsUsed can index may be set; numEntries stays as it is.
    virtual void setEntries(int start, int count, const RgbColor* colors);
    virtual void getEntries(int start, int count, RgbColor* colors) const;
    using RgbModel::operator==;
    using RgbModel::operator!=;
    // Equal sizes and equal red, green and blue in every entry in use; alpha is not compared.
    virtual bool operator==(const RgbPaletteModel& other) const;
    virtual bool operator!=(const RgbPaletteModel& other) const;

    bool isTransparent(uint8_t index) const { return m_entries[index].alpha == 0; }
    void setTransparent(uint8_t index) { m_entries[index].alpha = 0; }
    bool isOpaque(uint8_t index) const { return m_entries[index].alpha == 255; }
    void setOpaque(uint8_t index) { m_entries[index].alpha = 255; }
    uint8_t alpha(uint8_t index) const { return m_entries[index].alpha; }
    uint8_t setAlpha(uint8_t index, uint8_t a) { return m_entries[index].alpha = a; }

protected:
    RgbPaletteModel(DataModelType type, PixelType basic, int count);

private:
    void setTwoEntries(int count, const RgbColor* colors);
    void copyEntries(int count, const RgbColor* colors);

    RgbColor m_entries[kMaxEntries];
    int32_t m_numEntries;
};

}  // namespace Pixa
