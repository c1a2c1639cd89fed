#pragma once
// The locker's name in the bytes read from a lock file: up to the first NUL (or the end),
// trailing white space removed. Lock files are outside input.
#include "hostext/export.h"

#include <cstddef>
#include <string>

VEXI_IB_API std::string vexiLockerNameFrom(const char* bytes, size_t size);
