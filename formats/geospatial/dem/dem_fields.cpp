/*
 * Converts between the fixed columns of a DEM record and C++ values. Readers work on the view that
 * field cuts out of the record buffer, so nothing is copied until a number is converted or a text
 * trimmed. Writers fill exactly width bytes at an offset and add no terminator, so fields can be
 * written in any order. Numbers that cannot be made to fit become asterisks, while text is cut. No
 * reader reports an error, so callers test isNumericField first where a missing value matters.
 */
#include "formats/geospatial/dem/dem_fields_p.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace DemFields {

namespace {

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isFieldDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text right-justified in the field, or asterisks when it is wider.
void writeJustified(char* record, int offset, int width, const std::string& text)
{
    char* out = record + offset;
    if (int(text.size()) > width) {
        std::memset(out, '*', size_t(width));
        return;
    }
    const size_t pad = size_t(width) - text.size();
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text.data(), text.size());
}

// |value| rounded at decimals digits, as integer part "." fraction.
std::string fixedDigits(double magnitude, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::floor(magnitude * scale + 0.5);
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", scaled);
    std::string digits = buffer;
    // At least one digit must stay left of the point: 0.05 at 4 decimals is 500, padded to 00500
    // and cut to 0.0500.
    if (int(digits.size()) <= decimals)
        digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - size_t(decimals));
    text += '.';
    text += digits.substr(digits.size() - size_t(decimals));
    return text;
}

}  // namespace

std::string_view field(const char* record, int offset, int length)
{
    const char* start = record + offset;
    // strnlen stops after length bytes, so a full field needs no NUL. The view is valid only as
    // long as the record buffer.
    return std::string_view(start, strnlen(start, size_t(length)));
}

bool isNumericField(std::string_view text)
{
    bool digit = false;
    for (char c : text) {
        if (isFieldDigit(c))
            digit = true;
        else if (!isSpace(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return digit;
}

bool isBlankField(std::string_view text)
{
    // An empty view is blank too, which covers a field starting with a NUL.
    return std::all_of(text.begin(), text.end(), isSpace);
}

int32_t readInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    // The cap at 2^40 keeps the next multiplication far from overflow however many digits follow,
    // and still lies beyond the 32-bit range for the clamp.
    for (; i < text.size() && isFieldDigit(text[i]); ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(1) << 40);
    value = negative ? -value : value;
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

double readReal(std::string_view text)
{
    char buffer[64];
    size_t n = 0;
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    // std::from_chars takes neither a leading plus nor a D exponent, so +0.3D+02 is handed over as
    // 0.3E+02.
    if (i < text.size() && text[i] == '+')
        ++i;
    for (; i < text.size() && n + 1 < sizeof buffer; ++i) {
        const char c = text[i];
        if (c == 'D' || c == 'd')
            buffer[n++] = 'E';
        else if (isSpace(c))
            break;
        else
            buffer[n++] = c;
    }
    double value = 0;
    // On failure value is left alone, so text that starts with no number, or with one out of
    // range, reads as 0.
    std::from_chars(buffer, buffer + n, value, std::chars_format::general);
    return value;
}

std::string trimmed(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && isSpace(text[end - 1]))
        --end;
    return std::string(text.substr(0, end));
}

void writeInt(char* record, int offset, int width, int64_t value)
{
    int64_t limit = 1;
    for (int i = 0; i < width; ++i)
        limit *= 10;
    // The sign takes a column: width 6 holds 999999 but only down to -99999.
    const bool fits = value >= 0 ? value < limit : -value < limit / 10;
    if (fits)
        writeJustified(record, offset, width, std::to_string(value));
    else
        std::memset(record + offset, '*', size_t(width));
}

void writeReal(char* record, int offset, int width, int decimals, char form, double value)
{
    if (!std::isfinite(value)) {
        std::memset(record + offset, '*', size_t(width));
        return;
    }
    if (form == 'F') {
        // Values this large fit no F field.
        if (std::fabs(value) >= 1e280) {
            std::memset(record + offset, '*', size_t(width));
            return;
        }
        std::string text = fixedDigits(std::fabs(value), decimals);
        // A negative value that rounds to zero loses its sign: -0.001 at 2 decimals becomes 0.00.
        if (value < 0 && text.find_first_not_of("0.") != std::string::npos)
            text.insert(0, 1, '-');
        writeJustified(record, offset, width, text);
        return;
    }
    // x = m × 10^e with 0.1 <= |m| < 1.
    int exponent = 0;
    double mantissa = 0;
    if (value != 0) {
        // 30 gives exponent 2 and mantissa 0.3. Rounding in log10 and pow can miss by one place
        // near powers of ten, which the two branches below correct.
        exponent = int(std::floor(std::log10(std::fabs(value)))) + 1;
        mantissa = value / std::pow(10.0, exponent);
        if (std::fabs(mantissa) >= 1) {
            mantissa /= 10;
            ++exponent;
        } else if (std::fabs(mantissa) < 0.1) {
            mantissa *= 10;
            --exponent;
        }
    }
    const int exponentDigits = std::max<int>(2, int(std::to_string(std::abs(exponent)).size()));
    const int needed = decimals + 2 + (mantissa < 0 ? 1 : 0) + exponentDigits + 2;
    if (needed > width) {
        const int excess = needed - width;
        // About a third of the decimals may be given up. With width 12 and 6 decimals, -30 needs
        // 13 columns; the excess of 1 is within int(2.04) = 2, so it becomes -0.30000E+02.
        if (excess > int(0.34 * decimals)) {
            std::memset(record + offset, '*', size_t(width));
            return;
        }
        decimals -= excess;
    }
    std::string digits = fixedDigits(std::fabs(mantissa), decimals);
    if (digits[0] != '0') {
        // Rounding carried the mantissa to 1.
        digits = fixedDigits(0.1, decimals);
        ++exponent;
    }
    std::string text = (mantissa < 0 ? "-" : "") + digits;
    text += form == 'E' ? 'E' : 'D';
    text += exponent < 0 ? '-' : '+';
    std::string e = std::to_string(std::abs(exponent));
    text += std::string(size_t(std::max<int>(0, exponentDigits - int(e.size()))), '0') + e;
    writeJustified(record, offset, width, text);
}

void writeText(char* record, int offset, int width, std::string_view text)
{
    const size_t n = std::min(text.size(), size_t(width));
    std::memcpy(record + offset, text.data(), n);
    std::memset(record + offset + n, ' ', size_t(width) - n);
}

}  // namespace DemFields
