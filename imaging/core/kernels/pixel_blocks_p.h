#pragma once
// Runs of whole pixels: the inner loops of the byte-width kernels, also called by the
// filters that copy or fill stretches of a row. Copies go to the C library, whose block
// move already uses the widest moves the processor runs. Fills and keyed copies have a
// plain form and an SSE2 twin in pixel_blocks_sse2.cpp, which gives the same bytes; a
// kernel picks one of them when it is made (`BlockRoutines`), not on every call.

#include "imaging/core/kernels/processor_features.h"

#include <cstdint>
#include <cstring>

namespace Pixa {

// Whether the vector twins are built for the target at all.
constexpr bool vectorKernelsBuilt()
{
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

// Whether the SSE2 twins may run: built, and allowed by the processor flags.
inline bool vectorKernelsUsable()
{
    return vectorKernelsBuilt() && sse2Usable();
}

// Copies count pixels; overlapping runs are copied as if through a temporary.
template <class Pixel>
inline void copyPixels(Pixel* destination, const Pixel* source, int count)
{
    if (count > 0)
        std::memmove(destination, source, size_t(count) * sizeof(Pixel));
}

namespace plain {
template <class Pixel> void fillPixels(Pixel* destination, Pixel value, int count);
// Copies the pixels whose bits under mask differ from key; the others stay as they are.
template <class Pixel>
void copyUnlessKey(Pixel* destination, const Pixel* source, int count, Pixel key, Pixel mask);
}  // namespace plain

namespace sse2 {
template <class Pixel> void fillPixels(Pixel* destination, Pixel value, int count);
template <class Pixel>
void copyUnlessKey(Pixel* destination, const Pixel* source, int count, Pixel key, Pixel mask);
}  // namespace sse2

// Whether every byte of the pixel is the same, as in the usual clear values 0 and ~0.
template <class Pixel>
constexpr bool uniformBytes(Pixel value)
{
    constexpr Pixel ones = Pixel(Pixel(~Pixel(0)) / 0xFF);  // 0x01 in every byte
    return value == Pixel(uint8_t(value) * ones);
}

// Instantiates the fill and keyed copy of one namespace for every byte-wide pixel.
#define PIXA_INSTANTIATE_BLOCK_ROUTINES                                                      \
    PIXA_INSTANTIATE_BLOCK_ROUTINES_OF(uint8_t)                                              \
    PIXA_INSTANTIATE_BLOCK_ROUTINES_OF(uint16_t)                                             \
    PIXA_INSTANTIATE_BLOCK_ROUTINES_OF(uint32_t)                                             \
    PIXA_INSTANTIATE_BLOCK_ROUTINES_OF(uint64_t)
#define PIXA_INSTANTIATE_BLOCK_ROUTINES_OF(Pixel)                                            \
    template void fillPixels(Pixel*, Pixel, int);                                            \
    template void copyUnlessKey(Pixel*, const Pixel*, int, Pixel, Pixel);

// The fill and keyed copy of one pixel width, picked once when a kernel is made: the SSE2
// twins where they may run, else the plain forms.
template <class Pixel>
class BlockRoutines {
public:
    BlockRoutines()
    {
        if (vectorKernelsUsable()) {
            m_fill = &sse2::fillPixels<Pixel>;
            m_copyUnlessKey = &sse2::copyUnlessKey<Pixel>;
        }
    }

    void fill(Pixel* destination, Pixel value, int count) const
    {
        if (uniformBytes(value)) {
            // The C library's fill uses the widest stores the processor has.
            if (count > 0)
                std::memset(destination, uint8_t(value), size_t(count) * sizeof(Pixel));
        } else {
            m_fill(destination, value, count);
        }
    }

    void copyUnlessKey(Pixel* destination, const Pixel* source, int count, Pixel key,
                       Pixel mask = Pixel(~Pixel(0))) const
    {
        m_copyUnlessKey(destination, source, count, key, mask);
    }

private:
    void (*m_fill)(Pixel*, Pixel, int) = &plain::fillPixels<Pixel>;
    void (*m_copyUnlessKey)(Pixel*, const Pixel*, int, Pixel, Pixel) = &plain::copyUnlessKey<Pixel>;
};

// The names the filters call.
inline void copyPixels8(void* destination, const void* source, int count)
{
    copyPixels(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(source), count);
}
inline void copyPixels32(void* destination, const void* source, int count)
{
    copyPixels(static_cast<uint32_t*>(destination), static_cast<const uint32_t*>(source), count);
}

}  // namespace Pixa
