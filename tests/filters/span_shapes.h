#pragma once
// What the clip-shape tests share: the spans a provider hands out row by row, the pixels
// they cover, and a provider that hands out spans from a list.

#include "imaging/filters/library/span_provider_interface.h"

#include <algorithm>
#include <climits>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace PixaTest {

using Spans = std::vector<std::pair<int, int>>;  // (start, length) in order
using Pixels = std::set<std::pair<int, int>>;    // (x, y)

// Every row's spans, following the protocol: begin, numSpans and as many getNextSpan
// calls per row, nextRow, end. At most maxRows rows.
inline std::vector<Spans> spansOf(PixaFilters::SpanProviderInterface& shape, int maxRows = INT_MAX)
{
    std::vector<Spans> rows;
    shape.begin();
    const int count = std::min(shape.numRows(), maxRows);
    for (int y = 0; y < count; ++y) {
        if (y > 0 && !shape.nextRow())
            break;
        Spans row;
        const int n = shape.numSpans();
        for (int i = 0; i < n; ++i) {
            int start = 0, length = 0;
            if (!shape.getNextSpan(start, length))
                break;
            row.emplace_back(start, length);
        }
        rows.push_back(row);
    }
    shape.end();
    return rows;
}

inline Pixels pixelsOf(const std::vector<Spans>& rows)
{
    Pixels pixels;
    for (size_t y = 0; y < rows.size(); ++y)
        for (const auto& [start, length] : rows[y])
            for (int x = start; x < start + length; ++x)
                pixels.insert({x, int(y)});
    return pixels;
}

// Spans given row by row; rows past the list have none.
class ListedSpans : public PixaFilters::SpanProviderInterface {
public:
    explicit ListedSpans(std::vector<Spans> rows, bool intersect = true) : m_rows(std::move(rows)), m_intersect(intersect)
    {
    }
    SpanProviderInterface* clone() const override { return new ListedSpans(m_rows, m_intersect); }
    bool isValidClip() const override { return m_intersect; }
    void begin() override { m_row = 0, m_cursor = 0; }
    void end() override { m_row = 0; }
    bool nextRow() override
    {
        ++m_row;
        m_cursor = 0;
        return m_row < numRows();
    }
    int numRows() const override { return int(m_rows.size()); }
    bool getNextSpan(int& start, int& length) override
    {
        if (m_row >= numRows() || m_cursor >= m_rows[size_t(m_row)].size())
            return false;
        std::tie(start, length) = m_rows[size_t(m_row)][m_cursor++];
        return true;
    }
    int numSpans() const override { return m_row < numRows() ? int(m_rows[size_t(m_row)].size()) : 0; }
    const Pixa::BoundingBox& boundingBox() const override { return m_box; }

private:
    std::vector<Spans> m_rows;
    bool m_intersect;
    int m_row = 0;
    size_t m_cursor = 0;
    Pixa::BoundingBox m_box;
};

}  // namespace PixaTest
