#include "mrsid/mg2/mg2_synthesis.h"

#include <algorithm>
#include <vector>

namespace Nimbrel {

namespace {

constexpr uint32_t kMergeLowColumns = makeStatus(1, 29);   // [4][2032]
constexpr uint32_t kMergeLowStride = makeStatus(1, 30);    // [4][2033]
constexpr uint32_t kMergeHighColumns = makeStatus(1, 31);  // [4][2034]
constexpr uint32_t kMergeHighStride = makeStatus(1, 32);   // [4][2035]
constexpr uint32_t kMergeRows = makeStatus(1, 33);         // [4][2036]

int32_t floorHalf(int32_t v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

int32_t ceilHalf(int32_t v)
{
    return -floorHalf(-v);
}

// One half of a signal as stored: count samples from index first on, stride apart.
struct Half {
    const float* samples;
    int32_t first;
    int32_t count;
    int32_t stride;
};

// A signal of n samples mirrored about its first and last sample without repeating
// them; the stored halves are read through it. A signal of one sample has no high-pass
// half, which reads as zeros; an index outside what is stored reads its nearest stored
// neighbour.
class MirroredSignal {
public:
    MirroredSignal(const Half& low, const Half& high, int32_t nLow, int32_t nHigh)
        : m_low(low), m_high(high), m_n(int64_t(nLow) + nHigh)
    {
    }

    // A signal of one sample is its own low-pass sample.
    bool isSingle() const { return m_n <= 1; }
    float s(int32_t k) const { return at(2 * int64_t(k)); }
    float d(int32_t k) const { return at(2 * int64_t(k) + 1); }

private:
    float at(int64_t position) const
    {
        if (m_n <= 1)
            return position % 2 == 0 ? fetch(m_low, 0) : 0.0f;
        const int64_t period = 2 * (m_n - 1);
        int64_t p = position % period;
        if (p < 0)
            p += period;
        if (p > m_n - 1)
            p = period - p;
        return p % 2 == 0 ? fetch(m_low, int32_t(p / 2)) : fetch(m_high, int32_t(p / 2));
    }

    static float fetch(const Half& half, int32_t index)
    {
        if (half.count <= 0 || !half.samples)
            return 0.0f;
        const int32_t k = std::clamp(index - half.first, 0, half.count - 1);
        return half.samples[int64_t(k) * half.stride];
    }

    Half m_low;
    Half m_high;
    int64_t m_n;
};

// The lifting steps over exactly the indexes that x[first] .. x[last] depend on.
void synthesizeRange(float* out, int32_t first, int32_t last, const MirroredSignal& x)
{
    using namespace Mg2Lifting;
    if (x.isSingle()) {
        for (int32_t i = first; i <= last; ++i)
            out[i - first] = x.s(0);
        return;
    }
    const int32_t evenFirst = ceilHalf(first), evenLast = floorHalf(last);
    const int32_t oddFirst = ceilHalf(first - 1), oddLast = floorHalf(last - 1);
    const bool evens = evenFirst <= evenLast, odds = oddFirst <= oddLast;
    // s2 over [s2a, s2b], d1 over [d1a, d1b], s1 over [s1a, s1b].
    const int32_t s2a = std::min(evens ? evenFirst : INT32_MAX, odds ? oddFirst : INT32_MAX);
    const int32_t s2b = std::max(evens ? evenLast : INT32_MIN, odds ? oddLast + 1 : INT32_MIN);
    const int32_t d1a = s2a - 1, d1b = std::max(s2b, odds ? oddLast : INT32_MIN);
    const int32_t s1a = std::min(d1a, s2a), s1b = std::max(d1b + 1, s2b);

    std::vector<float> s1(size_t(s1b - s1a + 1)), d1(size_t(d1b - d1a + 1)), s2(size_t(s2b - s2a + 1));
    for (int32_t k = s1a; k <= s1b; ++k)
        s1[k - s1a] = float(double(x.s(k)) - double(kDelta) * (double(x.d(k - 1)) + double(x.d(k))));
    for (int32_t k = d1a; k <= d1b; ++k)
        d1[k - d1a] = float(double(x.d(k)) - double(kGamma) * (double(s1[k - s1a]) + double(s1[k + 1 - s1a])));
    for (int32_t k = s2a; k <= s2b; ++k)
        s2[k - s2a] = float(double(s1[k - s1a]) + double(kBeta) * (double(d1[k - 1 - d1a]) + double(d1[k - d1a])));
    for (int32_t i = first; i <= last; ++i) {
        const int32_t k = floorHalf(i);
        if (i - 2 * k == 0)
            out[i - first] = s2[k - s2a];
        else
            out[i - first] = float(double(d1[k - d1a]) + double(kAlpha) * (double(s2[k - s2a]) + double(s2[k + 1 - s2a])));
    }
}

void checkInterrupt(NB_ProcessCallbacks* callbacks)
{
    if (callbacks && callbacks->isInterrupted())
        throw Interrupt();
}

// Column c of a leaf or merged child as a stored half.
Half columnOf(const Subband& child, int32_t plane, int32_t c)
{
    return {child.plane(plane) ? child.plane(plane) + c : nullptr, child.getSupport()->y0, child.getHeight(),
            child.getRowStride()};
}

// The column pass of one pair of children into columns of node.height samples each.
void columnPass(const Subband& node, const Subband& low, const Subband& high, int32_t plane,
                std::vector<float>& columns, NB_ProcessCallbacks* callbacks)
{
    const int32_t height = node.getHeight();
    columns.assign(size_t(low.getWidth()) * size_t(height), 0.0f);
    for (int32_t c = 0; c < low.getWidth(); ++c) {
        const MirroredSignal x(columnOf(low, plane, c), columnOf(high, plane, c), low.getLevelHeight(),
                               high.getLevelHeight());
        synthesizeRange(columns.data() + size_t(c) * height, node.getSupport()->y0, node.getSupport()->y1, x);
        checkInterrupt(callbacks);
    }
}

}  // namespace

void liftingSynthesis97(float* out, int32_t first, int32_t last, const float* low, const float* high, int32_t stride,
                        int32_t nLow, int32_t nHigh)
{
    const Half lowHalf{low, std::max(0, ceilHalf(first - 3)), INT32_MAX, stride};
    const Half highHalf{high, std::max(0, ceilHalf(first - 5)), INT32_MAX, stride};
    synthesizeRange(out, first, last, MirroredSignal(lowHalf, highHalf, nLow, nHigh));
}

void merge2(Subband& node, NB_ProcessCallbacks* callbacks)
{
    Subband& ll = *node.child(0, 0);
    Subband& hl = *node.child(1, 0);
    Subband& lh = *node.child(0, 1);
    Subband& hh = *node.child(1, 1);
    if (!node.getSupport() || !ll.getSupport() || !hl.getSupport() || !lh.getSupport() || !hh.getSupport())
        throw NullPointerException();
    for (int32_t k = 0; k < node.getNumPlanes(); ++k) {
        if (ll.getSupport()->x0 != lh.getSupport()->x0 || ll.getSupport()->x1 != lh.getSupport()->x1)
            throw Exception(kMergeLowColumns);
        if (ll.getRowStride() != lh.getRowStride())
            throw Exception(kMergeLowStride);
        std::vector<float> lowColumns, highColumns;
        columnPass(node, ll, lh, k, lowColumns, callbacks);
        if (hl.getSupport()->x0 != hh.getSupport()->x0 || hl.getSupport()->x1 != hh.getSupport()->x1)
            throw Exception(kMergeHighColumns);
        if (hl.getRowStride() != hh.getRowStride())
            throw Exception(kMergeHighStride);
        columnPass(node, hl, hh, k, highColumns, callbacks);
        const int32_t height = node.getHeight();
        if (lowColumns.size() / size_t(std::max(1, ll.getWidth())) != highColumns.size() / size_t(std::max(1, hl.getWidth())))
            throw Exception(kMergeRows);

        Array2D<float> plane(nullptr, node.getWidth(), height, 1);
        plane.allocate();
        for (int32_t r = 0; r < height; ++r) {
            const Half low{lowColumns.data() + r, ll.getSupport()->x0, ll.getWidth(), height};
            const Half high{highColumns.data() + r, hl.getSupport()->x0, hl.getWidth(), height};
            synthesizeRange(plane.row(0, r), node.getSupport()->x0, node.getSupport()->x1,
                            MirroredSignal(low, high, ll.getLevelWidth(), hl.getLevelWidth()));
        }
        node.set_band(plane, k);
    }
}

void synthesize(Subband& node, NB_ProcessCallbacks* callbacks)
{
    if (node.isLeaf())
        return;
    for (int32_t v = 0; v < 2; ++v)
        for (int32_t h = 0; h < 2; ++h)
            synthesize(*node.child(h, v), callbacks);
    merge2(node, callbacks);
    node.deleteChildren();
}

}  // namespace Nimbrel
