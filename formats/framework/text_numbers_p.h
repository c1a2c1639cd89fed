#pragma once
// Numbers in side-file text, read and written the same whatever locale the host sets:
// a decimal point is always '.'.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace PixaFormats {

// Reads a number as "%lf" and "%ld" (32-bit) do: blanks first (line ends included), an
// optional sign, then the digits. Advances text past it; none when nothing fits.
std::optional<double> readDouble(std::string_view& text);
std::optional<int32_t> readInt32(std::string_view& text);

// Skips blanks, then the character expected; false when another one comes.
bool readMark(std::string_view& text, char mark);

// value as "%*.*f" prints it with that width and precision.
std::string formatFixed(double value, int width, int precision);

}  // namespace PixaFormats
