#pragma once
// The rows of a rubber-sheeted image: every output pixel is the source pixel nearest to
// the position the prepared inverse transformation sends it to, and the source's clear
// colour where that position lies outside the source.
#include "hostext/export.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/image_pixel.h"

#include <memory>

namespace Pixa {
class Image;
class ImageContext;
}  // namespace Pixa
class VexiRsTransformation;

class VEXI_IB_API RsTransform : public Pixa::RowProviderInterface {
public:
    // The transformation stays the caller's, prepared with prepareInverse, and outlives
    // the rows. Without a valid source image or transformation, or for rows too wide to
    // count in bytes, there are no rows: the provider reports itself invalid.
    RsTransform(int width, int height, Pixa::Image* source, VexiRsTransformation* transformation);
    RsTransform(const RsTransform&) = delete;
    RsTransform& operator=(const RsTransform&) = delete;
    ~RsTransform() override;

    void getNextRow(Pixa::DataBuffer& row) override;
    int rowsRemaining() override;
    Pixa::Size size() override;
    const Pixa::DataModel* dataModel() override;
    bool hasSpans() override;
    bool getNextSpan(int& start, int& length) override;
    void reset() override;
    int numSpans() override;
    int bytesPerRow() override;
    bool isValid() override;

    // The tables of prepareInverse (true) or the transformation itself (false).
    void setUseFastEvaluation(bool fast) { mFast = fast; }

private:
    // The value of the source pixel nearest to where output pixel (column, row) comes
    // from; the clear colour where that is outside the source.
    uint64_t sourceValue(int column, int row);

    VexiRsTransformation* mTransformation;
    std::unique_ptr<Pixa::ImageContext> mContext;
    int mWidth;
    int mHeight;
    std::unique_ptr<Pixa::DataModel> mModel;
    int mRow = 0;
    bool mFast = false;
    int mRowLength = 0;
    int mBytesPerRow = 0;
    Pixa::DataModelAttributes::PixelType mPixelType = Pixa::DataModelAttributes::kOneBit;
    int mSourceWidth = 0;
    int mSourceHeight = 0;
    uint64_t mClear = 0;
};
