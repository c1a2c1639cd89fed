#pragma once
// The system message formatter, for messages given as text: inserts %1 to %99, each with
// an optional printf conversion between exclamation marks (%1!d!, %2!s!; plain %n is
// !s!), taken as the n-th pointer-sized argument; %0 ends the text, %n a new line, and
// %%, %., %! and "% " stand for their second character.

#include "platform/export.h"
#include "platform/win_types.h"

#include <cstdarg>

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x400;

// Only FORMAT_MESSAGE_FROM_STRING sources. With FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer
// is a char** that receives a block the caller frees with LocalFree. Answers the length
// without the NUL; 0 on failure, with the last error (ERROR_INSUFFICIENT_BUFFER when the
// caller's buffer of size bytes is too small).
VEXI_PLATFORM_API DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId,
                                       DWORD languageId, LPSTR buffer, DWORD size, va_list* args);
VEXI_PLATFORM_API void* LocalFree(void* block);
