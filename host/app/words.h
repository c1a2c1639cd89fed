#pragma once
// Numbers, points and handles as a user types them on planora's command line.
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/drdb/database.h"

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

// The object of a handle as LIST shows it (up to 16 hexadecimal digits); false when no
// object of the drawing has it.
inline bool objectOfHandle(DrDbDatabase* db, const std::string& handle, DrDbObjectId& id)
{
    return db && !handle.empty() && handle.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos &&
           handle.size() <= 16 && db->getDrDbObjectId(id, false, DrDbHandle(handle.c_str())) == Drft::eOk;
}
