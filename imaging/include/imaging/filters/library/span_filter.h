#pragma once
// Passes the rows of its input through unchanged and reports, as the spans of each row,
// the pixels that lie inside a combination of clip shapes. Whoever pastes or composes the
// filter's rows writes only those pixels.
//
// Shapes combine row by row in the order they were attached: the first one's pixels
// start the row, and each further one intersects with them (a shape whose isValidClip
// is true) or unites with them. Attached with mode 0 a shape stands for its complement,
// which keeps the shape's outline pixels (the complement of [2, 4] in a row of 10 is
// [0, 2] and [4, 9]); with any other mode for itself. On a row a shape does not reach,
// it has no pixels and its complement is the whole row. With no shape attached every row
// is valid whole.

#include "imaging/core/pipeline/image_filter.h"
#include "imaging/filters/library/span_provider_interface.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace PixaFilters {

class TEV_IMAGING_API SpanFilter : public Pixa::ImageFilter {
public:
    // Takes the input over.
    explicit SpanFilter(Pixa::RowProviderInterface* input);
    ~SpanFilter() override;

    // Attaches a copy of provider, whose row 0 falls on filter row yOffset and whose
    // spans move right by xOffset; the caller keeps its own provider. Shapes are attached
    // before the first row is read: one attached later starts on the filter row equal to
    // its y offset, or never. Returns the number of shapes attached.
    int attachSpanProvider(const SpanProviderInterface& provider, int xOffset, int yOffset, int mode);

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    Pixa::Size size() override;
    bool hasSpans() override;
    // Runs in increasing order, none sharing a pixel with another.
    int numSpans() override;
    bool getNextSpan(int& start, int& length) override;
    // Lets the current row's spans be read again.
    void reset() override;

    struct Run {
        int32_t first;
        int32_t last;  // inclusive
    };

private:
    struct Entry {
        std::unique_ptr<SpanProviderInterface> provider;
        bool intersect;
        int32_t mode;
        int32_t xOffset;
        int32_t yOffset;
        bool started = false;
    };

    bool step(Entry& entry);
    void readEntry(Entry& entry, bool active, std::vector<Run>& runs);

    std::vector<Entry> m_entries;
    std::vector<Run> m_runs;     // the current row's spans
    std::vector<Run> m_shape;    // scratch: one entry's runs
    std::vector<Run> m_combined; // scratch: the result of combining
    int32_t m_cursor = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_currentRow = 0;
};

}  // namespace PixaFilters
