#pragma once
// The seed fill's selectors: where a fill may spread and what each run it takes does.
// Copy puts the run into another image, cut moves it there, fill overwrites it. The
// bitonal forms work on 32-pixel words and keep the last word read, because the seed
// fill asks about neighbouring pixels again and again. Every selector owns the contexts
// it is given and deletes them with itself.

#include "imaging/core/image/image_context.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"
#include "imaging/filters/library/pixel_selectors.h"
#include "kernel/export.h"

#include <cstdint>

// The inclusive box of the runs taken since the last reset.
class VexiSelectedArea {
public:
    const Pixa::BoundingBox& box() const { return mBox; }
    // Forgets the runs; the box keeps its values until the next run replaces them.
    void reset() { mSet = false; }
    void addRun(int y, int x, int count);

private:
    Pixa::BoundingBox mBox;
    bool mSet = false;
};

class VEXI_KERNEL_API VexiCopyPixelSelector : public PixaFilters::CopyPixelSelectorBase {
public:
    VexiCopyPixelSelector(Pixa::ImageContext* source, Pixa::ImageContext* destination, Pixa::ImagePixel background);
    ~VexiCopyPixelSelector() override;

    bool isSelected(int x, int y) override;
    void setSelected(int y, int x, int count) override;
    bool alreadySelected(int x, int y) override;

    const Pixa::BoundingBox& getArea() const { return mArea.box(); }
    void resetArea() { mArea.reset(); }

private:
    VexiSelectedArea mArea;
};

class VEXI_KERNEL_API VexiCutPixelSelector : public PixaFilters::CutPixelSelectorBase {
public:
    VexiCutPixelSelector(Pixa::ImageContext* source, Pixa::ImagePixel fill, Pixa::ImageContext* destination);
    ~VexiCutPixelSelector() override;

    bool isSelected(int x, int y) override;
    void setSelected(int y, int x, int count) override;
    bool alreadySelected(int x, int y) override;

    const Pixa::BoundingBox& getArea() const { return mArea.box(); }
    void resetArea() { mArea.reset(); }

protected:
    VexiSelectedArea mArea;
};

// One cached 32-pixel word of a bitonal context.
struct VexiBitonalWord {
    int32_t index = -1;
    int32_t row = -1;
    uint32_t value = 0;

    void invalidate() { index = row = -1; }
    // The word holding pixel x of row y, read through the context when not cached.
    uint32_t load(Pixa::ImageContext& context, int x, int y);
    // The mask of pixel x within its word: most significant bit of each byte first.
    static uint32_t mask(int x);
};

class VEXI_KERNEL_API VexiBitonalCutPixelSelector : public VexiCutPixelSelector {
public:
    VexiBitonalCutPixelSelector(Pixa::ImageContext* source, Pixa::ImagePixel fill, Pixa::ImageContext* destination);
    ~VexiBitonalCutPixelSelector() override;

    bool isSelected(int x, int y) override;
    void setSelected(int y, int x, int count) override;
    void flush() override;

protected:
    VexiBitonalWord mWord;
};

class VEXI_KERNEL_API VexiFillPixelSelector : public PixaFilters::FillPixelSelectorBase {
public:
    VexiFillPixelSelector(Pixa::ImageContext* context, Pixa::ImagePixel fill);
    ~VexiFillPixelSelector() override;

    bool isSelected(int x, int y) override;
    bool alreadySelected(int x, int y) override;
};

class VEXI_KERNEL_API VexiBitonalFillPixelSelector : public VexiFillPixelSelector {
public:
    VexiBitonalFillPixelSelector(Pixa::ImageContext* context, Pixa::ImagePixel fill);
    ~VexiBitonalFillPixelSelector() override;

    bool isSelected(int x, int y) override;
    void setSelected(int y, int x, int count) override;
    void flush() override;
    bool alreadySelected(int x, int y) override;

private:
    VexiBitonalWord mWord;
    bool mFillIsClear;
};
