#pragma once
// How the MrSID image harnesses turn their input into a file: with the high bit of the
// first byte set, the bytes after it as they are; otherwise a forged seed image patched by
// the rest (pairs of a 16-bit offset and a byte) and cut short by a final length byte.
// The first call registers the kit's transformers, which the decodes convert through.

#include "mrsid/kit/transformer_registry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PixaFuzz {

inline std::vector<uint8_t> patchedInput(const uint8_t* data, size_t size, const std::vector<uint8_t>& seed)
{
    static const bool registered = [] {
        Nimbrel::TransformerRegistry::registerDefaults();
        return true;
    }();
    (void)registered;
    if (data[0] & 0x80)
        return std::vector<uint8_t>(data + 1, data + size);
    std::vector<uint8_t> bytes = seed;
    size_t at = 1;
    for (; at + 3 <= size; at += 3)
        bytes[(size_t(data[at]) << 8 | data[at + 1]) % bytes.size()] = data[at + 2];
    if (at < size && data[at] != 0)
        bytes.resize(bytes.size() * data[at] / 256);
    return bytes;
}

}  // namespace PixaFuzz
