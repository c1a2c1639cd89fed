#pragma once
// Error diffusion with variable coefficients and a serpentine scan: the three weights
// with which a pixel's error spreads depend on the pixel's input level. Gray rows become
// bitonal (1 ink, black), RGB rows become indexes into a given palette.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"

#include <cstdint>
#include <memory>

namespace PixaFilters {

class NearestColorProviderInterface;

// The weights for one input level: forward (along the scan), behind-below, below, and
// their sum, by which they are divided.
struct DiffusionWeights {
    int32_t forward;
    int32_t behindBelow;
    int32_t below;
    int32_t sum;
};

// The weights of input level 0..255; symmetric about the middle (level v as 255 - v).
TEV_IMAGING_API const DiffusionWeights& diffusionWeights(int level);

class TEV_IMAGING_API DiffuseGrayToBitonal : public Pixa::ImageFilter {
public:
    // Takes the input over and reads it as 8-bit gray. Transparent levels of the input's
    // model come out as paper (0), which the output model then makes transparent.
    explicit DiffuseGrayToBitonal(Pixa::RowProviderInterface* input);
    ~DiffuseGrayToBitonal() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;
    bool isValid() override;

private:
    void diffuse(int x, int dir, int level, double error);

    Pixa::DataBuffer m_inputRow;
    float* m_current = nullptr;
    float* m_next = nullptr;
    std::unique_ptr<float[]> m_errors;
    int32_t m_rowLength = 0;
    int32_t m_width = 0;
    int32_t m_outputBytesPerRow = 0;
    int32_t m_height = 0;
    int32_t m_rowIndex = 0;
    bool m_anyTransparent = false;
    bool m_transparent[256] = {};
    bool m_valid = false;
};

class TEV_IMAGING_API DiffuseRgbToPalette : public Pixa::ImageFilter {
public:
    // Takes the input over and reads it as 32-bit RGB. Without a provider the filter
    // builds an InverseColormap of the entries and owns it; a given one stays the
    // caller's and must outlive the filter. At most 256 entries are used.
    DiffuseRgbToPalette(Pixa::RowProviderInterface* input, const Pixa::RgbColor* entries, int count,
                        NearestColorProviderInterface* provider);
    ~DiffuseRgbToPalette() override;

    // From now on transparent pixels (alpha 0) become keyIndex and pixels nearest to entry
    // keyIndex become replacementIndex; the output palette shows entry keyIndex as
    // transparent and replacementIndex as opaque.
    void setKeyIndex(int keyIndex, int replacementIndex);

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;
    bool isValid() override;

private:
    void processSpan(const uint8_t* in, uint8_t* out, int start, int length);
    void diffuse(int channel, int x, int dir, int level, double error);

    NearestColorProviderInterface* m_provider = nullptr;
    int32_t m_count = 0;
    Pixa::RgbColor m_entries[256];
    Pixa::DataBuffer m_inputRow;
    float* m_current[3] = {};
    float* m_next[3] = {};
    std::unique_ptr<float[]> m_errors;
    int32_t m_rowLength = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowIndex = 0;
    int32_t m_keyIndex = 0;
    int32_t m_replacementIndex = 0;
    bool m_keySet = false;
    bool m_valid = false;
    std::unique_ptr<NearestColorProviderInterface> m_ownedProvider;
};

}  // namespace PixaFilters
