#pragma once

#include "platform/export.h"

#include <cstddef>

namespace platform {

// Copies the value of an environment variable with its terminating zero into buffer.
// Returns the length of the value without the zero; when the variable is unset returns 0
// and sets *exists to false; when the value does not fit, returns the size needed
// (length plus one) and copies nothing, as the original platform's service does.
VEXI_PLATFORM_API size_t getEnvironmentVariable(const char* name, char* buffer, size_t size,
                                                bool* exists);

}  // namespace platform
