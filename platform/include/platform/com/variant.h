#pragma once
// VARIANT: a tagged automation value. A variant owns its BSTR or array: VariantClear
// frees it, VariantCopy copies it.

#include "platform/com/com_types.h"
#include "platform/com/safearray.h"
#include "platform/export.h"

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        int8_t cVal;
        BYTE bVal;
        SHORT iVal;
        USHORT uiVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        DATE date;
        BSTR bstrVal;
        SAFEARRAY* parray;
    };
};

using VARIANTARG = VARIANT;

VEXI_PLATFORM_API void VariantInit(VARIANT* value);
// Frees what the variant owns and leaves it VT_EMPTY.
VEXI_PLATFORM_API HRESULT VariantClear(VARIANT* value);
VEXI_PLATFORM_API HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);
