#include "mrsid/kit/cmyk_lab.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Nimbrel {
namespace {

using CmykLab::kInterval;
using CmykLab::kNodeCount;
using CmykLab::kNodesPerAxis;

// Input curves. Each ink's tone response starts with its measured first steps (cyan
// about 195 coordinate units per 8-bit step, the other inks about 170) and then bends
// quadratically, as dot gain does, so that the full ink value 255 lands exactly on the
// last coordinate 65535, which is grid node 5 of its axis.
constexpr std::array<uint16_t, 6> kCyanStart{0, 194, 390, 584, 780, 974};
constexpr std::array<uint16_t, 6> kOtherStart{0, 170, 340, 512, 682, 856};

uint16_t curveValue(const std::array<uint16_t, 6>& start, double startSlope, int32_t v)
{
    if (v < int32_t(start.size()))
        return start[std::size_t(v)];
    const double first = start.back();
    const double span = 65535.0 - first;
    const double s = double(v - 5) / 250.0;
    // The linear share keeps the measured slope at the join; the rest grows with s^2.
    const double linear = startSlope * 250.0 / span;
    return uint16_t(std::lround(first + span * (linear * s + (1.0 - linear) * s * s)));
}

struct Tables {
    uint16_t curves[256 * 4];
    uint16_t nodes[kNodeCount * 3];
    uint16_t output[256];
};

// CIE L*a*b* companding of a relative tristimulus value.
double labCompand(double t)
{
    constexpr double delta = 6.0 / 29.0;
    return t > delta * delta * delta ? std::cbrt(t) : t / (3.0 * delta * delta) + 4.0 / 29.0;
}

uint16_t encodeChroma(double value)
{
    return uint16_t(std::clamp(std::lround(32768.0 + value * 256.0), 0L, 65535L));
}

// The ink model of the grid. An ink share of 0..1 per node (node 5 is full ink, node 6
// only serves as the far neighbour of node 5 and repeats it) removes light from the
// channel it absorbs, with a little absorption in the neighbouring channels as real
// inks have; black darkens every channel. Every factor falls with every ink, so more
// ink never raises the lightness. The reflectances are taken as linear sRGB, converted
// to XYZ relative to the paper white, and then to L*a*b*: paper gives exactly
// (65280, 32768, 32768) and the absence of all light exactly (0, 32768, 32768).
void fillNode(int32_t qc, int32_t qm, int32_t qy, int32_t qk, uint16_t* node)
{
    auto share = [](int32_t q) { return std::min(q, 5) / 5.0; };
    const double c = share(qc), m = share(qm), y = share(qy), k = share(qk);
    const double r = (1 - c) * (1 - 0.08 * m) * (1 - k);
    const double g = (1 - m) * (1 - 0.10 * c) * (1 - 0.05 * y) * (1 - k);
    const double b = (1 - y) * (1 - 0.10 * m) * (1 - 0.02 * c) * (1 - k);
    constexpr double xr = 0.4124, xg = 0.3576, xb = 0.1805;
    constexpr double yr = 0.2126, yg = 0.7152, yb = 0.0722;
    constexpr double zr = 0.0193, zg = 0.1192, zb = 0.9505;
    const double fx = labCompand((xr * r + xg * g + xb * b) / (xr + xg + xb));
    const double fy = labCompand((yr * r + yg * g + yb * b) / (yr + yg + yb));
    const double fz = labCompand((zr * r + zg * g + zb * b) / (zr + zg + zb));
    const double lightness = std::max(116.0 * fy - 16.0, 0.0);
    node[0] = uint16_t(std::lround(lightness / 100.0 * 65280.0));
    node[1] = encodeChroma(500.0 * (fx - fy));
    node[2] = encodeChroma(200.0 * (fy - fz));
}

Tables buildTables()
{
    Tables t{};
    for (int32_t v = 0; v < 256; ++v) {
        t.curves[v * 4] = curveValue(kCyanStart, 195.0, v);
        for (int32_t column = 1; column < 4; ++column)
            t.curves[v * 4 + column] = curveValue(kOtherStart, 172.0, v);
        t.output[v] = uint16_t(257 * v);
    }
    int32_t n = 0;
    for (int32_t qc = 0; qc < kNodesPerAxis; ++qc)
        for (int32_t qm = 0; qm < kNodesPerAxis; ++qm)
            for (int32_t qy = 0; qy < kNodesPerAxis; ++qy)
                for (int32_t qk = 0; qk < kNodesPerAxis; ++qk, ++n)
                    fillNode(qc, qm, qy, qk, t.nodes + n * 3);
    return t;
}

const Tables& tables()
{
    static const Tables built = buildTables();
    return built;
}

}  // namespace

namespace CmykLab {
const uint16_t* inputCurves() { return tables().curves; }
const uint16_t* grid() { return tables().nodes; }
const uint16_t* outputCurve() { return tables().output; }
}  // namespace CmykLab

int32_t nearestCodeIndex(const uint16_t* table, int32_t highestIndex, int32_t value)
{
    // Below 1 there is nothing to bisect, and the loop would never end.
    if (highestIndex < 1)
        return 0;
    int32_t low = 0;
    int32_t high = highestIndex;
    while (high - low != 1) {
        const int32_t mid = (low + high) / 2;
        if (value > table[mid])
            low = mid;
        else
            high = mid;
    }
    return int32_t(table[high]) - value < value - int32_t(table[low]) ? high : low;
}

void cmykToLab(uint8_t c, uint8_t m, uint8_t y, uint8_t k, uint8_t& L, uint8_t& a, uint8_t& b)
{
    const Tables& t = tables();
    const int32_t coordinate[4] = {t.curves[c * 4], t.curves[m * 4 + 1], t.curves[y * 4 + 2],
                                   t.curves[k * 4 + 3]};
    int32_t q[4];
    int64_t f[4];
    for (int32_t i = 0; i < 4; ++i) {
        q[i] = coordinate[i] / kInterval;
        f[i] = coordinate[i] % kInterval;
    }
    const int32_t node = ((q[0] * 7 + q[1]) * 7 + q[2]) * 7 + q[3];
    // Neighbour steps along c, m, y, k.
    constexpr int32_t step[4] = {343, 49, 7, 1};
    uint8_t* out[3] = {&L, &a, &b};
    for (int32_t j = 0; j < 3; ++j) {
        const int64_t base = t.nodes[node * 3 + j];
        int64_t sum = 0;
        for (int32_t i = 0; i < 4; ++i)
            sum += (int64_t(t.nodes[(node + step[i]) * 3 + j]) - base) * f[i];
        const double value = std::clamp(double(base) + double(sum) / kInterval, 0.0, 65535.0);
        *out[j] = uint8_t(nearestCodeIndex(t.output, 255, int32_t(value)));
    }
}

void labToRgb(uint8_t L, uint8_t a, uint8_t b, int32_t& R, int32_t& G, int32_t& B)
{
    const double fy = (L * 0.39215686274509803 + 16.0) * 0.008620689655172414;
    const double fx = fy + (a - 128) * 0.002;
    const double fz = fy - (b - 128) * 0.005;
    const double X = fx * fx * fx * 0.9505;
    const double Y = fy * fy * fy;
    const double Z = fz * fz * fz * 1.0891;
    const double linear[3] = {3.5058 * X - 1.7397 * Y - 0.544 * Z,
                              -1.069 * X + 1.9778 * Y + 0.0352 * Z,
                              0.0563 * X - 0.197 * Y + 1.0501 * Z};
    int32_t* out[3] = {&R, &G, &B};
    for (int32_t i = 0; i < 3; ++i)
        *out[i] = int32_t(std::pow(std::clamp(linear[i], 0.0, 1.0), 0.45454545454545453) * 255.0);
}

}  // namespace Nimbrel
