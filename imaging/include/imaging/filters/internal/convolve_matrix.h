#pragma once
// A neighbourhood of 8-bit pixel values and the one value it reduces to. MatrixFilter
// (matrix_filter.h) loads a matrix for every output pixel; cells that fall outside the
// image stay unset and take no part in the result.

#include "imaging/core/export.h"

#include <cstdint>
#include <memory>

namespace InternalFilters {

class TEV_IMAGING_API MatrixInterface {
public:
    virtual ~MatrixInterface();
    // A new matrix of the same kind, owned by the caller.
    virtual MatrixInterface* clone() const = 0;
    virtual int numRows() const = 0;
    virtual int numColumns() const = 0;
    // Cells firstColumn..lastColumn of the row take data[0], data[1], ... and become set.
    virtual void setRow(int row, int firstColumn, int lastColumn, const unsigned char* data) = 0;
    // Every cell of the row takes data[0 .. columns - 1] and becomes set.
    virtual void setRow(int row, const unsigned char* data) = 0;
    virtual void setValue(int row, int column, unsigned char value) = 0;
    virtual void clearValue(int row, int column) = 0;
    virtual void clearRow(int row) = 0;
    // The result for the neighbourhood as loaded.
    virtual unsigned char value() = 0;
};

// A weighted sum with a divisor, or the median. Kernel sides are odd, from 1 to
// kMaxSide, so that a kernel has a centre. Whatever cannot be built (a code outside the
// catalogue, an even or oversized side, a divisor of 0, missing weights, a cell outside
// the matrix, a size given to a weighted kernel) throws Pixa::ImageFilterException code
// 2 with the message "ConvolveMatrix".
class TEV_IMAGING_API ConvolveMatrix : public MatrixInterface {
public:
    // The catalogue: codes 0..24 are kernels of their own size, weights and divisor.
    static constexpr int kCatalogueSize = 25;
    // The median, whose size setSize gives.
    static constexpr int kMedian = 25;
    static constexpr int kMaxSide = 255;
    static constexpr bool isKernelSide(int side) { return side >= 1 && side <= kMaxSide && side % 2 == 1; }

    explicit ConvolveMatrix(int code);
    // A caller's kernel; the weights (rows x columns, row by row) are copied.
    ConvolveMatrix(int rows, int columns, int divisor, const int* weights);
    ConvolveMatrix(const ConvolveMatrix&) = delete;
    ConvolveMatrix& operator=(const ConvolveMatrix&) = delete;
    ~ConvolveMatrix() override;

    // The median's size; every cell starts unset.
    void setSize(int rows, int columns);

    MatrixInterface* clone() const override;
    int numRows() const override;
    int numColumns() const override;
    void setRow(int row, int firstColumn, int lastColumn, const unsigned char* data) override;
    void setRow(int row, const unsigned char* data) override;
    void setValue(int row, int column, unsigned char value) override;
    void clearValue(int row, int column) override;
    void clearRow(int row) override;
    // Median: the lower middle of the set cells' values (0 when none is set). Weighted:
    // the sum of weight x value over the set cells, divided by the divisor with the
    // quotient truncated toward zero, clamped to 0..255.
    unsigned char value() override;

    bool isMedian() const { return m_kernelCode == kMedian; }
    int divisor() const { return m_divisor; }
    // Row by row; null for the median.
    const int32_t* weights() const { return m_weights.get(); }

private:
    void allocate(int rows, int columns);
    void checkCell(int row, int column) const;

    int32_t m_rows = 0;
    int32_t m_columns = 0;
    int32_t m_divisor = 1;
    int32_t m_count = 0;
    std::unique_ptr<uint8_t[]> m_values;
    std::unique_ptr<uint8_t[]> m_sorted;
    std::unique_ptr<int32_t[]> m_weights;
    std::unique_ptr<uint8_t[]> m_unset;
    int32_t m_kernelCode = -1;  // -1 for a caller's kernel
    bool m_fromCatalogue = false;
};

}  // namespace InternalFilters
