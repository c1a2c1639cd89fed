/*
 * Creates, indexes, locks and destroys arrays that describe their own bounds. One allocation holds
 * the element type and then the descriptor, a second the elements; callers get the descriptor's
 * address, so reading the type or freeing the block steps back by kTypeSlot. Bounds are stored in
 * the reverse of the order given at creation, and code that takes a dimension number has to turn
 * it round. Arrays of strings own their strings: elements are copied on the way in and out and
 * freed with the array.
 */
#include "platform/com/safearray.h"
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr USHORT FADF_HAVEVARTYPE = 0x80;
// Put, get and destroy look at this flag to decide whether elements are owned strings or plain
// bytes.
constexpr USHORT FADF_BSTR = 0x100;
// The element type sits in front of the descriptor, where the original platform keeps it.
constexpr size_t kTypeSlot = 16;

// Zero means the type is not supported, and SafeArrayCreate then refuses it.
size_t elementSize(VARTYPE type)
{
    switch (type) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
        return 4;
    case VT_R8:
    case VT_DATE:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    default:
        return 0;
    }
}

VARTYPE typeOf(const SAFEARRAY* array)
{
    VARTYPE type;
    std::memcpy(&type, reinterpret_cast<const char*>(array) - kTypeSlot, sizeof type);
    return type;
}

// Zero as soon as one dimension is empty.
size_t elementCount(const SAFEARRAY* array)
{
    size_t count = 1;
    for (USHORT k = 0; k < array->cDims; ++k)
        count *= array->rgsabound[k].cElements;
    return count;
}

// The element at indices, null outside the bounds.
char* elementAt(SAFEARRAY* array, const LONG* indices)
{
    // The first stored dimension varies fastest. With stored extents 3 and 2 and lower bounds 0,
    // indices 2 and 1 give 2 + 1 * 3 = element 5.
    size_t offset = 0, stride = 1;
    for (USHORT k = 0; k < array->cDims; ++k) {
        const SAFEARRAYBOUND& bound = array->rgsabound[k];
        // Widened to 64 bits because an index far from a negative lower bound can exceed a LONG.
        const int64_t position = int64_t(indices[k]) - bound.lLbound;
        if (position < 0 || position >= int64_t(bound.cElements))
            return nullptr;
        offset += size_t(position) * stride;
        stride *= bound.cElements;
    }
    return static_cast<char*>(array->pvData) + offset * array->cbElements;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions, const SAFEARRAYBOUND* bounds)
{
    const size_t size = elementSize(type);
    if (size == 0 || dimensions == 0 || dimensions > 0xFFFF || !bounds)
        return nullptr;
    size_t count = 1;
    for (UINT d = 0; d < dimensions; ++d) {
        // Dividing instead of multiplying keeps the test itself from overflowing; an empty
        // dimension is passed over to avoid dividing by zero.
        if (bounds[d].cElements != 0 && count > SIZE_MAX / size / bounds[d].cElements)
            return nullptr;
        count *= bounds[d].cElements;
    }
    // SAFEARRAY already contains room for one bound.
    const size_t descriptor = sizeof(SAFEARRAY) + (dimensions - 1) * sizeof(SAFEARRAYBOUND);
    char* block = static_cast<char*>(std::calloc(1, kTypeSlot + descriptor));
    if (!block)
        return nullptr;
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kTypeSlot);
    std::memcpy(block, &type, sizeof type);
    array->cDims = static_cast<USHORT>(dimensions);
    array->fFeatures = FADF_HAVEVARTYPE | (type == VT_BSTR ? FADF_BSTR : 0);
    array->cbElements = static_cast<ULONG>(size);
    // Extents given as 2, 3 are stored as 3, 2.
    for (UINT d = 0; d < dimensions; ++d)
        array->rgsabound[dimensions - 1 - d] = bounds[d];
    // An array without elements keeps a null pvData. The zeroed memory matters for strings: each
    // slot starts as null, which SysFreeString accepts when the slot is first replaced or the
    // array destroyed.
    if (count > 0 && !(array->pvData = std::calloc(count, size))) {
        std::free(block);
        return nullptr;
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count)
{
    const SAFEARRAYBOUND bound{count, lowerBound};
    return SafeArrayCreate(type, 1, &bound);
}

// A locked array is refused untouched, since someone may still hold the pointer from
// SafeArrayAccessData. Null counts as destroyed.
HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    if (array->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    if (array->fFeatures & FADF_BSTR) {
        BSTR* texts = static_cast<BSTR*>(array->pvData);
        for (size_t i = 0, n = array->pvData ? elementCount(array) : 0; i < n; ++i)
            SysFreeString(texts[i]);
    }
    std::free(array->pvData);
    // The allocation begins at the type slot, not at the descriptor.
    std::free(reinterpret_cast<char*>(array) - kTypeSlot);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array)
{
    return array ? array->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY* array)
{
    return array ? array->cbElements : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type)
{
    if (!array || !type)
        return E_INVALIDARG;
    *type = typeOf(array);
    return S_OK;
}

namespace {

// The bounds of a dimension counted from 1 into bound, or why there are none.
HRESULT boundsOf(SAFEARRAY* array, UINT dimension, const LONG* out, SAFEARRAYBOUND& bound)
{
    if (!array || !out)
        return E_INVALIDARG;
    if (dimension == 0 || dimension > array->cDims)
        return DISP_E_BADINDEX;
    // Undoes the reversed storage: of two dimensions, number 1 is rgsabound[1], the first one
    // given at creation.
    bound = array->rgsabound[array->cDims - dimension];
    return S_OK;
}

}  // namespace

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* lower)
{
    SAFEARRAYBOUND bound {};
    const HRESULT result = boundsOf(array, dimension, lower, bound);
    if (SUCCEEDED(result))
        *lower = bound.lLbound;
    return result;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* upper)
{
    SAFEARRAYBOUND bound {};
    const HRESULT result = boundsOf(array, dimension, upper, bound);
    // The upper bound is inclusive: lower bound 1 with 5 elements gives 5. An empty dimension
    // gives one less than its lower bound.
    if (SUCCEEDED(result))
        *upper = static_cast<LONG>(int64_t(bound.lLbound) + bound.cElements - 1);
    return result;
}

// For a string array value is the BSTR itself, not a pointer to it; for other types it points to
// the element's bytes.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* value)
{
    if (!array || !indices || !value)
        return E_INVALIDARG;
    char* element = elementAt(array, indices);
    if (!element)
        return DISP_E_BADINDEX;
    if (array->fFeatures & FADF_BSTR) {
        BSTR copy = nullptr;
        // Copied before the old string is freed, so a failed allocation leaves the element as it
        // was.
        if (const HRESULT result = platform::com::copyBstr(static_cast<BSTR>(value), copy); FAILED(result))
            return result;
        BSTR* slot = reinterpret_cast<BSTR*>(element);
        SysFreeString(*slot);
        *slot = copy;
        return S_OK;
    }
    std::memcpy(element, value, array->cbElements);
    return S_OK;
}

// For a string array value points to a BSTR that receives a copy the caller must free; what it
// held before is overwritten, not freed.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value)
{
    if (!array || !indices || !value)
        return E_INVALIDARG;
    char* element = elementAt(array, indices);
    if (!element)
        return DISP_E_BADINDEX;
    if (array->fFeatures & FADF_BSTR) {
        return platform::com::copyBstr(*reinterpret_cast<BSTR*>(element), *static_cast<BSTR*>(value));
    }
    std::memcpy(value, element, array->cbElements);
    return S_OK;
}

// Each successful call needs one SafeArrayUnaccessData, or the array can't be destroyed. The data
// pointer is null for an array without elements.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_FAIL;
    --array->cLocks;
    return S_OK;
}
