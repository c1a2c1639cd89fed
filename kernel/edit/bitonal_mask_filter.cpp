/*
 * Passes an image's rows through and clears each pixel whose counterpart in a mask row is set. The
 * constructor cuts the mask's last row and width to the image, then connects the image as input 0
 * and the mask as input 1, the order getNextRow relies on. Rows come strictly from the top:
 * mCurrentRow decides when a mask row is drawn.
 */
#include "kernel/edit/bitonal_mask_filter.h"

#include "imaging/core/models/rgb_gray_model.h"

#include <algorithm>

VexCefBitonalMaskFilter::VexCefBitonalMaskFilter(Pixa::RowProviderInterface* image, Pixa::RowProviderInterface* mask,
                                                 const Pixa::Offset& offset)
    : mFirstMaskRow(offset.y), mMaskColumn(offset.x)
{
    const Pixa::Size maskSize = mask->size();
    mLastMaskRow = int32_t(std::min<int64_t>(int64_t(offset.y) + maskSize.height - 1, INT32_MAX));
    mMaskWidth = maskSize.width;
    const Pixa::Size imageSize = image->size();
    if (mLastMaskRow >= imageSize.height)
        mLastMaskRow = imageSize.height - 1;
    // An offset of 90 with a mask 20 wide on an image 100 wide leaves 10 columns.
    if (int64_t(offset.x) + mMaskWidth > imageSize.width)
        mMaskWidth = int32_t(std::max<int64_t>(int64_t(imageSize.width) - offset.x, 0));
    init(imageSize, Pixa::BitonalModel());
    connect(image);
    connect(mask);
    // Whole mask rows are read even when the width above was cut.
    mMaskRow.setSize(mask->bytesPerRow());
    mValid = offset.x >= 0 && offset.y >= 0 && offset.x < imageSize.width && offset.y < imageSize.height;
}

VexCefBitonalMaskFilter::~VexCefBitonalMaskFilter() = default;

bool VexCefBitonalMaskFilter::isValid()
{
    return mValid;
}

int VexCefBitonalMaskFilter::rowsRemaining()
{
    return input(0)->rowsRemaining();
}

uint8_t VexCefBitonalMaskFilter::getPixel(const unsigned char* row, int x)
{
    // The top bit is the leftmost pixel, and the answer is the bit itself, not 1: x = 10 tests
    // 0x20 in byte 1.
    return row[x / 8] & (0x80 >> (x % 8));
}

void VexCefBitonalMaskFilter::setPixel(unsigned char* row, int x, uint8_t value)
{
    if (value)
        row[x / 8] |= uint8_t(0x80 >> (x % 8));
    else
        row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
}

void VexCefBitonalMaskFilter::getNextRow(Pixa::DataBuffer& row)
{
    input(0)->getNextRow(row);
    // A mask placed above or left of the image (an invalid filter) would meet the wrong
    // rows or clear pixels before the row: only the mask pixels that fall on the image
    // take part.
    if (mCurrentRow == 0)
        for (int64_t k = mFirstMaskRow; k < 0 && k <= mLastMaskRow; ++k)
            input(1)->getNextRow(mMaskRow);
    if (mCurrentRow >= mFirstMaskRow && mCurrentRow <= mLastMaskRow) {
        input(1)->getNextRow(mMaskRow);
        unsigned char* out = row.data();
        const unsigned char* mask = mMaskRow.data();
        // At column -3 the loop starts with mask pixel 3, which falls on image column 0.
        const int first = std::max(0, -mMaskColumn);
        for (int i = first; i < mMaskWidth; ++i)
            if (getPixel(mask, i) && getPixel(out, mMaskColumn + i))
                setPixel(out, mMaskColumn + i, 0);
    }
    ++mCurrentRow;
}
