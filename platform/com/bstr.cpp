/*
 * Allocates, measures and frees strings that carry their byte length in front. A block holds a
 * DWORD count, the units and a terminator, and the BSTR points just past the count. Measuring and
 * freeing step back over that count, so they accept only null or pointers made by these
 * allocators.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

DWORD* prefixOf(BSTR text)
{
    return reinterpret_cast<DWORD*>(text) - 1;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT units)
{
    // The byte length must fit its 32-bit prefix.
    if (units > (std::numeric_limits<DWORD>::max() - sizeof(DWORD)) / sizeof(OLECHAR) - 1)
        return nullptr;
    const size_t bytes = size_t(units) * sizeof(OLECHAR);
    auto* block = static_cast<DWORD*>(std::malloc(sizeof(DWORD) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    *block = static_cast<DWORD>(bytes);
    BSTR result = reinterpret_cast<BSTR>(block + 1);
    // With null text the units stay unset for the caller to fill; only the terminator is written.
    if (text)
        std::memcpy(result, text, bytes);
    result[units] = u'\0';
    return result;
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    UINT units = 0;
    while (text[units] != u'\0')
        ++units;
    return SysAllocStringLen(text, units);
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(prefixOf(text));
}

UINT SysStringLen(BSTR text)
{
    return text ? *prefixOf(text) / sizeof(OLECHAR) : 0;
}

UINT SysStringByteLen(BSTR text)
{
    return text ? *prefixOf(text) : 0;
}

namespace platform::com {

// Takes the length from the prefix, so embedded zero units survive. Null copies to null and counts
// as success.
HRESULT copyBstr(BSTR text, BSTR& copy)
{
    copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
    return text && !copy ? E_OUTOFMEMORY : S_OK;
}

}  // namespace platform::com
