/*
 * Keeps past input rows in narrow column strips, each a ring just long enough for its own columns.
 * setSize plans the strips and places their rows in one shared block; after that, setNewest stores
 * a row and scroll makes room for the next, in turn. Readers go through row pointers, which lead
 * either into the block or to the shared fill row. The window keeps the fill pointer without
 * copying, so that row must outlive its use here.
 */
#include "imaging/filters/transform/column_strips_p.h"

#include "imaging/filters/transform/shear_p.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Pixa {

ColumnStripWindow::~ColumnStripWindow()
{
    release();
}

void ColumnStripWindow::release()
{
    m_strips.clear();
    m_local.clear();
    // The exchange clears both members, so a later release cannot hand back the same block twice.
    platform::releaseAddressSpace(std::exchange(m_block, nullptr), std::exchange(m_mappedBytes, 0));
    m_blockBytes = 0;
}

void ColumnStripWindow::setSize(const int32_t* back, int columns, int pixelBytes, int inputRows, int stripColumns,
                                const unsigned char* fill)
{
    release();
    m_fill = fill;
    m_pixelBytes = pixelBytes;
    if (columns < 1)
        return;
    stripColumns = std::max(stripColumns, 1);
    m_local.resize(size_t(columns));
    m_strips.reserve(size_t((columns + stripColumns - 1) / stripColumns));
    size_t bytes = 0;
    for (int first = 0; first < columns; first += stripColumns) {
        Strip s;
        s.first = first;
        s.width = std::min(stripColumns, columns - first);
        const int32_t reach = *std::max_element(back + first, back + first + s.width);
        for (int x = first; x < first + s.width; ++x) {
            // Turns a distance back from the newest row into an index from the oldest. For back
            // values 5, 3, 4 the reach is 5, the local rows are 0, 2, 1, and the strip reads 3 of
            // its 6 rows.
            m_local[size_t(x)] = reach - back[x];
            s.reads = std::max(s.reads, m_local[size_t(x)] + 1);
        }
        s.length = reach + 1;
        s.stored = std::clamp(inputRows, 0, s.length);
        s.rows.assign(2 * size_t(s.length), fill);
        // The first row given lands at ring position 0, as the newest.
        s.head = 1 % s.length;
        bytes += size_t(s.stored) * size_t(s.width) * size_t(pixelBytes);
        m_strips.push_back(std::move(s));
    }
    if (bytes == 0)
        return;
    // The strips are written a row at a time from the first input row on, never cleared.
    unsigned char* block = mapWindowBlock(bytes, m_mappedBytes);
    m_block = block;
    m_blockBytes = bytes;
    for (Strip& s : m_strips) {
        s.storage = block;
        block += size_t(s.stored) * size_t(s.width) * size_t(pixelBytes);
    }
}

void ColumnStripWindow::show(Strip& s, int position, const unsigned char* row)
{
    s.rows[size_t(position)] = row;
    // The second copy lets a reader run on from head past the ring's end without wrapping.
    s.rows[size_t(position) + size_t(s.length)] = row;
}

void ColumnStripWindow::setNewest(const unsigned char* row)
{
    for (Strip& s : m_strips) {
        const int position = s.head == 0 ? s.length - 1 : s.head - 1;
        // The input's row i lands at position i mod length, below stored for every row
        // the input has.
        const size_t rowBytes = size_t(s.width) * size_t(m_pixelBytes);
        const unsigned char* part = row ? row + size_t(s.first) * size_t(m_pixelBytes) : nullptr;
        // Each strip is compared with the fill row from its pixel 0, not from the strip's own
        // column, so the fill must be the same for every strip and at least one strip wide.
        if (!part || position >= s.stored || std::memcmp(part, m_fill, rowBytes) == 0) {
            show(s, position, m_fill);
            continue;
        }
        unsigned char* own = s.storage + size_t(position) * rowBytes;
        std::memcpy(own, part, rowBytes);
        show(s, position, own);
    }
}

bool ColumnStripWindow::readsOnlyFill(int i) const
{
    const Strip& s = m_strips[size_t(i)];
    const unsigned char* const* rows = s.rows.data() + s.head;
    // Comparing pointers is enough, because setNewest points all-fill parts at m_fill itself.
    return std::all_of(rows, rows + s.reads, [this](const unsigned char* row) { return row == m_fill; });
}

// The slot just before head is the newest, so moving head on turns the oldest row into it: with
// length 4, head 1 to 2 makes slot 1 the newest. It shows its old row until setNewest is called.
void ColumnStripWindow::scroll()
{
    for (Strip& s : m_strips)
        s.head = s.head + 1 == s.length ? 0 : s.head + 1;
}

}  // namespace Pixa
