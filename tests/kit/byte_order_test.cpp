/*
 * Checks reading and writing of numbers in a chosen byte order over string streams. A shared
 * template writes a value, compares the stream's bytes with the compiler's byte reversal, reads
 * the value back and swaps it in place. Further tests use fixed byte strings, both argument orders
 * of the calls, and streams that are too short or already failed. The expected bytes treat the
 * host's own order as little-endian, so the tests hold on such hosts.
 */
#include "mrsid/kit/byte_order.h"
#include "mrsid/kit/exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <sstream>
#include <string>

using namespace Nimbrel;

namespace {

template <typename T, typename Bits>
T fromBits(Bits bits)
{
    return std::bit_cast<T>(bits);
}

std::string bytesOf(const void* value, std::size_t size)
{
    return std::string(static_cast<const char*>(value), size);
}

// Writes and reads one value in both orders; big-endian bytes must equal the
// compiler's own reversal of the host's.
template <typename T, typename Bits>
void expectBothOrders(T value, Bits (*reverse)(Bits))
{
    // The reversed pattern stays an integer, because as a float or double it could be a NaN, which
    // equals nothing.
    const Bits reversed = reverse(std::bit_cast<Bits>(value));
    // Values 0 and 7 name neither order; they must behave as big-endian, since anything but
    // LittleEndian is expected reversed.
    for (ByteOrder order : {BigEndian, LittleEndian, ByteOrder(0), ByteOrder(7)}) {
        std::stringstream stream;
        writeValue(value, stream, order);
        const std::string expected =
            order == LittleEndian ? bytesOf(&value, sizeof value) : bytesOf(&reversed, sizeof reversed);
        EXPECT_EQ(stream.str(), expected) << sizeof(T) << " bytes, order " << order;
        const T back = readValue<T>(stream, "", order);
        // Comparing memory checks the exact bits, where == on floating-point values would let 0.0
        // pass for -0.0.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0);
    }
    T swapped = value;
    byteSwap(swapped);
    EXPECT_EQ(std::bit_cast<Bits>(swapped), reversed);
}

}  // namespace

TEST(ByteOrder, EveryWidthInBothOrders)
{
    // Both template arguments are given so that the lambda converts to the function pointer;
    // deduction from a lambda would fail.
    expectBothOrders<int16_t, uint16_t>(int16_t(-2), [](uint16_t v) { return __builtin_bswap16(v); });
    expectBothOrders<uint16_t, uint16_t>(uint16_t(0x0102), [](uint16_t v) { return __builtin_bswap16(v); });
    expectBothOrders<int32_t, uint32_t>(-123456789, [](uint32_t v) { return __builtin_bswap32(v); });
    expectBothOrders<uint32_t, uint32_t>(0x01020304u, [](uint32_t v) { return __builtin_bswap32(v); });
    expectBothOrders<int64_t, uint64_t>(-1234567890123LL, [](uint64_t v) { return __builtin_bswap64(v); });
    expectBothOrders<uint64_t, uint64_t>(0x0102030405060708ULL, [](uint64_t v) { return __builtin_bswap64(v); });
    // The float just above 1.0: its lowest bit is set, so a lost or misplaced byte shows at either
    // end.
    expectBothOrders<float, uint32_t>(fromBits<float>(0x3F800001u), [](uint32_t v) { return __builtin_bswap32(v); });
    expectBothOrders<double, uint64_t>(-1.0e300, [](uint64_t v) { return __builtin_bswap64(v); });
}

TEST(ByteOrder, TheDataDecidesTheValue)
{
    // The length is passed because the literal contains zero bytes, at which a plain C string
    // would end. 3F F0 and six zeros are 1.0 as a big-endian double.
    std::stringstream one(std::string("\x3F\xF0\0\0\0\0\0\0", 8));
    EXPECT_EQ(readValue<double>(one, "", BigEndian), 1.0);

    std::stringstream bytes;
    writeValue(uint8_t(0xAB), bytes);
    // Stream and value may come in either order, and a single byte needs no byte order.
    writeValue(bytes, int32_t(0x01020304), BigEndian);
    writeValue(true, bytes, BigEndian);
    EXPECT_EQ(bytes.str(), std::string("\xAB\x01\x02\x03\x04\x01", 6));

    // Any nonzero byte is to read as true, not just 1.
    std::stringstream flag(std::string("\x02", 1));
    bool value = false;
    readValue(flag, value, BigEndian);
    EXPECT_TRUE(value);

    unsigned char a = 1, b = 2;
    swapBytes(a, b);
    EXPECT_EQ(a, 2);
    uint16_t word = 0x0102;
    swapIfNeeded(word, LittleEndian);
    EXPECT_EQ(word, 0x0102);
    swapIfNeeded(word, BigEndian);
    EXPECT_EQ(word, 0x0201);
}

TEST(ByteOrder, AShortReadThrowsAndKeepsTheValue)
{
    // Three bytes where four are needed. The target must keep 77, so a partial read may not reach
    // it.
    std::stringstream three(std::string("\1\2\3", 3));
    int32_t value = 77;
    try {
        readValue(three, value, BigEndian);
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_STREQ(e.getMessage(), "[4][2210]An I/O problem has occurred.");
        EXPECT_EQ(e.getKind(), 0);
    }
    EXPECT_EQ(value, 77);

    std::stringstream empty;
    try {
        // With a description given, the message carries it and the kind is kRead; the call above
        // without one gets the general message and kind 0.
        readValue<uint16_t>(empty, "band count", LittleEndian);
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_STREQ(e.getMessage(), "[4][4001]Cannot read file. band count");
        EXPECT_EQ(e.getKind(), IOException::kRead);
    }
    float kept = 2.5f;
    std::stringstream two(std::string("\1\2", 2));
    EXPECT_THROW(readValue(kept, two, BigEndian), IOException);
    EXPECT_EQ(kept, 2.5f);
}

TEST(ByteOrder, AFailedWriteThrows)
{
    std::stringstream closed;
    closed.setstate(std::ios::badbit);
    EXPECT_THROW(writeValue(int32_t(1), closed, BigEndian), IOException);
}
