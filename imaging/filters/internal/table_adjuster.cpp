/*
 * Holds what table-driven adjusters share: a 256-level table, a low-high range and a channel
 * choice, applied to single pixels or whole rows. setRange stores the bounds before it calls
 * rebuild, which refills the table from them.
 */
#include "imaging/filters/internal/channel_map_p.h"
#include "imaging/filters/internal/tonal_adjust.h"

namespace InternalFilters {

using DMA = Pixa::DataModelAttributes;

TableAdjuster::TableAdjuster()
{
    for (int i = 0; i < 256; ++i)
        m_table[i] = static_cast<unsigned char>(i);
}

Pixa::ImagePixel TableAdjuster::adjustColor(const Pixa::ImagePixel& pixel) const
{
    Pixa::ImagePixel out = pixel;
    out.value = pixel.type == DMA::kGray ? mapLevel(pixel.value, m_table) : mapChannels(pixel.value, m_channel, m_table);
    return out;
}

void TableAdjuster::adjustRow(int count, unsigned char* grays) const
{
    for (int i = 0; i < count; ++i)
        grays[i] = m_table[grays[i]];
}

void TableAdjuster::adjustRow(int count, Pixa::RgbColor* colors) const
{
    mapChannels(reinterpret_cast<unsigned char*>(colors), count, m_channel, m_table);
}

void TableAdjuster::setRange(int low, int high)
{
    m_low = low;
    m_high = high;
    // Worked in 64 bits so the difference cannot overflow on the way: 0 to 255 gives 0, 50 to 200
    // gives 105.
    m_rangeComplement = int32_t(int64_t(low) - high + 255);
    rebuild();
}

void TableAdjuster::getRange(int& low, int& high) const
{
    low = m_low;
    high = m_high;
}

void TableAdjuster::setChannel(int channel)
{
    // The channel is read when pixels are mapped, so the table needs no rebuild.
    m_channel = channel;
}

int TableAdjuster::channel() const
{
    return m_channel;
}

}  // namespace InternalFilters
