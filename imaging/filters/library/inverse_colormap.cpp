#include "imaging/filters/library/nearest_color_providers.h"

#include "imaging/filters/library/nearest_color_search_p.h"

#include <cstdint>
#include <vector>

namespace PixaFilters {
namespace {

constexpr int kSide = 32;         // cells per channel
constexpr int kCellWidth = 8;     // colour values per cell

// Runs step outward from start over 0..kSide-1, upward and then downward. Each direction
// passes over positions that step reports unchanged until one changes, and stops at the
// first unchanged one after that. Whether an entry beats those before it is a question of
// half-spaces, so the cells it takes form a convex set: along any line they lie in one
// run, and this walk finds all of them. Returns whether any position changed.
template <class Step>
bool sweepOutward(int start, Step step)
{
    bool any = false;
    bool seen = false;
    for (int k = start; k < kSide; ++k) {
        if (step(k))
            seen = any = true;
        else if (seen)
            break;
    }
    seen = false;
    for (int k = start - 1; k >= 0; --k) {
        if (step(k))
            seen = any = true;
        else if (seen)
            break;
    }
    return any;
}

}  // namespace

InverseColormap::InverseColormap(const Pixa::RgbColor* entries, int count)
    : m_cells(new uint8_t[kCells]()), m_count(copyEntries(entries, count, m_entries))
{
    fill();
}

InverseColormap::~InverseColormap() = default;

// Entries are laid in index order, and a cell changes hands only to a strictly nearer
// entry, so every cell ends with the nearest entry to its centre, the lowest on ties.
void InverseColormap::fill()
{
    std::vector<uint32_t> distances(kCells, UINT32_MAX);
    for (int i = 0; i < m_count; ++i) {
        const Pixa::RgbColor entry = m_entries[i];
        // Squared distance along each channel from the entry to each cell centre.
        uint32_t along[3][kSide];
        const uint8_t values[3] = {entry.red, entry.green, entry.blue};
        for (int channel = 0; channel < 3; ++channel)
            for (int c = 0; c < kSide; ++c) {
                const int d = c * kCellWidth + kCellWidth / 2 - values[channel];
                along[channel][c] = uint32_t(d * d);
            }
        const uint8_t index = uint8_t(i);
        auto line = [&](int r, int g) {
            const int first = r * kSide * kSide + g * kSide;
            uint32_t* distance = distances.data() + first;
            uint8_t* cell = m_cells.get() + first;
            const uint32_t base = along[0][r] + along[1][g];
            bool changed = false;
            for (int b = 0; b < kSide; ++b) {
                const uint32_t d = base + along[2][b];
                const bool nearer = d < distance[b];
                distance[b] = nearer ? d : distance[b];
                cell[b] = nearer ? index : cell[b];
                changed |= nearer;
            }
            return changed;
        };
        sweepOutward(entry.red >> 3, [&](int r) {
            return sweepOutward(entry.green >> 3, [&](int g) { return line(r, g); });
        });
    }
}

unsigned char InverseColormap::nearestIndex(Pixa::RgbColor color) const
{
    return m_cells[size_t(cellOf(color))];
}

unsigned char InverseColormap::indexNearestTo(unsigned char index) const
{
    return otherNearestEntry(m_entries, m_count, index);
}

int InverseColormap::getNumColors() const
{
    return m_count;
}

const Pixa::RgbColor* InverseColormap::getColors() const
{
    return m_entries;
}

}  // namespace PixaFilters
