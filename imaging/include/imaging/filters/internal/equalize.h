#pragma once
// Histogram equalisation: gray rows, or one or all colour channels of RGB rows, mapped
// through the cumulative distribution of a histogram of 256 levels. A histogram with no
// counts maps every level to itself; counts missing from a short one are 0.

#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>

namespace InternalFilters {

// Channels of RGB pixels: 0 red, 1 green, 2 blue, 3 all three. Others map nothing.
enum ToneChannel : int32_t { kRedChannel = 0, kGreenChannel = 1, kBlueChannel = 2, kAllChannels = 3 };

class TEV_IMAGING_API Equalize : public Pixa::ImageFilter {
public:
    // Takes the input over; only gray and RGB inputs make a valid filter.
    Equalize(Pixa::RowProviderInterface* input, int channel, int count, const unsigned int* histogram);
    ~Equalize() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

    // The level each level becomes.
    unsigned char lookup(int level) const { return m_table[level & 0xff]; }

private:
    unsigned char m_table[256];
    int32_t m_channel;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowsRemaining = 0;
    int32_t m_modelType = 0;
};

// Maps numColors colours in place as Equalize maps RGB pixels.
TEV_IMAGING_API void equalizeColors(int channel, int count, const unsigned int* histogram, int numColors,
                                    Pixa::RgbColor* colors);

}  // namespace InternalFilters
