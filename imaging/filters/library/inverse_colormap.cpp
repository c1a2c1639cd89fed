#include "imaging/filters/library/nearest_color_providers.h"

#include "imaging/filters/library/nearest_color_search_p.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace PixaFilters {
namespace {

constexpr int kSide = 32;      // cells per channel
constexpr int kCellWidth = 8;  // colour values per cell

}  // namespace

InverseColormap::InverseColormap(const Pixa::RgbColor* entries, int count)
    : m_cells(new uint8_t[kCells]()), m_count(copyEntries(entries, count, m_entries))
{
    fill();
}

InverseColormap::~InverseColormap() = default;

// Entries are laid in index order, and a cell changes hands only to a strictly nearer
// entry, so every cell ends with the entry nearest to its centre, the lowest on ties.
// A cell can change hands only when the new distance is below the one it holds: a line
// of cells (or a plane of lines) whose nearest cell is no nearer than the farthest
// distance it holds is passed over whole. That leaves the answer exact and, once the
// first entries are laid, passes over most of the grid.
void InverseColormap::fill()
{
    std::vector<uint32_t> distances(kCells, UINT32_MAX);
    std::vector<uint32_t> lineFarthest(kSide * kSide, UINT32_MAX);
    uint32_t planeFarthest[kSide];
    std::fill(std::begin(planeFarthest), std::end(planeFarthest), UINT32_MAX);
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
        for (int r = 0; r < kSide; ++r) {
            if (along[0][r] >= planeFarthest[r])
                continue;
            bool planeChanged = false;
            for (int g = 0; g < kSide; ++g) {
                const int line = r * kSide + g;
                const uint32_t base = along[0][r] + along[1][g];
                if (base >= lineFarthest[size_t(line)])
                    continue;
                uint32_t* distance = distances.data() + size_t(line) * kSide;
                uint8_t* cell = m_cells.get() + size_t(line) * kSide;
                bool changed = false;
                uint32_t farthest = 0;
                for (int b = 0; b < kSide; ++b) {
                    const uint32_t d = base + along[2][b];
                    const bool nearer = d < distance[b];
                    distance[b] = nearer ? d : distance[b];
                    cell[b] = nearer ? index : cell[b];
                    changed |= nearer;
                    farthest = std::max(farthest, distance[b]);
                }
                if (changed) {
                    lineFarthest[size_t(line)] = farthest;
                    planeChanged = true;
                }
            }
            if (planeChanged)
                planeFarthest[r] = *std::max_element(lineFarthest.begin() + r * kSide,
                                                     lineFarthest.begin() + (r + 1) * kSide);
        }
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
