#pragma once
// The read side of a static image: a region of its memory delivered as rows in one of
// the eight read orientations (those of the tiled composers), stitched straight from the
// caller's pixels. The image must outlive the composer.

#include "imaging/core/pipeline/row_provider.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class RowStitcher;
class StaticImage;

class StaticImageRowComposer final : public RowProviderInterface {
public:
    // An orientation outside 0..7 gives a composer without rows that is not valid.
    StaticImageRowComposer(StaticImage* image, const Size& size, const Offset& offset, int orientation);
    ~StaticImageRowComposer() override;
    StaticImageRowComposer(const StaticImageRowComposer&) = delete;
    StaticImageRowComposer& operator=(const StaticImageRowComposer&) = delete;

    // After the last row the buffer is left as it is.
    void getNextRow(DataBuffer& row) override;
    int rowsRemaining() override;
    Size size() override;
    const DataModel* dataModel() override;
    bool hasSpans() override;
    bool getNextSpan(int& start, int& length) override;
    void reset() override;
    int numSpans() override;
    int bytesPerRow() override;
    bool isValid() override;

private:
    StaticImage* m_image;
    Size m_outputSize;
    int32_t m_rowsDone = 0;
    int32_t m_currentLine = 0;  // the image row (or column) of the next output row
    int32_t m_step = 0;
    int32_t m_fixedStart = 0;   // where along that line each output row starts
    int32_t m_bytesPerRow = 0;
    std::unique_ptr<RowStitcher> m_stitcher;
};

}  // namespace Pixa
