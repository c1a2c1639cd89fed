/*
 * Loads texts from the resources of a named object, and edits or compares the held text with
 * regard to double-byte characters. LoadStringA reads through the current resource handle while a
 * VexiRmResource for the object is in scope; FormatMessageA gets its format that way, while
 * formatString1 leaves the load to AfxFormatString1 within such a scope. Both formatting paths
 * build their result apart from this string and assign it at the end.
 */
#include "strings/vexi_rm_cstring.h"

#include "platform/format_message.h"
#include "platform/mbcs.h"
#include "platform/mfc/messages.h"
#include "platform/modules.h"
#include "strings/resource_manager.h"
#include "strings/text_bytes.h"

#include <new>
#include <string>

namespace {

constexpr unsigned kStringNotFound = 28502;

using VexiTextBytes::isText;
using VexiTextBytes::u;

// A character of one or two bytes, as the runtime reads it (a lone lead byte before the
// NUL is one byte).
unsigned charAt(const char* p)
{
    const unsigned char* c = u(p);
    return _mbsinc(c) - c == 2 ? unsigned(c[0]) << 8 | c[1] : c[0];
}

bool isDoubleByte(const char* p) { return _mbsinc(u(p)) - u(p) == 2; }

}  // namespace

VexiRmCString::VexiRmCString() = default;
VexiRmCString::VexiRmCString(const VexiCString& other) : VexiCString(other) {}
VexiRmCString::VexiRmCString(const VexiRmCString& other) : VexiCString(other) {}
VexiRmCString::VexiRmCString(const char* text) : VexiCString(text) {}
VexiRmCString::VexiRmCString(const unsigned char* text) : VexiCString(text) {}
VexiRmCString::VexiRmCString(const unsigned short* wide) : VexiCString(wide) {}
VexiRmCString::VexiRmCString(const char* text, int length) : VexiCString(text, length) {}
// A lead byte alone is half a character, and repeats of it would pair up, so it gives an empty
// string.
VexiRmCString::VexiRmCString(char ch, int repeat) : VexiCString(ch, IsDBCSLeadByte(BYTE(ch)) ? 0 : repeat) {}

VexiRmCString::VexiRmCString(const char* objectName, unsigned id, int showError)
{
    LoadStringA(VexiCString(objectName), id, showError);
}

VexiRmCString& VexiRmCString::operator=(const VexiRmCString& other)
{
    VexiCString::operator=(other);
    return *this;
}

int VexiRmCString::LoadStringA(const VexiCString& objectName, unsigned id, int showError)
{
    int loaded = 0;
    {
        VexiRmResource current(objectName);
        int ask = 511;
        int use = 256;
        for (;;) {
            loaded = afxLoadString(AfxGetResourceHandle(), id, GetBuffer(ask), unsigned(use));
            // A load that leaves two bytes or fewer unused may have been cut, so it is repeated
            // with more room: 253 of 256 is accepted, 254 leads to a second try with 384. ask
            // stays above use throughout.
            if (use - loaded > 2) {
                break;
            }
            ask += 256;
            use += 128;
        }
        ReleaseBuffer(-1);
    }
    if (loaded > 0) {
        return 1;
    }
    if (showError) {
        // The message is loaded without showing its own absence, so a library whose texts
        // are missing cannot call itself here without end.
        VexiRmCString format;
        if (format.LoadStringA(VexiCString(vexiRmName()), kStringNotFound, 0)) {
            VexiCString message;
            // The id is widened to pointer size because FormatMessage takes its inserts as
            // pointer-sized values.
            message.FormatMessageA(static_cast<const char*>(format), intptr_t(id),
                                   static_cast<const char*>(objectName));
            AfxMessageBox(message, MB_OK);
        }
    }
    return 0;
}

void VexiRmCString::FormatMessageA(const VexiRmCString& objectName, unsigned id, ...)
{
    va_list arguments;
    va_start(arguments, id);
    FormatMessageA(objectName, id, &arguments);
    va_end(arguments);
}

void VexiRmCString::FormatMessageA(const VexiRmCString& objectName, unsigned id, va_list* arguments)
{
    VexiRmCString format;
    // The 1 asks the load to show the error itself; this string then keeps its old text.
    if (!format.LoadStringA(objectName, id, 1)) {
        return;
    }
    VexiRmResource current(objectName);
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format.m_pchData,
                                     0, 0, reinterpret_cast<LPSTR>(&text), 0, arguments);
    if (n == 0 || !text) {
        // Freed by hand, since nothing owns the buffer when the exception leaves. Unlike in
        // FormatMessageV, a failure here does not empty the string.
        LocalFree(text);
        throw std::bad_alloc();
    }
    *this = text;
    LocalFree(text);
}

void VexiRmCString::formatString1(const VexiRmCString& objectName, unsigned id, char* text, int isChar)
{
    VexiRmResource current(objectName);
    std::string insert;
    if (isText(text)) {
        insert = isChar ? std::string(text, size_t(_mbsinc(u(text)) - u(text))) : std::string(text);
        // On an empty text _mbsinc steps over the NUL, which gives a one-byte insert holding it;
        // that becomes an empty insert.
        if (isChar && insert == std::string(1, '\0')) {
            insert.clear();
        }
    }
    std::string out;
    AfxFormatString1(out, id, insert.c_str());
    *this = out.c_str();
}

void VexiRmCString::addTrailing(char separator)
{
    // In "a\b\" the last separator is at 3 and the length is 4, so nothing is added. An empty
    // string gets the separator.
    const int last = ReverseFind(separator);
    if (last < 0 || last != GetLength() - 1) {
        *this += separator;
    }
}

void VexiRmCString::removeTrailing(char separator)
{
    const int last = ReverseFind(separator);
    if (last >= 0 && last == GetLength() - 1) {
        // Cuts one separator; further ones before it stay.
        ReleaseBuffer(last);
    }
}

void VexiRmCString::addBackslash() { addTrailing('\\'); }
void VexiRmCString::removeBackslash() { removeTrailing('\\'); }
void VexiRmCString::addForwardslash() { addTrailing('/'); }
void VexiRmCString::removeForwardslash() { removeTrailing('/'); }

int VexiRmCString::multibyteToSinglebyte()
{
    std::string single;
    for (const char* p = m_pchData; *p; p = reinterpret_cast<const char*>(_mbsinc(u(p)))) {
        if (!isDoubleByte(p)) {
            single += *p;
            continue;
        }
        const unsigned c = charAt(p);
        const unsigned narrow = _mbctombb(c);
        // _mbctombb returns a character without a single-byte form unchanged. The whole conversion
        // is then given up, and this string is untouched, since the result grows in single.
        if (narrow == c) {
            return 0;
        }
        single += char(narrow);
    }
    *this = single.c_str();
    return 1;
}

int VexiRmCString::charCompare(const char* a, const char* b)
{
    a = isText(a) ? a : "";
    b = isText(b) ? b : "";
    const int plain = _mbsncmp(u(a), u(b), 1);
    if (plain == 0 || isDoubleByte(a) == isDoubleByte(b)) {
        return plain;
    }
    // One of the two is a double-byte character: compare it with the other's double-byte
    // form, so a half-width character equals its full-width one.
    const unsigned wideA = isDoubleByte(a) ? charAt(a) : _mbbtombc(charAt(a));
    const unsigned wideB = isDoubleByte(b) ? charAt(b) : _mbbtombc(charAt(b));
    return wideA == wideB ? 0 : (wideA < wideB ? -1 : 1);
}

// index counts characters, not bytes. The result is 1 for equal, the reverse of charCompare; at
// the very end of the text just an empty p matches.
int VexiRmCString::compareAt(int index, const char* p)
{
    if (index < 0) {
        return 0;
    }
    const char* at = m_pchData;
    for (int i = 0; i < index; ++i) {
        if (!*at) {
            return 0;
        }
        at = reinterpret_cast<const char*>(_mbsinc(u(at)));
    }
    return charCompare(at, p) == 0 ? 1 : 0;
}

void VexiRmCString::removeChar(char ch)
{
    if (ch == '\0') {
        return;
    }
    for (int i = Find(ch); i >= 0; i = Find(ch)) {
        *this = Left(i) + Mid(i + 1);
    }
}

int VexiRmCString::extractSubString(VexiCString& out, int index, char separator) const
{
    if (index < 0) {
        return 0;
    }
    // Of "a,,c" split at commas, index 1 is an empty field with result 1, while index 3 gives 0
    // and leaves out as it was. A NUL separator makes the whole text field 0, as _mbschr would
    // otherwise find the terminator.
    const unsigned char* field = u(m_pchData);
    for (int i = 0; i < index; ++i) {
        const unsigned char* next = separator ? _mbschr(field, u(&separator)[0]) : nullptr;
        if (!next) {
            return 0;
        }
        field = next + 1;
    }
    const unsigned char* end = separator ? _mbschr(field, u(&separator)[0]) : nullptr;
    const int start = int(field - u(m_pchData));
    out = Mid(start, end ? int(end - field) : GetLength() - start);
    return 1;
}
