/*
 * Spreads the levels of an image by sending them through a table built from a cumulative
 * histogram. The constructor builds the table once and accepts 8-bit gray or 32-bit RGB input;
 * getNextRow then maps each row in place. convertColor puts single pixel values through the same
 * table, so they agree with the rows. equalizeColors does the same for an array of colors without
 * a filter.
 */
#include "imaging/filters/internal/equalize.h"

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/filters/internal/channel_map_p.h"
#include "imaging/filters/library/converted_input_p.h"

#include <algorithm>
#include <numeric>

namespace InternalFilters {
namespace {

using DMA = Pixa::DataModelAttributes;

// table[i] = the share of the counts at or below i, times 255, truncated. Levels past a
// short histogram count 0; without any count the table is the identity.
void buildTable(int count, const unsigned int* histogram, unsigned char* table)
{
    // A null histogram gives 0 levels, so nothing is read from it and the identity table results.
    const int levels = histogram ? std::clamp(count, 0, 256) : 0;
    // Summed in 64 bits, since 256 counts could overflow 32.
    const uint64_t total = std::accumulate(histogram, histogram + levels, uint64_t(0));
    if (total == 0) {
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<unsigned char>(i);
        return;
    }
    double running = 0;
    for (int i = 0; i < 256; ++i) {
        if (i < levels)
            running += histogram[i] / double(total);
        // Counts 1, 1, 2 in levels 0 to 2 give shares 0.25, 0.5 and 1, so the table holds 63, 127
        // and then 255 to its end.
        table[i] = static_cast<unsigned char>(std::clamp(int(running * 255), 0, 255));
    }
}

}  // namespace

Equalize::Equalize(Pixa::RowProviderInterface* input, int channel, int count, const unsigned int* histogram)
    : m_channel(channel)
{
    // The histogram is read only here, so the caller need not keep it for the rows.
    buildTable(count, histogram, m_table);
    // An input of another kind is kept, so that it goes with the filter, but the filter
    // is not initialised and so not valid.
    const Pixa::DataModel* model = PixaFilters::connectAsIs(*this, input);
    if (!model)
        return;
    const int type = model->dataModelType();
    const DMA::PixelType basic = model->basicPixelType();
    if (!(type == DMA::kGrayModel && basic == DMA::kEightBit) && !(type == DMA::kRgbModel && basic == DMA::kThirtyTwoBit))
        return;
    const Pixa::Size size = input->size();
    init(size);
    // Set only for accepted input; getNextRow and convertColor choose between gray and RGB mapping
    // by it.
    m_modelType = type;
    m_width = size.width;
    m_height = size.height;
    m_rowsRemaining = size.height;
}

Equalize::~Equalize() = default;

void Equalize::getNextRow(Pixa::DataBuffer& row)
{
    if (m_rowsRemaining <= 0)
        return;
    input(0)->getNextRow(row);
    // Gray rows have one byte per pixel and ignore m_channel.
    if (m_modelType == DMA::kGrayModel) {
        unsigned char* levels = row.data();
        for (int x = 0; x < m_width; ++x)
            levels[x] = m_table[levels[x]];
    } else {
        mapChannels(row.data(), m_width, m_channel, m_table);
    }
    --m_rowsRemaining;
}

int Equalize::rowsRemaining()
{
    return m_rowsRemaining;
}

void Equalize::convertColor(Pixa::ImagePixel& pixel)
{
    // The base class converts first, so the table is applied to its result.
    ImageFilter::convertColor(pixel);
    if (m_modelType == DMA::kGrayModel)
        pixel.value = mapLevel(pixel.value, m_table);
    else if (m_modelType == DMA::kRgbModel)
        pixel.value = mapChannels(pixel.value, m_channel, m_table);
}

void equalizeColors(int channel, int count, const unsigned int* histogram, int numColors, Pixa::RgbColor* colors)
{
    if (!colors || numColors <= 0)
        return;
    unsigned char table[256];
    buildTable(count, histogram, table);
    // Treats each color as four bytes beginning with red, green and blue, so RgbColor must keep
    // that layout. The array is changed in place.
    mapChannels(reinterpret_cast<unsigned char*>(colors), numColors, channel, table);
}

}  // namespace InternalFilters
