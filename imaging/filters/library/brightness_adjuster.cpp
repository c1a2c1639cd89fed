/*
 * Brightens or darkens by adding offsets to levels and clamping the sums to 0 to 255. Offsets 0 to
 * 2 belong to red, green and blue, and offset 3 applies to all three and is the only one gray
 * uses. Single pixels are computed directly and rows through tables, with the same sums and
 * clamping.
 */
#include "imaging/filters/library/color_adjust.h"
#include "imaging/filters/library/tone_math_p.h"

namespace PixaFilters {

using DMA = Pixa::DataModelAttributes;

namespace {

// The offset is 64 bits wide because callers add two ints to make it. An offset of 40 takes level
// 230 to 255.
void offsetTable(int64_t offset, unsigned char* table)
{
    for (int level = 0; level < 256; ++level)
        table[level] = static_cast<unsigned char>(clampToByte(level + offset));
}

}  // namespace

ColorAdjustInterface::~ColorAdjustInterface() = default;

BrightnessAdjuster::BrightnessAdjuster() = default;

BrightnessAdjuster::BrightnessAdjuster(const BrightnessAdjuster& other) = default;

Pixa::ImagePixel BrightnessAdjuster::adjustColor(const Pixa::ImagePixel& pixel) const
{
    Pixa::ImagePixel out = pixel;
    if (pixel.type == DMA::kGray) {
        const int level = clampToByte(int64_t(pixel.value & 0xff) + m_offsets[3]);
        out.value = (pixel.value & ~uint64_t(0xff)) | uint64_t(level);
    } else if (pixel.type == DMA::kRgb) {
        for (int channel = 0; channel < 3; ++channel) {
            const int shift = 8 * channel;
            // Both offsets are added before the one clamp: level 250 with +20 and -20 stays 250,
            // where clamping after each step would give 235.
            const int level = clampToByte(int64_t((pixel.value >> shift) & 0xff) + m_offsets[channel] + m_offsets[3]);
            out.value = (out.value & ~(uint64_t(0xff) << shift)) | uint64_t(level) << shift;
        }
    }
    return out;
}

// Rows go through a table of the 256 sums, built per call: a row is far longer than 256.
void BrightnessAdjuster::adjustRow(int count, unsigned char* grays) const
{
    unsigned char table[256];
    offsetTable(m_offsets[3], table);
    for (int i = 0; i < count; ++i)
        grays[i] = table[grays[i]];
}

void BrightnessAdjuster::adjustRow(int count, Pixa::RgbColor* colors) const
{
    unsigned char red[256], green[256], blue[256];
    offsetTable(int64_t(m_offsets[0]) + m_offsets[3], red);
    offsetTable(int64_t(m_offsets[1]) + m_offsets[3], green);
    offsetTable(int64_t(m_offsets[2]) + m_offsets[3], blue);
    for (int i = 0; i < count; ++i) {
        colors[i].red = red[colors[i].red];
        colors[i].green = green[colors[i].green];
        colors[i].blue = blue[colors[i].blue];
    }
}

bool BrightnessAdjuster::hasAdjustment() const
{
    // Offsets that cancel out, such as 10 on each colour and -10 on channel 3, still count as an
    // adjustment.
    return m_offsets[0] || m_offsets[1] || m_offsets[2] || m_offsets[3];
}

ColorAdjustInterface* BrightnessAdjuster::clone() const
{
    return new BrightnessAdjuster(*this);
}

void BrightnessAdjuster::setBrightness(int channel, int offset)
{
    // An unknown channel is ignored here and reads back as 0.
    if (channel >= 0 && channel < 4)
        m_offsets[channel] = offset;
}

int BrightnessAdjuster::brightness(int channel) const
{
    return channel >= 0 && channel < 4 ? m_offsets[channel] : 0;
}

}  // namespace PixaFilters
