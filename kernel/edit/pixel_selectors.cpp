/*
 * Answers a seed fill's questions about single pixels and applies the runs it takes. Pixels
 * already taken are recognised from the image contents, since a run changes what the next test
 * reads. The copy and cut forms also grow a box around their runs. The bitonal forms test pixels
 * through one cached word and write runs as masked words, putting each written word back in the
 * cache so that later tests see it.
 */
#include "kernel/edit/pixel_selectors.h"

namespace {

// Walks the run word by word and hands each word's share of it to apply(index, mask).
template <class Apply>
void forEachWordOfRun(int x, int count, Apply apply)
{
    // A run at x 30 of 5 pixels gives bits 30 and 31 of word 0, then bits 0 to 2 of word 1. x must
    // not be negative; a count of zero or less makes no call.
    while (count > 0) {
        const int index = x / 32;
        const int bit = x % 32;
        const int take = count < 32 - bit ? count : 32 - bit;
        uint32_t mask = 0;
        for (int b = bit; b < bit + take; ++b)
            mask |= VexiBitonalWord::mask(b);
        apply(index, mask);
        x += take;
        count -= take;
    }
}

}  // namespace

void VexiSelectedArea::addRun(int y, int x, int count)
{
    const Pixa::Offset first(x, y);
    // The box is inclusive, so x 4 with count 3 ends at 6; count must be at least 1.
    const Pixa::Offset last(x + count - 1, y);
    if (!mSet) {
        mBox = Pixa::BoundingBox(first, last);
        mSet = true;
        return;
    }
    mBox.extend(first);
    mBox.extend(last);
}

uint32_t VexiBitonalWord::mask(int x)
{
    const int b = x % 32;
    // Bytes run from the low end of the word, bits from the high end of each byte: x 0 gives 0x80,
    // x 10 gives 0x2000.
    return uint32_t(0x80u >> (b % 8)) << (8 * (b / 8));
}

uint32_t VexiBitonalWord::load(Pixa::ImageContext& context, int x, int y)
{
    const int w = x / 32;
    // The key leaves out the context, so one cached word must serve a single context.
    if (w != index || y != row) {
        value = context.get32(w, y);
        index = w;
        row = y;
    }
    return value;
}

VexiCopyPixelSelector::VexiCopyPixelSelector(Pixa::ImageContext* source, Pixa::ImageContext* destination,
                                             Pixa::ImagePixel background)
    : CopyPixelSelectorBase(source, destination, background)
{
}

VexiCopyPixelSelector::~VexiCopyPixelSelector()
{
    delete m_source;
    delete m_destination;
}

bool VexiCopyPixelSelector::isSelected(int x, int y)
{
    const Pixa::ImagePixel s = m_source->getPixel(x, y);
    // A copied pixel equals its source and is refused, which keeps the fill from taking it again.
    return m_destination->getPixel(x, y) != s && s != m_marker;
}

void VexiCopyPixelSelector::setSelected(int y, int x, int count)
{
    CopyPixelSelectorBase::setSelected(y, x, count);
    mArea.addRun(y, x, count);
}

bool VexiCopyPixelSelector::alreadySelected(int x, int y)
{
    // Relies on the destination holding the marker wherever nothing has been copied.
    return m_destination->getPixel(x, y) != m_marker;
}

VexiCutPixelSelector::VexiCutPixelSelector(Pixa::ImageContext* source, Pixa::ImagePixel fill,
                                           Pixa::ImageContext* destination)
    : CutPixelSelectorBase(source, fill, destination)
{
}

VexiCutPixelSelector::~VexiCutPixelSelector()
{
    delete m_source;
    delete m_destination;
}

bool VexiCutPixelSelector::isSelected(int x, int y)
{
    return m_source->getPixel(x, y) != m_fill;
}

void VexiCutPixelSelector::setSelected(int y, int x, int count)
{
    CutPixelSelectorBase::setSelected(y, x, count);
    mArea.addRun(y, x, count);
}

bool VexiCutPixelSelector::alreadySelected(int x, int y)
{
    // The source itself records what was cut, so pixels that had the fill value from the start
    // count as taken too.
    return m_source->getPixel(x, y) == m_fill;
}

VexiBitonalCutPixelSelector::VexiBitonalCutPixelSelector(Pixa::ImageContext* source, Pixa::ImagePixel fill,
                                                         Pixa::ImageContext* destination)
    : VexiCutPixelSelector(source, fill, destination)
{
}

VexiBitonalCutPixelSelector::~VexiBitonalCutPixelSelector() = default;

bool VexiBitonalCutPixelSelector::isSelected(int x, int y)
{
    return (mWord.load(*m_source, x, y) & VexiBitonalWord::mask(x)) != 0;
}

void VexiBitonalCutPixelSelector::setSelected(int y, int x, int count)
{
    // Clears the run in the source and sets it in the destination, whatever the fill value.
    forEachWordOfRun(x, count, [&](int index, uint32_t mask) {
        const uint32_t source = m_source->get32(index, y) & ~mask;
        m_source->put32(index, y, source);
        m_destination->put32(index, y, m_destination->get32(index, y) | mask);
        mWord.index = index;
        mWord.row = y;
        mWord.value = source;
    });
    // An empty run must not reach the box, which would take in x - 1.
    if (count > 0)
        mArea.addRun(y, x, count);
}

void VexiBitonalCutPixelSelector::flush()
{
    VexiCutPixelSelector::flush();
    // The next test then reads the word afresh from the context.
    mWord.invalidate();
}

VexiFillPixelSelector::VexiFillPixelSelector(Pixa::ImageContext* context, Pixa::ImagePixel fill)
    : FillPixelSelectorBase(context, fill)
{
}

VexiFillPixelSelector::~VexiFillPixelSelector()
{
    delete m_context;
}

bool VexiFillPixelSelector::isSelected(int x, int y)
{
    return m_context->getPixel(x, y) != m_fill;
}

bool VexiFillPixelSelector::alreadySelected(int x, int y)
{
    return m_context->getPixel(x, y) == m_fill;
}

VexiBitonalFillPixelSelector::VexiBitonalFillPixelSelector(Pixa::ImageContext* context, Pixa::ImagePixel fill)
    : VexiFillPixelSelector(context, fill), mFillIsClear((fill.value & 0xff) == 0)
{
}

VexiBitonalFillPixelSelector::~VexiBitonalFillPixelSelector() = default;

bool VexiBitonalFillPixelSelector::isSelected(int x, int y)
{
    const bool set = (mWord.load(*m_context, x, y) & VexiBitonalWord::mask(x)) != 0;
    return mFillIsClear ? set : !set;
}

bool VexiBitonalFillPixelSelector::alreadySelected(int x, int y)
{
    return !isSelected(x, y);
}

void VexiBitonalFillPixelSelector::setSelected(int y, int x, int count)
{
    forEachWordOfRun(x, count, [&](int index, uint32_t mask) {
        const uint32_t old = m_context->get32(index, y);
        // With x 0 and count 4 the mask is 0xF0: a clear fill turns 0xFF into 0x0F, a set fill
        // turns 0 into 0xF0.
        const uint32_t word = mFillIsClear ? old & ~mask : old | mask;
        m_context->put32(index, y, word);
        mWord.index = index;
        mWord.row = y;
        mWord.value = word;
    });
}

void VexiBitonalFillPixelSelector::flush()
{
    VexiFillPixelSelector::flush();
    mWord.invalidate();
}
