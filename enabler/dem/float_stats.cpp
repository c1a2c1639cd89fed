#include "enabler/dem/float_stats.h"

#include "enabler/dem/float_rows.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <vector>

namespace {

// Lends the caller's rows to a conversion filter, which owns and deletes what it reads
// from: the caller's input itself must outlive the statistics.
class BorrowedRows final : public Pixa::RowProviderInterface {
public:
    explicit BorrowedRows(Pixa::RowProviderInterface& rows) : m_rows(rows) {}
    void getNextRow(Pixa::DataBuffer& row) override { m_rows.getNextRow(row); }
    int rowsRemaining() override { return m_rows.rowsRemaining(); }
    Pixa::Size size() override { return m_rows.size(); }
    const Pixa::DataModel* dataModel() override { return m_rows.dataModel(); }
    bool hasSpans() override { return m_rows.hasSpans(); }
    bool getNextSpan(int& start, int& length) override { return m_rows.getNextSpan(start, length); }
    void reset() override { m_rows.reset(); }
    int numSpans() override { return m_rows.numSpans(); }
    int bytesPerRow() override { return m_rows.bytesPerRow(); }
    bool isValid() override { return m_rows.isValid(); }

private:
    Pixa::RowProviderInterface& m_rows;
};

constexpr int32_t kNone = -1;

}  // namespace

// Bins are kept in the order they were made. Every new bin lies more than the width from
// all earlier ones, so the earliest bin within the width of a value is the one a search
// tree ordered by value would meet first on the value's path: the bins are found through
// a cell index instead, which a monotonic run of values cannot degrade.
//   - Each distinct value remembers its bin in a direct-mapped cache: the earliest bin
//     within reach of a value never changes once there is one.
//   - Values of moderate size find their candidates in cells of the bin width, at most a
//     handful around the value, through an open-addressed table of chains.
//   - Values so large that a float step exceeds the width find theirs in an ordered map.
class VexiFloatStats::Imp {
public:
    explicit Imp(float binWidth)
    {
        if (!(binWidth >= 0))
            binWidth = 0;
        m_width = binWidth;
        m_cellLimit = double(binWidth) * 1048576.0;
        m_cache.assign(kCacheSize, CacheEntry{0, kNone});
    }

    void add(float s)
    {
        ++m_count;
        m_min = std::min(m_min, s);
        m_max = std::max(m_max, s);
        uint32_t bits;
        std::memcpy(&bits, &s, 4);
        CacheEntry& hit = m_cache[(bits * 0x9E3779B1u) >> (32 - kCacheBits)];
        if (hit.bin == kNone || hit.bits != bits) {
            hit.bits = bits;
            hit.bin = findOrMake(s);
        }
        ++m_bins[size_t(hit.bin)].count;
    }

    void finish()
    {
        m_order.resize(m_bins.size());
        for (size_t k = 0; k < m_order.size(); ++k)
            m_order[k] = int32_t(k);
        std::sort(m_order.begin(), m_order.end(),
                  [&](int32_t a, int32_t b) { return m_bins[size_t(a)].value < m_bins[size_t(b)].value; });
        // The indexes are of no more use.
        std::vector<CacheEntry>().swap(m_cache);
        std::vector<Cell>().swap(m_cells);
        m_large.clear();
    }

    struct Bin {
        float value;
        int32_t nextInCell;
        uint64_t count;
    };

    float m_width = 0;
    float m_min = kVexiVoidFloat;
    float m_max = std::numeric_limits<float>::lowest();
    uint64_t m_count = 0;
    std::vector<Bin> m_bins;
    std::vector<int32_t> m_order;
    int64_t m_current = -1;

private:
    static constexpr int kCacheBits = 16;
    static constexpr size_t kCacheSize = size_t(1) << kCacheBits;
    static constexpr int64_t kEmptyCell = std::numeric_limits<int64_t>::min();

    struct CacheEntry {
        uint32_t bits;
        int32_t bin;
    };
    struct Cell {
        int64_t key;
        int32_t head;
    };

    bool within(const Bin& bin, float s) const { return bin.value - m_width <= s && s <= bin.value + m_width; }

    int64_t cellOf(double v) const { return int64_t(std::floor(v / double(m_width))); }

    int32_t findOrMake(float s)
    {
        int32_t best = kNone;
        auto consider = [&](int32_t index) {
            if (within(m_bins[size_t(index)], s) && (best == kNone || index < best))
                best = index;
        };
        const double magnitude = std::fabs(double(s));
        // Reach of a float comparison around s: the width and a few steps of rounding.
        const double reach = double(m_width) + (magnitude + double(m_width)) * 0x1p-22;
        if (magnitude < m_cellLimit) {
            const int64_t lo = cellOf(double(s) - reach);
            const int64_t hi = cellOf(double(s) + reach);
            // Runs of near values probe the same cells: their chain heads are kept until a
            // new bin changes them.
            if (!m_lastValid || lo != m_lastLo || hi != m_lastHi || hi - lo >= kLastCells) {
                m_lastValid = hi - lo < kLastCells;
                m_lastLo = lo;
                m_lastHi = hi;
                for (int64_t c = lo; c <= hi && m_lastValid; ++c)
                    m_lastHeads[c - lo] = headOf(c);
            }
            for (int64_t c = lo; c <= hi; ++c)
                for (int32_t k = m_lastValid ? m_lastHeads[c - lo] : headOf(c); k != kNone;
                     k = m_bins[size_t(k)].nextInCell)
                    consider(k);
        } else {
            float lo;
            float hi;
            if (std::isinf(s)) {
                lo = s > 0 ? FLT_MAX / 2 : -std::numeric_limits<float>::infinity();
                hi = s > 0 ? std::numeric_limits<float>::infinity() : -FLT_MAX / 2;
            } else {
                lo = std::nextafter(float(double(s) - reach), -std::numeric_limits<float>::infinity());
                hi = std::nextafter(float(double(s) + reach), std::numeric_limits<float>::infinity());
            }
            for (auto it = m_large.lower_bound(lo); it != m_large.end() && it->first <= hi; ++it)
                consider(it->second);
        }
        if (best != kNone)
            return best;
        return make(s);
    }

    int32_t make(float s)
    {
        if (m_bins.size() >= size_t(INT32_MAX))
            throw std::bad_alloc();
        const auto index = int32_t(m_bins.size());
        m_bins.push_back(Bin{s, kNone, 0});
        m_lastValid = false;
        const double magnitude = std::fabs(double(s));
        if (magnitude < 2 * m_cellLimit) {
            int32_t& head = headSlot(cellOf(double(s)));
            m_bins.back().nextInCell = head;
            head = index;
        }
        if (magnitude >= m_cellLimit / 2)
            m_large.emplace(s, index);
        return index;
    }

    // Slots hold consecutive cells side by side, so that a run of near values stays in
    // one stretch of the table.
    size_t slotOf(int64_t key) const { return size_t(uint64_t(key)) & (m_cells.size() - 1); }

    int32_t headOf(int64_t key) const
    {
        if (m_cells.empty())
            return kNone;
        for (size_t k = slotOf(key);; k = (k + 1) & (m_cells.size() - 1)) {
            if (m_cells[k].key == key)
                return m_cells[k].head;
            if (m_cells[k].key == kEmptyCell)
                return kNone;
        }
    }

    int32_t& headSlot(int64_t key)
    {
        if (2 * (m_usedCells + 1) > m_cells.size())
            grow();
        size_t k = slotOf(key);
        for (; m_cells[k].key != kEmptyCell; k = (k + 1) & (m_cells.size() - 1))
            if (m_cells[k].key == key)
                return m_cells[k].head;
        ++m_usedCells;
        m_cells[k] = Cell{key, kNone};
        return m_cells[k].head;
    }

    void grow()
    {
        std::vector<Cell> old(std::max<size_t>(1024, 2 * m_cells.size()), Cell{kEmptyCell, kNone});
        old.swap(m_cells);
        for (const Cell& c : old) {
            if (c.key == kEmptyCell)
                continue;
            size_t k = slotOf(c.key);
            while (m_cells[k].key != kEmptyCell)
                k = (k + 1) & (m_cells.size() - 1);
            m_cells[k] = c;
        }
    }

    static constexpr int64_t kLastCells = 8;

    double m_cellLimit = 0;
    bool m_lastValid = false;
    int64_t m_lastLo = 0;
    int64_t m_lastHi = 0;
    int32_t m_lastHeads[kLastCells] = {};
    std::vector<CacheEntry> m_cache;
    std::vector<Cell> m_cells;
    size_t m_usedCells = 0;
    std::multimap<float, int32_t> m_large;
};

VexiFloatStats::VexiFloatStats(Pixa::RowProviderInterface* input, float binWidth)
{
    try {
        auto imp = std::make_unique<Imp>(binWidth);
        if (!input)
            return;
        std::unique_ptr<Pixa::RowProviderInterface> converted;
        Pixa::RowProviderInterface* rows = input;
        const Pixa::DataModel* model = input->dataModel();
        if (VexiIntToFloatFilter::kindOf(model) != VexiIntToFloatFilter::kNotConvertible) {
            converted = std::make_unique<VexiIntToFloatFilter>(new BorrowedRows(*input));
            rows = converted.get();
        } else if (!VexiDem::holdsElevations(model)) {
            return;  // no elevations: no statistics
        }
        const int width = std::max(rows->size().width, 0);
        Pixa::DataBuffer row(std::max(rows->bytesPerRow(), 4 * width));
        const float* samples = reinterpret_cast<const float*>(row.data());
        while (rows->rowsRemaining() > 0) {
            rows->getNextRow(row);
            for (int x = 0; x < width; ++x) {
                const float s = samples[x];
                if (s != kVexiVoidFloat && s == s)
                    imp->add(s);
            }
        }
        imp->finish();
        m_imp = std::move(imp);
    } catch (const std::bad_alloc&) {
        m_imp.reset();
    }
}

VexiFloatStats::~VexiFloatStats() = default;

bool VexiFloatStats::isValid() const
{
    return m_imp != nullptr;
}

unsigned long VexiFloatStats::count() const
{
    return m_imp->m_count;
}

float VexiFloatStats::minValue() const
{
    return m_imp->m_min;
}

float VexiFloatStats::maxValue() const
{
    return m_imp->m_max;
}

unsigned long VexiFloatStats::numBins() const
{
    return m_imp->m_order.size();
}

void VexiFloatStats::reset()
{
    m_imp->m_current = -1;
}

bool VexiFloatStats::nextBin()
{
    const int64_t next = m_imp->m_current + 1;
    if (next >= int64_t(m_imp->m_order.size())) {
        m_imp->m_current = -1;
        return false;
    }
    m_imp->m_current = next;
    return true;
}

bool VexiFloatStats::atEnd() const
{
    return m_imp->m_current < 0 || m_imp->m_current + 1 >= int64_t(m_imp->m_order.size());
}

unsigned long VexiFloatStats::binNumber() const
{
    return static_cast<unsigned long>(m_imp->m_current);
}

float VexiFloatStats::binValue() const
{
    if (m_imp->m_current < 0)
        return kVexiVoidFloat;
    return m_imp->m_bins[size_t(m_imp->m_order[size_t(m_imp->m_current)])].value;
}

unsigned long VexiFloatStats::binCount() const
{
    if (m_imp->m_current < 0)
        return 0;
    return m_imp->m_bins[size_t(m_imp->m_order[size_t(m_imp->m_current)])].count;
}

float VexiFloatStats::voidFloatValue()
{
    return kVexiVoidFloat;
}
