#pragma once
// Slides a window of input rows over an 8-bit gray image and stores, for every pixel, what
// a matrix (convolve_matrix.h) makes of the pixel's neighbourhood. Neighbours outside the
// image are left unset. Output row y is centred on input row y.

#include "imaging/core/pipeline/image_filter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pixa {
class DataBuffer;
}

namespace InternalFilters {

class MatrixInterface;

class TEV_IMAGING_API MatrixFilter : public Pixa::ImageFilter {
public:
    // The filter owns input; matrix stays the caller's (the filter works on a clone).
    // An input that is neither gray nor generic 8-bit leaves the filter not valid (the
    // input is still owned and deleted with the filter). A null matrix, or one whose sides
    // are not odd numbers from 1 to ConvolveMatrix::kMaxSide (such as a median without a
    // size), throws Pixa::ImageFilterException code 2 "MatrixFilter".
    MatrixFilter(Pixa::RowProviderInterface* input, const MatrixInterface* matrix);
    ~MatrixFilter() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() override;

private:
    void advanceWindow();
    void loadPixel(int x, int firstRow, int lastRow);
    void filterRow(unsigned char* out);

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowIndex = 0;
    int32_t m_kernelRows = 0;
    int32_t m_halfRows = 0;
    int32_t m_kernelColumns = 0;
    int32_t m_halfColumns = 0;
    std::vector<std::unique_ptr<Pixa::DataBuffer>> m_window;
    std::vector<unsigned char*> m_windowData;
    std::unique_ptr<MatrixInterface> m_matrix;
    bool m_valid = false;
    // Sums of the weighted kernels inside the image, one per pixel of a row, in 32 bits
    // or, where they fit, in 16.
    std::vector<int32_t> m_sums;
    std::vector<int16_t> m_narrowSums;
};

}  // namespace InternalFilters
