#pragma once
// Delivers its input's picture in one of the eight read orientations of an image: 4
// unchanged, 5 mirrored, 6 and 7 bottom up (7 also mirrored), 0 to 3 columns as rows
// (0 and 2 from the left, 1 and 3 from the right; 2 and 3 each column bottom up), so
// that codes 0 to 3 exchange width and height. Other than 4, the rows go through an
// intermediate image filled when the filter is built: one block of memory for pictures
// of at most two tile edges each way, a tiled image in the paging store beyond.

#include "imaging/core/image/image_rep.h"
#include "imaging/core/pipeline/image_filter.h"

#include <cstdint>
#include <memory>

namespace Pixa {

// The intermediate image and its memory. A base of its own, so that it goes only after
// ImageFilter has deleted the composer that reads it.
struct OrientImage {
    std::unique_ptr<ImageImp> image;
    std::unique_ptr<unsigned char[]> pixels;
};

class TEV_IMAGING_API Orient : private OrientImage, public ImageFilter {
public:
    // Takes the input over; for a code other than 4 reads it whole. When no image can be
    // made of it, or the code is not 0..7, the filter is not valid and delivers nothing.
    Orient(RowProviderInterface* input, int readOrientation);
    ~Orient() override;

    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;

private:
    // The composer that reads the input's picture back in the orientation; null when
    // there is none.
    RowProviderInterface* readThroughImage(RowProviderInterface* input, int readOrientation);

    int32_t m_rowsRemaining = 0;
};

}  // namespace Pixa
