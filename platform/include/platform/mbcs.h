#pragma once
// Multibyte text in the process's ANSI code page: the C runtime's _mbs* routines, the
// system's lead-byte, case and code-page conversions, and the ANSI and OEM pages they
// follow. Single-byte pages (1252 by default) have no lead bytes; the double-byte page
// 932 has lead bytes 0x81-0x9F and 0xE0-0xFC, whose trail bytes may themselves lie in the
// lead-byte range (or be a backslash), which is why the context tests walk from the
// text's start. Conversions between pages go through iconv.

#include "platform/export.h"
#include "platform/win_types.h"

#include <cstddef>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

// The ANSI page and the OEM page paired with it (1252 with 850, 932 with itself).
VEXI_PLATFORM_API UINT GetACP();
VEXI_PLATFORM_API UINT GetOEMCP();

namespace platform {
// Sets the process's ANSI code page; false (nothing changed) for a page not offered here.
VEXI_PLATFORM_API bool setAnsiCodePage(UINT codePage);
// Sets the calling thread's own ANSI code page (what CP_THREAD_ACP names), as a thread
// locale of another language does; 0 makes the thread follow the process's page again.
// False (nothing changed) for a page not offered here.
VEXI_PLATFORM_API bool setThreadAnsiCodePage(UINT codePage);
}  // namespace platform

// Lead-byte range test of the ANSI page, the byte alone.
VEXI_PLATFORM_API BOOL IsDBCSLeadByte(BYTE c);
VEXI_PLATFORM_API int _ismbblead(unsigned c);
// Context tests: whether text[i] is the lead or the trail byte of a character, walking
// from text. -1 (true) or 0, as the runtime answers.
VEXI_PLATFORM_API int _ismbslead(const unsigned char* text, const unsigned char* at);
VEXI_PLATFORM_API int _ismbstrail(const unsigned char* text, const unsigned char* at);

// The runtime's multibyte routines. A lead byte followed by the NUL ends the text there.
VEXI_PLATFORM_API size_t _mbslen(const unsigned char* text);
VEXI_PLATFORM_API unsigned char* _mbschr(const unsigned char* text, unsigned c);
VEXI_PLATFORM_API unsigned char* _mbsrchr(const unsigned char* text, unsigned c);
VEXI_PLATFORM_API unsigned char* _mbsstr(const unsigned char* text, const unsigned char* part);
VEXI_PLATFORM_API unsigned char* _mbspbrk(const unsigned char* text, const unsigned char* set);
VEXI_PLATFORM_API size_t _mbsspn(const unsigned char* text, const unsigned char* set);
VEXI_PLATFORM_API size_t _mbscspn(const unsigned char* text, const unsigned char* set);
VEXI_PLATFORM_API int _mbscmp(const unsigned char* a, const unsigned char* b);
VEXI_PLATFORM_API int _mbsicmp(const unsigned char* a, const unsigned char* b);
VEXI_PLATFORM_API int _mbsncmp(const unsigned char* a, const unsigned char* b, size_t chars);
VEXI_PLATFORM_API int _mbsnbcmp(const unsigned char* a, const unsigned char* b, size_t bytes);
VEXI_PLATFORM_API int _mbscoll(const unsigned char* a, const unsigned char* b);
VEXI_PLATFORM_API int _mbsicoll(const unsigned char* a, const unsigned char* b);
VEXI_PLATFORM_API unsigned char* _mbsupr(unsigned char* text);
VEXI_PLATFORM_API unsigned char* _mbslwr(unsigned char* text);
VEXI_PLATFORM_API unsigned char* _mbsrev(unsigned char* text);
VEXI_PLATFORM_API unsigned char* _mbsinc(const unsigned char* at);
VEXI_PLATFORM_API int _ismbcspace(unsigned c);
// Full-width and half-width forms of the Japanese page: a double-byte character (lead
// byte in the high byte) to its single-byte equivalent (full-width ASCII and the ideographic
// space to ASCII, full-width katakana and punctuation to half-width katakana), and back.
// A character without an equivalent, or any character under another page, comes back
// unchanged.
VEXI_PLATFORM_API unsigned _mbctombb(unsigned c);
VEXI_PLATFORM_API unsigned _mbbtombc(unsigned c);

// The character before current in the text that starts at start (start itself when
// current is start), found by walking from start so a trail byte is never taken for a
// character of its own.
VEXI_PLATFORM_API LPSTR CharPrevA(LPCSTR start, LPCSTR current);
VEXI_PLATFORM_API LPSTR CharNextA(LPCSTR current);

// The system's in-place case change of length bytes (double-byte characters kept whole);
// answers length.
VEXI_PLATFORM_API DWORD CharUpperBuffA(LPSTR text, DWORD length);
VEXI_PLATFORM_API DWORD CharLowerBuffA(LPSTR text, DWORD length);

// Character types of the first kind (CT_CTYPE1, C1_* bits) of each character of length
// bytes (-1: to the NUL), one word per character; the locale is the user's default.
constexpr DWORD CT_CTYPE1 = 1;
constexpr WORD C1_UPPER = 0x1, C1_LOWER = 0x2, C1_DIGIT = 0x4, C1_SPACE = 0x8, C1_PUNCT = 0x10,
               C1_CNTRL = 0x20, C1_BLANK = 0x40, C1_XDIGIT = 0x80, C1_ALPHA = 0x100;
constexpr DWORD LOCALE_USER_DEFAULT = 0x400;
VEXI_PLATFORM_API BOOL GetStringTypeA(DWORD locale, DWORD infoType, LPCSTR text, int length,
                                      WORD* types);

// Conversions between a page (CP_ACP, CP_OEMCP, CP_THREAD_ACP or a number) and UTF-16.
// length -1 reads to and includes the NUL; a zero capacity answers the size needed.
// Characters the page lacks become '?'. 0 on failure, with the last error.
VEXI_PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length,
                                          WCHAR* wide, int capacity);
VEXI_PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide,
                                          int length, LPSTR text, int capacity,
                                          LPCSTR defaultChar, BOOL* usedDefault);

// ANSI text to the OEM page and back (source and target may be the same buffer).
VEXI_PLATFORM_API BOOL CharToOemA(LPCSTR source, LPSTR target);
VEXI_PLATFORM_API BOOL OemToCharA(LPCSTR source, LPSTR target);

// Whether any of the size bytes at p cannot be read (a null p with size > 0 cannot).
VEXI_PLATFORM_API BOOL IsBadReadPtr(const void* p, size_t size);
