#pragma once
// The text forms of numbers in registry values. Values are outside input: a number that
// does not fit its field ends the scan instead of wrapping or overflowing.
#include <cstdint>
#include <string>

namespace hostext {

// A double as "%lf" reads it: leading blanks, then the longest number (false: none).
bool scanDouble(const char* text, double& value);

// count numbers separated by single commas, as "%u,...,%d,..." reads them: the first
// unsignedCount in 0 .. 2^32 - 1 (a minus wraps, as "%u" does), stored as their bit
// pattern, the rest in the int32 range; each may have leading blanks and a sign. Text
// after the last number is ignored. False unless all count are there.
bool scanWindowNumbers(const char* text, int32_t* numbers, int count, int unsignedCount);

// "%.15g" when that reads back as the same double, else "%.17g", which always does.
std::string exactDoubleText(double value);

}  // namespace hostext
