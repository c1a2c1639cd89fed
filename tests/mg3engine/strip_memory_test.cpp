// The heap a whole strip decode takes does not grow with the image's height: the
// synthesis keeps line buffers, the row cache one subblock row per band, the strip
// decoder one request's rows. This program's operator new counts the bytes live, so the
// peak of a decode of W × H and of W × 8H can be compared.

#include "engine_fixtures.h"

#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_decode_base.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_strip_decoder.h"
#include "tests/support/counting_heap.h"
#include "tests/support/mrsid/mg3_counting_plane_store.h"

#include <gtest/gtest.h>

#include <string>

using namespace EngineTest;

namespace {

// The peak of live heap bytes over a whole decode of the image in bands of 16 rows,
// the store's own bytes apart: it exists before counting starts.
int64_t decodePeak(uint32_t width, uint32_t height)
{
    const Mg3ImageInfo info = engineImage(width, height, 4, 3, 32, Mg3ColorTransform::kRgbToYiq);
    const PixaTest::SubbandPlanes planes = PixaTest::randomSubbands(info, 21, 9, 12);
    PixaTest::CountingPlaneStore store(info, planes);

    CountingHeap::start();
    {
        DecodeBase engine(info, store, nullptr, nullptr);
        int32_t status = -1;
        const Mg3Rect rect(0, 0, int32_t(width) - 1, int32_t(height) - 1);
        Mg3WaveletStripDecoder strip(rect, 4, int32_t(height), int32_t(width), 3, 0,
                                     Mg3BoundaryCondition::kReflective, engine, status);
        EXPECT_EQ(status, 0);
        strip.configure(false, false, false, false, false, 0, 255, Mg3DataType::kUint8, nullptr,
                        nullptr, nullptr, false, nullptr, false, false, false, false);
        strip.allocate();
        strip.setRowsPerRequest(16);
        EXPECT_EQ(strip.start(), 0);
        for (int32_t row = 0; row < int32_t(height); row += 16) {
            uint8_t* out = nullptr;
            const int32_t last = std::min(row + 15, int32_t(height) - 1);
            EXPECT_EQ(strip.readStrip(Mg3Rect(0, row, rect.xRight, last), &out), 0);
        }
        strip.release();
    }
    const int64_t peak = CountingHeap::stop();
    EXPECT_EQ(CountingHeap::g_live.load(), 0) << "everything the decode took is given back";
    return peak;
}

}  // namespace

TEST(Mg3StripMemory, HeapDoesNotGrowWithTheHeight)
{
    const uint32_t width = 300;
    const int64_t low = decodePeak(width, 96);
    const int64_t tall = decodePeak(width, 8 * 96);
    // One subblock row per band: 32 rows of every band's width, three components.
    const Mg3ImageInfo info = engineImage(width, 96, 4, 3, 32);
    int64_t slack = 0;
    for (const Mg3SubbandInfo& band : info.subbands())
        slack += int64_t(32) * band.width * 3 * int64_t(sizeof(int32_t));
    RecordProperty("peak_bytes_96_rows", std::to_string(low));
    RecordProperty("peak_bytes_768_rows", std::to_string(tall));
    RecordProperty("slack_bytes", std::to_string(slack));
    EXPECT_GT(low, 0);
    EXPECT_LE(tall, low + slack) << "short " << low << ", tall " << tall;
    EXPECT_LE(low, tall + slack);
}
