/*
 * Resizes an image by picking source rows and columns, one output row per getNextRow call. Each
 * output row is mapped to a source row, the source is read forward to it, and the row is then
 * copied or passed through a picker that chooses its columns. Strongly reduced bitonal images also
 * merge some of the rows passed over. The source never goes back, so a source row that has been
 * passed cannot be asked for again.
 */
#include "imaging/filters/transform/scale.h"

#include "imaging/core/pipeline/row_composer.h"
#include "imaging/filters/transform/row_pixel.h"

#include <algorithm>
#include <cstring>

namespace Pixa {
namespace {

// Bitonal reductions combine rows from this factor on.
constexpr int kCombineFrom = 5;
constexpr int kMostCombined = 20;

int combineLimitFor(int factor)
{
    // A factor of 8 gives 8 - 2 = 6 rows; a factor of 40 gives 30, which is capped at 20.
    const int limit = factor < 100 ? factor - factor / 4 : factor / 2;
    return std::min(limit, kMostCombined);
}

}  // namespace

Scale::Scale(RowProviderInterface* input, const Size& target) : Scale(input, target, SampleLine(), SampleLine()) {}

Scale::Scale(RowProviderInterface* input, const Size& target, const SampleLine& across, const SampleLine& down)
    : m_down(down)
{
    connect(input);
    if (target.width < 1 || target.height < 1)
        return;
    init(target);
    RowProviderInterface* source = this->input(0);
    const Size inputSize = source->size();
    m_outputHeight = target.height;
    m_sourceHeight = inputSize.height;
    m_ratio = double(inputSize.height) / double(target.height);
    m_sourceRow.setSize(source->bytesPerRow());
    m_composer = dynamic_cast<RowComposer*>(source);

    // Combined rows are ORed bit by bit through the picker, even at equal widths.
    const int factor = inputSize.height / target.height;
    // The whole-number factor has to be 6 or more: 60 rows to 11 give 5, so nothing is combined
    // although 5 * 11 < 60.
    const bool combine = dataModel()->dataModelType() == DataModelAttributes::kBitonalModel &&
                         kCombineFrom * target.height < inputSize.height && factor > kCombineFrom;
    if (inputSize.width != target.width || combine || across.given()) {
        m_picker = makeRowPixel(dataModel()->basicPixelType());
        if (m_picker && across.given())
            m_picker->setupPicks(inputSize.width, target.width, across);
        else if (m_picker)
            m_picker->setup(inputSize.width, target.width);
    }
    m_pickColumns = m_picker != nullptr;
    if (combine && m_picker) {
        m_combineLimit = combineLimitFor(factor);
        m_combineRows = true;
    }
}

Scale::~Scale() = default;

int Scale::sourceRowOf(int outputRow) const
{
    if (m_down.given())
        return m_down.nearest(outputRow, m_sourceHeight);
    const double row = outputRow * m_ratio;
    // With 10 rows scaled to 4 the ratio is 2.5 and the rows are 0, 2, 5 and 7.
    return row >= m_sourceHeight - 1 ? m_sourceHeight - 1 : int(row);
}

// When row m has been read already, as happens in enlarging, the loop does not run and m_sourceRow
// still holds that row.
void Scale::advanceTo(int m, bool combine)
{
    RowProviderInterface* source = input(0);
    int combined = 0;
    while (m_lastRead < m && source->rowsRemaining() > 0) {
        const int r = m_lastRead + 1;
        // Only odd rows short of m are merged: on the way from row 0 to row 6 these are 1, 3 and
        // 5. Row m itself is left to the caller's pickRow.
        const bool picked = combine && r < m && r % 2 == 1 && combined < m_combineLimit;
        if (r == m || picked || !m_composer)
            source->getNextRow(m_sourceRow);
        else
            m_composer->skipRow();
        m_lastRead = r;
        if (picked) {
            m_picker->pickRow();
            ++combined;
        }
    }
}

void Scale::getNextRow(DataBuffer& row)
{
    if (m_outputRow >= m_outputHeight)
        return;
    const int m = sourceRowOf(m_outputRow);
    if (m_combineRows) {
        // The buffers are set first because advanceTo already picks merged rows into the output
        // row.
        m_picker->setBuffers(m_sourceRow.data(), row.data());
        advanceTo(m, true);
        m_picker->pickRow();
    } else {
        advanceTo(m, false);
        if (m_pickColumns) {
            m_picker->setBuffers(m_sourceRow.data(), row.data());
            m_picker->pickRow();
        } else {
            std::memcpy(row.data(), m_sourceRow.data(), size_t(std::min(row.numBytes(), m_sourceRow.numBytes())));
        }
    }
    ++m_outputRow;
}

int Scale::rowsRemaining()
{
    return m_outputHeight - m_outputRow;
}

}  // namespace Pixa
