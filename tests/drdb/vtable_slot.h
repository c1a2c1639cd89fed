#pragma once
// The vtable slot of a virtual member function, from its pointer-to-member form.
#include <cstring>

namespace slots {

// The Itanium vtable index: the two destructor entries take slots 0 and 1, so a slot
// counted with one destructor is one less.
template <typename F>
long itaniumIndex(F member)
{
    static_assert(sizeof(F) == 2 * sizeof(long));
    long words[2];
    std::memcpy(words, &member, sizeof words);
    return (words[0] - 1) / static_cast<long>(sizeof(void*));
}

}  // namespace slots
