#pragma once
// Numbers and points as a user types them on planora's command line.
#include <cmath>
#include <cstdlib>
#include <string>

// A finite number and nothing else.
inline bool parseNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && !*end && std::isfinite(value);
}

// "x,y".
inline bool parsePoint(const std::string& text, double& x, double& y)
{
    const size_t comma = text.find(',');
    return comma != std::string::npos && parseNumber(text.substr(0, comma), x) &&
           parseNumber(text.substr(comma + 1), y);
}
