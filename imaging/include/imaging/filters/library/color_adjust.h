#pragma once
// Colour adjusters map pixel values channel by channel (channels 0 red, 1 green, 2 blue,
// 3 overall); alpha is never changed. ColorAdjustFilter applies any adjuster to a row
// stream: to the pixels of gray and RGB rows, and to the palette of palette images.

#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"

#include <cstdint>
#include <memory>

namespace PixaFilters {

class TEV_IMAGING_API ColorAdjustInterface {
public:
    virtual ~ColorAdjustInterface();
    // The adjusted copy of one pixel value of the pixel's own type.
    virtual Pixa::ImagePixel adjustColor(const Pixa::ImagePixel& pixel) const = 0;
    // count 8-bit gray levels in place.
    virtual void adjustRow(int count, unsigned char* grays) const = 0;
    // Red, green and blue of count colours in place.
    virtual void adjustRow(int count, Pixa::RgbColor* colors) const = 0;
    // False when the adjuster would change nothing.
    virtual bool hasAdjustment() const = 0;
    // A copy that the caller owns.
    virtual ColorAdjustInterface* clone() const = 0;
};

// Offsets added to each channel, the overall one on top of the per-channel ones; sums
// are clamped to 0..255. Palette pixels are left alone.
class TEV_IMAGING_API BrightnessAdjuster : public ColorAdjustInterface {
public:
    BrightnessAdjuster();
    BrightnessAdjuster(const BrightnessAdjuster& other);

    Pixa::ImagePixel adjustColor(const Pixa::ImagePixel& pixel) const override;
    void adjustRow(int count, unsigned char* grays) const override;
    void adjustRow(int count, Pixa::RgbColor* colors) const override;
    bool hasAdjustment() const override;
    ColorAdjustInterface* clone() const override;

    // Channels outside 0..3 are ignored, and read as 0.
    void setBrightness(int channel, int offset);
    int brightness(int channel) const;

private:
    int32_t m_offsets[4] = {0, 0, 0, 0};
};

// A linear ramp per channel around the middle level, steeper as the contrast grows from
// -100 (flat at 127) through 0 (unchanged) to 100 (a step at 127.5). An active overall
// ramp replaces the per-channel ones.
class TEV_IMAGING_API ContrastAdjuster : public ColorAdjustInterface {
public:
    ContrastAdjuster();
    ContrastAdjuster(const ContrastAdjuster& other);

    Pixa::ImagePixel adjustColor(const Pixa::ImagePixel& pixel) const override;
    void adjustRow(int count, unsigned char* grays) const override;
    void adjustRow(int count, Pixa::RgbColor* colors) const override;
    bool hasAdjustment() const override;
    ColorAdjustInterface* clone() const override;

    // Builds the channel's ramp; true when the channel is then active (contrast not 0).
    // Channels outside 0..3 are ignored (false), and read as 0.
    bool setContrast(int channel, const double& contrast);
    double contrast(int channel) const;

private:
    double m_contrast[4] = {0.0, 0.0, 0.0, 0.0};
    unsigned char m_tables[4][256] = {};
    bool m_active[4] = {false, false, false, false};
};

class TEV_IMAGING_API ColorAdjustFilter : public Pixa::ImageFilter {
public:
    // Takes the input over and keeps a clone of the adjuster. Bitonal and other rows pass
    // through unchanged; palette rows keep their indexes under an adjusted palette.
    ColorAdjustFilter(Pixa::RowProviderInterface* input, const ColorAdjustInterface& adjuster);
    ~ColorAdjustFilter() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    void convertColor(Pixa::ImagePixel& pixel) override;

private:
    Pixa::RowProviderInterface* m_input = nullptr;
    int32_t m_rowsRemaining = 0;
    bool m_valid = false;
    int32_t m_modelType = 0;
    Pixa::Size m_size;
    std::unique_ptr<ColorAdjustInterface> m_adjuster;
};

}  // namespace PixaFilters
