// Progress of the engine's long runs: a paste and an encoding tell the main object's
// callback the work remaining, 100 down to 0; its non-zero answer, or the user's
// interrupt, stops them with a status.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/qr80/qr_factories.h"
#include "host/testkit/hosttest.h"
#include "tests/hostraster/engine_pictures.h"

namespace {

using namespace enginetest;

// Checks that pastes and encodings report their progress and can be stopped part way. The fixture
// installs a recording callback on the main object, and each test runs a paste or an encoder over
// two small gray images, then reads back the reports, the status and the target's rows. The report
// list and the stop threshold are globals shared by all the tests, so SetUp resets both.
std::vector<int> g_progressReports;
// At -1 no report from 100 to 0 is below the threshold, so the run is never stopped.
int g_progressStopBelow = -1;

int progressRecord(int remaining)
{
    g_progressReports.push_back(remaining);
    return remaining < g_progressStopBelow ? 1 : 0;
}

class EngineProgress : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qrEnter(8388608, 0, 0), 0);
        qrRep->setProgressCallback(progressRecord);
        g_progressReports.clear();
        g_progressStopBelow = -1;
    }
    void TearDown() override
    {
        // The images go before the live counts are read: as fixture members they would otherwise
        // outlive TearDown and be counted.
        source.reset();
        target.reset();
        qrRep->release();
        hosttest::clearEngineFaults();
        EXPECT_EQ(hosttest::liveEngineImages(), 0);
        EXPECT_EQ(hosttest::liveEngineFilters(), 0);
    }

    // A source of 300 rows of 255 and a target of 0s of the same size.
    std::vector<std::uint8_t> white = std::vector<std::uint8_t>(20 * 300, 255);
    std::vector<std::uint8_t> black = std::vector<std::uint8_t>(20 * 300, 0);
    // Members are initialised in declaration order, so the pixel vectors must stay above the
    // images built from their data.
    std::unique_ptr<QrImg> source{qrImgRepConstructor6(white.data(), {20, 300}, qrPixTyp8, csGray)};
    std::unique_ptr<QrImg> target{qrImgRepConstructor6(black.data(), {20, 300}, qrPixTyp8, csGray)};
};

TEST_F(EngineProgress, ALongPasteReportsEveryPercentDownToZero)
{
    ASSERT_EQ(target->paste(source->reader(), qrOffsetOrigin), 0);
    std::vector<int> want;
    for (int remaining = 100; remaining >= 0; --remaining)
        want.push_back(remaining);
    EXPECT_EQ(g_progressReports, want);
}

TEST_F(EngineProgress, ANonZeroAnswerStopsThePaste)
{
    g_progressStopBelow = 60;
    EXPECT_EQ(target->paste(source->reader(), qrOffsetOrigin), 180);
    // The report of 60 is not below 60 and goes on; 59 is the first to answer 1.
    EXPECT_EQ(g_progressReports.back(), 59);
    // The rows before the stop are written, those after it are not.
    EXPECT_EQ(target->row(0)[0], 255);
    // With 59 percent remaining, about 123 of the 300 rows are done, far short of the last.
    EXPECT_EQ(target->row(299)[0], 0);
}

TEST_F(EngineProgress, TheUsersInterruptStopsPastesAndEncodings)
{
    hosttest::interruptEngine(10);
    EXPECT_EQ(target->paste(source->reader(), qrOffsetOrigin), 180);
    EXPECT_EQ(g_progressReports.size(), 10u) << "the interrupt comes instead of the eleventh report";

    hosttest::interruptEngine(0);
    const char* const raw[] = {"RAW", nullptr};
    std::unique_ptr<QrChunkEncoder> encoder(newQrChunkEncoder(source->reader(), qrSizeAny, raw));
    ASSERT_TRUE(encoder);
    std::int32_t encoding = 0, bytes = 0;
    EXPECT_EQ(encoder->data(encoding, bytes), nullptr);
    EXPECT_TRUE(encoder->interrupted());

    // Drops the ten reports of the interrupted paste, so that front() is the encoding's own. The
    // interrupt was used up by the first encoder: this one finishes without it being reset.
    g_progressReports.clear();
    std::unique_ptr<QrChunkEncoder> whole(newQrChunkEncoder(source->reader(), qrSizeAny, raw));
    EXPECT_NE(whole->data(encoding, bytes), nullptr);
    EXPECT_EQ(bytes, 20 * 300);
    EXPECT_EQ(g_progressReports.front(), 100);
    EXPECT_EQ(g_progressReports.back(), 0);
}

TEST_F(EngineProgress, NoCallbackNoReports)
{
    qrRep->setProgressCallback(nullptr);
    EXPECT_EQ(target->paste(source->reader(), qrOffsetOrigin), 0);
    EXPECT_TRUE(g_progressReports.empty());
    // The last pixel of the last row shows that the paste ran to its end.
    EXPECT_EQ(target->row(299)[19], 255);
}

}  // namespace
