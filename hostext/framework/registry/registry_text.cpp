/*
 * Turns registry text into numbers and doubles into text. The scanners write to the caller's
 * variables only on success, so a failed scan leaves them as they were.
 */
#include "hostext/framework/registry/registry_text_p.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace hostext {

namespace {

// The cast matters because isspace is undefined for negative char values.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One number at p, which moves past it.
bool scanNumber(const char*& p, bool isUnsigned, int32_t& out)
{
    while (isBlank(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    const uint64_t limit = isUnsigned ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t magnitude = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        magnitude = magnitude * 10 + uint64_t(*p - '0');
        // Tested after each digit, so the next multiplication by ten starts from at most
        // 0xFFFFFFFF and cannot overflow 64 bits.
        if (magnitude > limit)
            return false;
    }
    // Unsigned "-1" has magnitude 1 and becomes 0xFFFFFFFF, held in out as -1.
    const uint32_t bits = negative ? uint32_t(0u - uint32_t(magnitude)) : uint32_t(magnitude);
    out = std::bit_cast<int32_t>(bits);
    return true;
}

}  // namespace

bool scanDouble(const char* text, double& value)
{
    if (!text)
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text)
        return false;
    value = parsed;
    return true;
}

bool scanWindowNumbers(const char* text, int32_t* numbers, int count, int unsignedCount)
{
    if (!text)
        return false;
    const char* p = text;
    int32_t scanned[16];
    // The local buffer limits a call to 16 numbers.
    if (count > int(std::size(scanned)))
        return false;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (*p != ',')
                return false;
            ++p;
        }
        if (!scanNumber(p, i < unsignedCount, scanned[i]))
            return false;
    }
    std::copy(scanned, scanned + count, numbers);
    return true;
}

std::string exactDoubleText(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    const double back = std::strtod(text, nullptr);
    // Comparing bits keeps -0.0 apart from 0.0. One third needs the 17 digits; 0.1 stays "0.1".
    if (std::bit_cast<uint64_t>(back) != std::bit_cast<uint64_t>(value) && !(std::isnan(back) && std::isnan(value)))
        std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace hostext
