/*
 * Converts pixels from one colour space to another, with 8-bit output samples. A kernel's setup
 * runs first: it checks the two pixel descriptions, fixes the sample ranges and copies the band
 * maps that say where a colour channel sits within a pixel. After that the const convertPixel
 * methods read source samples through one map, apply the formula and store through the other; some
 * kernels add a convertRow that gives the same results faster. YIQK to RGB chains two kernels
 * through an intermediate CMYK pixel. The classes at the end only bind a kernel to
 * KernelTransformer.
 */
#pragma once
// The concrete transformers: RGB, CMYK, RGBK and Grayscale among each other, YIQ and YIQK
// to and from RGB and CMYK, and the same-colour-space transformer. Each name stands for
// three classes, one per source sample type (uint8_t, uint16_t, float).

#include "mrsid/kit/cmyk_lab.h"
#include "mrsid/kit/transform_kernel.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Nimbrel {

namespace detail {

// A float CMYK sample as the 0..255 index of the CMYK-to-Lab tables; NaN gives 0.
template <typename S>
uint8_t inkIndex(S sample)
{
    // CmykToRgbKernel brings only uint8_t and float samples here. A uint8_t is an index already,
    // while the cast would drop the high byte of a uint16_t, which that kernel converts by formula
    // instead.
    if constexpr (std::is_floating_point_v<S>)
        return uint8_t(truncateInto(sample, 0, 255));
    else
        return uint8_t(sample);
}

// The inverse of the RGB-to-YIQ matrix in single precision.
constexpr float kA1 = 0.94521606f, kA2 = 0.63271606f;
constexpr float kB1 = -0.28935185f, kB2 = -0.6018519f;
constexpr float kC1 = -1.099537f, kC2 = 1.712963f;

// YIQK to CMYK with its black limit; the results in C, M, Y, K order, before scaling.
// Integer sources hold the limited black to the low bits of their sample type.
template <typename S>
void yiqkToCmyk(float luma, float i, float q, S black, float* cmyk)
{
    // This undoes CmykToYiqkKernel, where a channel is 255 - (ink + black) / 2 and the K sample is
    // the smallest of C, M and Y. Luma 155 without chroma and a K sample of 60 give inks of 100, k
    // = 100, u = 200 - 60 = 140 and C = M = Y = 200 - 140 = 60. Feeding 60, 60, 60, 140 to
    // CmykToYiqkKernel returns luma 155 and K 60.
    const float r = kA1 * i + kA2 * q + luma;
    const float g = kB1 * i + kB2 * q + luma;
    const float b = kC1 * i + kC2 * q + luma;
    // The complements are ink and black averaged, which is why they are doubled further down.
    // Clamping them to 0..255 bounds the doubled values to 510.
    const float inks[3] = {std::clamp(255.0f - r, 0.0f, 255.0f), std::clamp(255.0f - g, 0.0f, 255.0f),
                           std::clamp(255.0f - b, 0.0f, 255.0f)};
    // The smallest complement decides how much black the pixel can carry: C, M and Y stay at or
    // above 0 only while u is at most 2 * k.
    const float k = std::min({inks[0], inks[1], inks[2]});
    float limited;
    // The limit keeps the source's K sample between 0 and 2 * k, so u cannot go negative. A float
    // K that is negative or NaN fails both comparisons and counts as 0. The integer branch also
    // drops the fraction of the limit: 2 * k = 60.8 becomes 60 and leaves u at 0.8.
    if constexpr (std::is_floating_point_v<S>)
        limited = black >= 2 * k ? 2 * k : (black > 0 ? black : 0.0f);
    else
        limited = float(S(int32_t(black >= 2 * k ? 2 * k : float(black))));
    const float u = 2 * k - limited;
    for (int32_t n = 0; n < 3; ++n)
        cmyk[n] = 2 * inks[n] - u;
    // The black ink is what the K sample left of 2 * k: a K sample of 0 gives the most black, one
    // at the limit gives next to none.
    cmyk[3] = u;
}

}  // namespace detail

// Results of the formulas go to the sample scaling as truncated integers from integer
// sources and as floats from the float source.
template <typename S>
class ColourKernel : public TransformKernel<S> {
protected:
    // Fetches the scaling on every call, which suits single pixels. Row loops fetch it once and
    // use the static overload below.
    uint8_t scaled(double value) const { return scaled(this->sampleScale(), value); }
    [[gnu::always_inline]] static uint8_t scaled(const SampleScale<S>& scale, double value)
    {
        // The integer branch truncates before it scales, so 127.9 enters the scaling as 127.
        // Scaling first would give other bytes wherever the scale is not the identity.
        if constexpr (std::is_floating_point_v<S>)
            return scale(detail::toFloat(value));
        else
            return scale(detail::truncateSaturated(value));
    }
};

// Two unrelated methods share this class: uint16_t samples go through a closed formula, uint8_t
// and float samples through the CMYK-to-Lab tables and then Lab to RGB.
template <typename S>
class CmykToRgbKernel : public TransformKernel<S> {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source) override
    {
        // The order decides which error a caller sees first, and the maps are copied only once the
        // colour spaces are known to match. Before setup the maps are all zero, so every channel
        // would read and write sample 0.
        this->setupBase(destination, source);
        this->requireCodes(destination, kRGB, source, kCMYK);
        this->copyBandMap(source, 4, m_source);
        this->copyBandMap(destination, 3, m_destination);
    }

    void convertPixel(uint8_t* destination, const S* source) const
    {
        // Held as int32_t because the channels are clamped as signed integers, before they are
        // narrowed to a byte.
        const int32_t low = this->m_destinationMin;
        const int32_t high = this->m_destinationMax;
        int32_t rgb[3];
        if constexpr (std::is_same_v<S, uint16_t>) {
            // Two estimates of each channel, the ink and black halved and the ink under
            // black's coverage, averaged; the white level is the destination maximum.
            const double black = source[m_source[3]];
            // With high = 255, ink 100 and black 50, uncovered is 0.804. The first estimate is 255
            // - 75 = 180, the second 255 - (80.39 + 50) = 124.61, and their average 152.30 is
            // truncated to 152.
            const double uncovered = 1.0 - black / high;
            for (int32_t n = 0; n < 3; ++n) {
                const double ink = source[m_source[n]];
                const double value =
                    ((high - (ink + black) * 0.5) + (high - (ink * uncovered + black))) * 0.5;
                rgb[n] = uint16_t(detail::truncateSaturated(value));
            }
        } else {
            // The tables take fixed 0..255 indices, so the source's bit depth and range play no
            // part on this path.
            uint8_t L, a, b;
            cmykToLab(detail::inkIndex(source[m_source[0]]), detail::inkIndex(source[m_source[1]]),
                      detail::inkIndex(source[m_source[2]]), detail::inkIndex(source[m_source[3]]),
                      L, a, b);
            labToRgb(L, a, b, rgb[0], rgb[1], rgb[2]);
        }
        // The result is clamped to the destination range, not rescaled into it: with a range of
        // 16..235 a channel of 250 becomes 235, and one of 100 stays 100.
        for (int32_t n = 0; n < 3; ++n)
            destination[m_destination[n]] = uint8_t(std::clamp(rgb[n], low, high));
    }

private:
    int32_t m_source[4] = {};
    int32_t m_destination[3] = {};
};

// Folds the black ink into R, G and B and then stores as K the ink that C, M and Y have in common,
// so the source's black and the destination's K are different quantities.
template <typename S>
class CmykToRgbkKernel : public ColourKernel<S> {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source) override
    {
        this->setupBase(destination, source);
        this->requireCodes(destination, kRGBK, source, kCMYK);
        this->copyBandMap(source, 4, m_source);
        this->copyBandMap(destination, 4, m_destination);
    }

    void convertPixel(uint8_t* destination, const S* source) const
    {
        // Single-pixel form. Both overloads share one body, so row and pixel conversion cannot
        // drift apart.
        convertPixel(this->sampleScale(), destination, source);
    }

    // The run's scaling held by the row loop, into which this inlines.
    [[gnu::always_inline]] void convertPixel(const SampleScale<S>& scale, uint8_t* destination,
                                             const S* source) const
    {
        using Work = std::conditional_t<std::is_floating_point_v<S>, float, double>;
        // Float sources are computed in single precision, integer sources in double; changing Work
        // can move results across a truncation step.
        const Work high = this->m_destinationMax;
        const Work black = source[m_source[3]];
        // With high = 255, ink 100 and black 50 give 255 - 75 = 180 before scaling.
        for (int32_t n = 0; n < 3; ++n)
            destination[m_destination[n]] =
                this->scaled(scale, high - (Work(source[m_source[n]]) + black) * Work(0.5));
        // Inks of 100, 60 and 80 store 60, before scaling. The minimum is taken in the source's
        // own type, and the black ink has no part in it.
        destination[m_destination[3]] =
            this->scaled(scale, std::min({source[m_source[0]], source[m_source[1]], source[m_source[2]]}));
    }

private:
    int32_t m_source[4] = {};
    int32_t m_destination[4] = {};
};

// Takes the complement of R, G and B and moves their whole common part into black, so at least one
// of C, M and Y is 0 before clamping. The results are clamped to the destination range without any
// sample scaling.
template <typename S>
class RgbToCmykKernel : public TransformKernel<S> {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source) override
    {
        this->setupBase(destination, source);
        this->requireCodes(destination, kCMYK, source, kRGB);
        this->copyBandMap(source, 3, m_source);
        this->copyBandMap(destination, 4, m_destination);
    }

    void convertPixel(uint8_t* destination, const S* source) const
    {
        const uint8_t low = this->m_destinationMin;
        const uint8_t high = this->m_destinationMax;
        if constexpr (std::is_floating_point_v<S>) {
            float inks[3];
            // With high = 255, RGB 200, 150, 100 has the complements 55, 105, 155. Black is 55,
            // and the pixel becomes C 0, M 50, Y 100, K 55.
            for (int32_t n = 0; n < 3; ++n)
                inks[n] = float(high) - source[m_source[n]];
            const float black = std::min({inks[0], inks[1], inks[2]});
            for (int32_t n = 0; n < 3; ++n)
                destination[m_destination[n]] = detail::floatToSample(inks[n] - black, low, high);
            destination[m_destination[3]] = detail::floatToSample(black, low, high);
        } else {
            // Differences wrap in the source's own width.
            S inks[3];
            for (int32_t n = 0; n < 3; ++n)
                inks[n] = S(high - source[m_source[n]]);
            // Black is the smallest of the three, so the subtraction below, done in int, cannot go
            // negative; only the destination minimum can raise its result.
            const S black = std::min({inks[0], inks[1], inks[2]});
            for (int32_t n = 0; n < 3; ++n)
                destination[m_destination[n]] = uint8_t(std::clamp<int32_t>(inks[n] - black, low, high));
            destination[m_destination[3]] = uint8_t(std::clamp<int32_t>(black, low, high));
        }
    }

private:
    int32_t m_source[3] = {};
    int32_t m_destination[4] = {};
};

// Luma into the first sample of the destination pixel, whatever its band map says.
template <typename S>
class RgbToGrayscaleKernel : public ColourKernel<S> {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source) override
    {
        // Only the source map is needed, because the luma goes to sample 0 of the destination.
        this->setupBase(destination, source);
        this->copyBandMap(source, 3, m_source);
    }

    void convertPixel(uint8_t* destination, const S* source) const
    {
        // The weights add up to 1, so the luma stays within the range of the three samples. RGB
        // 100, 200, 50 gives 30 + 120 + 5 = 155.
        destination[0] = this->scaled(0.3 * source[m_source[0]] + 0.6 * source[m_source[1]] +
                                      0.1 * source[m_source[2]]);
    }

    void convertRow(uint8_t* destination, const S* source, int32_t width, int32_t destinationStep,
                    int32_t sourceStep) const
    {
        // The scaling, the identity test and the map entries are the same for the whole row, so
        // they are fetched once here and not per pixel.
        const SampleScale<S> scale = this->sampleScale();
        const bool identity = this->isIdentityScale();
        const int32_t r = m_source[0], g = m_source[1], b = m_source[2];
        const double* products = nullptr;
        if constexpr (kByteSource)
            products = bytesProducts().data();
        // A 64-bit x makes x * step a 64-bit product, which a wide row could otherwise push past
        // int32_t.
        for (int64_t x = 0; x < width; ++x) {
            const S* pixel = source + x * sourceStep;
            double luma;
            // Bytes take their products from a table: the same products and sums, without a
            // conversion and a multiplication per sample.
            if constexpr (kByteSource)
                luma = products[pixel[r]] + products[256 + pixel[g]] + products[512 + pixel[b]];
            else
                luma = 0.3 * pixel[r] + 0.6 * pixel[g] + 0.1 * pixel[b];
            if constexpr (std::is_floating_point_v<S>)
                destination[x * destinationStep] = scale(detail::toFloat(luma));
            else if (identity)
                destination[x * destinationStep] = uint8_t(int32_t(luma));
            else
                // Integer samples keep the luma within [0, 65536): truncation needs no bounds.
                destination[x * destinationStep] = scale(int32_t(luma));
        }
    }

private:
    static constexpr bool kByteSource = std::is_same_v<S, uint8_t>;

    // 0.3, 0.6 and 0.1 times every byte value, made once for the process.
    static const std::array<double, 3 * 256>& bytesProducts()
    {
        // A function-local static is built on first use, and the language makes that
        // initialisation thread-safe. convertRow takes the pointer once per row, so its pixel loop
        // does not pass through the initialisation check.
        static const std::array<double, 3 * 256> products = [] {
            std::array<double, 3 * 256> table{};
            // The three blocks of 256 belong to R, G and B. The products are the same double
            // expressions as in convertPixel, so both forms agree to the last bit. RGB 100, 200,
            // 50 reads entries 100, 456 and 562, which hold 30, 120 and 5.
            for (int32_t v = 0; v < 256; ++v) {
                table[size_t(v)] = 0.3 * v;
                table[size_t(256 + v)] = 0.6 * v;
                table[size_t(512 + v)] = 0.1 * v;
            }
            return table;
        }();
        return products;
    }

    int32_t m_source[3] = {};
};

// The first sample of the source pixel, whatever its band map says, into R, G and B.
template <typename S>
class GrayscaleToRgbKernel : public TransformKernel<S> {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source) override
    {
        this->setupBase(destination, source);
        this->copyBandMap(destination, 3, m_destination);
    }

    void convertPixel(uint8_t* destination, const S* source) const
    {
        // One scaled value is stored three times, so R, G and B are equal whatever the scaling
        // does.
        const uint8_t value = this->scaleSample(source[0]);
        for (int32_t n = 0; n < 3; ++n)
            destination[m_destination[n]] = value;
    }

    void convertRow(uint8_t* destination, const S* source, int32_t width, int32_t destinationStep,
                    int32_t sourceStep) const
    {
        const SampleScale<S> scale = this->sampleScale();
        const int32_t r = m_destination[0], g = m_destination[1], b = m_destination[2];
        for (int64_t x = 0; x < width; ++x) {
            // The value is read before the three stores, so a store that lands on this same source
            // pixel cannot change it.
            const uint8_t value = scale(source[x * sourceStep]);
            uint8_t* pixel = destination + x * destinationStep;
            pixel[r] = value;
            pixel[g] = value;
            pixel[b] = value;
        }
    }

private:
    int32_t m_destination[3] = {};
};

template <typename S>
class YiqToRgbKernel : public ColourKernel<S> {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source) override
    {
        this->setupBase(destination, source);
        this->requireCodes(destination, kRGB, source, kYIQ);
        this->copyBandMap(source, 3, m_source);
        this->copyBandMap(destination, 3, m_destination);
    }

    void convertPixel(uint8_t* destination, const S* source) const
    {
        convertPixel(this->sampleScale(), destination, source);
    }

    // The run's scaling held by the row loop, into which this inlines.
    [[gnu::always_inline]] void convertPixel(const SampleScale<S>& scale, uint8_t* destination,
                                             const S* source) const
    {
        // Chroma enters as the unsigned number the pixel holds.
        const float y = float(source[m_source[0]]);
        // Float arithmetic is part of the result here: the constants are single precision, and
        // double arithmetic could truncate to a different integer.
        const float i = float(source[m_source[1]]);
        const float q = float(source[m_source[2]]);
        destination[m_destination[0]] = this->scaled(scale, detail::kA1 * i + detail::kA2 * q + y);
        destination[m_destination[1]] = this->scaled(scale, detail::kB1 * i + detail::kB2 * q + y);
        destination[m_destination[2]] = this->scaled(scale, detail::kC1 * i + detail::kC2 * q + y);
    }

private:
    int32_t m_source[3] = {};
    int32_t m_destination[3] = {};
};

template <typename S>
class RgbToYiqKernel : public ColourKernel<S> {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source) override
    {
        this->setupBase(destination, source);
        this->requireCodes(destination, kYIQ, source, kRGB);
        this->copyBandMap(source, 3, m_source);
        this->copyBandMap(destination, 3, m_destination);
    }

    void convertPixel(uint8_t* destination, const S* source) const
    {
        convertPixel(this->sampleScale(), destination, source);
    }

    // The run's scaling held by the row loop, into which this inlines.
    [[gnu::always_inline]] void convertPixel(const SampleScale<S>& scale, uint8_t* destination,
                                             const S* source) const
    {
        const float r = float(source[m_source[0]]);
        const float g = float(source[m_source[1]]);
        const float b = float(source[m_source[2]]);
        destination[m_destination[0]] = this->scaled(scale, 0.3f * r + 0.6f * g + 0.1f * b);
        // Chroma is signed at this point: RGB 0, 100, 0 gives I = -28 and Q = -53, and these
        // signed values are what the scaling receives.
        destination[m_destination[1]] = this->scaled(scale, 0.6f * r - 0.28f * g - 0.32f * b);
        destination[m_destination[2]] = this->scaled(scale, 0.21f * r - 0.53f * g + 0.32f * b);
    }

private:
    int32_t m_source[3] = {};
    int32_t m_destination[3] = {};
};

// Applies the RGB-to-YIQ weights to channels of the form 255 - (ink + black) / 2, multiplied out
// so that no RGB pixel is needed. The 0.15, 0.3 and 0.05 of the luma are half of 0.3, 0.6 and 0.1.
template <typename S>
class CmykToYiqkKernel : public ColourKernel<S> {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source) override
    {
        this->setupBase(destination, source);
        this->requireCodes(destination, kYIQK, source, kCMYK);
        this->copyBandMap(source, 4, m_source);
        this->copyBandMap(destination, 4, m_destination);
    }

    void convertPixel(uint8_t* destination, const S* source) const
    {
        convertPixel(this->sampleScale(), destination, source);
    }

    // The run's scaling held by the row loop, into which this inlines.
    [[gnu::always_inline]] void convertPixel(const SampleScale<S>& scale, uint8_t* destination,
                                             const S* source) const
    {
        const float c = float(source[m_source[0]]);
        const float m = float(source[m_source[1]]);
        const float y = float(source[m_source[2]]);
        const float k = float(source[m_source[3]]);
        // Inks of 60 with black 140 give 255 - 70 - 9 - 18 - 3 = 155. The 255 is fixed and matches
        // the one in yiqkToCmyk; changing one without the other breaks the round trip.
        destination[m_destination[0]] =
            this->scaled(scale, 255.0f - 0.5f * k - 0.15f * c - 0.3f * m - 0.05f * y);
        // Black is absent from both chroma lines because it darkens the three channels equally and
        // the chroma weights add up to 0. Equal inks cancel out for the same reason.
        destination[m_destination[1]] = this->scaled(scale, 0.14f * m + 0.16f * y - 0.3f * c);
        destination[m_destination[2]] = this->scaled(scale, 0.265f * m - 0.105f * c - 0.16f * y);
        // K keeps the common part of C, M and Y. yiqkToCmyk needs it to split the darkness between
        // black and the three inks again.
        destination[m_destination[3]] = this->scaled(scale, std::min({c, m, y}));
    }

private:
    int32_t m_source[4] = {};
    int32_t m_destination[4] = {};
};

template <typename S>
class YiqkToCmykKernel : public ColourKernel<S> {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source) override
    {
        this->setupBase(destination, source);
        this->requireCodes(destination, kCMYK, source, kYIQK);
        this->copyBandMap(source, 4, m_source);
        this->copyBandMap(destination, 4, m_destination);
    }

    void convertPixel(uint8_t* destination, const S* source) const
    {
        convertPixel(this->sampleScale(), destination, source);
    }

    // The run's scaling held by the row loop, into which this inlines.
    [[gnu::always_inline]] void convertPixel(const SampleScale<S>& scale, uint8_t* destination,
                                             const S* source) const
    {
        // Values are in C, M, Y, K order here and can reach 510, as when one complement is 255 and
        // another is 0. The band map is applied only at the store.
        float cmyk[4];
        // The K sample is passed in its own type, since that type selects the integer or the float
        // form of the black limit.
        detail::yiqkToCmyk<S>(float(source[m_source[0]]), float(source[m_source[1]]),
                              float(source[m_source[2]]), source[m_source[3]], cmyk);
        for (int32_t n = 0; n < 4; ++n)
            destination[m_destination[n]] = this->scaled(scale, cmyk[n]);
    }

private:
    int32_t m_source[4] = {};
    int32_t m_destination[4] = {};
};

// YIQK to CMYK that keeps the source's own sample type, for the intermediate pixel of
// YIQK to RGB from 16-bit and float sources. Both sides span their full range.
template <typename S>
class YiqkToCmykSameTypeKernel {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source)
    {
        // Both pixels are accessed through S pointers, so a sample size other than sizeof(S) on
        // either side is refused before anything else is set up.
        if (source.getBytesPerSample() != int32_t(sizeof(S)) ||
            destination.getBytesPerSample() != int32_t(sizeof(S)))
            throw Exception(TransformStatus::kBufferPropertiesMismatch);
        // An integer range ends at 2^bits - 1, a float range at 2^bits itself: 12 bits give 4095
        // for integers and 4096 for floats.
        const double sourceTop = std::pow(2.0, source.getBitsPerSample());
        const double destinationTop = std::pow(2.0, destination.getBitsPerSample());
        if constexpr (std::is_floating_point_v<S>) {
            m_sourceMax = detail::toFloat(sourceTop);
            m_destinationMax = detail::toFloat(destinationTop);
            if (m_sourceMax < 0 || m_destinationMax < 0)
                detail::throwRangeMinAboveMax();
            m_scale = (m_destinationMax - m_destinationMin) / (m_sourceMax - m_sourceMin);
        } else {
            m_sourceMax = S(detail::truncateInto(sourceTop - 1, 0, 65535));
            m_destinationMax = S(detail::truncateInto(destinationTop - 1, 0, 65535));
            // The + 1 is done in int after promotion, so 65535 + 1 does not wrap. From 12 to 16
            // bits the scale is 65536 / 4096 = 16; equal depths give exactly 1.
            m_scale = float(m_destinationMax + 1) / float(m_sourceMax + 1);
        }
        detail::requireCodes(destination, kCMYK, source, kYIQK);
        copy(source, m_source);
        copy(destination, m_destination);
    }

    void convertPixel(S* destination, const S* source) const
    {
        float cmyk[4];
        detail::yiqkToCmyk<S>(float(source[m_source[0]]), float(source[m_source[1]]),
                              float(source[m_source[2]]), source[m_source[3]], cmyk);
        for (int32_t n = 0; n < 4; ++n)
            destination[m_destination[n]] = scaled(cmyk[n]);
    }

private:
    static void copy(const PixelProperties& properties, int32_t* entries)
    {
        // copy_n reads exactly four entries, so a colour space with fewer samples is refused
        // first.
        if (properties.getColorSpace().getNumSamples() < 4)
            throw Exception(TransformStatus::kInvalidColorspace);
        std::copy_n(properties.getBandMap(), 4, entries);
    }

    S scaled(float value) const
    {
        if constexpr (std::is_floating_point_v<S>) {
            const float v = std::clamp(value, m_sourceMin, m_sourceMax);
            return std::clamp((v - m_sourceMin) * m_scale + m_destinationMin, m_destinationMin,
                              m_destinationMax);
        } else {
            // yiqkToCmyk yields 0 to 510 for integer sources, which fits a uint16_t. From 12 to 16
            // bits, 100.7 is truncated to 100 and becomes 1600.
            const S v = std::clamp(S(detail::truncateSaturated(value)), m_sourceMin, m_sourceMax);
            const S r = S(int32_t(float(v - m_sourceMin) * m_scale + float(m_destinationMin)));
            return std::clamp(r, m_destinationMin, m_destinationMax);
        }
    }

    // The two minima are not set anywhere in the class and stay 0; setup assigns only the maxima
    // and the scale.
    S m_sourceMin = 0, m_sourceMax = 0, m_destinationMin = 0, m_destinationMax = 0;
    float m_scale = 1.0f;
    int32_t m_source[4] = {};
    int32_t m_destination[4] = {};
};

// YIQK to CMYK into one intermediate pixel of the source's type, then CMYK to RGB. The
// inner kernels keep their full ranges, so windows and levels change nothing here.
template <typename S>
class YiqkToRgbKernel : public TransformKernel<S> {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source) override
    {
        this->setupBase(destination, source);
        this->requireCodes(destination, kRGB, source, kYIQK);
        // The copy keeps the source's sample type and changes only the colour space. It is the
        // destination of the first kernel and the source of the second, so each one's own
        // colour-space check passes.
        PixelProperties intermediate(source);
        intermediate.setColorSpace(kCMYK);
        m_toCmyk.setup(intermediate, source);
        m_toRgb.setup(destination, intermediate);
    }

    void convertPixel(uint8_t* destination, const S* source) const
    {
        // Both kernels took their map for this pixel from the same intermediate description, so an
        // ink is read back from the slot it was written to, whatever the order.
        S cmyk[4];
        m_toCmyk.convertPixel(cmyk, source);
        m_toRgb.convertPixel(destination, cmyk);
    }

private:
    // YiqkToCmykKernel writes bytes, which is the source type only for uint8_t. The other types
    // need the kernel that keeps S, or CmykToRgbKernel<S> could not read the pixel.
    std::conditional_t<std::is_same_v<S, uint8_t>, YiqkToCmykKernel<uint8_t>, YiqkToCmykSameTypeKernel<S>>
        m_toCmyk;
    CmykToRgbKernel<S> m_toRgb;
};

// Same colour space on both sides (or YIQ and YIQK luma to Grayscale): rescale each
// colour-space sample and move it between the band maps.
template <typename S>
class AnyToAnyKernel : public TransformKernel<S> {
public:
    void setup(const PixelProperties& destination, const PixelProperties& source) override
    {
        const ColorSpace to = destination.getColorSpace();
        const ColorSpace from = source.getColorSpace();
        // A Grayscale destination also accepts YIQ and YIQK because their first colour-space
        // sample is the luma. Otherwise the two colour spaces must compare equal as a whole, not
        // only by code.
        const bool fits = to.getCode() == kGrayscale
                              ? (from.getCode() == kGrayscale || from.getCode() == kYIQ ||
                                 from.getCode() == kYIQK)
                              : to == from;
        if (!fits)
            throw Exception(TransformStatus::kIncompatibleColorspaces);
        this->setupBase(destination, source);
        // The count comes from the destination, so YIQ to Grayscale moves only the luma. A
        // negative count is raised to 0, as its conversion to size_t would ask for an enormous
        // vector.
        const int32_t count = std::max(to.getNumSamples(), 0);
        m_source.resize(std::size_t(count));
        m_destination.resize(std::size_t(count));
        this->copyBandMap(source, count, m_source.data());
        this->copyBandMap(destination, count, m_destination.data());
        m_identityMaps = true;
        m_destinationApart = destination.getLayout() == 0;
        for (std::size_t n = 0; n < std::size_t(count); ++n) {
            // One entry out of place on either side clears the flag for good; source map 2, 1, 0
            // fails at n = 0.
            m_identityMaps = m_identityMaps && m_source[n] == int32_t(n) && m_destination[n] == int32_t(n);
            // Compares each entry with the ones before it. A destination map of 0, 1, 1 clears the
            // flag, because the order of writes then decides which sample survives.
            for (std::size_t k = 0; k < n; ++k)
                m_destinationApart = m_destinationApart && m_destination[k] != m_destination[n];
        }
    }

    void convertPixel(uint8_t* destination, const S* source) const
    {
        const std::size_t count = m_source.size();
        // Samples are written in colour-space order, so if two share a destination position the
        // later one stays.
        for (std::size_t n = 0; n < count; ++n)
            destination[m_destination[n]] = this->scaleSample(source[m_source[n]]);
    }

    // Tries three loops from the most to the least restricted: one run over the whole row, one
    // band at a time, and pixel by pixel. The first two are taken only where they give the bytes
    // of the last.
    void convertRow(uint8_t* destination, const S* source, int32_t width, int32_t destinationStep,
                    int32_t sourceStep) const
    {
        const SampleScale<S> scale = this->sampleScale();
        const int32_t count = int32_t(m_source.size());
        // With no samples the minmax_element calls below would return end iterators that must not
        // be dereferenced, and with no pixels last would be negative.
        if (count == 0 || width <= 0)
            return;
        // Pixels that hold exactly their colour-space samples, in order, on both sides: the
        // row is one run of samples, scaled in the pixel order.
        if (m_identityMaps && destinationStep == count && sourceStep == count) {
            // Widened before the multiplication, so width * count cannot overflow int32_t.
            const int64_t samples = int64_t(width) * count;
            if constexpr (std::is_floating_point_v<S>) {
                for (int64_t i = 0; i < samples; ++i)
                    destination[i] = scale(source[i]);
            } else if (this->isIdentityScale()) {
                for (int64_t i = 0; i < samples; ++i)
                    destination[i] = uint8_t(source[i]);
            } else if (scale.shift >= 0) {
                for (int64_t i = 0; i < samples; ++i)
                    destination[i] = scale.shifted(source[i]);
            } else {
                for (int64_t i = 0; i < samples; ++i)
                    destination[i] = scale.computed(source[i]);
            }
            return;
        }
        // The lowest and highest map entries bound what a row touches. With entries 0 to 2, a step
        // of 3 and 10 pixels, the span is 0 to 9 * 3 + 2 = 29. This counts on steps that are not
        // negative.
        const auto [sourceLow, sourceHigh] = std::minmax_element(m_source.begin(), m_source.end());
        const auto [destinationLow, destinationHigh] =
            std::minmax_element(m_destination.begin(), m_destination.end());
        const int64_t last = int64_t(width) - 1;
        // A band at a time where no two samples of the row share a destination byte and
        // nothing written is read again (planes of a band-sequential source, pixels with
        // room for more samples than their colour space has).
        if (m_destinationApart &&
            detail::rowsApart(destination, *destinationLow, last * destinationStep + *destinationHigh,
                              source, *sourceLow, last * sourceStep + *sourceHigh)) {
            // Finishing one band before the next reorders reads and writes compared with the pixel
            // loop, which is why the separation test above must hold.
            for (int32_t n = 0; n < count; ++n) {
                const S* from = source + m_source[std::size_t(n)];
                uint8_t* to = destination + m_destination[std::size_t(n)];
                // Without a table (short runs) the shift is the cheaper exact form.
                if constexpr (!std::is_floating_point_v<S>)
                    if (!scale.table && scale.shift >= 0) {
                        for (int64_t x = 0; x <= last; ++x)
                            to[x * destinationStep] = scale.shifted(from[x * sourceStep]);
                        continue;
                    }
                for (int64_t x = 0; x <= last; ++x)
                    to[x * destinationStep] = scale(from[x * sourceStep]);
            }
            return;
        }
        // Overlapping rows and shared destination positions end up here. The strict pixel and
        // sample order gives what convertPixel would give when called along the row.
        const int32_t* sourceMap = m_source.data();
        const int32_t* destinationMap = m_destination.data();
        for (int32_t x = 0; x < width; ++x, destination += destinationStep, source += sourceStep)
            for (int32_t n = 0; n < count; ++n)
                destination[destinationMap[n]] = scale(source[sourceMap[n]]);
    }

private:
    std::vector<int32_t> m_source;
    std::vector<int32_t> m_destination;
    // Set by setup and read by convertRow: both maps are 0, 1, 2 and so on, which the single-run
    // loop needs along with steps equal to the sample count.
    bool m_identityMaps = false;
    // Set by setup for a destination of layout 0 whose map entries all differ. convertRow still
    // has to check the source and destination spans per row.
    bool m_destinationApart = false;
};

// The transformers by their own names, one class per source sample type.
template <typename S>
class CmykToRgbTransformer final : public KernelTransformer<S, CmykToRgbKernel> {};
template <typename S>
class CmykToRgbkTransformer final : public KernelTransformer<S, CmykToRgbkKernel> {};
template <typename S>
class RgbToCmykTransformer final : public KernelTransformer<S, RgbToCmykKernel> {};
template <typename S>
class RgbToGrayscaleTransformer final : public KernelTransformer<S, RgbToGrayscaleKernel> {};
template <typename S>
class GrayscaleToRgbTransformer final : public KernelTransformer<S, GrayscaleToRgbKernel> {};
template <typename S>
class YiqToRgbTransformer final : public KernelTransformer<S, YiqToRgbKernel> {};
template <typename S>
class RgbToYiqTransformer final : public KernelTransformer<S, RgbToYiqKernel> {};
template <typename S>
class CmykToYiqkTransformer final : public KernelTransformer<S, CmykToYiqkKernel> {};
template <typename S>
class YiqkToCmykTransformer final : public KernelTransformer<S, YiqkToCmykKernel> {};
template <typename S>
class YiqkToRgbTransformer final : public KernelTransformer<S, YiqkToRgbKernel> {};
// Also the class for YIQ or YIQK to Grayscale, which AnyToAnyKernel accepts as a plain move of the
// luma.
template <typename S>
class AnyToAnyTransformer final : public KernelTransformer<S, AnyToAnyKernel> {};

}  // namespace Nimbrel
