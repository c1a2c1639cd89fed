#pragma once
// Naive per-pixel views of rows and tiles, the oracle of the kernel tests, and a switch
// between the plain kernels and their vector twins.

#include "imaging/core/kernels/processor_features.h"
#include "imaging/core/values/data_model.h"
#include "tests/support/vector_kernels.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace kernel_test {

using Pixa::DataModelAttributes;
using PixelType = DataModelAttributes::PixelType;

constexpr PixelType kBasicTypes[] = {DataModelAttributes::kOneBit, DataModelAttributes::kEightBit,
                                     DataModelAttributes::kSixteenBit,
                                     DataModelAttributes::kThirtyTwoBit,
                                     DataModelAttributes::kSixtyFourBit};

inline int bitsOf(PixelType type)
{
    return DataModelAttributes::bitsPerPixel(type);
}

inline uint64_t lowBits(uint64_t value, int bits)
{
    return bits == 64 ? value : value & ((uint64_t(1) << bits) - 1);
}

// A byte buffer, 8-byte aligned, read and written one pixel at a time.
class Pixels {
public:
    Pixels(int bits, size_t bytes) : m_bits(bits), m_words((bytes + 7) / 8 + 1) {}

    uint8_t* data() { return reinterpret_cast<uint8_t*>(m_words.data()); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(m_words.data()); }
    int bits() const { return m_bits; }

    uint64_t at(int64_t i) const
    {
        if (m_bits == 1)
            return data()[i >> 3] >> (7 - (i & 7)) & 1;
        uint64_t v = 0;
        std::memcpy(&v, data() + i * (m_bits / 8), size_t(m_bits / 8));
        return v;
    }
    void set(int64_t i, uint64_t v)
    {
        if (m_bits == 1) {
            const uint8_t mask = uint8_t(0x80 >> (i & 7));
            data()[i >> 3] = uint8_t(v & 1 ? data()[i >> 3] | mask : data()[i >> 3] & ~mask);
            return;
        }
        std::memcpy(data() + i * (m_bits / 8), &v, size_t(m_bits / 8));
    }
    bool operator==(const Pixels& other) const { return m_words == other.m_words; }

private:
    int m_bits;
    std::vector<uint64_t> m_words;
};

class Random {
public:
    explicit Random(uint32_t seed) : m_engine(seed) {}
    int below(int n) { return int(m_engine() % uint32_t(n)); }
    uint64_t word() { return uint64_t(m_engine()) << 32 | m_engine(); }
    // Pixels that hit key about half the time, and near misses of it otherwise: the key with
    // one of its halves changed, so that a compare of half a pixel would show.
    uint64_t pixelNear(uint64_t key, int bits)
    {
        switch (below(4)) {
        case 0:
        case 1:
            return lowBits(key, bits);
        case 2:
            return lowBits(key ^ (uint64_t(1) << (bits - 1)), bits);
        default:
            return lowBits(word(), bits);
        }
    }
    void fill(Pixels& p, size_t bytes)
    {
        for (size_t i = 0; i < bytes; ++i)
            p.data()[i] = uint8_t(m_engine());
    }

private:
    std::mt19937 m_engine;
};

using PixaTest::VectorKernels;

}  // namespace kernel_test
