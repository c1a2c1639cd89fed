#pragma once

#include <new>
#include <utility>

namespace Pixa {

// Builds a T that takes over owned (its first constructor argument). When there is no
// memory for the T, owned is deleted and null comes back, so nothing handed over is
// lost either way. Once the T exists it owns owned, whatever its constructor does.
template <class T, class Owned, class... Args>
T* adoptOrDelete(Owned* owned, Args&&... args)
{
    T* made = new (std::nothrow) T(owned, std::forward<Args>(args)...);
    if (!made)
        delete owned;
    return made;
}

}  // namespace Pixa
