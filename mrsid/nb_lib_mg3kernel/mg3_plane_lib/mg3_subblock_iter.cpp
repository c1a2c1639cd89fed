/*
 * Walks the subblocks of an image in the order they are stored, leaving the current one in the
 * iterator's key. The band-order walk keeps its position in the key itself and carries an offset
 * from subband to subband. The pipelined walk counts a linear position and has Mg3PipelineOrderMap
 * turn it into subband, row and column. Each iterator needs init, then reset, before it is
 * advanced; once at the end it stays there until the next reset.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_iter.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"

#include <algorithm>

namespace Nimbrel {

Mg3SubblockIterator::~Mg3SubblockIterator() = default;

namespace {

uint8_t subbandCount(const Mg3ImageInfo& info)
{
    // The smaller of the two counts, so that the walk doesn't index past the subband table when
    // the declared number is larger.
    return uint8_t(std::min<std::size_t>(info.numSubbands, info.subbands().size()));
}

}  // namespace

bool Mg3BandOrderIterator::init(const Mg3ImageInfo& info)
{
    m_info = &info;
    m_numSubbands = subbandCount(info);
    return true;
}

uint32_t Mg3BandOrderIterator::blocksIn(uint32_t subband) const
{
    const Mg3SubbandInfo& band = m_info->subbands()[subband];
    // Widened before multiplying, so that the product is formed in 32 bits unsigned.
    return uint32_t(band.blocksAcross) * band.blocksDown;
}

void Mg3BandOrderIterator::settle(int32_t subband, uint64_t subblock)
{
    // Here subblock is an offset from the start of the given subband and may reach beyond it.
    // Offset 4 in a band of 3 blocks becomes subblock 1 of the next band in walking order; empty
    // bands take nothing off and are skipped.
    const int32_t step = m_finestFirst ? -1 : 1;
    while (subband >= 0 && subband < m_numSubbands) {
        const uint32_t blocks = blocksIn(uint32_t(subband));
        if (subblock < blocks) {
            setSubblock(uint8_t(subband), uint32_t(subblock));
            return;
        }
        subblock -= blocks;
        subband += step;
    }
    setEnd();
}

void Mg3BandOrderIterator::reset()
{
    if (!m_info) {
        setEnd();
        return;
    }
    settle(m_finestFirst ? int32_t(m_numSubbands) - 1 : 0, 0);
}

int64_t Mg3BandOrderIterator::advance(uint64_t count)
{
    if (!m_info || key().isEnd())
        return -1;
    // Saturates instead of wrapping, since a wrapped sum would land on an earlier subblock. The
    // saturated offset exceeds what all bands hold together, so settle runs to the end.
    const uint64_t subblock =
        count > UINT64_MAX - key().subblock ? UINT64_MAX : key().subblock + count;
    settle(key().subband, subblock);
    return key().isEnd() ? -1 : int64_t(key().subblock);
}

namespace {

uint64_t blocksFor(uint64_t samples, uint64_t size)
{
    // Rounds up without adding to samples first, so large values cannot overflow.
    return samples == 0 ? 0 : (samples - 1) / size + 1;
}

}  // namespace

Mg3PipelineOrderMap::Mg3PipelineOrderMap(uint16_t subblockSize, uint8_t levels, uint32_t height,
                                         uint32_t width)
    : m_size(std::max<uint32_t>(subblockSize, 1)), m_levels(levels)
{
    const uint32_t subbands = 4 * m_levels + 1;
    m_rows.assign(subbands, 0);
    m_across.assign(subbands, 0);
    m_fullRows.assign(subbands, 0);
    m_partialStart.assign(subbands, 0);
    m_rowWidth.assign(m_levels + 1, 0);
    uint64_t w = width;
    uint64_t h = height;
    // From the finest level down, each level splits the low-pass size left by the one before. The
    // low-pass half takes the odd sample: 1001 rows give 501 and 500.
    for (uint32_t i = m_levels; i >= 1; --i) {
        m_rows[4 * i - 3] = m_rows[4 * i - 2] = (h + 1) >> 1;
        m_rows[4 * i - 1] = m_rows[4 * i] = h >> 1;
        m_across[4 * i - 3] = m_across[4 * i - 1] = blocksFor((w + 1) >> 1, m_size);
        m_across[4 * i - 2] = m_across[4 * i] = blocksFor(w >> 1, m_size);
        w = (w + 1) >> 1;
        h = (h + 1) >> 1;
    }
    if (m_levels == 0) {
        m_rows[0] = h;
        m_across[0] = blocksFor(w, m_size);
    } else {
        m_rows[0] = m_rows[1];
        m_across[0] = m_across[1];
    }
    uint64_t partial = 0;
    // Full subblock rows and the partial bottom rows are counted apart, because the partial ones
    // are stored after every full row, in subband order. A band of 150 rows in subblocks of 64 has
    // two full rows and one partial.
    for (uint32_t s = 0; s < subbands; ++s) {
        m_fullRows[s] = m_rows[s] / m_size;
        m_fullCount += m_fullRows[s] * m_across[s];
        m_count += blocksFor(m_rows[s], m_size) * m_across[s];
        m_partialStart[s] = partial;
        if (m_rows[s] % m_size != 0)
            partial += m_across[s];
    }
    // Subblocks in one row across all bands of a level; level 1 also carries subband 0.
    for (uint32_t i = 1; i <= m_levels; ++i)
        m_rowWidth[i] = m_across[4 * i - 3] + m_across[4 * i - 2] + m_across[4 * i - 1] +
                        m_across[4 * i] + (i == 1 ? m_across[0] : 0);
}

Mg3PipelineOrderMap::~Mg3PipelineOrderMap() = default;

uint64_t Mg3PipelineOrderMap::fullRowPosition(uint32_t s, uint32_t r) const
{
    // Counts the subblocks stored ahead of this full row: first those of its own level, then the
    // rows of finer levels that lead it, then the coarser rows already complete. Valid only for r
    // below m_fullRows[s] and at least one level.
    const uint64_t size = m_size;
    const uint32_t i = s > 0 ? (s + 3) >> 2 : 1;
    const uint32_t d = s == 0 ? 0 : s - 4 * (i - 1);
    uint64_t p = uint64_t(r) * m_rowWidth[i];
    if (i == 1 && d > 0)
        p += m_across[0];
    if (d >= 2)
        p += m_across[4 * i - 3];
    if (d >= 3)
        p += m_across[4 * i - 2];
    if (d == 4)
        p += m_across[4 * i - 1];

    // The last sample row of this subblock row that the synthesis of its level needs.
    const uint64_t below = (uint64_t(r) + 1) * size;
    uint64_t n = below - 1;
    if (d >= 3 && below < m_rows[s - 2])
        n = below;

    uint64_t g = n;
    for (uint32_t j = i + 1; j <= m_levels; ++j) {
        // g is the number of sample rows the finer level must have delivered, capped at what it
        // has. With subblocks of 64, low-pass row 0 ends at n = 63, so g is 129 and two full rows
        // of the next level go first, then 261 and four rows of the one after.
        g = std::min(2 * g + 3, m_rows[4 * j - 3]);
        p += (g / size) * m_rowWidth[j];
        // On an exact multiple the high-pass bands can lag a row behind. With 128 low-pass and 127
        // high-pass rows, the second high-pass row is partial and stored in the tail, so it is
        // taken out of the count.
        if (g % size == 0 &&
            (g < m_rows[4 * j - 3] || m_rows[4 * j - 1] < m_rows[4 * j - 3]))
            p -= m_across[4 * j - 1] + m_across[4 * j];
    }
    uint64_t m = n;
    for (uint32_t j = i - 1; j >= 1; --j) {
        if (m < 3)
            break;
        // The inverse of the step 2 * g + 3 above. With subblocks of 64, low-pass row 1 has n =
        // 127 and m = 62, so no coarser row precedes it; row 2 has n = 191 and m = 94, so one
        // does. Both loops must agree, or two rows would claim the same position.
        m = (m - 3) >> 1;
        p += ((m + 1) / size) * m_rowWidth[j];
        if ((m + 1) % size == 0)
            p -= m_across[4 * j] + m_across[4 * j - 1];
    }
    return p;
}

uint64_t Mg3PipelineOrderMap::positionOf(uint32_t s, uint32_t r, uint32_t c) const
{
    // A single band is plain raster order, partial row included; m_rowWidth[0] stays 0, so the
    // general formula doesn't apply.
    if (m_levels == 0)
        return uint64_t(r) * m_across[0] + c;
    if (r >= m_fullRows[s])
        return m_fullCount + m_partialStart[s] + c;
    return fullRowPosition(s, r) + c;
}

bool Mg3PipelineOrderMap::keyAt(uint64_t position, Place& place) const
{
    // Also protects the division below: with no levels, a position under m_count means that
    // m_across[0] is not zero.
    if (position >= m_count)
        return false;
    if (m_levels == 0) {
        place = {0, uint32_t(position / m_across[0]), uint32_t(position % m_across[0])};
        return true;
    }
    const uint32_t subbands = 4 * m_levels + 1;
    if (position >= m_fullCount) {
        const uint64_t offset = position - m_fullCount;
        for (uint32_t s = subbands; s-- > 0;) {
            // A band without a partial row shares its start with the next band, so the remainder
            // test is needed to rule it out.
            if (m_rows[s] % m_size != 0 && m_partialStart[s] <= offset &&
                offset < m_partialStart[s] + m_across[s]) {
                place = {uint8_t(s), uint32_t(m_fullRows[s]),
                         uint32_t(offset - m_partialStart[s])};
                return true;
            }
        }
        return false;
    }
    // A walk asks for consecutive positions: most land in the row found last.
    if (m_lastRowStart != UINT64_MAX && position >= m_lastRowStart &&
        position < m_lastRowStart + m_across[m_lastRow.subband]) {
        // The cached row holds column 0; only the column changes here. The cache is written in a
        // const method, so calls on one map must not overlap.
        place = m_lastRow;
        place.column = uint32_t(position - m_lastRowStart);
        return true;
    }
    // The rows of one subband come in order: search each subband for the last row that
    // starts at or before the position.
    for (uint32_t s = 0; s < subbands; ++s) {
        if (m_fullRows[s] == 0 || m_across[s] == 0)
            continue;
        // Row low starts at or before the position unless it is still 0, and row high starts after
        // it or is past the last full row. The search needs start positions that grow with the row
        // number.
        uint64_t low = 0;
        uint64_t high = m_fullRows[s];
        while (high - low > 1) {
            const uint64_t middle = low + (high - low) / 2;
            if (fullRowPosition(s, uint32_t(middle)) <= position)
                low = middle;
            else
                high = middle;
        }
        // The row found may still end before the position, or start after it when low is 0; then
        // the position belongs to another subband.
        const uint64_t start = fullRowPosition(s, uint32_t(low));
        if (start <= position && position < start + m_across[s]) {
            m_lastRow = {uint8_t(s), uint32_t(low), 0};
            m_lastRowStart = start;
            place = m_lastRow;
            place.column = uint32_t(position - start);
            return true;
        }
    }
    return false;
}

bool Mg3PipelinedIterator::init(const Mg3ImageInfo& info)
{
    m_info = &info;
    // Dropped before the kernel is examined, so after a throw or a false return no old map remains
    // and reset goes to the end.
    m_map.reset();
    switch (info.kernelType) {
    case Mg3KernelType::k97HV:
    case Mg3KernelType::k97VH:
        throw UnimplementedException("mg3_subblockIter", 55);
    case Mg3KernelType::k53HV:
    case Mg3KernelType::k53VH:
        m_map = std::make_unique<Mg3PipelineOrderMap>(info.subblockSize, info.numLevels,
                                                      info.height, info.width);
        return true;
    default:
        return false;
    }
}

void Mg3PipelinedIterator::settle()
{
    Mg3PipelineOrderMap::Place place;
    // The position is checked against the declared subblock count as well as the map, and the
    // subband against the table before it is indexed.
    if (!m_map || m_position >= m_info->numSubblocks || !m_map->keyAt(m_position, place) ||
        place.subband >= m_info->subbands().size()) {
        setEnd();
        return;
    }
    const Mg3SubbandInfo& band = m_info->subbands()[place.subband];
    setSubblock(place.subband, place.row * band.blocksAcross + place.column);
}

void Mg3PipelinedIterator::reset()
{
    m_position = 0;
    if (!m_info) {
        setEnd();
        return;
    }
    settle();
}

int64_t Mg3PipelinedIterator::advance(uint64_t count)
{
    if (!m_map || key().isEnd())
        return -1;
    // Saturates like the band-order walk; the position stays absolute over the whole image, while
    // the value returned is the number within the subband.
    m_position = count > UINT64_MAX - m_position ? UINT64_MAX : m_position + count;
    settle();
    return key().isEnd() ? -1 : int64_t(key().subblock);
}

std::unique_ptr<Mg3SubblockIterator> makeSubblockIterator(Mg3PipelineOrder order)
{
    // The caller owns the iterator and must test for null before calling init.
    switch (order) {
    case Mg3PipelineOrder::kSbcp:
        return std::make_unique<Mg3BandOrderIterator>(false);
    case Mg3PipelineOrder::kNopipe:
        return std::make_unique<Mg3BandOrderIterator>(true);
    case Mg3PipelineOrder::kPipelined:
        return std::make_unique<Mg3PipelinedIterator>();
    default:
        return nullptr;
    }
}

}  // namespace Nimbrel
