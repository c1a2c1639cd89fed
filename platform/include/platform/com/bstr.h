#pragma once
// BSTR: a 16-bit string whose byte length sits in the four bytes before its first unit,
// followed by a terminating zero unit. The null BSTR is the empty string.

#include "platform/com/com_types.h"
#include "platform/export.h"

VEXI_PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
// units characters from text (uninitialised when text is null), terminated.
VEXI_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT units);
VEXI_PLATFORM_API void SysFreeString(BSTR text);
// Units (characters) and bytes, without the terminator.
VEXI_PLATFORM_API UINT SysStringLen(BSTR text);
VEXI_PLATFORM_API UINT SysStringByteLen(BSTR text);

namespace platform::com {

// A copy of text with its own length (null stays null); E_OUTOFMEMORY when it cannot be
// made, the copy then null.
VEXI_PLATFORM_API HRESULT copyBstr(BSTR text, BSTR& copy);

}  // namespace platform::com
