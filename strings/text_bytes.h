#pragma once

#include <cstdint>

// What the string classes share about their text: the multibyte routines take unsigned
// bytes, and a text argument below 0x10000 is a resource id on the original platform.
namespace VexiTextBytes {

inline unsigned char* u(char* p) { return reinterpret_cast<unsigned char*>(p); }
inline const unsigned char* u(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

inline bool isText(const void* p) { return reinterpret_cast<uintptr_t>(p) >= 0x10000; }

}  // namespace VexiTextBytes
