#pragma once
// Undoes the orientation in which a file stores its picture: the input delivers rows as
// the frame stores them (stored orientation codes: bit 2 the rows are image columns,
// bit 0 they start at the right edge or the rightmost column, bit 1 the first is the
// bottom row or each starts at the bottom edge), the filter delivers the picture
// upright, top row first. Rows that arrive last may be needed first, so they all go
// through an intermediate image, filled when the filter is built.

#include "imaging/core/pipeline/image_filter.h"

#include <cstdint>

namespace Pixa {

class Image;

class TEV_IMAGING_API ReorientFilter : public ImageFilter {
public:
    // Takes the input over and reads it whole. An input without rows or columns makes a
    // filter that is not valid and delivers nothing; an input whose rows fail makes none:
    // its failure comes out of the constructor.
    ReorientFilter(RowProviderInterface* input, int storedOrientation);
    ~ReorientFilter() override;

    // Once the rows are out the buffer is left as it is.
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    bool isValid() override;

private:
    Image* m_image = nullptr;
    int32_t m_rowsRemaining = 0;
    RowProviderInterface* m_reader = nullptr;
};

}  // namespace Pixa
