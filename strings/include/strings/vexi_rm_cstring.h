#pragma once
// The string of the host-facing modules' user-visible texts: a VexiCString that loads its
// text from the language module that is current for a named resource object (see
// resource_manager.h), so a language switch changes every later load without any change
// at the callers. It adds no data: it is passed wherever a VexiCString is expected.

#include "strings/vexi_cstring.h"

#include <cstdarg>

class VEXI_RM_API VexiRmCString : public VexiCString {
public:
    VexiRmCString();
    VexiRmCString(const VexiCString& other);
    VexiRmCString(const VexiRmCString& other);
    VexiRmCString(const char* text);
    VexiRmCString(const unsigned char* text);
    VexiRmCString(const unsigned short* wide);
    VexiRmCString(const char* text, int length);
    // Empty when ch is a lead byte of the ANSI page.
    VexiRmCString(char ch, int repeat);
    VexiRmCString(const char* objectName, unsigned id, int showError);
    VexiRmCString& operator=(const VexiRmCString& other);
    using VexiCString::operator=;

    operator const char*() const { return m_pchData; }

    // 1 when string id of the object's current module is a text that is not empty.
    // Otherwise 0 and an empty string, and with showError message 28502 in a box.
    int LoadStringA(const VexiCString& objectName, unsigned id, int showError);
    // Message id of the object formatted by the system message formatter; the arguments
    // supply the inserts in order (%1!d!, %2!s!, ...). A message that cannot be loaded
    // leaves the string as it was.
    void FormatMessageA(const VexiRmCString& objectName, unsigned id, ...);
    void FormatMessageA(const VexiRmCString& objectName, unsigned id, va_list* arguments);
    // String id of the object's module with %1 replaced by text, or by its first character
    // alone when isChar is not 0.
    void formatString1(const VexiRmCString& objectName, unsigned id, char* text, int isChar);

    void addBackslash();
    void removeBackslash();
    void addForwardslash();
    void removeForwardslash();

    // Every double-byte character to its single-byte form: 1, or 0 and the text unchanged
    // when one has none.
    int multibyteToSinglebyte();
    // 0 when the first characters of a and b are equal, a half-width character equal to its
    // full-width form; otherwise their order.
    int charCompare(const char* a, const char* b);
    // 1 when the character at character position index equals the first character of p.
    int compareAt(int index, const char* p);
    // Removes every character ch (a trail byte of that value stays).
    void removeChar(char ch);
    // Field index (from 0) of the text split at separator into out: 1, or 0 with out
    // unchanged when the text has fewer fields.
    int extractSubString(VexiCString& out, int index, char separator) const;

private:
    void addTrailing(char separator);
    void removeTrailing(char separator);
};
