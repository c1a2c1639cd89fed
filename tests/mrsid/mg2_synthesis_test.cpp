// 9/7 wavelet synthesis against the forge's forward lifting.

#include "mrsid/kit/exceptions.h"
#include "mrsid/mg2/mg2_synthesis.h"
#include "tests/support/mrsid/mg2_forge_coding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace Nimbrel;
namespace Forge = PixaTest::Mg2Forge;

namespace {

// Checks that the inverse transform gives back what the forge's forward lifting took apart, first
// in one dimension and then through whole trees. The forward side is itself held against
// written-out filter taps, so an error shared by both directions would still show. In one
// dimension split() parts a lifted signal into the halves that liftingSynthesis97() reads. For
// images forward2D() builds the nested bands, fillLeaves() copies into each leaf the samples its
// support names, and synthesize() merges the tree into its root. The last test stops a merge
// through its callbacks.
std::vector<double> randomSignal(std::mt19937& random, size_t n)
{
    std::vector<double> x(n);
    // Values run from -100 to 100 in steps of 0.01: remainder 0 gives -100 and 20000 gives 100.
    for (double& v : x)
        v = double(random() % 20001) / 100.0 - 100.0;
    return x;
}

// The halves of a forward-lifted signal: low at the even positions, high at the odd.
void split(const std::vector<double>& lifted, std::vector<float>& low, std::vector<float>& high)
{
    // A signal of one sample leaves high empty, which callers have to allow for.
    low.clear();
    high.clear();
    for (size_t i = 0; i < lifted.size(); ++i)
        (i % 2 ? high : low).push_back(float(lifted[i]));
}

int32_t ceilHalf(int32_t v)
{
    // Integer division truncates toward zero, so negatives need their own branch: 5 gives 3, -3
    // gives -1 and -5 gives -2.
    return v >= 0 ? (v + 1) / 2 : -((-v) / 2);
}

TEST(Mg2Synthesis, ForgeLiftingIsTheJpeg2000IrreversibleAnalysisScaled)
{
    // Both filters are symmetric and stored from the centre outwards, hence the lookup by abs(j):
    // nine taps for low, seven for high.
    const double lowTaps[] = {0.602949, 0.266864, -0.078223, -0.016864, 0.026749};
    const double highTaps[] = {1.115087, -0.591272, -0.057544, 0.091272};
    const double scale = 1.2301740;
    EXPECT_NEAR(scale * scale, 1.5133282, 1e-6);
    std::mt19937 random(97);
    const std::vector<double> x = randomSignal(random, 64);
    std::vector<double> lifted = x;
    Forge::forwardLifting(lifted);
    // The filters reach four samples to either side, so k from 5 to 26 reads positions 6 to 56 of
    // 64 and stays clear of the mirrored edges.
    for (int32_t k = 5; k < 27; ++k) {
        double low = 0, high = 0;
        for (int32_t j = -4; j <= 4; ++j)
            low += lowTaps[std::abs(j)] * x[size_t(2 * k + j)];
        for (int32_t j = -3; j <= 3; ++j)
            high += highTaps[std::abs(j)] * x[size_t(2 * k + 1 + j)];
        EXPECT_NEAR(lifted[size_t(2 * k)], low * scale, 2e-4 * (1 + std::fabs(low))) << k;
        EXPECT_NEAR(lifted[size_t(2 * k + 1)], high / scale, 2e-4 * (1 + std::fabs(high))) << k;
    }
}

TEST(Mg2Synthesis, EveryRangeOfEverySignalLengthComesBack)
{
    std::mt19937 random(1970);
    for (int32_t n = 1; n <= 70; ++n) {
        const std::vector<double> x = randomSignal(random, size_t(n));
        std::vector<double> lifted = x;
        Forge::forwardLifting(lifted);
        std::vector<float> low, high;
        split(lifted, low, high);
        const int32_t nLow = int32_t(low.size()), nHigh = int32_t(high.size());
        std::vector<float> out(static_cast<size_t>(n));
        for (int32_t first = 0; first < n; ++first)
            for (int32_t last = first; last < n; ++last) {
                // The synthesis takes pointers to the first coefficient it needs, not to the start
                // of the band. For first = 12 that is low ceil(9/2) = 5 and high ceil(7/2) = 4;
                // the counts passed are still those of the whole bands.
                const int32_t lowStart = std::max(0, ceilHalf(first - 3));
                const int32_t highStart = std::max(0, ceilHalf(first - 5));
                liftingSynthesis97(out.data(), first, last, low.data() + lowStart,
                                   high.empty() ? nullptr : high.data() + highStart, 1, nLow, nHigh);
                for (int32_t i = first; i <= last; ++i)
                    ASSERT_NEAR(out[size_t(i - first)], x[size_t(i)], 1e-4 * (1 + std::fabs(x[size_t(i)])))
                        << "n " << n << " first " << first << " last " << last << " at " << i;
            }
    }
}

TEST(Mg2Synthesis, ConstantLowAndZeroHighStayFlatToBothEdges)
{
    for (int32_t n : {4, 5, 6, 7, 31}) {
        // Five samples split into three low and two high.
        const std::vector<float> low(size_t(n + 1) / 2, 10.0f), high(size_t(n) / 2, 0.0f);
        std::vector<float> out(static_cast<size_t>(n));
        liftingSynthesis97(out.data(), 0, n - 1, low.data(), high.data(), 1, int32_t(low.size()),
                           int32_t(high.size()));
        // Compared with the first output and not with 10, because the low band carries the
        // analysis scale: the flat value is about 10 / 1.230174 = 8.13.
        for (float v : out)
            EXPECT_NEAR(v, out[0], 1e-5f) << n;
    }
}

// A 2-D pyramid made by the forge: rows then columns of the current low band, each level.
struct Pyramid {
    int32_t width, height;
    std::vector<double> samples;  // row-major, the bands in the Mallat layout per level
};

void forward2D(std::vector<double>& image, int32_t stride, int32_t width, int32_t height)
{
    std::vector<double> line;
    for (int32_t r = 0; r < height; ++r) {
        // The lifting works in place on a contiguous line, so the row is copied out first and then
        // written back with its halves separated.
        line.assign(image.begin() + r * stride, image.begin() + r * stride + width);
        Forge::forwardLifting(line);
        // For width 45 the low half takes 23 places: i = 44 goes to 22 and i = 1 to 23.
        for (int32_t i = 0; i < width; ++i)  // low half first, then high
            image[size_t(r * stride + (i % 2 ? (width + 1) / 2 + i / 2 : i / 2))] = line[size_t(i)];
    }
    // The columns are lifted after the rows have been rearranged, so this pass leaves the four
    // bands in their quadrants.
    for (int32_t c = 0; c < width; ++c) {
        line.clear();
        for (int32_t r = 0; r < height; ++r)
            line.push_back(image[size_t(r * stride + c)]);
        Forge::forwardLifting(line);
        for (int32_t i = 0; i < height; ++i)
            image[size_t((i % 2 ? (height + 1) / 2 + i / 2 : i / 2) * stride + c)] = line[size_t(i)];
    }
}

// Fills each leaf of the tree with the pyramid's coefficients inside its support.
void fillLeaves(Subband& root, const std::vector<double>& pyramid, int32_t stride, int32_t levels)
{
    for (Subband* leaf = root.firstLeaf(); leaf; leaf = leaf->nextLeaf()) {
        // The leaf's band origin in the Mallat layout: walk up to the root.
        int32_t ox = 0, oy = 0;
        // Each step on a high side adds the size of the low half beside it. In a 45-wide image the
        // HL leaf of level 2 has a parent 23 wide, so its origin is column 12; the step above it
        // is on the low side and adds nothing.
        for (Subband* node = leaf; node->getParent(); node = node->getParent()) {
            Subband* parent = node->getParent();
            const bool highX = node == parent->child(1, 0) || node == parent->child(1, 1);
            const bool highY = node == parent->child(0, 1) || node == parent->child(1, 1);
            if (highX)
                ox += (parent->getLevelWidth() + 1) / 2;
            if (highY)
                oy += (parent->getLevelHeight() + 1) / 2;
        }
        (void)levels;
        leaf->allocate();
        // The support is read unchecked, so each leaf must have one, as the leaves of a freshly
        // built tree here do.
        const Mg2Support& s = *leaf->getSupport();
        // r and c count within the band; subtracting the support's start turns them into positions
        // in the leaf's buffer.
        for (int32_t r = s.y0; r <= s.y1; ++r)
            for (int32_t c = s.x0; c <= s.x1; ++c)
                leaf->row(0, r - s.y0)[c - s.x0] = float(pyramid[size_t((oy + r) * stride + ox + c)]);
    }
}

TEST(Mg2Synthesis, TreesOfWholeImagesAndOfRectanglesComeBack)
{
    std::mt19937 random(2024);
    const int32_t width = 45, height = 37, levels = 3;
    std::vector<double> image(size_t(width) * height);
    for (double& v : image)
        v = double(random() % 256);
    std::vector<double> pyramid = image;
    int32_t w = width, h = height;
    // Each level transforms only the low quadrant of the one before, rounding up: 45 x 37, then 23
    // x 19, then 12 x 10.
    for (int32_t l = 0; l < levels; ++l) {
        forward2D(pyramid, width, w, h);
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    // The whole image, an inner rectangle, the single last pixel and a piece of the first column,
    // so that both edges are reached.
    const Mg2Support requests[] = {{0, width - 1, 0, height - 1}, {10, 20, 5, 9}, {44, 44, 36, 36}, {0, 0, 17, 30}};
    for (const Mg2Support& request : requests) {
        // A fresh tree for each request, because the synthesis uses up the leaves.
        Subband root(width, height, 1, levels, 0, request, false, nullptr, 0, 0);
        fillLeaves(root, pyramid, width, levels);
        synthesize(root, nullptr);
        // The children are gone once merged, and the samples lie in the root, counted from the
        // request's corner.
        EXPECT_TRUE(root.isLeaf());
        for (int32_t r = request.y0; r <= request.y1; ++r)
            for (int32_t c = request.x0; c <= request.x1; ++c)
                ASSERT_NEAR(root.row(0, r - request.y0)[c - request.x0], image[size_t(r * width + c)], 2e-3)
                    << r << "," << c;
    }
}

class StopAfter : public NB_ProcessCallbacks {
public:
    explicit StopAfter(int asks) : m_asks(asks) {}
    int32_t progress(float) override { return 0; }
    // With 3 asks the counter passes 2, 1 and 0 and answers no; the fourth ask reaches -1 and
    // interrupts.
    bool isInterrupted() override { return --m_asks < 0; }

private:
    int m_asks;
};

TEST(Mg2Synthesis, InterruptAskedInAColumnPassStopsTheMerge)
{
    Subband root(64, 64, 1, 1, 0, {0, 63, 0, 63}, false, nullptr, 0, 0);
    // The leaves need memory for the merge to read, but their values do not matter here.
    for (Subband* leaf = root.firstLeaf(); leaf; leaf = leaf->nextLeaf()) {
        leaf->allocate();
        leaf->zero();
    }
    StopAfter callbacks(3);
    // Caught by hand, not with EXPECT_THROW, so that the message can be checked too.
    try {
        merge2(root, &callbacks);
        ADD_FAILURE() << "not interrupted";
    } catch (const Interrupt& e) {
        EXPECT_STREQ(e.getMessage(), "[4][2006]Program interrupt encountered");
    }
    // An interrupted merge must not leave a half-written plane in the root.
    EXPECT_EQ(root.plane(0), nullptr);
}

}  // namespace
