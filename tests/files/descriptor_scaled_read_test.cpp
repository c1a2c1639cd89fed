// Scaled reads of files that netpbm and ImageMagick wrote: the frame's own reduced
// decoding where it offers one, the library's scaling otherwise, checked against the
// raw pixels ImageMagick decodes and against the resampling builder used by hand.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/transform/make_resample_filter.h"
#include "tests/files/descriptor_fixtures.h"
#include "tests/pipeline/fake_rows.h"
#include "tests/support/pnm_test_codec.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Pixa;
using namespace PixaTest;

namespace {

constexpr int kLanczos3 = 5;
constexpr int kNearest = 0;

class ScaledReadTest : public FixtureFolderTest<ScaledReadTest> {
public:
    static std::vector<std::string> fixtureCommands()
    {
        return {
            "pgmramp -diag 4000 3000 > big.pgm",
            "/usr/bin/convert -seed 9 -size 61x37 xc:gray +noise Random -colorspace Gray -depth 8 pgm:noise.pgm",
            "/usr/bin/convert noise.pgm -depth 8 gray:noise.raw",
            "/usr/bin/convert -seed 2 -size 500x400 xc:gray +noise Random -colorspace Gray -depth 8 pgm:noise-large.pgm",
        };
    }

protected:
    std::unique_ptr<RowProviderInterface> scaledRead(const std::string& name, double scale, int method)
    {
        FileReadDescriptor descriptor(fileSpecifierOf(path(name)));
        m_pnm.resetCounts();
        return std::unique_ptr<RowProviderInterface>(descriptor.scaledRead(scale, method));
    }

    // The packed gray pixels of every row.
    static std::vector<Bytes> grayRows(RowProviderInterface& rows)
    {
        const int width = rows.size().width;
        std::vector<Bytes> out;
        for (Bytes& row : pullAll(rows))
            out.emplace_back(row.begin(), row.begin() + width);
        return out;
    }

    PnmTestCodec m_pnm;
    CodecSession m_session{&m_pnm};
};

// A frame that decodes reduced sizes is asked for the target first and delivers it
// itself: the file is not decoded whole and nothing is resampled.
TEST_F(ScaledReadTest, AFrameThatDecodesReducedSizesDeliversTheTargetItself)
{
    m_pnm.setFrameSubSampling(true);
    const std::unique_ptr<RowProviderInterface> rows = scaledRead("big.pgm", 0.5, kLanczos3);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->size(), Size(2000, 1500));
    EXPECT_EQ(pullAll(*rows).size(), 1500u);
    EXPECT_EQ(m_pnm.iteratorsStarted(), 1);
    EXPECT_EQ(m_pnm.rowsRead(), 1500);
}

// Without reduced decoding the whole frame is read and resampled; at half size the
// resampling builder lets nearest neighbour take over, so every pixel is a stored one.
TEST_F(ScaledReadTest, OtherFramesAreReadWholeAndResampled)
{
    const std::unique_ptr<RowProviderInterface> rows = scaledRead("big.pgm", 0.5, kLanczos3);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->size(), Size(2000, 1500));
    const std::vector<Bytes> half = grayRows(*rows);
    EXPECT_GE(m_pnm.rowsRead(), 2999) << "rows at full resolution";

    FileReadDescriptor descriptor(fileSpecifierOf(path("big.pgm")));
    const std::unique_ptr<RowProviderInterface> whole(descriptor.imp()->read());
    const std::vector<Bytes> full = grayRows(*whole);
    for (int y = 0; y < 1500; y += 7)
        for (int x = 0; x < 2000; x += 13)
            ASSERT_EQ(half[size_t(y)][size_t(x)], full[size_t(2 * y)][size_t(2 * x)]) << x << "," << y;
}

TEST_F(ScaledReadTest, NearestNeighbourPicksStoredPixels)
{
    const Bytes raw = readFileBytes(path("noise.raw"));
    struct Case {
        double scale;
        bool frameSubSampling;
        Size size;
    };
    // Doubling on a frame that decodes reduced sizes decodes the full size and scales it.
    const Case cases[] = {{0.5, false, Size(30, 18)}, {2.0, false, Size(122, 74)}, {2.0, true, Size(122, 74)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        m_pnm.setFrameSubSampling(c.frameSubSampling);
        const std::unique_ptr<RowProviderInterface> rows = scaledRead("noise.pgm", c.scale, kNearest);
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->size(), c.size);
        const std::vector<Bytes> got = grayRows(*rows);
        for (int y = 0; y < c.size.height; ++y) {
            const int sourceRow = int(y * (37.0 / c.size.height));
            for (int x = 0; x < c.size.width; ++x)
                ASSERT_EQ(got[size_t(y)][size_t(x)], raw[size_t(sourceRow * 61 + int(x * (61.0 / c.size.width)))])
                    << x << "," << y;
        }
    }
}

// A reduction too strong for nearest neighbour to take over runs the kernel asked for:
// the rows are those of the resampling builder over the whole frame.
TEST_F(ScaledReadTest, StrongReductionsAreResampledWithTheKernelAsked)
{
    std::vector<Bytes> byMethod[7];
    for (const int method : {1, kLanczos3}) {
        SCOPED_TRACE(method);
        const std::unique_ptr<RowProviderInterface> rows = scaledRead("noise-large.pgm", 0.2, method);
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->size(), Size(100, 80));
        byMethod[method] = grayRows(*rows);

        FileReadDescriptor descriptor(fileSpecifierOf(path("noise-large.pgm")));
        const std::unique_ptr<RowProviderInterface> byHand(
            makeResampleFilter(descriptor.imp()->read(), Size(100, 80), method, true, false));
        EXPECT_EQ(byMethod[method], grayRows(*byHand));
    }
    EXPECT_NE(byMethod[1], byMethod[kLanczos3]);
}

TEST_F(ScaledReadTest, TargetsHaveAtLeastOnePixelASide)
{
    for (const double scale : {0.001, 0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(scale);
        const std::unique_ptr<RowProviderInterface> rows = scaledRead("noise.pgm", scale, kNearest);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->size(), Size(1, 1));
        EXPECT_EQ(pullAll(*rows).size(), 1u);
    }
}

// A frame that decodes only halvings of its full size decodes the nearest one at least as
// large as the target and scales it down: 500 x 400 at 0.3 (150 x 120) decodes 250 x 200,
// not the 125 x 100 below the target; a halving that is the target comes as it is.
TEST_F(ScaledReadTest, FramesOfHalvingsDecodeTheHalvingAboveTheTarget)
{
    m_pnm.setFrameSubSampling(true);
    m_pnm.setHalvingsOnly(true);
    struct Case {
        double scale;
        Size target;
        int rowsDecoded;
    };
    const Case cases[] = {{0.3, Size(150, 120), 200}, {0.2, Size(100, 80), 100}, {0.5, Size(250, 200), 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::unique_ptr<RowProviderInterface> rows = scaledRead("noise-large.pgm", c.scale, kLanczos3);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->size(), c.target);
        EXPECT_EQ(pullAll(*rows).size(), size_t(c.target.height));
        // The resampler may leave the last row or so of what it reduces unread.
        EXPECT_NEAR(double(m_pnm.rowsRead()), c.rowsDecoded, 2.0);
    }
}

// A frame that proposes reduced sizes but whose rows cannot be reduced has nothing to
// deliver.
TEST_F(ScaledReadTest, ReducedDecodingThatFailsGivesNoRows)
{
    m_pnm.setFrameSubSampling(true);
    m_pnm.setRowIteratorKind(RowIteratorKind::kSubRegion);
    EXPECT_EQ(scaledRead("noise.pgm", 0.5, kLanczos3), nullptr);
}

// A frame without rows or without columns has no pixels to scale: its scaled reads are
// refused with the error of an image without pixels, whatever the scale and method.
TEST(ScaledReadEmptyFrameTest, FramesWithoutRowsOrColumnsAreRefused)
{
    for (const Size size : {Size(5, 0), Size(0, 4), Size(0, 0)}) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        ScriptedFrame frame;
        frame.width = size.width;
        frame.height = size.height;
        ScriptedCodec codec({frame});
        FileReadDescriptor descriptor(fileSpecifierOf("/scripted/empty"), &codec);
        for (const int method : {kNearest, kLanczos3}) {
            const PixaExceptionPtr refused = catchPixa([&] {
                const std::unique_ptr<RowProviderInterface> rows(descriptor.scaledRead(2.0, method));
                ADD_FAILURE() << "rows of " << (rows ? rows->size().width : -1) << " pixels";
            });
            ASSERT_TRUE(dynamic_cast<const ImageConstructionException*>(refused.get()));
            EXPECT_EQ(errorOf(*refused), kConstructionEmptySize);
        }
    }
}

}  // namespace
