/*
 * Initialises, clears and deep-copies VARIANTs. Strings and arrays are the payloads treated as
 * owned; other values are copied as plain bits and need no release. VariantCopy finishes its copy
 * before it clears the destination, so a failure on the way leaves the destination unchanged.
 */
#include "platform/com/variant.h"
#include "platform/com/bstr.h"

#include <cstring>
#include <vector>

// Overwrites without releasing, so a value that owns a string or array must go through
// VariantClear instead.
void VariantInit(VARIANT* value)
{
    if (!value)
        return;
    std::memset(value, 0, sizeof *value);
    value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    if (value->vt & VT_ARRAY) {
        // A locked array stops the clear, and the value still holds it.
        if (const HRESULT result = SafeArrayDestroy(value->parray); FAILED(result))
            return result;
    } else if (value->vt == VT_BSTR) {
        SysFreeString(value->bstrVal);
    }
    VariantInit(value);
    return S_OK;
}

namespace {

HRESULT copyArray(SAFEARRAY* source, SAFEARRAY** out)
{
    *out = nullptr;
    if (!source)
        return S_OK;
    VARTYPE type = VT_EMPTY;
    SafeArrayGetVartype(source, &type);
    // SafeArrayCreate reverses the bounds it is given, so the stored ones are turned back first:
    // stored 3, 2 is passed as 2, 3.
    std::vector<SAFEARRAYBOUND> bounds(source->cDims);
    for (USHORT d = 0; d < source->cDims; ++d)
        bounds[d] = source->rgsabound[source->cDims - 1 - d];
    SAFEARRAY* copy = SafeArrayCreate(type, source->cDims, bounds.data());
    if (!copy)
        return E_OUTOFMEMORY;
    size_t count = 1;
    for (const SAFEARRAYBOUND& bound : bounds)
        count *= bound.cElements;
    if (type == VT_BSTR) {
        const BSTR* from = static_cast<const BSTR*>(source->pvData);
        BSTR* to = static_cast<BSTR*>(copy->pvData);
        for (size_t i = 0; i < count; ++i)
            if (FAILED(platform::com::copyBstr(from[i], to[i]))) {
                // Slots not reached yet are null, so this frees just the strings copied so far.
                SafeArrayDestroy(copy);
                return E_OUTOFMEMORY;
            }
    } else if (count > 0) {
        std::memcpy(copy->pvData, source->pvData, count * source->cbElements);
    }
    *out = copy;
    return S_OK;
}

}  // namespace

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source)
{
    if (!destination || !source)
        return E_INVALIDARG;
    if (destination == source)
        return S_OK;
    // Takes over the type and any plain value; an owned pointer is replaced below, so the two
    // never share one.
    VARIANT copy = *source;
    if (source->vt & VT_ARRAY) {
        if (const HRESULT result = copyArray(source->parray, &copy.parray); FAILED(result))
            return result;
    } else if (source->vt == VT_BSTR) {
        if (const HRESULT result = platform::com::copyBstr(source->bstrVal, copy.bstrVal); FAILED(result))
            return result;
    }
    if (const HRESULT result = VariantClear(destination); FAILED(result)) {
        // The destination holds a locked array and keeps it, so the finished copy has to be
        // released here.
        VariantClear(&copy);
        return result;
    }
    *destination = copy;
    return S_OK;
}
