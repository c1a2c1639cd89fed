/*
 * Reads a process environment variable into a caller's buffer, telling an unset variable from an
 * empty one through an optional flag.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <cstring>

namespace platform {

size_t getEnvironmentVariable(const char* name, char* buffer, size_t size, bool* exists)
{
    const char* value = std::getenv(name);
    if (exists)
        *exists = value != nullptr;
    if (!value)
        return 0;
    const size_t length = std::strlen(value);
    if (length + 1 > size)
        return length + 1;
    std::memcpy(buffer, value, length + 1);
    return length;
}

}  // namespace platform
