/*
 * Converts between numbers, narrow texts and wide texts, changes and compares ASCII case, and
 * formats messages. The wide number parsers first reduce their text to ASCII and then use the
 * narrow ones, so both kinds follow the same parsing rules. The case functions share one loop that
 * takes the per-character conversion as a parameter.
 */
#include "mrsid/kit/string_conversions.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Nimbrel {
namespace {

template <typename Char>
Char lowerAscii(Char c)
{
    return c >= 'A' && c <= 'Z' ? Char(c - 'A' + 'a') : c;
}

template <typename Char>
Char upperAscii(Char c)
{
    return c >= 'a' && c <= 'z' ? Char(c - 'a' + 'A') : c;
}

// Stops at the terminating zero; a null text skips the loop and gives an empty string.
template <typename Char>
std::basic_string<Char> mapEach(const Char* text, Char (*convert)(Char))
{
    std::basic_string<Char> result;
    for (; text && *text; ++text)
        result += convert(*text);
    return result;
}

// Wide digits, signs and points are ASCII units; anything else ends the number anyway.
std::string asciiOf(const std::u16string& text)
{
    std::string narrow;
    // Plain truncation could invent digits: unit 0x0135 would become '5'. The 0x7F put in its
    // place belongs to no number, so parsing stops there.
    for (char16_t c : text)
        narrow += c < 0x80 ? char(c) : '\x7F';
    return narrow;
}

}  // namespace

std::string intToString(int32_t value)
{
    return std::to_string(value);
}

std::u16string intToWideString(int32_t value)
{
    const std::string narrow = std::to_string(value);
    // Decimal digits and the minus sign are ASCII, so each byte is already the right unit.
    return std::u16string(narrow.begin(), narrow.end());
}

std::string narrowString(const char16_t* text)
{
    std::string narrow;
    for (; text && *text; ++text)
        narrow += char(*text & 0xFF);
    return narrow;
}

std::u16string widenString(const char* text)
{
    std::u16string wide;
    // The signed char cast gives the same result whether or not the platform's char is signed:
    // byte 0xE9 becomes 0xFFE9, and narrowString() turns that back into 0xE9.
    for (; text && *text; ++text)
        wide += char16_t(int16_t(static_cast<signed char>(*text)));
    return wide;
}

std::string toStdString(const char* text)
{
    return text ? std::string(text) : std::string();
}

int32_t stringToLong(const std::string& text)
{
    // strtoll itself stops at the 64-bit limits, so the clamp also holds for longer numbers:
    // "3000000000" gives 2147483647.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

int32_t stringToLong(const std::u16string& text)
{
    return stringToLong(asciiOf(text));
}

double stringToDouble(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

double stringToDouble(const std::u16string& text)
{
    return stringToDouble(asciiOf(text));
}

std::string toLowerString(const char* text)
{
    return mapEach<char>(text, lowerAscii<char>);
}

std::string toUpperString(const char* text)
{
    return mapEach<char>(text, upperAscii<char>);
}

std::u16string toLowerString(const char16_t* text)
{
    return mapEach<char16_t>(text, lowerAscii<char16_t>);
}

std::u16string toUpperString(const char16_t* text)
{
    return mapEach<char16_t>(text, upperAscii<char16_t>);
}

int compareNoCase(const std::u16string& a, const std::u16string& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Folding to lower case decides where the signs between the two alphabets sort: '_' (0x5F)
        // comes before 'A', which counts as 0x61.
        const int difference = int(lowerAscii(a[i])) - int(lowerAscii(b[i]));
        if (difference != 0)
            return difference;
    }
    // With an equal common part the shorter text sorts first: "AB" against "abc" gives -1.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string formatText(const char* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    va_list measure;
    // The measuring call uses up its argument list, so it gets a copy and the original remains for
    // the writing call.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, measure);
    va_end(measure);
    std::string text;
    // A negative length reports a formatting error and, like a length of 0, leaves the text empty.
    if (length > 0) {
        text.resize(std::size_t(length));
        // The length leaves out the terminating zero, which goes into the string's own terminator
        // slot. For "ab%d" with 12 the length is 4 and the size passed is 5; passing 4 would cut
        // the last digit.
        std::vsnprintf(text.data(), text.size() + 1, pattern, args);
    }
    va_end(args);
    return text;
}

}  // namespace Nimbrel
