/*
 * Cuts the rows a splitter writes down to the spans its source reports. captureSpans stores the
 * spans under the row's address, setSource copies them into m_walk in the order of split
 * positions, and split passes only the overlaps on to the inner splitter. m_next carries over from
 * one split to the next, so the pieces of a row must come in increasing position after one
 * setSource.
 */
#include "imaging/core/image/clipped_draw_p.h"

#include "imaging/core/pipeline/row_provider.h"

#include <algorithm>

namespace Pixa {

ClippedDraw::ClippedDraw(RowProviderInterface* source, std::unique_ptr<RowSplitter> inner, int lineOrder)
    : m_source(source),
      m_inner(std::move(inner)),
      m_mirrored(lineOrder == kMirroredRowOrder || lineOrder == kMirroredColumnOrder)
{
}

ClippedDraw::~ClippedDraw() = default;

ClippedDraw::RowSpans& ClippedDraw::spansOf(const void* row)
{
    for (RowSpans& candidate : m_rows)
        if (candidate.row == row)
            return candidate;
    // The first address keeps slot 0 for good; a third distinct address takes slot 1 over from the
    // second.
    RowSpans& free = m_rows[0].row == nullptr ? m_rows[0] : m_rows[1];
    free.row = row;
    return free;
}

void ClippedDraw::captureSpans(const void* row)
{
    RowSpans& kept = spansOf(row);
    kept.spans.clear();
    // A row has numSpans spans, read with as many calls.
    const int count = m_source->numSpans();
    for (int i = 0; i < count; ++i) {
        int start = 0;
        int length = 0;
        if (!m_source->getNextSpan(start, length))
            break;
        // Start 5 and length 10 give the span 5..14; empty spans are dropped.
        if (length > 0)
            kept.spans.push_back({start, int32_t(int64_t(start) + length - 1)});
    }
}

void ClippedDraw::setSource(const void* row, int width)
{
    m_inner->setSource(row, width);
    const std::vector<Span>& spans = spansOf(row).spans;
    m_walk.assign(spans.begin(), spans.end());
    if (m_mirrored) {
        std::reverse(m_walk.begin(), m_walk.end());
        // With a width of 10, span 2..4 becomes 5..7. The reversal keeps the list increasing,
        // which split relies on.
        for (Span& span : m_walk)
            span = {width - 1 - span.last, width - 1 - span.first};
    }
    m_next = 0;
}

void ClippedDraw::setDestinationLine(int pixelsPerLine, int column)
{
    m_inner->setDestinationLine(pixelsPerLine, column);
}

void ClippedDraw::split(void* destination, int destinationStart, int sourceStart, int count)
{
    const int last = sourceStart + count - 1;
    while (m_next < m_walk.size()) {
        const Span& span = m_walk[m_next];
        if (span.last < sourceStart) {  // before this piece
            ++m_next;
            continue;
        }
        if (span.first > last)  // belongs to a later piece
            return;
        // Piece 8..15 and span 5..9 overlap in 8..9: two pixels, written from destinationStart on.
        const int first = std::max(span.first, sourceStart);
        const int end = std::min(span.last, last);
        m_inner->split(destination, destinationStart + first - sourceStart, first, end - first + 1);
        if (span.last > last)  // goes on into the next piece
            return;
        ++m_next;
    }
}

}  // namespace Pixa
