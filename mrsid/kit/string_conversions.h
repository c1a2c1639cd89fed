#pragma once
// The kit's small text helpers. Narrow texts are bytes, wide texts 16-bit units; a null
// C text counts as empty wherever a helper takes one.

#include <cstdint>
#include <string>

namespace Nimbrel {

std::string intToString(int32_t value);
std::u16string intToWideString(int32_t value);

// Keeps the low byte of every unit.
std::string narrowString(const char16_t* text);
// One unit per byte, the byte read as a signed char (so bytes above 0x7F become units
// from 0xFF80 up).
std::u16string widenString(const char* text);
std::string toStdString(const char* text);

// The leading decimal number of the text (as strtol and strtod read it), 0 when there is
// none; integers beyond the 32-bit range are clamped to it.
int32_t stringToLong(const std::string& text);
int32_t stringToLong(const std::u16string& text);
double stringToDouble(const std::string& text);
double stringToDouble(const std::u16string& text);

// ASCII case conversion; other bytes and units stay.
std::string toLowerString(const char* text);
std::string toUpperString(const char* text);
std::u16string toLowerString(const char16_t* text);
std::u16string toUpperString(const char16_t* text);

// Negative, 0 or positive as a sorts before, with or after b, ignoring ASCII case.
int compareNoCase(const std::u16string& a, const std::u16string& b);

// printf-style formatting of a catalogue pattern into a string of whatever length the
// result needs, so that no detail is cut and no buffer overflows.
std::string formatText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Nimbrel
