// The progress handlers: the hub's proxy during a real paste, the Escape key, the host's
// meters and its preview progress function.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enabler/services/progress_handlers.h"
#include "host/drpxsobj/raster_image_def.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_model.h"
#include "platform/key_queue.h"
#include "tests/enabler/enabler_fixture.h"
#include "tests/support/shared_fixtures.h"

namespace {

using enablertest::EnablerTest;

// Uncompressed and 3000 rows high, so that a paste reports many times; the tests rely on that
// height when they expect (3000, 3000) as the last report.
const PixaTest::SharedFixture large("large_tiff", [](const std::string& folder) {
    return PixaTest::runCommand(enablertest::kConvert + " -size 4000x3000 gradient:red-blue -type TrueColor -depth 8 "
                                "-compress none '" + folder + "/large.tif'");
});

// Answers go on, and does what the test asks at one report.
struct Handler : Pixa::ProgressCallbackInterface {
    // The report is recorded before the count is compared, so postAt counts from 1: with postAt =
    // 2 the key is posted while the second report is still being handled.
    bool onProcessRow(int row, int rows) override
    {
        reports.push_back({row, rows});
        if (int(reports.size()) == postAt)
            PostMessageA(nullptr, WM_KEYDOWN, key, 0);
        return true;
    }
    std::vector<std::pair<int, int>> reports;
    // Never matches, as the count is at least 1 when it is compared; such a handler posts no key.
    int postAt = -1;
    WPARAM key = VK_ESCAPE;
};

class Progress : public EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        // The message queue and the meter log are shared by the tests, so a key or call left by
        // one would be counted in the next.
        platform::clearMessageQueue();
        hosttest::clearMeterCalls();
    }
    void TearDown() override
    {
        platform::clearMessageQueue();
        EnablerTest::TearDown();
    }

    // Pastes the large file into a tiled image of its size.
    void paste()
    {
        Pixa::FileReadDescriptor descriptor(
            Pixa::FileSpecifier(Pixa::AsciiStringBuffer(large.file("large.tif").c_str()), Pixa::FileSpecifier::kPath));
        Pixa::RgbModel model;
        // The image takes the file's own size and the read is at scale 1.0, so the rows reported
        // are the file's rows.
        Pixa::Image image(descriptor.getOrientedSize(), &model, Pixa::ImagePixel(Pixa::DataModelAttributes::kRgb, 0),
                          Pixa::DataModelAttributes::kTileDefault);
        image.paste(descriptor.scaledRead(1.0, 0), Pixa::Offset(0, 0), false);
    }
};

TEST_F(Progress, ThePasteReportsToTheInstalledHandler)
{
    startHub();
    Handler handler;
    hub->setProgressHandler(&handler);
    paste();
    // The hub was given the address of a local, so the handler is removed before it goes out of
    // scope.
    hub->setProgressHandler(nullptr);
    ASSERT_GT(handler.reports.size(), 10u);
    EXPECT_EQ(handler.reports.back(), std::make_pair(3000, 3000));
    EXPECT_EQ(hub->userAborted(), 0);
}

TEST_F(Progress, AnEscapeKeyStopsThePasteAndOtherKeysAreDropped)
{
    startHub();
    Handler typing;
    // The key is queued during the second report, with many still to come, so the paste has every
    // chance to meet it.
    typing.postAt = 2;
    typing.key = 'A';
    hub->setProgressHandler(&typing);
    paste();
    EXPECT_EQ(platform::queuedMessageCount(), 0u) << "pending keys are taken out";
    EXPECT_EQ(typing.reports.back(), std::make_pair(3000, 3000));
    EXPECT_EQ(hub->userAborted(), 0);

    Handler escape;
    escape.postAt = 2;
    hub->setProgressHandler(&escape);
    paste();
    // Exactly two reports: the key posted inside the second one ends the paste before a third, so
    // the queue is looked at after the handler has answered, not ahead of the next report.
    EXPECT_EQ(escape.reports.size(), 2u) << "the paste went on after Escape";
    // Asked before the handler goes: installing or removing one clears the answer.
    EXPECT_EQ(hub->userAborted(), 1);
    // Reading the answer clears it: 1 the first time, 0 the second.
    EXPECT_EQ(hub->userAborted(), 0);
    hub->setProgressHandler(nullptr);
}

TEST_F(Progress, WithoutAHandlerTheProxyLeavesTheQueueAlone)
{
    startHub();
    ProgressHandlerProxy proxy(hub.get());
    PostMessageA(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(proxy.onProcessRow(1, 10));
    // The key posted above is still there; TearDown takes it out.
    EXPECT_EQ(platform::queuedMessageCount(), 1u);
    EXPECT_EQ(hub->userAborted(), 0);
}

TEST_F(Progress, AProcessHandlerRunsOneMeterStepPerStride)
{
    // Every handler of the process shares one meter, which stays until the next start
    // takes another: an earlier run, here or in any test before, left one behind.
    ImageProcessProgressHandler earlier;
    earlier.onProcessRow(16, 160);
    // Only the log is emptied; the meter itself remains, so its deletion is the first call logged
    // below.
    hosttest::clearMeterCalls();

    ImageProcessProgressHandler handler;
    // Eleven reports, rows 0, 16 and on to 160, from which one start, eight steps and one stop are
    // expected.
    for (int row = 0; row <= 160; row += 16)
        EXPECT_TRUE(handler.onProcessRow(row, 160));
    const std::vector<hosttest::MeterCall> calls = hosttest::meterCalls();
    std::vector<std::string> names;
    for (const hosttest::MeterCall& call : calls)
        names.push_back(call.call);
    const std::vector<std::string> expected = {"delete", "setLimit", "start", "step", "step", "step",
                                               "step",   "step",     "step",  "step", "step", "stop"};
    ASSERT_EQ(names, expected);
    EXPECT_NE(calls[0].meter, calls[1].meter) << "the meter left behind goes";
    // The limit is the number of strides: 160 rows / 16 = 10.
    EXPECT_EQ(calls[1].value, 10);
    EXPECT_EQ(calls[2].text, "Processing image");
    for (size_t k = 2; k < calls.size(); ++k)
        EXPECT_EQ(calls[k].meter, calls[1].meter);
    // The next activation takes a new meter; the one held before goes.
    handler.onProcessRow(16, 160);
    // The earlier list is a copy and did not grow, so its size is the index of the first call made
    // since. At least three new ones are needed: delete, setLimit and start.
    const std::vector<hosttest::MeterCall> later = hosttest::meterCalls();
    ASSERT_GE(later.size(), calls.size() + 3);
    EXPECT_EQ(later[calls.size()].call, "delete");
    EXPECT_EQ(later[calls.size()].meter, calls[1].meter);
}

// Globals, because the host takes a plain function pointer, which can carry no state of its own.
int g_remaining = -2;
int g_stopAnswer = 0;
int previewFunction(int remaining)
{
    g_remaining = remaining;
    return g_stopAnswer;
}

TEST_F(Progress, APreviewFollowsTheHostsProgressFunction)
{
    RasterImageDefImp::ImagingServices* host = RasterImageDefImp::getImagingServices();
    {
        PreviewProgressHandler without;
        EXPECT_TRUE(without.onProcessRow(1, 10));
    }
    host->setProgressFunction(previewFunction);
    // Made after the function is set: the handler picks the function up when it is constructed.
    PreviewProgressHandler handler;
    // Setting a function returns the one before it, which shows what the handler's constructor
    // left installed.
    EXPECT_EQ(host->setProgressFunction(previewFunction), previewFunction) << "the handler put the function back";
    g_stopAnswer = 0;
    EXPECT_TRUE(handler.onProcessRow(2, 10));
    // Rows count from 0, so after row 2 of 10 there remain 10 - 2 - 1 = 7.
    EXPECT_EQ(g_remaining, 7);
    g_stopAnswer = 1;
    EXPECT_FALSE(handler.onProcessRow(3, 10));
    // The end is reported as 0 and stops nothing.
    EXPECT_TRUE(handler.onProcessRow(10, 10));
    EXPECT_EQ(g_remaining, 0);
    // The host's services outlast the test, so the function is taken out again.
    host->setProgressFunction(nullptr);
}

TEST_F(Progress, APreviewFunctionStopsAPaste)
{
    startHub();
    RasterImageDefImp::getImagingServices()->setProgressFunction(previewFunction);
    g_stopAnswer = 1;
    PreviewProgressHandler preview;
    hub->setProgressHandler(&preview);
    paste();
    EXPECT_EQ(hub->userAborted(), 1);
    hub->setProgressHandler(nullptr);
    RasterImageDefImp::getImagingServices()->setProgressFunction(nullptr);
    // A finished paste would leave 0, and the starting value is -2, so a positive count can only
    // come from a report before the end.
    EXPECT_GT(g_remaining, 0) << "stopped at the first report";
}

TEST_F(Progress, ALoadHandlerStepsNoMeterItHasNotObtained)
{
    ImageLoadProgressHandler handler;
    // All five reports must answer true even with no meter at hand; SetUp emptied the log, so any
    // call in it would be this handler's.
    for (int report = 0; report < 5; ++report)
        EXPECT_TRUE(handler.onProcessRow(report, 5));
    EXPECT_TRUE(hosttest::meterCalls().empty());
}

}  // namespace
