#pragma once
// Finds the speckles of a bitonal image: the 4-connected groups of set pixels whose
// bounding box is at most the speckle size wide and high. The result is a new image of
// the source's size and model holding just those groups; the source is not changed.

#include "host/base/dr_array.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_context.h"
#include "imaging/core/values/region.h"
#include "kernel/export.h"

#include <cstdint>
#include <memory>

class VEXI_KERNEL_API VexiDespeckle {
public:
    VexiDespeckle();
    ~VexiDespeckle();
    VexiDespeckle(const VexiDespeckle&) = delete;
    VexiDespeckle& operator=(const VexiDespeckle&) = delete;

    Pixa::Image* image() const { return mImage; }
    void setImage(Pixa::Image* image) { mImage = image; }
    int speckleSize() const { return mSpeckleSize; }
    void setSpeckleSize(int size) { mSpeckleSize = size; }

    // A new image of the speckles, owned by the caller; null without an image or when the
    // result cannot be made. A progress callback that answers false ends the scan after
    // the groups begun so far, each of them whole.
    Pixa::Image* speckleImage();

private:
    // The positions of row y where a set pixel follows a clear one (or starts the row).
    void getWhiteToBlackTransitions(int y, DrArray<Pixa::Offset>& out);

    Pixa::Image* mImage = nullptr;
    int32_t mSpeckleSize = 0;
    std::unique_ptr<Pixa::ImageContext> mContext;
    int32_t mWidth = 0;
};
