/*
 * Handles text in the ANSI code page, 1252 or 932, where a character of page 932 may take two
 * bytes. The walking functions step with charBytes, which asks for the process-wide page at each
 * step, so a walk must begin at the start of a character and the page must not change midway.
 * Conversions between a page and UTF-16 go through convert, which runs iconv; the half-width and
 * full-width mappings and the character classes reach it through MultiByteToWideChar and
 * WideCharToMultiByte, and those two leave the reason for a failure in the thread's last error.
 */
#include "platform/mbcs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <iterator>
#include <string>
#include <sys/uio.h>
#include <unistd.h>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace {

std::atomic<UINT> ansiPage{1252};
// 0 means the thread has no page of its own, and CP_THREAD_ACP then gives the process's page.
thread_local UINT threadPage = 0;

bool offered(UINT page) { return page == 1252 || page == 932; }

// The lead bytes of page 932 lie in two ranges, and the single-byte katakana sit in the gap
// between them: 0x83 opens a two-byte character, while 0xB1 stands alone.
bool leadByte(UINT page, unsigned char c)
{
    return page == 932 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
}

bool lead(unsigned char c) { return leadByte(ansiPage.load(), c); }

// Bytes of the character at p: 2 for a lead byte followed by a trail, else 1 (a lone lead
// byte before the NUL counts as one byte, so no walk passes the terminator).
size_t charBytes(const unsigned char* p) { return lead(*p) && p[1] != 0 ? 2 : 1; }

// The lead byte goes into the high half, so 0x82 0xA0 becomes 0x82A0. A double-byte character is
// therefore above 0xFF, which compare relies on to leave it out of case folding.
unsigned charAt(const unsigned char* p)
{
    return charBytes(p) == 2 ? (unsigned(p[0]) << 8) | p[1] : p[0];
}

// The set is walked by characters too, so a trail byte in it cannot match a single-byte character
// of the same value.
bool inSet(unsigned c, const unsigned char* set)
{
    for (const unsigned char* s = set; *s; s += charBytes(s)) {
        if (charAt(s) == c) {
            return true;
        }
    }
    return false;
}

// Only ASCII letters change; the accented letters of page 1252 keep their case.
unsigned char foldLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
unsigned char foldUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Turns the symbolic page numbers into real ones. Any other number passes through unchanged, and
// whether it can be converted is left to iconv_open.
UINT resolvePage(UINT page)
{
    if (page == CP_THREAD_ACP && threadPage != 0) {
        return threadPage;
    }
    if (page == CP_ACP || page == CP_THREAD_ACP) {
        return GetACP();
    }
    return page == CP_OEMCP ? GetOEMCP() : page;
}

// The byte order is spelled out for page 1200 because iconv's plain UTF-16 may put a byte order
// mark in front of the output.
std::string iconvName(UINT page)
{
    if (page == 1200) {
        return "UTF-16LE";
    }
    if (page == CP_UTF8) {
        return "UTF-8";
    }
    std::string name = "CP";
    name += std::to_string(page);
    return name;
}

// Converts with iconv, replacing what the target lacks (or the source cannot be read as)
// by '?', as the system does.
std::string convert(UINT from, UINT to, const char* in, size_t length, bool& ok)
{
    ok = false;
    iconv_t cd = iconv_open(iconvName(to).c_str(), iconvName(from).c_str());
    // iconv_open refuses a page it does not know. ok is still false here, which tells a failure
    // from an empty result.
    if (cd == iconv_t(-1)) {
        return {};
    }
    // Room for four bytes per source byte: a half-width katakana byte, for one, becomes three
    // bytes in UTF-8.
    std::string out(length * 4 + 4, '\0');
    char* src = const_cast<char*>(in);
    size_t left = length;
    char* dst = out.data();
    size_t room = out.size();
    const bool wideOut = to == 1200;
    const bool wideIn = from == 1200;
    while (left > 0) {
        // iconv moves src, dst, left and room past what it has converted before it stops, so the
        // next round resumes right after the replaced unit.
        if (iconv(cd, &src, &left, &dst, &room) != size_t(-1)) {
            break;
        }
        // EILSEQ is a character that cannot be read or mapped, and EINVAL one cut off at the end
        // of the input; both are replaced below. Any other error gives up with ok still false.
        if (errno != EILSEQ && errno != EINVAL) {
            iconv_close(cd);
            return {};
        }
        // Skip one unit of the source and put a '?' in its place.
        size_t skip = wideIn || (leadByte(from, static_cast<unsigned char>(*src)) && left > 1) ? 2 : 1;
        // The skip may not exceed what is left, or left would wrap round to a huge count. A
        // surrogate pair that the target lacks is skipped one unit at a time and so leaves two
        // '?'.
        skip = skip > left ? left : skip;
        src += skip;
        left -= skip;
        // In UTF-16LE the '?' takes two bytes, the low one first.
        if (wideOut) {
            *dst++ = '?';
            *dst++ = 0;
            room -= 2;
        } else {
            *dst++ = '?';
            --room;
        }
    }
    iconv_close(cd);
    // room now counts the bytes never written, so this cuts the buffer down to the converted text.
    out.resize(out.size() - room);
    ok = true;
    return out;
}

}  // namespace

UINT GetACP() { return ansiPage.load(); }
// Page 932 serves as both the ANSI and the OEM page, while 1252 is paired with 850.
UINT GetOEMCP() { return ansiPage.load() == 932 ? 932 : 850; }

// The change reaches every thread, from the next byte examined on. A page that is not offered
// leaves the current one in place.
bool platform::setAnsiCodePage(UINT codePage)
{
    if (!offered(codePage)) {
        return false;
    }
    ansiPage.store(codePage);
    return true;
}

// 0 is accepted as well and returns the thread to the process's page.
bool platform::setThreadAnsiCodePage(UINT codePage)
{
    if (codePage != 0 && !offered(codePage)) {
        return false;
    }
    threadPage = codePage;
    return true;
}

BOOL IsDBCSLeadByte(BYTE c) { return lead(c) ? TRUE : FALSE; }
// Values above 0xFF are turned away before the cast, which would keep just the low byte and take
// 0x181 for the lead byte 0x81.
int _ismbblead(unsigned c) { return c <= 0xFF && lead(static_cast<unsigned char>(c)) ? 1 : 0; }

// Walks from the start of the text because a byte's role depends on those before it: in 0x83 0x83
// the first is a lead and the second a trail. If the walk steps over at, or the text ends first,
// the answer is 0.
int _ismbslead(const unsigned char* text, const unsigned char* at)
{
    for (const unsigned char* p = text; *p && p <= at; p += charBytes(p)) {
        if (p == at) {
            return charBytes(p) == 2 ? -1 : 0;
        }
    }
    return 0;
}

// Looks for a two-byte character whose second byte is at; the walk ends once a character starts at
// or beyond it.
int _ismbstrail(const unsigned char* text, const unsigned char* at)
{
    for (const unsigned char* p = text; *p && p < at; p += charBytes(p)) {
        if (charBytes(p) == 2 && p + 1 == at) {
            return -1;
        }
    }
    return 0;
}

// Counts characters, not bytes: 0x82 0xA0 0x41 gives 2.
size_t _mbslen(const unsigned char* text)
{
    size_t n = 0;
    for (const unsigned char* p = text; *p; p += charBytes(p)) {
        ++n;
    }
    return n;
}

// On the terminator this steps one byte beyond it, so a caller must test for the end first.
unsigned char* _mbsinc(const unsigned char* at) { return const_cast<unsigned char*>(at + charBytes(at)); }

// c is a value as charAt forms it, so 0x5C does not match the trail byte of 0x83 0x5C. Looking for
// 0 finds the terminator.
unsigned char* _mbschr(const unsigned char* text, unsigned c)
{
    const unsigned char* p = text;
    for (; *p; p += charBytes(p)) {
        if (charAt(p) == c) {
            return const_cast<unsigned char*>(p);
        }
    }
    return c == 0 ? const_cast<unsigned char*>(p) : nullptr;
}

// Goes forward through the whole text and keeps the latest match, since double-byte text cannot be
// reliably split into characters from its end.
unsigned char* _mbsrchr(const unsigned char* text, unsigned c)
{
    const unsigned char* found = nullptr;
    const unsigned char* p = text;
    for (; *p; p += charBytes(p)) {
        if (charAt(p) == c) {
            found = p;
        }
    }
    return const_cast<unsigned char*>(c == 0 ? p : found);
}

// The part is tried only where a character starts, so a match cannot begin on a trail byte. The
// comparison comes before the test for the end, so an empty part matches even in an empty text.
unsigned char* _mbsstr(const unsigned char* text, const unsigned char* part)
{
    const size_t n = std::strlen(reinterpret_cast<const char*>(part));
    for (const unsigned char* p = text;; p += charBytes(p)) {
        if (std::strncmp(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(part), n) == 0) {
            return const_cast<unsigned char*>(p);
        }
        if (!*p) {
            return nullptr;
        }
    }
}

unsigned char* _mbspbrk(const unsigned char* text, const unsigned char* set)
{
    for (const unsigned char* p = text; *p; p += charBytes(p)) {
        if (inSet(charAt(p), set)) {
            return const_cast<unsigned char*>(p);
        }
    }
    return nullptr;
}

// The result is in bytes: two matching double-byte characters give 4.
size_t _mbsspn(const unsigned char* text, const unsigned char* set)
{
    const unsigned char* p = text;
    while (*p && inSet(charAt(p), set)) {
        p += charBytes(p);
    }
    return size_t(p - text);
}

// Also a byte offset; when nothing in the text is in the set, it is the length of the text.
size_t _mbscspn(const unsigned char* text, const unsigned char* set)
{
    const unsigned char* p = text;
    while (*p && !inSet(charAt(p), set)) {
        p += charBytes(p);
    }
    return size_t(p - text);
}

namespace {

// Compares character by character, double-byte characters as 16-bit values, up to
// chars characters or bytes bytes.
int compare(const unsigned char* a, const unsigned char* b, bool fold, size_t chars, size_t bytes)
{
    size_t done = 0;
    // Both limits are tested before a character is read, so a limit of 0 answers equal without
    // touching either text. A double-byte character that begins inside the byte limit is compared
    // whole: a limit of 3 covers two of them.
    for (; chars > 0 && done < bytes; --chars) {
        unsigned ca = charAt(a);
        unsigned cb = charAt(b);
        if (fold) {
            ca = ca > 0xFF ? ca : foldLower(static_cast<unsigned char>(ca));
            cb = cb > 0xFF ? cb : foldLower(static_cast<unsigned char>(cb));
        }
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        // The characters are equal here, so both texts end together; had only one ended, the test
        // above would have answered.
        if (ca == 0) {
            return 0;
        }
        // Counted before a moves on, while it still points at the character just compared.
        done += charBytes(a);
        a += charBytes(a);
        b += charBytes(b);
    }
    return 0;
}

// Double-byte characters are stepped over whole, since a trail byte can have the value of an ASCII
// letter: upper-casing 0x83 0x61 bytewise would make it 0x83 0x41, another character.
unsigned char* changeCase(unsigned char* text, unsigned char (*change)(unsigned char))
{
    for (unsigned char* p = text; *p; p += charBytes(p)) {
        if (charBytes(p) == 1) {
            *p = change(*p);
        }
    }
    return text;
}

}  // namespace

int _mbscmp(const unsigned char* a, const unsigned char* b) { return compare(a, b, false, SIZE_MAX, SIZE_MAX); }
int _mbsicmp(const unsigned char* a, const unsigned char* b) { return compare(a, b, true, SIZE_MAX, SIZE_MAX); }
int _mbsncmp(const unsigned char* a, const unsigned char* b, size_t chars) { return compare(a, b, false, chars, SIZE_MAX); }
int _mbsnbcmp(const unsigned char* a, const unsigned char* b, size_t bytes) { return compare(a, b, false, SIZE_MAX, bytes); }
// The "C" locale collates by code.
int _mbscoll(const unsigned char* a, const unsigned char* b) { return _mbscmp(a, b); }
int _mbsicoll(const unsigned char* a, const unsigned char* b) { return _mbsicmp(a, b); }
unsigned char* _mbsupr(unsigned char* text) { return changeCase(text, foldUpper); }
unsigned char* _mbslwr(unsigned char* text) { return changeCase(text, foldLower); }

unsigned char* _mbsrev(unsigned char* text)
{
    const size_t n = std::strlen(reinterpret_cast<char*>(text));
    // Characters go to the mirrored place, each kept in its own byte order.
    const std::string original(reinterpret_cast<char*>(text), n);
    // out runs down from the end while i runs up: for 0x41 0x82 0xA0, the letter goes to offset 2
    // and then the pair to offset 0.
    size_t out = n;
    for (size_t i = 0; i < n;) {
        const size_t len = lead(static_cast<unsigned char>(original[i])) && i + 1 < n ? 2 : 1;
        out -= len;
        std::memcpy(text + out, original.data() + i, len);
        i += len;
    }
    return text;
}

int _ismbcspace(unsigned c) { return c == ' ' || (c >= 9 && c <= 13) ? 1 : 0; }

namespace {

// Full-width equivalents of the half-width katakana and punctuation U+FF61-U+FF9F (bytes
// 0xA1-0xDF of the Japanese page). The voiced marks pair with their spacing forms, which
// the page holds, not with the combining ones.
constexpr char16_t fullKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};
// The byte of the first entry in fullKana. Entry i belongs to byte 0xA1 + i, so both mappings
// below depend on the table's order.
constexpr unsigned firstKanaByte = 0xA1;
constexpr char16_t ideographicSpace = 0x3000;
constexpr char16_t firstFullAscii = 0xFF01;  // U+FF01-U+FF5E are '!' to '~' in full width

}  // namespace

// Goes by way of Unicode: 0x8260 becomes U+FF21, which is 0x20 past U+FF01, and '!' + 0x20 is 'A'.
// A character without a half-width form comes back unchanged.
unsigned _mbctombb(unsigned c)
{
    if (GetACP() != 932 || c > 0xFFFF || !lead(static_cast<unsigned char>(c >> 8))) {
        return c;
    }
    const char bytes[2] = {char(c >> 8), char(c & 0xFF)};
    WCHAR wide[2] = {};
    // A pair that cannot be read converts to a single '?', which meets none of the tests below, so
    // c is still returned as it came.
    if (MultiByteToWideChar(932, 0, bytes, 2, wide, 2) != 1) {
        return c;
    }
    const char16_t w = wide[0];
    if (w == ideographicSpace) {
        return ' ';
    }
    if (w >= firstFullAscii && w < firstFullAscii + 0x5E) {
        return unsigned(w - firstFullAscii) + '!';
    }
    const auto* at = std::find(std::begin(fullKana), std::end(fullKana), w);
    return at != std::end(fullKana) ? firstKanaByte + unsigned(at - std::begin(fullKana)) : c;
}

// The way back: 'A' becomes U+FF21, then the bytes 0x82 0x60, returned as 0x8260. Byte 0xB1 takes
// entry 16 of the table, U+30A2.
unsigned _mbbtombc(unsigned c)
{
    if (GetACP() != 932) {
        return c;
    }
    char16_t w = 0;
    if (c == ' ') {
        w = ideographicSpace;
    } else if (c >= '!' && c <= '~') {
        w = char16_t(firstFullAscii + (c - '!'));
    } else if (c >= firstKanaByte && c < firstKanaByte + std::size(fullKana)) {
        w = fullKana[c - firstKanaByte];
    } else {
        return c;
    }
    const WCHAR wide[1] = {w};
    unsigned char bytes[2] = {};
    // Anything but two bytes, such as a '?' for a character the page lacks, leaves c as it was.
    if (WideCharToMultiByte(932, 0, wide, 1, reinterpret_cast<char*>(bytes), 2, nullptr, nullptr) != 2) {
        return c;
    }
    return (unsigned(bytes[0]) << 8) | bytes[1];
}

// Stays put on the terminator, where _mbsinc would step beyond it.
LPSTR CharNextA(LPCSTR current)
{
    const auto* p = reinterpret_cast<const unsigned char*>(current);
    return const_cast<LPSTR>(current + (*p ? charBytes(p) : 0));
}

// Walks forward from start, because the byte before current may be a trail byte or a character of
// its own. When current is start, there is nothing to walk and start is returned.
LPSTR CharPrevA(LPCSTR start, LPCSTR current)
{
    const auto* p = reinterpret_cast<const unsigned char*>(start);
    const auto* end = reinterpret_cast<const unsigned char*>(current);
    const unsigned char* previous = p;
    while (p < end && *p) {
        previous = p;
        p += charBytes(p);
    }
    return reinterpret_cast<LPSTR>(const_cast<unsigned char*>(previous));
}

// Works on exactly length bytes, so it needs no terminator and carries on past a NUL.
DWORD CharUpperBuffA(LPSTR text, DWORD length)
{
    auto* p = reinterpret_cast<unsigned char*>(text);
    for (DWORD i = 0; i < length; ++i) {
        // A lead byte in the last place has no trail within the buffer; it goes to foldUpper,
        // which leaves it alone.
        if (lead(p[i]) && i + 1 < length) {
            ++i;
        } else {
            p[i] = foldUpper(p[i]);
        }
    }
    return length;
}

DWORD CharLowerBuffA(LPSTR text, DWORD length)
{
    auto* p = reinterpret_cast<unsigned char*>(text);
    for (DWORD i = 0; i < length; ++i) {
        if (lead(p[i]) && i + 1 < length) {
            ++i;
        } else {
            p[i] = foldLower(p[i]);
        }
    }
    return length;
}

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, WCHAR* wide, int capacity)
{
    if (!text || length < -1 || capacity < 0 || (capacity > 0 && !wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is converted and counted too, so "ab" gives 3; an explicit length of
    // 2 gives 2 and writes no terminator.
    const size_t n = length == -1 ? std::strlen(text) + 1 : size_t(length);
    bool ok = false;
    const std::string out = convert(resolvePage(codePage), 1200, text, n, ok);
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t units = out.size() / 2;
    // A capacity of 0 asks for the size needed, and nothing is written.
    if (capacity == 0) {
        return int(units);
    }
    // A result that does not fit is not cut short: wide stays untouched.
    if (units > size_t(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, out.data(), units * 2);
    return int(units);
}

int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* wide, int length, LPSTR text, int capacity,
                        LPCSTR, BOOL* usedDefault)
{
    if (!wide || length < -1 || capacity < 0 || (capacity > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = 0;
    if (length == -1) {
        while (wide[n]) {
            ++n;
        }
        ++n;
    } else {
        n = size_t(length);
    }
    bool ok = false;
    // convert counts in bytes, so the number of 16-bit units is doubled.
    const std::string out =
        convert(1200, resolvePage(codePage), reinterpret_cast<const char*>(wide), n * 2, ok);
    if (usedDefault) {
        *usedDefault = FALSE;
    }
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (capacity == 0) {
        return int(out.size());
    }
    if (out.size() > size_t(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(text, out.data(), out.size());
    return int(out.size());
}

// types receives one entry per UTF-16 unit, not per byte, so a double-byte character fills a
// single entry.
BOOL GetStringTypeA(DWORD, DWORD infoType, LPCSTR text, int length, WORD* types)
{
    if (infoType != CT_CTYPE1 || !text || !types || length < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int n = length == -1 ? int(std::strlen(text)) : length;
    std::u16string wide(size_t(n) + 1, u'\0');
    const int units = n == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, text, n, wide.data(), int(wide.size()));
    // Classes of Unicode characters, whatever locale the process runs in.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    for (int k = 0; k < units; ++k) {
        const wint_t c = wide[size_t(k)];
        const locale_t l = unicode;
        WORD t = 0;
        t |= iswupper_l(c, l) ? C1_UPPER : 0;
        t |= iswlower_l(c, l) ? C1_LOWER : 0;
        t |= iswdigit_l(c, l) ? C1_DIGIT : 0;
        t |= iswspace_l(c, l) ? C1_SPACE : 0;
        t |= iswpunct_l(c, l) ? C1_PUNCT : 0;
        t |= iswcntrl_l(c, l) ? C1_CNTRL : 0;
        t |= c == ' ' || c == '\t' || c == 0x3000 ? C1_BLANK : 0;
        t |= iswxdigit_l(c, l) ? C1_XDIGIT : 0;
        t |= iswalpha_l(c, l) ? C1_ALPHA : 0;
        types[k] = t;
    }
    return TRUE;
}

namespace {

// source and target may be the same buffer, because the result is complete in out before target is
// written. target needs room for the length of source plus the terminator.
BOOL convertInPlace(UINT from, UINT to, LPCSTR source, LPSTR target)
{
    if (!source || !target) {
        return FALSE;
    }
    bool ok = false;
    const size_t n = std::strlen(source);
    // With 932 as both pages the bytes are copied as they are, without iconv.
    std::string out = from == to ? std::string(source, n) : convert(from, to, source, n, ok);
    // Single-byte pages map byte for byte, so the text never grows.
    out.resize(std::min(out.size(), n));
    std::memmove(target, out.data(), out.size());
    target[out.size()] = '\0';
    return TRUE;
}

}  // namespace

BOOL CharToOemA(LPCSTR source, LPSTR target) { return convertInPlace(GetACP(), GetOEMCP(), source, target); }
BOOL OemToCharA(LPCSTR source, LPSTR target) { return convertInPlace(GetOEMCP(), GetACP(), source, target); }

BOOL IsBadReadPtr(const void* p, size_t size)
{
    if (size == 0) {
        return FALSE;
    }
    if (!p) {
        return TRUE;
    }
    // Reading through the kernel answers EFAULT for an unmapped or unreadable page
    // instead of faulting.
    char scratch[4096];
    const char* at = static_cast<const char*>(p);
    // The range is read in pieces the size of scratch: 10000 bytes take reads of 4096, 4096 and
    // 1808.
    while (size > 0) {
        const size_t n = std::min(size, sizeof scratch);
        iovec local{scratch, n};
        iovec remote{const_cast<char*>(at), n};
        if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != ssize_t(n)) {
            return TRUE;
        }
        at += n;
        size -= n;
    }
    return FALSE;
}
