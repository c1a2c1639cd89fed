#include "kernel/edit/despeckle.h"

#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/explode_select.h"
#include "kernel/edit/pixel_selectors.h"
#include "kernel/edit/session_progress_p.h"

namespace {

// The seed fill flushes its selector after every group. The working copy shares its
// tiles with the source that the transition scan reads, so the cutter lets go of them
// after every group; the result is read by the eraser alone, so the cutter keeps its
// result tiles until the despeckler writes them back (writeBack) before each erasure and
// at the end. Scans with millions of noise groups otherwise copy every tile in and out
// twice for each.
class GroupCutter : public VexiBitonalCutPixelSelector {
public:
    using VexiBitonalCutPixelSelector::VexiBitonalCutPixelSelector;
    void flush() override
    {
        m_source->flush();
        mWord.invalidate();
    }
    void writeBack() { VexiBitonalCutPixelSelector::flush(); }
};

}  // namespace

VexiDespeckle::VexiDespeckle() = default;
VexiDespeckle::~VexiDespeckle() = default;

void VexiDespeckle::getWhiteToBlackTransitions(int y, DrArray<Pixa::Offset>& out)
{
    out.removeAll();
    bool set = false;
    int x = 0;
    const int words = mWidth / 32;
    for (int w = 0; w < words; ++w) {
        const uint32_t word = mContext->get32(w, y);
        if ((word == 0 && !set) || (word == 0xffffffffu && set)) {
            x += 32;
            continue;
        }
        for (int i = 0; i < 32; ++i, ++x) {
            const bool pixel = (word & VexiBitonalWord::mask(i)) != 0;
            if (pixel && !set)
                out.append(Pixa::Offset(x, y));
            set = pixel;
        }
    }
    for (; x < mWidth; ++x) {
        const bool pixel = mContext->get1(x, y) != 0;
        if (pixel && !set)
            out.append(Pixa::Offset(x, y));
        set = pixel;
    }
}

Pixa::Image* VexiDespeckle::speckleImage()
{
    const Pixa::ImageRep* rep = mImage ? Pixa::Image::rep(*mImage) : nullptr;
    if (!rep)
        return nullptr;
    const Pixa::Size size = rep->size();
    const Pixa::ImagePixel clear = rep->clearColor();
    mWidth = size.width;
    mContext.reset(mImage->createContext(Pixa::kReadOnlyAccess, 4));

    Pixa::Image working(*mImage);
    std::unique_ptr<Pixa::Image> result;
    if (Pixa::catchPixa([&] {
            result = std::make_unique<Pixa::Image>(size, rep->dataModel(), clear, Pixa::DataModelAttributes::kTileDefault);
        }) ||
        !Pixa::Image::rep(*result)) {
        mContext.reset();
        return nullptr;
    }

    GroupCutter cutter(working.createContext(Pixa::kReadWriteAccess, 4), clear,
                                       result->createContext(Pixa::kReadWriteAccess, 4));
    VexiBitonalFillPixelSelector eraser(result->createContext(Pixa::kReadWriteAccess, 4), clear);
    const Pixa::BoundingBox bounds(0, 0, size.width - 1, size.height - 1);
    PixaFilters::ExplodeSelect cut(&cutter, bounds);
    cut.setCanvasSize(size);
    PixaFilters::ExplodeSelect erase(&eraser, bounds);
    erase.setCanvasSize(size);

    Pixa::ProgressCallbackInterface* progress = VexiEdit::currentProgress();
    DrArray<Pixa::Offset> transitions(0, 8);
    for (int y = 0; y < size.height; ++y) {
        if (progress && !progress->onProcessRow(y, size.height))
            break;
        getWhiteToBlackTransitions(y, transitions);
        for (const Pixa::Offset& t : transitions) {
            if (!cutter.isSelected(t.x, t.y))
                continue;
            cutter.resetArea();
            if (!cut.seedFill(t.x, t.y, 0))
                continue;
            const Pixa::Size group = cutter.getArea().size();
            if (group.width > mSpeckleSize || group.height > mSpeckleSize) {
                cutter.writeBack();
                erase.seedFill(t.x, t.y, 0);
            }
        }
    }
    cutter.writeBack();
    mContext.reset();
    return result.release();
}
