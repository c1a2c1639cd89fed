#include "imaging/filters/library/color_quantize.h"

#include "imaging/filters/library/quantize_source_p.h"

#include <algorithm>
#include <cstring>

namespace PixaFilters {
namespace {

constexpr int kRedChannel = 0;
constexpr int kGreenChannel = 1;
constexpr int kBlueChannel = 2;
constexpr int kWhiteMean = 248;  // the top cell value: pure white at five bits

// A channel's value of a cell: its 5-bit field times 8.
int cellValue(int cell, int channel)
{
    static constexpr int kShift[3] = {10, 5, 0};
    return (cell >> kShift[channel] & 31) << 3;
}

// The order of a split on channel: that channel's field first, the other two after it in
// the order red, green, blue. Keys are unique, so the order needs no tie rule.
int sortKey(int cell, int channel)
{
    const int r = cell >> 10 & 31;
    const int g = cell >> 5 & 31;
    const int b = cell & 31;
    switch (channel) {
    case kRedChannel:
        return cell;
    case kGreenChannel:
        return g << 10 | r << 5 | b;
    default:
        return b << 10 | r << 5 | g;
    }
}

}  // namespace

struct MedianCutQuantize::ColorBox {
    int32_t first = 0;  // inclusive positions in the cell list
    int32_t last = -1;
    int64_t pixels = 0;
    int32_t level = 0;  // splits that led to the box
    int32_t minimum[3] = {};
    int32_t maximum[3] = {};

    int cellCount() const { return last - first + 1; }
};

QuantizeColorInterface::~QuantizeColorInterface() = default;

MedianCutQuantize::MedianCutQuantize(Pixa::RowProviderInterface* source, int numColors)
    : m_histogram(new uint64_t[kCells]()), m_cells(new int32_t[kCells]())
{
    if (std::unique_ptr<Pixa::RowProviderInterface> rows = rgbRowsOf(source))
        countCells(*rows);
    // More than 256 boxes would overrun the box array and the one-byte indexes.
    splitBoxes(std::clamp(numColors, 1, kMaxColors));
    makePalette();
}

MedianCutQuantize::~MedianCutQuantize() = default;

void MedianCutQuantize::countCells(Pixa::RowProviderInterface& source)
{
    const Pixa::Size size = source.size();
    m_width = size.width;
    m_height = size.height;
    uint64_t* histogram = m_histogram.get();
    readRgbRows(source, [histogram](const uint8_t* row, int width) {
        for (int x = 0; x < width; ++x, row += 4)
            ++histogram[(row[0] >> 3) << 10 | (row[1] >> 3) << 5 | row[2] >> 3];
    });
}

void MedianCutQuantize::splitBoxes(int numColors)
{
    int occupied = 0;
    int64_t total = 0;
    for (int cell = 0; cell < kCells; ++cell)
        if (m_histogram[cell] != 0) {
            m_cells[occupied++] = cell;
            total += int64_t(m_histogram[cell]);
        }

    m_boxes.reset(new ColorBox[kMaxColors]);
    auto setExtents = [this](ColorBox& box) {
        for (int channel = 0; channel < 3; ++channel) {
            box.minimum[channel] = 255;
            box.maximum[channel] = 0;
        }
        for (int i = box.first; i <= box.last; ++i)
            for (int channel = 0; channel < 3; ++channel) {
                const int value = cellValue(m_cells[i], channel);
                box.minimum[channel] = std::min(box.minimum[channel], value);
                box.maximum[channel] = std::max(box.maximum[channel], value);
            }
    };
    ColorBox& whole = m_boxes[0];
    whole.first = 0;
    whole.last = occupied - 1;
    whole.pixels = total;
    setExtents(whole);
    m_boxCount = 1;

    while (m_boxCount < numColors) {
        // The least split box of two cells or more, the earliest on equal levels.
        ColorBox* box = nullptr;
        for (int i = 0; i < m_boxCount; ++i)
            if (m_boxes[i].cellCount() >= 2 && (!box || m_boxes[i].level < box->level))
                box = &m_boxes[i];
        if (!box)
            break;

        // The widest channel; blue before green before red on equal widths.
        const int extent[3] = {box->maximum[kRedChannel] - box->minimum[kRedChannel],
                               box->maximum[kGreenChannel] - box->minimum[kGreenChannel],
                               box->maximum[kBlueChannel] - box->minimum[kBlueChannel]};
        const int channel = extent[kBlueChannel] >= extent[kGreenChannel] && extent[kBlueChannel] >= extent[kRedChannel] ? kBlueChannel
                            : extent[kGreenChannel] >= extent[kRedChannel]                                 ? kGreenChannel
                                                                                             : kRedChannel;
        std::sort(m_cells.get() + box->first, m_cells.get() + box->last + 1,
                  [channel](int a, int b) { return sortKey(a, channel) < sortKey(b, channel); });

        // The lower box takes cells until it holds half the pixels, but never the last.
        const int64_t half = box->pixels / 2;
        int64_t sum = 0;
        int i = box->first;
        while (sum < half && i < box->last)
            sum += int64_t(m_histogram[m_cells[i++]]);

        ColorBox& upper = m_boxes[m_boxCount++];
        upper.first = i;
        upper.last = box->last;
        upper.pixels = box->pixels - sum;
        upper.level = box->level + 1;
        box->last = i - 1;
        box->pixels = sum;
        box->level += 1;
        setExtents(*box);
        setExtents(upper);
    }
}

void MedianCutQuantize::makePalette()
{
    m_palette.reset(new Pixa::RgbColor[size_t(m_boxCount)]);
    for (int b = 0; b < m_boxCount; ++b) {
        const ColorBox& box = m_boxes[b];
        int64_t sums[3] = {};
        for (int i = box.first; i <= box.last; ++i)
            for (int channel = 0; channel < 3; ++channel)
                sums[channel] += int64_t(m_histogram[m_cells[i]]) * cellValue(m_cells[i], channel);
        // Exact integer means: a box of one cell gets that cell's value, which a product
        // with a rounded reciprocal can miss by one. A box without pixels (an image with
        // none) is black.
        int mean[3] = {};
        if (box.pixels > 0)
            for (int channel = 0; channel < 3; ++channel)
                mean[channel] = int(sums[channel] / box.pixels);
        if (mean[kRedChannel] == kWhiteMean && mean[kGreenChannel] == kWhiteMean && mean[kBlueChannel] == kWhiteMean)
            mean[kRedChannel] = mean[kGreenChannel] = mean[kBlueChannel] = 255;
        m_palette[b] = Pixa::RgbColor(uint8_t(mean[kRedChannel]), uint8_t(mean[kGreenChannel]), uint8_t(mean[kBlueChannel]), 255);
        for (int i = box.first; i <= box.last; ++i)
            m_histogram[m_cells[i]] = uint64_t(b);
    }
    m_boxes.reset();
}

unsigned char MedianCutQuantize::paletteIndex(Pixa::RgbColor color) const
{
    return uint8_t(m_histogram[cellOf(color)] & 0xFF);
}

int MedianCutQuantize::getColors(Pixa::RgbColor* colors) const
{
    if (colors)
        std::memcpy(colors, m_palette.get(), sizeof(Pixa::RgbColor) * size_t(m_boxCount));
    return m_boxCount;
}

int MedianCutQuantize::numColors() const
{
    return m_boxCount;
}

}  // namespace PixaFilters
