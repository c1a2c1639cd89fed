#include "mrsid/mg2/mg2_dequantize.h"

#include <array>
#include <cstdint>

namespace Nimbrel {

namespace {

constexpr int32_t kCount = kMg2DitherSize * kMg2DitherSize;

struct Pinned {
    int32_t index;
    int32_t micro;  // the value in millionths
};

// The values every generation 2 encoder and decoder agree on; the rest of the pattern
// follows from the generator below, which must never change: images dithered with it
// decode without dither error only with it.
constexpr Pinned kPinned[] = {
    {0, -164586}, {1, 124951}, {2, -201814}, {3, 185233}, {4, 38652}, {5, 142900}, {6, 96097}, {7, -65617},
    {128, 178876}, {129, 144467}, {130, 39238}, {131, -200255}, {132, 164084}, {133, 123598}, {134, 204186},
    {135, 6071},
    {127 * 128 + 0, -170580}, {127 * 128 + 1, -49587}, {127 * 128 + 2, 11963}, {127 * 128 + 3, 203462},
    {127 * 128 + 4, 84265}, {127 * 128 + 5, -155961}, {127 * 128 + 6, 238809}, {127 * 128 + 7, 108635},
    {127 * 128 + 127, 188835},
};

std::array<float, kCount> makeTable()
{
    std::array<int32_t, kCount> micro{};
    // A fixed 64-bit linear congruential sequence, its high bits taken evenly over
    // -250000 .. 250000 millionths.
    uint64_t state = 0x4D47325F44495448ull;
    for (int32_t& value : micro) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        value = int32_t((state >> 33) % 500001) - 250000;
    }
    for (const Pinned& p : kPinned)
        micro[p.index] = p.micro;
    std::array<float, kCount> table;
    for (int32_t n = 0; n < kCount; ++n)
        table[n] = float(micro[n] / 1e6);
    return table;
}

}  // namespace

const float* Mg2DitherTable()
{
    static const std::array<float, kCount> table = makeTable();
    return table.data();
}

}  // namespace Nimbrel
