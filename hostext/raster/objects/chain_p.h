#pragma once
// Unlinking one implementation from a host chain, the same for definitions and entities.

namespace hostext {

// Mends the neighbours' links (or the owner's chain head when it is the first) and
// deletes the implementation.
template <class Imp, class Owner>
void unlinkAndDelete(Imp* imp, Owner* owner)
{
    Imp* previous = imp->prevImageImp();
    Imp* next = imp->nextImageImp();
    if (next)
        next->setPrevImageImp(previous);
    if (previous)
        previous->setNextImageImp(next);
    else if (owner)
        owner->setImageImp(next);
    delete imp;
}

}  // namespace hostext
