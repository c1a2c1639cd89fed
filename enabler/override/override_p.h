#pragma once
// Helpers shared by the override's files.
namespace Pixa {
class Image;
}

namespace enabler {

// Bilevel images show their paper (level 0) transparent and their ink (level 1) opaque.
void applyBitonalTransparency(Pixa::Image* image);

// Whether the image exists and is valid.
bool isValidImage(const Pixa::Image* image);

// Takes an implementation out of its chain and deletes it: its neighbours are joined, or
// the object's chain starts at its next when it stood first. Definitions and entities alike.
template <typename Imp>
void deleteFromChain(Imp* imp)
{
    if (!imp)
        return;
    auto* previous = imp->prevImageImp();
    auto* next = imp->nextImageImp();
    if (next)
        next->setPrevImageImp(previous);
    if (previous)
        previous->setNextImageImp(next);
    else if (imp->self())
        imp->self()->setImageImp(next);
    delete imp;
}

}  // namespace enabler
