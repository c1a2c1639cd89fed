#pragma once
// Byte reversal and typed binary transfers over the standard streams. The data's byte
// order is named by the caller; the host is little-endian, so any order but
// LittleEndian reverses every value wider than one byte.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <type_traits>

namespace Nimbrel {

enum ByteOrder : int32_t { BigEndian = 1, LittleEndian = 2 };

// The value types the typed transfers cover.
template <typename T>
concept TransferValue =
    std::same_as<T, signed char> || std::same_as<T, unsigned char> || std::same_as<T, char> ||
    std::same_as<T, bool> || std::same_as<T, int16_t> || std::same_as<T, uint16_t> ||
    std::same_as<T, int32_t> || std::same_as<T, uint32_t> || std::same_as<T, int64_t> ||
    std::same_as<T, uint64_t> || std::same_as<T, float> || std::same_as<T, double>;

template <typename T>
concept SwappableValue = TransferValue<T> && (sizeof(T) > 1);

inline void swapBytes(unsigned char& a, unsigned char& b)
{
    std::swap(a, b);
}

inline void swapBytes(char& a, char& b)
{
    std::swap(a, b);
}

// Reverses the value's bytes: the first with the last, and so on inwards.
template <SwappableValue T>
void byteSwap(T& value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
}

template <TransferValue T>
void swapIfNeeded(T& value, ByteOrder order)
{
    if constexpr (sizeof(T) > 1) {
        if (order != LittleEndian)
            byteSwap(value);
    }
}

// Throws the I/O exception of a failed transfer: of kind read with the context as its
// detail when there is one, otherwise the plain one.
[[noreturn]] void throwReadFailure(const char* context);
[[noreturn]] void throwWriteFailure();

// One value from the stream. A failed read throws and stores nothing.
template <TransferValue T>
T readValue(std::istream& in, const char* context, ByteOrder order)
{
    if constexpr (std::same_as<T, bool>) {
        const auto byte = readValue<unsigned char>(in, context, order);
        return byte != 0;
    } else {
        T value;
        in.read(reinterpret_cast<char*>(&value), sizeof(T));
        if (in.fail())
            throwReadFailure(context);
        swapIfNeeded(value, order);
        return value;
    }
}

template <TransferValue T>
void readValue(std::istream& in, T& value, ByteOrder order)
{
    value = readValue<T>(in, "", order);
}

template <TransferValue T>
T readValue(T& value, std::istream& in, ByteOrder order)
{
    value = readValue<T>(in, "", order);
    return value;
}

template <TransferValue T>
void writeValue(T value, std::ostream& out, ByteOrder order)
{
    swapIfNeeded(value, order);
    if constexpr (std::same_as<T, bool>) {
        const char byte = value ? 1 : 0;
        out.write(&byte, 1);
    } else {
        out.write(reinterpret_cast<const char*>(&value), sizeof(T));
    }
    if (out.fail())
        throwWriteFailure();
}

template <TransferValue T>
void writeValue(std::ostream& out, T value, ByteOrder order)
{
    writeValue(value, out, order);
}

template <TransferValue T>
    requires(sizeof(T) == 1)
void writeValue(T value, std::ostream& out)
{
    writeValue(value, out, LittleEndian);
}

// Objects that write and read themselves in a named byte order.
class StreamWritable {
public:
    virtual std::ostream& write(std::ostream& out, ByteOrder order) const = 0;

protected:
    ~StreamWritable() = default;
};

class StreamReadable {
public:
    virtual std::istream& read(std::istream& in, ByteOrder order) = 0;

protected:
    ~StreamReadable() = default;
};

inline std::ostream& writeObject(std::ostream& out, const StreamWritable& object, ByteOrder order)
{
    return object.write(out, order);
}

inline std::istream& readObject(std::istream& in, StreamReadable& object, ByteOrder order)
{
    return object.read(in, order);
}

}  // namespace Nimbrel
