#pragma once
// Numbers as every generation 3 structure stores them: big-endian, on a kernel stream.
// Each transfer answers true only when all of the value's bytes moved; a failed read
// leaves the value unspecified.

#include "mrsid/kit/byte_order.h"
#include "mrsid/kit/kernel_stream.h"

#include <cstdint>

namespace Nimbrel {

template <typename T>
concept Mg3Number = std::same_as<T, uint8_t> || std::same_as<T, int8_t> ||
                    std::same_as<T, uint16_t> || std::same_as<T, int16_t> ||
                    std::same_as<T, uint32_t> || std::same_as<T, int32_t> ||
                    std::same_as<T, uint64_t> || std::same_as<T, int64_t> ||
                    std::same_as<T, double>;

template <Mg3Number T>
bool mg3Read(KernelStream& stream, T& value)
{
    if (stream.read(&value, sizeof(T)) != sizeof(T))
        return false;
    if constexpr (sizeof(T) > 1)
        byteSwap(value);
    return true;
}

template <Mg3Number T>
bool mg3Write(KernelStream& stream, T value)
{
    if constexpr (sizeof(T) > 1)
        byteSwap(value);
    return stream.write(&value, sizeof(T)) == sizeof(T);
}

}  // namespace Nimbrel
