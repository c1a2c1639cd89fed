/*
 * Declares the COM result codes, variant type tags and basic value types. A result code is a
 * signed 32-bit number whose sign tells success from failure, which the two test functions rely
 * on.
 */
#pragma once
// The automation value types of COM as the host modules exchange them: result codes,
// variant type tags, 16-bit strings.

#include "platform/win_types.h"

using HRESULT = int32_t;
using VARTYPE = uint16_t;
using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using DATE = double;
using VARIANT_BOOL = int16_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000D);

constexpr bool SUCCEEDED(HRESULT result)
{
    // S_FALSE, being 1, counts as success.
    return result >= 0;
}
constexpr bool FAILED(HRESULT result)
{
    return result < 0;
}

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_UINT = 23,
    // A flag combined with an element tag to mark an array: VT_ARRAY | VT_I4 is 0x2003.
    VT_ARRAY = 0x2000,
};
