/*
 * Computes one output level from a window of 8-bit cells, either as a weighted sum over a divisor
 * or as a median. A matrix is built from a catalogue code or from a caller's weights; a median has
 * no size until setSize is called. Callers fill cells with setRow or setValue, drop them with
 * clearValue or clearRow, and read the result from value. Each cell has a flag in m_unset, and
 * flagged cells take no part in the result.
 */
#include "imaging/filters/internal/convolve_matrix.h"

#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <cstring>

namespace InternalFilters {
namespace {

// Weights run row by row and only the first rows * columns of them are used; 15 is what the 5 by 3
// and 3 by 5 kernels need.
struct CatalogueKernel {
    int rows;
    int columns;
    int divisor;
    int weights[15];
};

// Smoothing, sharpening, edge, emboss and gradient kernels, by code.
constexpr CatalogueKernel kCatalogue[ConvolveMatrix::kCatalogueSize] = {
    {3, 3, 6, {0, 1, 0, 1, 2, 1, 0, 1, 0}},
    {3, 3, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {3, 3, 10, {1, 1, 1, 1, 2, 1, 1, 1, 1}},
    {3, 3, 16, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
    {3, 3, 1, {0, -1, 0, -1, 5, -1, 0, -1, 0}},
    {3, 3, 9, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    {3, 3, 1, {1, -2, 1, -2, 5, -2, 1, -2, 1}},
    {3, 3, 1, {0, 0, 0, -1, 1, 0, 0, 0, 0}},
    {3, 3, 1, {0, -1, 0, 0, 1, 0, 0, 0, 0}},
    {3, 3, 1, {-1, 0, 0, 0, 1, 0, 0, 0, 0}},
    {3, 3, 1, {0, 1, 0, 1, -4, 1, 0, 1, 0}},
    {3, 3, 1, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    {3, 3, 1, {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
    {3, 3, 1, {1, -2, 1, -2, 4, -2, 1, -2, 1}},
    {3, 3, 1, {1, 1, 1, 1, -2, 1, -1, -1, -1}},
    {3, 3, 1, {1, 1, 1, -1, -2, 1, -1, -1, 1}},
    {3, 3, 1, {-1, 1, 1, -1, -2, 1, -1, 1, 1}},
    {3, 3, 1, {-1, -1, 1, -1, -2, 1, 1, 1, 1}},
    {3, 3, 1, {-1, -1, -1, 1, -2, 1, 1, 1, 1}},
    {3, 3, 1, {1, -1, -1, 1, -2, -1, 1, 1, 1}},
    {3, 3, 1, {1, 1, -1, 1, -2, -1, 1, 1, -1}},
    {3, 3, 1, {1, 1, 1, 1, -2, -1, 1, -1, -1}},
    {3, 3, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {5, 3, 1, {-1, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0, 1}},
    {3, 5, 1, {-1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
};

[[noreturn]] void refuse()
{
    Pixa::throwPixa<Pixa::ImageFilterException>("ConvolveMatrix", 2);
}

}  // namespace

MatrixInterface::~MatrixInterface() = default;

ConvolveMatrix::ConvolveMatrix(int code)
{
    // A median has no weights and no cells yet: with m_rows and m_columns not set here, the size
    // has to come from setSize.
    if (code == kMedian) {
        m_kernelCode = kMedian;
        m_fromCatalogue = true;
        return;
    }
    if (code < 0 || code >= kCatalogueSize)
        refuse();
    const CatalogueKernel& kernel = kCatalogue[code];
    allocate(kernel.rows, kernel.columns);
    m_divisor = kernel.divisor;
    m_weights = std::make_unique<int32_t[]>(size_t(m_count));
    std::copy_n(kernel.weights, m_count, m_weights.get());
    m_kernelCode = code;
    m_fromCatalogue = true;
}

ConvolveMatrix::ConvolveMatrix(int rows, int columns, int divisor, const int* weights)
{
    // A zero divisor is refused here because value divides by it without a further test.
    if (!isKernelSide(rows) || !isKernelSide(columns) || divisor == 0 || !weights)
        refuse();
    allocate(rows, columns);
    m_divisor = divisor;
    m_weights = std::make_unique<int32_t[]>(size_t(m_count));
    std::copy_n(weights, m_count, m_weights.get());
}

ConvolveMatrix::~ConvolveMatrix() = default;

void ConvolveMatrix::allocate(int rows, int columns)
{
    m_rows = rows;
    m_columns = columns;
    m_count = rows * columns;
    m_values = std::make_unique<uint8_t[]>(size_t(m_count));
    m_unset = std::make_unique<uint8_t[]>(size_t(m_count));
    // Every cell starts as unset, so value ignores cells nobody has filled. The flags matter
    // because the zeroed m_values alone would look like real zeros.
    std::memset(m_unset.get(), 1, size_t(m_count));
}

void ConvolveMatrix::setSize(int rows, int columns)
{
    // Only a median may be resized, since the weights of other kernels fit one size. Sizing it
    // again drops all cells set before.
    if (m_kernelCode != kMedian || !isKernelSide(rows) || !isKernelSide(columns))
        refuse();
    allocate(rows, columns);
    m_sorted = std::make_unique<uint8_t[]>(size_t(m_count));
    m_divisor = 1;
}

// The copy has the same kernel and size but none of the cell values: its cells all start unset.
// The caller owns it.
MatrixInterface* ConvolveMatrix::clone() const
{
    if (m_kernelCode == kMedian) {
        auto copy = std::make_unique<ConvolveMatrix>(kMedian);
        // A median without a size is cloned without one, because setSize would be handed sides
        // that were never set.
        if (m_count > 0)
            copy->setSize(m_rows, m_columns);
        return copy.release();
    }
    if (m_fromCatalogue)
        return new ConvolveMatrix(m_kernelCode);
    return new ConvolveMatrix(m_rows, m_columns, m_divisor, m_weights.get());
}

int ConvolveMatrix::numRows() const
{
    return m_rows;
}

int ConvolveMatrix::numColumns() const
{
    return m_columns;
}

// Cells are addressed by callers' loops: one outside the matrix (or any cell of a median
// still without its size) is refused before it is touched.
void ConvolveMatrix::checkCell(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        refuse();
}

void ConvolveMatrix::setRow(int row, int firstColumn, int lastColumn, const unsigned char* data)
{
    // An empty range returns before any cell check, so setting a full row on a median without a
    // size does nothing.
    if (lastColumn < firstColumn)
        return;
    // Checking both ends is enough, because the columns between them lie in the same row.
    checkCell(row, firstColumn);
    checkCell(row, lastColumn);
    const size_t at = size_t(row) * size_t(m_columns) + size_t(firstColumn);
    const size_t n = size_t(lastColumn - firstColumn + 1);
    std::memcpy(m_values.get() + at, data, n);
    std::memset(m_unset.get() + at, 0, n);
}

void ConvolveMatrix::setRow(int row, const unsigned char* data)
{
    setRow(row, 0, m_columns - 1, data);
}

void ConvolveMatrix::setValue(int row, int column, unsigned char value)
{
    checkCell(row, column);
    const size_t at = size_t(row) * size_t(m_columns) + size_t(column);
    m_values[at] = value;
    m_unset[at] = 0;
}

void ConvolveMatrix::clearValue(int row, int column)
{
    checkCell(row, column);
    // Only the flag changes; the old level stays in m_values but no longer counts.
    m_unset[size_t(row) * size_t(m_columns) + size_t(column)] = 1;
}

void ConvolveMatrix::clearRow(int row)
{
    checkCell(row, 0);
    std::memset(m_unset.get() + size_t(row) * size_t(m_columns), 1, size_t(m_columns));
}

unsigned char ConvolveMatrix::value()
{
    if (m_kernelCode == kMedian) {
        int n = 0;
        // The set cells are gathered in m_sorted because nth_element reorders its range, and
        // m_values must keep its places for later calls.
        for (int i = 0; i < m_count; ++i)
            if (!m_unset[i])
                m_sorted[n++] = m_values[i];
        if (n == 0)
            return 0;
        // For an even number the lower middle is taken: 10, 20, 30, 40 has n = 4, index 1, and
        // gives 20.
        uint8_t* middle = m_sorted.get() + (n - 1) / 2;
        std::nth_element(m_sorted.get(), middle, m_sorted.get() + n);
        return *middle;
    }
    // A caller's weights may be large: the sum is kept wide enough never to overflow.
    int64_t sum = 0;
    for (int i = 0; i < m_count; ++i)
        if (!m_unset[i])
            sum += int64_t(m_weights[i]) * m_values[i];
    // The divisor stays the same when cells are unset: nine weights of 1 over 9, with six cells at
    // 90, give 540 / 9 = 60. Division truncates toward zero, and the clamp turns negative sums
    // into 0.
    const int64_t quotient = sum / m_divisor;
    return uint8_t(std::clamp<int64_t>(quotient, 0, 255));
}

}  // namespace InternalFilters
