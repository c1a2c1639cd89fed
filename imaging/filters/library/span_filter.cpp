/*
 * Passes the input's rows on unchanged and works out, for each row, which pixel runs the attached
 * shapes cover. Each getNextRow moves the shapes on by one row, reads their spans as sorted runs
 * clipped to the row, and folds them in attachment order into one list that getNextSpan then hands
 * out. The shapes run in step with the current row, so a shape attached after its first row has
 * gone by never starts. With no shape attached, the whole row counts as one span.
 */
#include "imaging/filters/library/span_filter.h"

#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>

namespace PixaFilters {
namespace {

using Run = SpanFilter::Run;

// Sorts runs by start and merges those that share a pixel; runs that only touch stay
// apart.
void normalise(std::vector<Run>& runs)
{
    if (runs.size() < 2)
        return;
    if (!std::is_sorted(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.first < b.first; }))
        std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
    // Index of the last finished run; runs before it are final, so the merge works in place.
    // {0,4},{4,6},{7,9} becomes {0,6},{7,9}.
    size_t kept = 0;
    for (size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].first <= runs[kept].last)
            runs[kept].last = std::max(runs[kept].last, runs[i].last);
        else
            runs[++kept] = runs[i];
    }
    runs.resize(kept + 1);
}

// The pixels in both; sharing one pixel is an overlap.
void intersect(const std::vector<Run>& a, const std::vector<Run>& b, std::vector<Run>& out)
{
    // out must be a different vector from a and b, since it is emptied before they are read.
    out.clear();
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const int32_t first = std::max(a[i].first, b[j].first);
        const int32_t last = std::min(a[i].last, b[j].last);
        if (first <= last)
            out.push_back({first, last});
        (a[i].last < b[j].last ? i : j) += 1;
    }
}

void unite(const std::vector<Run>& a, const std::vector<Run>& b, std::vector<Run>& out)
{
    out.resize(a.size() + b.size());
    // std::merge needs both inputs sorted by start, which normalise has seen to for each list.
    std::merge(a.begin(), a.end(), b.begin(), b.end(), out.begin(),
               [](const Run& x, const Run& y) { return x.first < y.first; });
    normalise(out);
}

// The complement keeps the shape's outline: from the last pixel of one inside run to the
// first pixel of the next, both included.
void complement(std::vector<Run>& runs, int32_t width)
{
    std::vector<Run> inside;
    inside.swap(runs);
    int32_t gap = 0;
    for (const Run& run : inside) {
        // A run starting at pixel 0 has no gap to its left. With width 10, {3,5} gives {0,3} and
        // {5,9}; an empty list gives the whole row {0,9}.
        if (run.first > 0)
            runs.push_back({gap, run.first});
        gap = run.last;
    }
    runs.push_back({gap, width - 1});
    // Neighbouring gaps share a pixel when the run between them is one pixel wide: {4,4} in width
    // 10 gives {0,4} and {4,9}, joined here to {0,9}.
    normalise(runs);
}

}  // namespace

SpanFilter::SpanFilter(Pixa::RowProviderInterface* input)
{
    connect(input);
    const Pixa::Size inputSize = input ? input->size() : Pixa::Size();
    init(inputSize);
    m_width = inputSize.width;
    m_height = inputSize.height;
}

SpanFilter::~SpanFilter() = default;

// Keeps its own clone, so walking the rows does not move the caller's provider. Returns the number
// of shapes attached so far.
int SpanFilter::attachSpanProvider(const SpanProviderInterface& provider, int xOffset, int yOffset, int mode)
{
    Entry entry;
    entry.provider.reset(provider.clone());
    entry.intersect = entry.provider->isValidClip();
    entry.mode = mode;
    entry.xOffset = xOffset;
    entry.yOffset = yOffset;
    // A shape that starts above the filter's first row is walked down to it now: its row
    // -yOffset falls on filter row 0.
    if (yOffset < 0) {
        entry.provider->begin();
        entry.started = true;
        // Stops one row short because step calls nextRow before the first read: for yOffset -3,
        // begin gives row 0, two skips reach row 2, and step moves to row 3. A shape that runs out
        // here stays off, as no filter row equals a negative offset.
        for (int64_t skip = -int64_t(yOffset) - 1; skip > 0 && entry.started; --skip)
            entry.started = entry.provider->nextRow();
    }
    m_entries.push_back(std::move(entry));
    return int(m_entries.size());
}

// Whether the entry's shape reaches the current filter row.
bool SpanFilter::step(Entry& entry)
{
    // Equality starts a shape just once: after it ends, the current row is already past yOffset.
    if (!entry.started) {
        if (m_currentRow == entry.yOffset) {
            entry.started = true;
            entry.provider->begin();
        }
        return entry.started;
    }
    entry.started = entry.provider->nextRow();
    if (!entry.started)
        entry.provider->end();
    return entry.started;
}

void SpanFilter::readEntry(Entry& entry, bool active, std::vector<Run>& runs)
{
    runs.clear();
    // An inactive shape has no runs, so in mode 0 its complement below is the full row.
    const int count = active ? entry.provider->numSpans() : 0;
    for (int i = 0; i < count; ++i) {
        int start = 0, length = 0;
        if (!entry.provider->getNextSpan(start, length))
            break;
        if (length <= 0)
            continue;
        // 64 bits keep start plus offset from overflowing before the run is clipped. In width 10,
        // start -3 with length 5 covers -3..1 and is stored as 0..1.
        const int64_t first = int64_t(start) + entry.xOffset;
        const int64_t last = first + length - 1;
        if (last < 0 || first >= m_width)
            continue;
        runs.push_back({int32_t(std::max<int64_t>(first, 0)), int32_t(std::min<int64_t>(last, m_width - 1))});
    }
    normalise(runs);
    if (entry.mode == 0 && m_width > 0)
        complement(runs, m_width);
}

void SpanFilter::getNextRow(Pixa::DataBuffer& row)
{
    if (m_currentRow >= m_height)
        return;
    input(0)->getNextRow(row);
    m_runs.clear();
    m_cursor = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        const bool active = step(entry);
        // The first shape fills m_runs directly and its intersect flag is not used; later shapes
        // go to m_shape and are combined with the result so far.
        readEntry(entry, active, i == 0 ? m_runs : m_shape);
        if (i == 0)
            continue;
        if (entry.intersect)
            intersect(m_runs, m_shape, m_combined);
        else
            unite(m_runs, m_shape, m_combined);
        // Swapping keeps both buffers' memory for the next row and leaves m_combined free as the
        // next output.
        m_runs.swap(m_combined);
    }
    ++m_currentRow;
}

int SpanFilter::rowsRemaining()
{
    return m_height - m_currentRow;
}

Pixa::Size SpanFilter::size()
{
    return Pixa::Size(m_width, m_height);
}

bool SpanFilter::hasSpans()
{
    return !m_entries.empty();
}

int SpanFilter::numSpans()
{
    return m_entries.empty() ? 1 : int(m_runs.size());
}

bool SpanFilter::getNextSpan(int& start, int& length)
{
    if (m_entries.empty()) {
        // The cursor lets the whole-row span out once per row, until getNextRow or reset sets it
        // back to 0.
        if (m_cursor++ > 0)
            return false;
        start = 0;
        length = m_width;
        return true;
    }
    if (m_cursor >= int(m_runs.size()))
        return false;
    const Run& run = m_runs[size_t(m_cursor++)];
    start = run.first;
    length = run.last - run.first + 1;
    return true;
}

// Rewinds the spans of the current row; the row position and the shapes stay where they are.
void SpanFilter::reset()
{
    m_cursor = 0;
}

}  // namespace PixaFilters
