#include "mrsid/mg2/mg2_synthesis.h"

#include <algorithm>
#include <type_traits>

namespace Nimbrel {

namespace {

constexpr uint32_t kMergeLowColumns = makeStatus(1, 29);   // [4][2032]
constexpr uint32_t kMergeLowStride = makeStatus(1, 30);    // [4][2033]
constexpr uint32_t kMergeHighColumns = makeStatus(1, 31);  // [4][2034]
constexpr uint32_t kMergeHighStride = makeStatus(1, 32);   // [4][2035]
constexpr uint32_t kMergeRows = makeStatus(1, 33);         // [4][2036]

// Each lifting step is formed in double precision from single-precision operands and
// stored in single precision, as the encoder did.
constexpr double kDelta = double(Mg2Lifting::kDelta);
constexpr double kGamma = double(Mg2Lifting::kGamma);
constexpr double kBeta = double(Mg2Lifting::kBeta);
constexpr double kAlpha = double(Mg2Lifting::kAlpha);

int32_t floorHalf(int32_t v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

int32_t ceilHalf(int32_t v)
{
    return -floorHalf(-v);
}

// One half of a signal as stored: count samples from index first on, stride apart;
// null samples read as zeros.
struct Half {
    const float* samples;
    int32_t first;
    int32_t count;
    int64_t stride;
};

// Where position (even: the low half, odd: the high half) of a signal of n samples is
// stored, the signal mirrored about its first and last sample without repeating them;
// an index outside what is stored reads its nearest stored neighbour. Null when the half
// holds nothing: the sample is zero. A signal of one sample has no high-pass half.
const float* storedAt(const Half& low, const Half& high, int64_t n, int64_t position)
{
    int64_t p = 0;
    if (n <= 1) {
        if (position % 2 != 0)
            return nullptr;
    } else {
        const int64_t period = 2 * (n - 1);
        p = position % period;
        if (p < 0)
            p += period;
        if (p > n - 1)
            p = period - p;
    }
    const Half& half = p % 2 == 0 ? low : high;
    if (half.count <= 0 || !half.samples)
        return nullptr;
    const int64_t k = std::clamp<int64_t>(p / 2 - half.first, 0, half.count - 1);
    return half.samples + k * half.stride;
}

// The samples of one half (parity 0: low, 1: high) at indexes from..from + count - 1
// into to. Inside the signal and inside what is stored they are read straight; only
// the ends go through the mirror.
template <typename Sample>
void gatherHalf(Sample* to, size_t count, int32_t from, int32_t parity, const Half& low, const Half& high, int64_t n,
                Sample zero)
{
    auto fetch = [&](int64_t k) -> Sample {
        const float* stored = storedAt(low, high, n, 2 * k + parity);
        if constexpr (std::is_pointer_v<Sample>)
            return stored ? stored : zero;
        else
            return stored ? *stored : zero;
    };
    const Half& half = parity == 0 ? low : high;
    int64_t direct0 = 0, direct1 = -1;
    if (n > 1 && half.samples && half.count > 0) {
        direct0 = std::max<int64_t>(0, half.first);
        direct1 = std::min<int64_t>((n - 1 - parity) / 2, int64_t(half.first) + half.count - 1);
    }
    const int64_t end = int64_t(from) + int64_t(count);
    int64_t k = from;
    for (; k < end && k < direct0; ++k)
        to[k - from] = fetch(k);
    for (; k < end && k <= direct1; ++k) {
        const float* stored = half.samples + (k - half.first) * half.stride;
        if constexpr (std::is_pointer_v<Sample>)
            to[k - from] = stored;
        else
            to[k - from] = *stored;
    }
    for (; k < end; ++k)
        to[k - from] = fetch(k);
}

// The lifting indexes that x[first] .. x[last] depend on: s2 over [s2a, s2b], d1 over
// [d1a, d1b], s1 over [s1a, s1b]; the inputs s over [s1a, s1b] and d over [s1a - 1, s1b].
struct LiftingRanges {
    int32_t s1a, s1b, d1a, d1b, s2a, s2b;

    LiftingRanges(int32_t first, int32_t last)
    {
        const int32_t evenFirst = ceilHalf(first), evenLast = floorHalf(last);
        const int32_t oddFirst = ceilHalf(first - 1), oddLast = floorHalf(last - 1);
        const bool evens = evenFirst <= evenLast, odds = oddFirst <= oddLast;
        s2a = std::min(evens ? evenFirst : INT32_MAX, odds ? oddFirst : INT32_MAX);
        s2b = std::max(evens ? evenLast : INT32_MIN, odds ? oddLast + 1 : INT32_MIN);
        d1a = s2a - 1;
        d1b = std::max(s2b, odds ? oddLast : INT32_MIN);
        s1a = std::min(d1a, s2a);
        s1b = std::max(d1b + 1, s2b);
    }
    size_t sCount() const { return size_t(s1b - s1a + 1); }
    size_t dCount() const { return size_t(s1b - s1a + 2); }
};

float* grown(std::unique_ptr<float[]>& buffer, size_t& capacity, size_t count)
{
    if (count > capacity) {
        buffer.reset(new float[count]);
        capacity = count;
    }
    return buffer.get();
}

// One signal along a row: the needed inputs are gathered once into contiguous arrays,
// then each lifting step runs as one straight loop over them.
void synthesizeLine(float* out, int32_t first, int32_t last, const Half& low, const Half& high, int64_t n,
                    Mg2SynthesisScratch& scratch)
{
    if (n <= 1) {
        const float* sample = storedAt(low, high, n, 0);
        std::fill(out, out + (last - first + 1), sample ? *sample : 0.0f);
        return;
    }
    const LiftingRanges r(first, last);
    const size_t sCount = r.sCount(), dCount = r.dCount();
    float* s = grown(scratch.line, scratch.lineCapacity, 2 * sCount + 2 * dCount);
    float* d = s + sCount;       // d[k - (s1a - 1)]
    float* s1 = d + dCount;      // s1[k - s1a], later s2[k - s1a]
    float* d1 = s1 + sCount;     // d1[k - (s1a - 1)]
    gatherHalf(s, sCount, r.s1a, 0, low, high, n, 0.0f);
    gatherHalf(d, dCount, r.s1a - 1, 1, low, high, n, 0.0f);
    for (size_t k = 0; k < sCount; ++k)
        s1[k] = float(double(s[k]) - kDelta * (double(d[k]) + double(d[k + 1])));
    // d1[k] sits at d1 + 1 + (k - s1a); its range starts at d1a >= s1a - 1.
    const size_t d1From = size_t(r.d1a - (r.s1a - 1)), d1To = size_t(r.d1b - (r.s1a - 1));
    for (size_t k = d1From; k <= d1To; ++k)
        d1[k] = float(double(d[k]) - kGamma * (double(s1[k - 1]) + double(s1[k])));
    // s2 replaces s1 from s2a on, upwards: each s2[k] reads s1[k] before it is overwritten.
    const size_t s2From = size_t(r.s2a - r.s1a), s2To = size_t(r.s2b - r.s1a);
    for (size_t k = s2From; k <= s2To; ++k)
        s1[k] = float(double(s1[k]) + kBeta * (double(d1[k]) + double(d1[k + 1])));
    const float* s2 = s1;
    for (int32_t i = first; i <= last; ++i) {
        const size_t k = size_t(floorHalf(i) - r.s1a);
        if ((i & 1) == 0)
            out[i - first] = s2[k];
        else
            out[i - first] = float(double(d1[k + 1]) + kAlpha * (double(s2[k]) + double(s2[k + 1])));
    }
}

void checkInterrupt(NB_ProcessCallbacks* callbacks)
{
    if (callbacks && callbacks->isInterrupted())
        throw Interrupt();
}

// The rows of a leaf or merged child as a stored half, one row per index.
Half rowsOf(const Subband& child, int32_t plane)
{
    return {child.plane(plane), child.getSupport()->y0, child.getHeight(), child.getRowStride()};
}

// The column pass of one pair of children into node.height rows of low.width samples:
// the signals run down the columns, and every lifting step works on whole rows, so that
// the rows are read and written contiguously. Asks for an interrupt once per row of the
// first step.
void columnPass(const Subband& node, const Subband& low, const Subband& high, int32_t plane, float* rows,
                Mg2SynthesisScratch& scratch, NB_ProcessCallbacks* callbacks)
{
    const int32_t first = node.getSupport()->y0, last = node.getSupport()->y1;
    const size_t width = size_t(low.getWidth());
    const Half lowRows = rowsOf(low, plane), highRows = rowsOf(high, plane);
    const int64_t n = int64_t(low.getLevelHeight()) + high.getLevelHeight();
    auto outRow = [&](int32_t i) { return rows + size_t(i - first) * width; };
    if (n <= 1) {
        const float* sample = storedAt(lowRows, highRows, n, 0);
        for (int32_t i = first; i <= last; ++i) {
            if (sample)
                std::copy(sample, sample + width, outRow(i));
            else
                std::fill(outRow(i), outRow(i) + width, 0.0f);
            checkInterrupt(callbacks);
        }
        return;
    }
    const LiftingRanges r(first, last);
    const size_t sCount = r.sCount(), dCount = r.dCount();
    scratch.inputRows.resize(sCount + dCount);
    scratch.liftedRows.resize(sCount + dCount);
    const float** s = scratch.inputRows.data();
    const float** d = s + sCount;
    float** s1 = scratch.liftedRows.data();
    float** d1 = s1 + sCount;
    float* zeros = grown(scratch.zeros, scratch.zerosCapacity, width);
    std::fill(zeros, zeros + width, 0.0f);
    gatherHalf<const float*>(s, sCount, r.s1a, 0, lowRows, highRows, n, zeros);
    gatherHalf<const float*>(d, dCount, r.s1a - 1, 1, lowRows, highRows, n, zeros);
    // s2[k] goes straight to the output row 2k where there is one; s1 and d1 and the
    // s2 rows outside the output live in the scratch rows.
    float* spare = grown(scratch.lifting, scratch.liftingCapacity, (2 * sCount + dCount) * width);
    for (size_t k = 0; k < sCount; ++k) {
        s1[k] = spare + k * width;
        const float *sk = s[k], *da = d[k], *db = d[k + 1];
        float* to = s1[k];
        for (size_t j = 0; j < width; ++j)
            to[j] = float(double(sk[j]) - kDelta * (double(da[j]) + double(db[j])));
        checkInterrupt(callbacks);
    }
    const size_t d1From = size_t(r.d1a - (r.s1a - 1)), d1To = size_t(r.d1b - (r.s1a - 1));
    for (size_t k = d1From; k <= d1To; ++k) {
        d1[k] = spare + (sCount + k) * width;
        const float *dk = d[k], *sa = s1[k - 1], *sb = s1[k];
        float* to = d1[k];
        for (size_t j = 0; j < width; ++j)
            to[j] = float(double(dk[j]) - kGamma * (double(sa[j]) + double(sb[j])));
    }
    // The inputs of s are spent: their pointers now lead to the s2 rows.
    const float** s2 = s;
    const size_t s2From = size_t(r.s2a - r.s1a), s2To = size_t(r.s2b - r.s1a);
    for (size_t k = s2From; k <= s2To; ++k) {
        const int32_t i = 2 * (r.s1a + int32_t(k));
        float* to = i >= first && i <= last ? outRow(i) : spare + (sCount + dCount + k) * width;
        const float *sk = s1[k], *da = d1[k], *db = d1[k + 1];
        for (size_t j = 0; j < width; ++j)
            to[j] = float(double(sk[j]) + kBeta * (double(da[j]) + double(db[j])));
        s2[k] = to;
    }
    for (int32_t i = first | 1; i <= last; i += 2) {
        const size_t k = size_t(floorHalf(i) - r.s1a);
        const float *dk = d1[k + 1], *sa = s2[k], *sb = s2[k + 1];
        float* to = outRow(i);
        for (size_t j = 0; j < width; ++j)
            to[j] = float(double(dk[j]) + kAlpha * (double(sa[j]) + double(sb[j])));
    }
}

}  // namespace

void liftingSynthesis97(float* out, int32_t first, int32_t last, const float* low, const float* high, int32_t stride,
                        int32_t nLow, int32_t nHigh)
{
    const Half lowHalf{low, std::max(0, ceilHalf(first - 3)), INT32_MAX, stride};
    const Half highHalf{high, std::max(0, ceilHalf(first - 5)), INT32_MAX, stride};
    Mg2SynthesisScratch scratch;
    synthesizeLine(out, first, last, lowHalf, highHalf, int64_t(nLow) + nHigh, scratch);
}

void merge2(Subband& node, NB_ProcessCallbacks* callbacks)
{
    Mg2SynthesisScratch scratch;
    merge2(node, callbacks, scratch);
}

void merge2(Subband& node, NB_ProcessCallbacks* callbacks, Mg2SynthesisScratch& scratch, float* destination)
{
    Subband& ll = *node.child(0, 0);
    Subband& hl = *node.child(1, 0);
    Subband& lh = *node.child(0, 1);
    Subband& hh = *node.child(1, 1);
    if (!node.getSupport() || !ll.getSupport() || !hl.getSupport() || !lh.getSupport() || !hh.getSupport())
        throw NullPointerException();
    const int32_t height = node.getHeight();
    const size_t lowWidth = size_t(ll.getWidth()), highWidth = size_t(hl.getWidth());
    for (int32_t k = 0; k < node.getNumPlanes(); ++k) {
        if (ll.getSupport()->x0 != lh.getSupport()->x0 || ll.getSupport()->x1 != lh.getSupport()->x1)
            throw Exception(kMergeLowColumns);
        if (ll.getRowStride() != lh.getRowStride())
            throw Exception(kMergeLowStride);
        float* lowRows = grown(scratch.low, scratch.lowCapacity, lowWidth * size_t(height));
        columnPass(node, ll, lh, k, lowRows, scratch, callbacks);
        if (hl.getSupport()->x0 != hh.getSupport()->x0 || hl.getSupport()->x1 != hh.getSupport()->x1)
            throw Exception(kMergeHighColumns);
        if (hl.getRowStride() != hh.getRowStride())
            throw Exception(kMergeHighStride);
        float* highRows = grown(scratch.high, scratch.highCapacity, highWidth * size_t(height));
        columnPass(node, hl, hh, k, highRows, scratch, callbacks);
        if ((lowWidth > 0 ? height : 0) != (highWidth > 0 ? height : 0))
            throw Exception(kMergeRows);

        Array2D<float> plane(nullptr, node.getWidth(), height, 1);
        const size_t planeSize = size_t(node.getWidth()) * size_t(height);
        float* rows = destination ? destination + size_t(k) * planeSize : (plane.allocate(), plane.plane(0));
        const int64_t n = int64_t(ll.getLevelWidth()) + hl.getLevelWidth();
        for (int32_t r = 0; r < height; ++r) {
            const Half low{lowRows + size_t(r) * lowWidth, ll.getSupport()->x0, ll.getWidth(), 1};
            const Half high{highRows + size_t(r) * highWidth, hl.getSupport()->x0, hl.getWidth(), 1};
            synthesizeLine(rows + size_t(r) * size_t(node.getWidth()), node.getSupport()->x0, node.getSupport()->x1,
                           low, high, n, scratch);
        }
        if (!destination)
            node.set_band(plane, k);
    }
}

void synthesize(Subband& node, NB_ProcessCallbacks* callbacks)
{
    Mg2SynthesisScratch scratch;
    synthesize(node, callbacks, scratch);
}

void synthesize(Subband& node, NB_ProcessCallbacks* callbacks, Mg2SynthesisScratch& scratch, float* destination)
{
    if (node.isLeaf())
        return;
    for (int32_t v = 0; v < 2; ++v)
        for (int32_t h = 0; h < 2; ++h)
            synthesize(*node.child(h, v), callbacks, scratch, nullptr);
    merge2(node, callbacks, scratch, destination);
    node.deleteChildren();
}

}  // namespace Nimbrel
