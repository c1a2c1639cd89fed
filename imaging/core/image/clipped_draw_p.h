#pragma once
// The splitters a tile decomposer uses when its source covers only spans of each row:
// they wrap the splitter of the image's pixel width and let through only the pixels of
// a row that lie inside its spans, so that the image keeps its pixels elsewhere.
//
// The spans of a row are read from the source once, right after the row (captureSpans),
// and kept with it: a row may be split tile group by tile group in low memory, and two
// rows may be waiting at once, so spans cannot be fetched on demand.

#include "imaging/core/kernels/pixel_kernels.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {

class RowProviderInterface;

class ClippedDraw : public RowSplitter {
public:
    // The source delivers the spans; inner writes, in its own line order.
    ClippedDraw(RowProviderInterface* source, std::unique_ptr<RowSplitter> inner, int lineOrder);
    ~ClippedDraw() override;

    // Keeps the spans the source reports for the row it delivered last, which lies in
    // row. Spans come in increasing order and do not overlap.
    void captureSpans(const void* row);

    // Also selects the spans kept for row.
    void setSource(const void* row, int width) override;
    void setDestinationLine(int pixelsPerLine, int column) override;
    // Writes the part of positions sourceStart .. sourceStart + count - 1 that lies in
    // spans. Calls after one setSource come in increasing source position.
    void split(void* destination, int destinationStart, int sourceStart, int count) override;

private:
    struct Span {
        int32_t first;
        int32_t last;  // inclusive
    };
    struct RowSpans {
        const void* row = nullptr;
        std::vector<Span> spans;
    };

    RowSpans& spansOf(const void* row);

    RowProviderInterface* m_source;
    std::unique_ptr<RowSplitter> m_inner;
    bool m_mirrored;
    RowSpans m_rows[2];
    // The spans of the current row in split positions: mirrored orders count from the
    // row's end, so their spans are turned round.
    std::vector<Span> m_walk;
    size_t m_next = 0;
};

// A row written down a tile column behaves the same.
class ClippedColumnDraw final : public ClippedDraw {
public:
    using ClippedDraw::ClippedDraw;
};

}  // namespace Pixa
