#pragma once
// Nearest-neighbour scaling of a row stream: every output pixel is the source pixel at or
// before its position, a source row per output row and a source column per output
// column. Bitonal images reduced strongly in height OR several source rows into each
// output row, so that thin lines do not vanish.

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/filters/transform/sample_line.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class RowComposer;
class RowPixel;

class TEV_IMAGING_API Scale : public ImageFilter {
public:
    // Takes the input over. A target narrower or lower than one pixel makes a filter that
    // is not valid (the input is still owned).
    Scale(RowProviderInterface* input, const Size& target);
    // The same with output columns and rows taking the input pixel nearest to where the
    // lines sample it, for the lines that are given.
    Scale(RowProviderInterface* input, const Size& target, const SampleLine& across, const SampleLine& down);
    ~Scale() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;

private:
    // Brings the input to source row m, passing over the rows in between; in combining
    // mode the odd ones among them, up to the combine limit, are ORed into the output.
    void advanceTo(int m, bool combine);
    int sourceRowOf(int outputRow) const;

    DataBuffer m_sourceRow;
    std::unique_ptr<RowPixel> m_picker;
    int32_t m_sourceHeight = 0;
    double m_ratio = 0;  // source rows per output row
    SampleLine m_down;
    int32_t m_lastRead = -1;
    int32_t m_outputRow = 0;
    int32_t m_outputHeight = 0;
    int32_t m_combineLimit = 0;
    bool m_pickColumns = false;
    bool m_combineRows = false;
    RowComposer* m_composer = nullptr;
};

// Nearest-neighbour scaling of input to size; takes input over. Null, with input
// deleted, when there is no memory for the filter.
TEV_IMAGING_API RowProviderInterface* makeScaleFilter(RowProviderInterface* input, const Size& size);

}  // namespace Pixa
