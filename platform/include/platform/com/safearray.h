#pragma once
// SAFEARRAY: arrays of automation values with a lower bound and a count per dimension.
// Elements are numbers, dates, booleans or BSTRs (an array of BSTRs owns copies of them).

#include "platform/com/com_types.h"
#include "platform/export.h"

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// As the original platform lays it out: the bounds kept last dimension first.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

// Null when the type is not one an array holds, a dimension count is 0 or the elements
// cannot be allocated. bounds[0] is the first (leftmost) dimension.
VEXI_PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dimensions,
                                             const SAFEARRAYBOUND* bounds);
VEXI_PLATFORM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
VEXI_PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
VEXI_PLATFORM_API UINT SafeArrayGetDim(SAFEARRAY* array);
VEXI_PLATFORM_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
VEXI_PLATFORM_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type);
// dimension counts from 1; DISP_E_BADINDEX past the array's dimensions.
VEXI_PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
VEXI_PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
// indices: one per dimension in the order the bounds are kept (the last dimension first),
// DISP_E_BADINDEX outside the bounds.
// BSTR elements are copied in and out (the caller frees what it gets).
VEXI_PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* value);
VEXI_PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value);
VEXI_PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
VEXI_PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
