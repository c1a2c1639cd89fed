/*
 * Answers nearest-colour queries by scanning a palette linearly and comparing squared RGB
 * distances. The colormap takes its own copy of the palette in a fixed table when it is built, so
 * its queries do not depend on the caller's array. One query starts from a free colour, the other
 * from an entry and looks for its closest neighbour; alpha has no weight in either.
 */
#include "imaging/filters/library/nearest_color_providers.h"

#include "imaging/filters/library/nearest_color_search_p.h"

#include <algorithm>
#include <cstring>

namespace PixaFilters {

NearestColorProviderInterface::~NearestColorProviderInterface() = default;

NearestNeighborColormap::NearestNeighborColormap(const Pixa::RgbColor* entries, int count)
    : m_count(copyEntries(entries, count, m_entries))
{
}

NearestNeighborColormap::~NearestNeighborColormap() = default;

unsigned char NearestNeighborColormap::nearestIndex(Pixa::RgbColor color) const
{
    // An empty palette also answers 0: copyEntries() fills the whole table, so entry 0 can be
    // read. On equal distances the lower index stays, because only a strictly smaller distance
    // replaces it.
    int best = 0;
    int bestDistance = colorDistance(color, m_entries[0]);
    for (int i = 1; i < m_count && bestDistance != 0; ++i) {
        const int d = colorDistance(color, m_entries[i]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return uint8_t(best);
}

unsigned char NearestNeighborColormap::indexNearestTo(unsigned char index) const
{
    return otherNearestEntry(m_entries, m_count, index);
}

int copyEntries(const Pixa::RgbColor* entries, int count, Pixa::RgbColor (&into)[256])
{
    // The limit of 256 matches the table and keeps every index within an unsigned char.
    count = std::clamp(count, 0, 256);
    std::fill(std::begin(into), std::end(into), Pixa::RgbColor());
    if (entries && count > 0)
        std::memcpy(into, entries, sizeof(Pixa::RgbColor) * size_t(count));
    return entries ? count : 0;
}

// The first candidate is entry 1 for entry 0 and entry 0 for any other, so that the
// search never starts on the entry itself; an entry at distance 0 ends it at once.
unsigned char otherNearestEntry(const Pixa::RgbColor* entries, int count, unsigned char index)
{
    if (count < 2)
        return 0;
    const Pixa::RgbColor own = entries[index];
    int best = index == 0 ? 1 : 0;
    int bestDistance = colorDistance(own, entries[best]);
    for (int i = best + 1; i < count && bestDistance != 0; ++i) {
        if (i == index)
            continue;
        const int d = colorDistance(own, entries[i]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return uint8_t(best);
}

}  // namespace PixaFilters
