#pragma once
// Turns the alpha transparency of a gray, palette or RGBA source into one key value, so
// that the key-colour kernels can paste it: every transparent value becomes the key, and
// no visible value is left equal to it.

#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>

namespace Pixa {

class TEV_IMAGING_API KeyColorMapper : public ImageFilter {
public:
    // 32-bit RGB, and gray or palette models with a level or entry of alpha 0.
    static bool hasTransparency(const DataModel& model);

    // Takes the input over; the rows keep the input's size and model.
    explicit KeyColorMapper(RowProviderInterface* input);
    ~KeyColorMapper() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(ImagePixel& pixel) override;

    virtual ImagePixel getKeyColor();

private:
    void mapLevels(const DataModel& model);
    uint32_t mapRgb(uint32_t pixel) const;

    int32_t m_rowsDelivered = 0;
    ImagePixel m_keyColor;
    ImagePixel m_substituteColor;
    DataModelAttributes::DataModelType m_modelType = DataModelAttributes::kGeneric;
    uint8_t m_levelMap[256] = {};
    bool m_active = false;
};

}  // namespace Pixa
