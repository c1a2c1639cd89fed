#pragma once
// Row filters that prepare images for display: fading towards a colour, RGBA
// transparency for listed colours, and a threshold from gray to bitonal rows.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"

#include <cstdint>
#include <vector>

namespace PixaFilters {

// Blends every colour percent % of the way towards a colour. RGB rows are faded pixel
// by pixel; gray and palette images through their palette alone (gray levels become
// indexes of a 256-colour palette). A bitonal or other input leaves the filter
// uninitialised and invalid.
class TEV_IMAGING_API FadeToColor : public Pixa::ImageFilter {
public:
    FadeToColor(Pixa::RowProviderInterface* input, double percent, const Pixa::RgbColor& color);
    ~FadeToColor() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() override;

    // One faded channel value: the low 8 bits of the truncated blend.
    static unsigned char fade(double percent, int value, double targetPart);

private:
    double m_percent;
    bool m_valid = false;
    Pixa::RowProviderInterface* m_input = nullptr;
    int32_t m_modelType = 0;
    Pixa::Size m_size;
    int32_t m_rowsRemaining = 0;
    double m_redPart = 0;
    double m_greenPart = 0;
    double m_bluePart = 0;
};

// 32-bit RGBA rows whose alpha is 0 where red, green and blue equal one of the listed
// colours and 255 elsewhere; the input is converted to RGB. With no colours listed every
// pixel is opaque.
class TEV_IMAGING_API RgbaTransparency : public Pixa::ImageFilter {
public:
    RgbaTransparency(Pixa::RowProviderInterface* input, int count, const Pixa::RgbColor* colors);
    ~RgbaTransparency() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;

private:
    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_currentRow = 0;
    int32_t m_count = 0;
    std::vector<Pixa::RgbColor> m_colors;
};

// Bitonal rows from gray: a pixel is ink (1) where its level is at or below the level,
// paper (0) above it and wherever the input's gray model makes the level transparent;
// index 0 of the output is then transparent too. Pixels outside the input's spans are
// paper. An input that cannot be converted to gray leaves the filter uninitialised.
class TEV_IMAGING_API Threshold : public Pixa::ImageFilter {
public:
    Threshold(Pixa::RowProviderInterface* input, unsigned char level);
    ~Threshold() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

private:
    Pixa::DataBuffer m_inputRow;
    Pixa::RowProviderInterface* m_input = nullptr;
    int32_t m_width = 0;
    int32_t m_outputBytesPerRow = 0;
    int32_t m_height = 0;
    int32_t m_rowsRemaining = 0;
    bool m_hasTransparentLevels = false;
    unsigned char m_level;
    bool m_transparent[256] = {};
    bool m_valid = false;
};

// The interface version of the filter library: 2.0.
TEV_IMAGING_API int apiMajorVersion();
TEV_IMAGING_API int apiMinorVersion();

}  // namespace PixaFilters
