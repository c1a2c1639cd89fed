#pragma once
// A message text whose numbered inserts are filled one at a time. An insert is "%n"
// (n from 1), optionally followed by a printf conversion between two exclamation marks,
// as in "%1!s! %2!d!". Each fill replaces the first occurrence of its insert in the text
// as it stands, so inserts are filled in ascending order with values that hold no insert
// of their own.

#include "formats/framework/export.h"
#include "imaging/core/values/string_buffer.h"

#include <optional>
#include <string>

class TEV_FORMATS_API FormatString {
public:
    FormatString();
    FormatString(const FormatString&) = delete;
    FormatString& operator=(const FormatString&) = delete;
    virtual ~FormatString();

    // Takes a copy of a narrow text (encoding 0 or 4); an empty text leaves none, another
    // encoding leaves the current one. True when a text is held afterwards.
    bool setTemplate(const Pixa::StringBuffer& text);
    // The current text, encoding 4; false with out unchanged when none is held.
    bool getText(Pixa::StringBuffer& out) const;

    // Replaces the first occurrence of what by with.
    bool replaceText(const char* what, const char* with);
    // The whole insert n, conversion included, zero-filled into out.
    bool findInsert(int n, char* out, unsigned capacity) const;
    // The printf format of insert n ("%s" for an insert without a conversion).
    bool insertFormat(int n, char* out, unsigned capacity) const;
    // Replaces insert n by value as it stands.
    bool replaceInsert(int n, const char* value);

    // Format the value with the insert's conversion and put it in the insert's place. A
    // conversion that does not take a value of that type is refused (false); an insert
    // without a conversion takes the value in its plain form.
    bool setInt(int n, int value);
    bool setDouble(int n, double value);
    bool setChar(int n, char value);
    bool setString(int n, const char* value);
    bool setString(int n, const Pixa::StringBuffer& value);

private:
    enum class Argument { kInt, kDouble, kChar, kString };

    // Where insert n starts and how long it is in the current text.
    bool locateInsert(int n, size_t& position, size_t& length) const;
    // The conversion of insert n checked against the argument type, with any length
    // modifier dropped; the plain form for an insert without one.
    std::optional<std::string> conversionFor(int n, Argument argument) const;

    std::optional<std::string> m_text;
};
