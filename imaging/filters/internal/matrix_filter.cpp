#include "imaging/filters/internal/matrix_filter.h"

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/internal/convolve_matrix.h"
#include "imaging/filters/internal/matrix_rows_p.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace InternalFilters {
namespace {

using DMA = Pixa::DataModelAttributes;

bool isEightBitGray(const Pixa::DataModel* model)
{
    if (!model)
        return false;
    return model->dataModelType() == DMA::kGrayModel ||
           (model->dataModelType() == DMA::kGeneric && model->basicPixelType() == DMA::kEightBit);
}

}  // namespace

MatrixFilter::MatrixFilter(Pixa::RowProviderInterface* input, const MatrixInterface* matrix)
{
    const Pixa::DataModel* model = input ? modelOfAdopted(input) : nullptr;
    // Owned from here on, whatever follows, so that nothing leaks when the filter is
    // refused or not valid.
    if (input)
        connect(input);
    if (!matrix || !ConvolveMatrix::isKernelSide(matrix->numRows()) || !ConvolveMatrix::isKernelSide(matrix->numColumns()))
        Pixa::throwPixa<Pixa::ImageFilterException>("MatrixFilter", 2);
    if (!input || !isEightBitGray(model) || model->basicPixelType() != DMA::kEightBit) {
        initEmpty();
        return;
    }
    m_matrix.reset(matrix->clone());
    const Pixa::Size size = input->size();
    init(size);
    m_valid = true;
    m_width = std::max(size.width, 0);
    m_height = std::max(size.height, 0);
    m_kernelRows = m_matrix->numRows();
    m_halfRows = m_kernelRows >> 1;
    m_kernelColumns = m_matrix->numColumns();
    m_halfColumns = m_kernelColumns >> 1;
    const int rowBytes = std::max(bytesPerRow(), input->bytesPerRow());
    for (int r = 0; r < m_kernelRows; ++r) {
        m_window.push_back(std::make_unique<Pixa::DataBuffer>(rowBytes));
        m_windowData.push_back(m_window.back()->data());
    }
}

MatrixFilter::~MatrixFilter() = default;

int MatrixFilter::rowsRemaining()
{
    return m_valid ? m_height - m_rowIndex : 0;
}

bool MatrixFilter::isValid()
{
    return m_valid && ImageFilter::isValid();
}

// Window buffer k holds input row (row index - half rows + k). The first call pulls the
// rows down to row half rows, so that the centre buffer holds row 0.
void MatrixFilter::advanceWindow()
{
    const int pulls = m_rowIndex == 0 ? m_halfRows + 1 : 1;
    Pixa::RowProviderInterface* source = input(0);
    for (int i = 0; i < pulls; ++i) {
        std::rotate(m_window.begin(), m_window.begin() + 1, m_window.end());
        std::rotate(m_windowData.begin(), m_windowData.begin() + 1, m_windowData.end());
        if (source->rowsRemaining() > 0)
            source->getNextRow(*m_window.back());
    }
}

// Loads the matrix for pixel x from the window rows firstRow..lastRow (those inside the
// image), leaving the cells of columns outside the image unset.
void MatrixFilter::loadPixel(int x, int firstRow, int lastRow)
{
    const int firstColumn = std::max(0, m_halfColumns - x);
    const int lastColumn = std::min(m_kernelColumns - 1, m_width - 1 - x + m_halfColumns);
    const bool whole = firstColumn == 0 && lastColumn == m_kernelColumns - 1;
    for (int r = firstRow; r <= lastRow; ++r) {
        const unsigned char* data = m_windowData[size_t(r)] + (x - m_halfColumns);
        if (whole) {
            m_matrix->setRow(r, data);
            continue;
        }
        for (int c = 0; c < firstColumn; ++c)
            m_matrix->clearValue(r, c);
        m_matrix->setRow(r, firstColumn, lastColumn, data + firstColumn);
        for (int c = lastColumn + 1; c < m_kernelColumns; ++c)
            m_matrix->clearValue(r, c);
    }
}

void MatrixFilter::filterRow(unsigned char* out)
{
    const int firstRow = std::max(0, m_halfRows - m_rowIndex);
    const int lastRow = std::min(m_kernelRows - 1, m_height - 1 - m_rowIndex + m_halfRows);
    for (int r = 0; r < firstRow; ++r)
        m_matrix->clearRow(r);
    for (int r = lastRow + 1; r < m_kernelRows; ++r)
        m_matrix->clearRow(r);

    // Where the whole neighbourhood lies inside the image, the library's own matrix is
    // worked out a row at a time; a matrix of another kind (even one derived from it)
    // decides every pixel itself.
    int first = m_width;
    int last = m_width - 1;
    const bool allRows = firstRow == 0 && lastRow == m_kernelRows - 1;
    const MatrixInterface& matrix = *m_matrix;
    if (allRows && typeid(matrix) == typeid(ConvolveMatrix)) {
        const int from = m_halfColumns;
        const int to = m_width - 1 - m_halfColumns;
        if (from <= to && filterInteriorRow(static_cast<const ConvolveMatrix&>(matrix), m_windowData.data(),
                                            from, to, out, m_sums, m_narrowSums)) {
            first = from;
            last = to;
        }
    }
    for (int x = 0; x < m_width; ++x) {
        if (x == first)
            x = last + 1;
        if (x >= m_width)
            break;
        loadPixel(x, firstRow, lastRow);
        out[x] = m_matrix->value();
    }
}

void MatrixFilter::getNextRow(Pixa::DataBuffer& row)
{
    if (!m_valid || m_rowIndex >= m_height)
        return;
    advanceWindow();
    unsigned char* out = row.data();
    filterRow(out);
    const int rowBytes = std::min(bytesPerRow(), row.numBytes());
    if (rowBytes > m_width)
        std::memset(out + m_width, 0, size_t(rowBytes - m_width));
    ++m_rowIndex;
}

}  // namespace InternalFilters
