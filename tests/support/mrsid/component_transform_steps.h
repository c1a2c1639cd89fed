#pragma once
// The MG3 component transforms step by step as their description gives them, in 64-bit
// integers with divisions rounded down written out, kept apart from the decoder's own
// routines: the oracle of its tests and the forge's forward colour transform.

#include <cmath>
#include <cstdint>

namespace PixaTest::transform_steps {

struct Triple {
    int32_t c0, c1, c2;
    bool operator==(const Triple&) const = default;
};

// floor(n / d) for d > 0.
inline int64_t floorDiv(int64_t n, int64_t d)
{
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// R(x, k) = floor((k x + 8192) / 16384).
inline int64_t scaledRound(int64_t x, int64_t k)
{
    return floorDiv(k * x + 8192, 16384);
}

// Planes are 32-bit: what does not fit is kept modulo 2^32.
inline Triple planesOf(int64_t c0, int64_t c1, int64_t c2)
{
    return {int32_t(uint32_t(c0)), int32_t(uint32_t(c1)), int32_t(uint32_t(c2))};
}

inline Triple inverseYiq(int64_t a, int64_t b, int64_t c)
{
    const int64_t e = a + c - scaledRound(b, 19637);
    const int64_t d = a - e;
    const int64_t f = b - scaledRound(d, 19309);
    const int64_t h = d - floorDiv(8192 - 22640 * f, 16384);
    const int64_t g = e - floorDiv(24279 * f - 11469 * h + 8192, 16384);
    return planesOf(h + g, g, f + g);
}

inline Triple forwardYiq(int64_t c0, int64_t c1, int64_t c2)
{
    const int64_t u = c0 - c1;
    const int64_t v = c2 - c1;
    const int64_t y = c1 + floorDiv(24279 * v - 11469 * u + 8192, 16384);
    const int64_t w = u + floorDiv(8192 - 22640 * v, 16384);
    const int64_t out1 = v + scaledRound(w, 19309);
    return planesOf(w + y, out1, scaledRound(out1, 19637) - w);
}

// s / 4 by the rounding tables' rule: mode 2 floor((s + 2) / 4), mode 1 to the nearest
// integer with halves to the even one.
inline int64_t quarter(int64_t s, int mode)
{
    if (mode == 2)
        return floorDiv(s + 2, 4);
    const int64_t q = floorDiv(s, 4);
    const int64_t r = s - 4 * q;
    if (r == 2)
        return q % 2 == 0 ? q : q + 1;
    return r > 2 ? q + 1 : q;
}

inline Triple inverseRct(int64_t y, int64_t u, int64_t v, int mode)
{
    const int64_t g = y - quarter(u + v, mode);
    return planesOf(v + g, g, u + g);
}

struct Cmyk {
    int32_t c, m, y, k;
    bool operator==(const Cmyk&) const = default;
};

inline Cmyk cmykPostProcess(Cmyk in, int32_t minimum, int32_t maximum, bool black)
{
    const auto clamp = [&](int64_t x) { return int32_t(x < minimum ? minimum : x > maximum ? maximum : x); };
    if (!black)
        return {clamp(in.c), clamp(in.m), clamp(in.y), clamp(in.k)};
    int64_t least = in.c < in.m ? in.c : in.m;
    least = least < in.y ? least : in.y;
    const int32_t k = clamp(least - in.k);
    return {clamp(int64_t(in.c) - k), clamp(int64_t(in.m) - k), clamp(int64_t(in.y) - k), k};
}

inline Triple labToRgb(int l8, int a8, int b8)
{
    const double fy = (l8 * 0.39215686274509803 + 16) * 0.008620689655172414;
    const double fx = fy + (a8 - 128) * 0.002;
    const double fz = fy - (b8 - 128) * 0.005;
    const double x = fx * fx * fx * 0.9505;
    const double y = fy * fy * fy;
    const double z = fz * fz * fz * 1.0891;
    const double rgb[3] = {3.5058 * x - 1.7397 * y - 0.544 * z, -1.069 * x + 1.9778 * y + 0.0352 * z,
                           0.0563 * x - 0.197 * y + 1.0501 * z};
    int32_t out[3];
    for (int i = 0; i < 3; ++i) {
        const double v = rgb[i] < 0 ? 0 : rgb[i] > 1 ? 1 : rgb[i];
        out[i] = int32_t(std::trunc(255 * std::pow(v, 0.45454545454545453)));
    }
    return {out[0], out[1], out[2]};
}

}  // namespace PixaTest::transform_steps
