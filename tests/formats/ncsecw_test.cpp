// The ECW library's stand-in over its test container: the information record, views
// selected by bands, region and size, sampled to the nearest pixel as ImageMagick's
// -sample does, damaged containers, refused selections and injected failures.

#include "formats_test_util.h"
#include "host/ncsecw/hooks.h"
#include "host/ncsecw/ncsecw.h"
#include "tests/support/ncs_container_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <limits>

using formats_test::TemporaryFolder;
using PixaTest::NcsContainer;

namespace {

// Small sizes keep the files tiny: 37 x 23 gives 851 samples per band and 2553 for RGB. The width
// and height differ, so swapped axes show up.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

// Closes the view it holds, whatever happens to the test.
struct ViewHolder {
    NCSFileView* view = nullptr;
    ViewHolder() = default;
    // Copying is forbidden because two holders of the same view would both close it.
    ViewHolder(const ViewHolder&) = delete;
    ViewHolder& operator=(const ViewHolder&) = delete;
    // Closing a null view succeeds, so a holder whose open failed needs no check. A test that
    // closes the view itself must set it to null first, or it would be closed a second time here.
    ~ViewHolder() { NCScbmCloseFileViewEx(view, 1); }
};

// Gives each test a fresh folder and source picture, and checks afterwards that no view is left
// open. Injected failures and the view count live outside the fixture, so they would carry over
// from one test to the next if TearDown did not deal with them.
class NcsEcwTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and keeps the test body from running, so no test goes on
        // without its source picture.
        if (!formats_test::haveProgram("convert"))
            GTEST_SKIP() << "ImageMagick missing";
        m_png = m_folder.file("source.png");
        // The fixed seed makes the random plasma the same on every run with the same ImageMagick.
        // A failed command stops the test here.
        ASSERT_TRUE(formats_test::runCommand("convert -size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                             " -seed 5 plasma:fractal -depth 8 '" + m_png + "'"));
    }
    void TearDown() override
    {
        // Failures set with a count of -1 last until they are cleared, so they are dropped here
        // even when a test ended early.
        hosttest::clearNcsFaults();
        // The test body's holders are destroyed before TearDown runs, so a count other than zero
        // means a view was left open.
        EXPECT_EQ(hosttest::openNcsViews(), 0);
    }

    // ImageMagick's raw samples (gray or rgb) of the source after its options.
    std::string magick(const std::string& options, const std::string& kind) const
    {
        // The output has no header, just one byte per sample in row order, so it can be compared
        // directly with lines read from a view. A failed command gives an empty string, which the
        // callers' comparisons then report.
        const auto bytes = formats_test::runCommand("convert '" + m_png + "' " + options + " -depth 8 " + kind + ":-");
        return bytes ? *bytes : std::string();
    }

    // A container of the source's gray or RGB samples.
    std::string container(const std::string& name, bool rgb, NcsContainer info = {}) const
    {
        // The size and band count passed in are overwritten to match the samples. Callers can set
        // just the other fields, such as the origin.
        info.width = kWidth;
        info.height = kHeight;
        info.bands = rgb ? 3 : 1;
        const std::string path = m_folder.file(name);
        formats_test::writeFile(path, PixaTest::ncsContainer(info, magick("", rgb ? "rgb" : "gray")));
        return path;
    }

    // The folder belongs to one test's fixture object, so file names need to be unique only within
    // a test.
    TemporaryFolder m_folder;
    std::string m_png;
};

// Every line of the selection: RGB triplets, or the bands' lines one after the other.
std::string readLines(NCSFileView* view, uint32_t width, uint32_t height, size_t bands, bool rgb)
{
    std::string out;
    // One buffer serves both layouts. With two bands and a width of 12 it has 24 bytes, and the
    // band pointers below are at 0 and 12.
    std::vector<uint8_t> line(width * (rgb ? 3 : bands));
    std::vector<uint8_t*> lines;
    for (size_t band = 0; band < bands; ++band)
        lines.push_back(line.data() + band * width);
    for (uint32_t y = 0; y < height; ++y) {
        // The calls take no row number: each success moves the view on to its next line. The
        // caller must therefore have just made a selection of this width, band count and at least
        // this height.
        const NCSError status = rgb ? NCScbmReadViewLineRGB(view, line.data()) : NCScbmReadViewLineBIL(view, lines.data());
        // A failed line is reported but does not end the loop, so the result keeps its full
        // length.
        EXPECT_EQ(status, NCS_SUCCESS) << "line " << y;
        out.append(line.begin(), line.end());
    }
    return out;
}

// Interleaved samples of one band out of samples of `bands` bands.
std::string bandOf(const std::string& samples, size_t bands, size_t band)
{
    std::string out;
    // Starts at the band's own sample and steps over whole pixels: band 2 of 3 takes indexes 2, 5,
    // 8 and so on.
    for (size_t i = band; i < samples.size(); i += bands)
        out += samples[i];
    return out;
}

TEST_F(NcsEcwTest, InformationRecordAndViewCensus)
{
    NcsContainer info;
    // The values differ from one another, so mixed-up fields are noticed. The fractions are exact
    // in binary, which makes plain equality correct below.
    info.cellSizeUnits = 3;
    info.cellIncrementX = 2.5;
    info.cellIncrementY = -0.75;
    info.originX = 1000.5;
    info.originY = -20;
    const std::string path = container("info.ecw", true, info);
    ViewHolder a;
    ViewHolder b;
    ASSERT_EQ(NCScbmOpenFileView(path.c_str(), &a.view, nullptr), NCS_SUCCESS);
    ASSERT_EQ(NCScbmOpenFileView(path.c_str(), &b.view, nullptr), NCS_SUCCESS);
    // Views are counted, not files: two opens of one path make two.
    EXPECT_EQ(hosttest::openNcsViews(), 2);
    NCSFileInfo* record = nullptr;
    ASSERT_EQ(NCScbmGetViewFileInfo(a.view, &record), NCS_SUCCESS);
    EXPECT_EQ(record->width, uint32_t(kWidth));
    EXPECT_EQ(record->height, uint32_t(kHeight));
    EXPECT_EQ(record->bands, 3);
    EXPECT_EQ(record->cellSizeUnits, 3);
    EXPECT_EQ(record->cellIncrementX, 2.5);
    EXPECT_EQ(record->cellIncrementY, -0.75);
    EXPECT_EQ(record->originX, 1000.5);
    EXPECT_EQ(record->originY, -20);

    EXPECT_EQ(NCScbmCloseFileViewEx(b.view, 1), NCS_SUCCESS);
    // Keeps the holder from closing the view again.
    b.view = nullptr;
    EXPECT_EQ(hosttest::openNcsViews(), 1);
    // A null view closes quietly.
    EXPECT_EQ(NCScbmCloseFileViewEx(nullptr, 1), NCS_SUCCESS);
    EXPECT_EQ(hosttest::openNcsViews(), 1);
}

TEST_F(NcsEcwTest, LinesOfRegionsAndSizesEqualImageMagicksSamples)
{
    struct Case {
        const char* name;
        uint32_t x, y, w, h;   // region
        uint32_t ow, oh;       // output size
    };
    // In the halved region, 24 columns become 12, so the centre of output column 0 falls at 0.5 *
    // 2 = 1.0, between source columns 0 and 1. With 30 columns to 11, output column 5 falls at 5.5
    // * 30 / 11 = 15.0, again on an edge. Such ties show which neighbour is taken, and it must be
    // the one ImageMagick takes.
    const Case cases[] = {
        {"whole image", 0, 0, kWidth, kHeight, kWidth, kHeight},
        {"region at full size", 5, 3, 20, 11, 20, 11},
        {"whole image reduced", 0, 0, kWidth, kHeight, 13, 7},
        {"region reduced unevenly", 4, 6, 29, 17, 10, 16},
        // Output centres on the edges between source pixels.
        {"region halved", 2, 1, 24, 20, 12, 10},
        {"by four and by 30/11", 5, 0, 30, 20, 11, 5},
        {"one pixel", 0, 0, kWidth, kHeight, 1, 1},
        {"last column and row", kWidth - 1, kHeight - 1, 1, 1, 1, 1},
    };
    // Both files are opened once and their views serve all the cases, so this also checks that a
    // new selection fully replaces the one before.
    const std::string grayPath = container("gray.ecw", false);
    const std::string rgbPath = container("rgb.ecw", true);
    ViewHolder gray;
    ViewHolder rgb;
    ASSERT_EQ(NCScbmOpenFileView(grayPath.c_str(), &gray.view, nullptr), NCS_SUCCESS);
    ASSERT_EQ(NCScbmOpenFileView(rgbPath.c_str(), &rgb.view, nullptr), NCS_SUCCESS);
    const uint32_t grayBand[] = {0};
    const uint32_t rgbBands[] = {0, 1, 2};
    const uint32_t blueThenRed[] = {2, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The halved region gives "-crop 24x20+2+1 +repage -sample 12x10!". The repage drops the
        // offset left by the crop, and the "!" forces the exact size where the proportions change.
        const std::string options = "-crop " + std::to_string(c.w) + "x" + std::to_string(c.h) + "+" +
                                    std::to_string(c.x) + "+" + std::to_string(c.y) + " +repage -sample " +
                                    std::to_string(c.ow) + "x" + std::to_string(c.oh) + "!";
        const std::string expectedGray = magick(options, "gray");
        const std::string expectedRgb = magick(options, "rgb");
        // Stops here if ImageMagick failed or gave another size, before the views are compared
        // with useless samples.
        ASSERT_EQ(expectedGray.size(), size_t(c.ow * c.oh));

        // The call takes the last column and row, inclusive, hence the - 1: x = 5 with w = 20
        // selects columns 5 to 24.
        ASSERT_EQ(NCScbmSetFileView(gray.view, 1, grayBand, c.x, c.y, c.x + c.w - 1, c.y + c.h - 1, c.ow, c.oh),
                  NCS_SUCCESS);
        EXPECT_EQ(readLines(gray.view, c.ow, c.oh, 1, false), expectedGray);
        ASSERT_EQ(NCScbmSetFileView(rgb.view, 3, rgbBands, c.x, c.y, c.x + c.w - 1, c.y + c.h - 1, c.ow, c.oh),
                  NCS_SUCCESS);
        EXPECT_EQ(readLines(rgb.view, c.ow, c.oh, 3, true), expectedRgb);

        // Any bands in any order, a line of each in turn.
        ASSERT_EQ(NCScbmSetFileView(rgb.view, 2, blueThenRed, c.x, c.y, c.x + c.w - 1, c.y + c.h - 1, c.ow, c.oh),
                  NCS_SUCCESS);
        const std::string lines = readLines(rgb.view, c.ow, c.oh, 2, false);
        const std::string blue = bandOf(expectedRgb, 3, 2);
        const std::string red = bandOf(expectedRgb, 3, 0);
        std::string expected;
        // Row y of a band starts at y * ow. For an output of 12 x 10, each line is 12 blue samples
        // and then 12 red ones, 240 bytes in all.
        for (uint32_t y = 0; y < c.oh; ++y)
            expected += blue.substr(y * c.ow, c.ow) + red.substr(y * c.ow, c.ow);
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(NcsEcwTest, DamagedContainersAndOtherFilesDoNotOpen)
{
    NcsContainer good;
    good.width = 4;
    good.height = 3;
    good.bands = 2;
    const std::string rows(4 * 3 * 2, 'r');
    // Changes a copy of the good header but keeps its 24 sample bytes, so the one altered field is
    // the sole reason for the refusal.
    const auto with = [&](auto change) {
        NcsContainer info = good;
        change(info);
        return PixaTest::ncsContainerHeader(info) + rows;
    };
    std::string wrongMagic = PixaTest::ncsContainerHeader(good) + rows;
    // Index 7 is the last character of the eight-character magic, so a comparison that stops early
    // would accept this file.
    wrongMagic[7] = '2';
    struct Case {
        const char* name;
        std::string bytes;
        NCSError status;
        bool magic;  // whether the file begins with the magic
    };
    const Case cases[] = {
        {"wrong magic", wrongMagic, NCS_FILE_INVALID, false},
        {"no bands", with([](NcsContainer& i) { i.bands = 0; }), NCS_FILE_INVALID, true},
        {"no columns", with([](NcsContainer& i) { i.width = 0; }), NCS_FILE_INVALID, true},
        {"no rows", with([](NcsContainer& i) { i.height = 0; }), NCS_FILE_INVALID, true},
        {"a row short", PixaTest::ncsContainerHeader(good) + rows.substr(1), NCS_FILE_INVALID, true},
        {"sizes past 64 bits",
         with([](NcsContainer& i) {
             // The product of the three sizes is about 2 to the power 80. Computed in 64 bits it
             // would wrap, and a wrapped size could no longer be compared properly with the file's
             // length.
             i.width = i.height = std::numeric_limits<uint32_t>::max();
             i.bands = std::numeric_limits<uint16_t>::max();
         }),
         NCS_FILE_INVALID, true},
        {"header cut", PixaTest::ncsContainerHeader(good).substr(0, 40), NCS_FILE_INVALID, true},
        {"magic only", "NCSTEST1", NCS_FILE_INVALID, true},
        {"empty file", "", NCS_FILE_INVALID, false},
        {"text", std::string(100, 'x'), NCS_FILE_INVALID, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.file("damaged.ecw");
        formats_test::writeFile(path, c.bytes);
        // The counter keeps running across opens, so only the difference belongs to this one.
        const int64_t before = hosttest::ncsBytesRead();
        // Starts as a non-null value, which is never followed, so the check below proves that a
        // failed open sets the pointer to null.
        NCSFileView* view = reinterpret_cast<NCSFileView*>(&view);
        EXPECT_EQ(NCScbmOpenFileView(path.c_str(), &view, nullptr), c.status);
        EXPECT_EQ(view, nullptr);
        EXPECT_EQ(hosttest::openNcsViews(), 0);
        // A file that lacks the magic must be given up after at most its eight bytes, however long
        // it is. The 100-byte text shows this.
        if (!c.magic) {
            EXPECT_LE(hosttest::ncsBytesRead() - before, 8);
        }
    }
    // Nothing at the path, a folder, a pipe no one writes to: no bytes read.
    const std::string pipe = m_folder.file("pipe");
    // An ordinary blocking open for reading waits on a pipe until a writer comes, so an open that
    // did not turn the pipe away would hang the test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {m_folder.file("missing.ecw"), m_folder.path(), pipe}) {
        SCOPED_TRACE(path);
        const int64_t before = hosttest::ncsBytesRead();
        NCSFileView* view = nullptr;
        EXPECT_EQ(NCScbmOpenFileView(path.c_str(), &view, nullptr), NCS_FILE_OPEN_FAILED);
        EXPECT_EQ(view, nullptr);
        EXPECT_EQ(hosttest::ncsBytesRead(), before);
    }
    NCSFileView* view = nullptr;
    EXPECT_EQ(NCScbmOpenFileView(nullptr, &view, nullptr), NCS_INVALID_PARAMETER);
    // The same pipe gave an open failure above. The different status here shows that the arguments
    // are judged before the path.
    EXPECT_EQ(NCScbmOpenFileView(pipe.c_str(), nullptr, nullptr), NCS_INVALID_PARAMETER);
}

TEST_F(NcsEcwTest, RefusedSelectionsLeaveNoLines)
{
    const std::string path = container("select.ecw", true);
    ViewHolder v;
    ASSERT_EQ(NCScbmOpenFileView(path.c_str(), &v.view, nullptr), NCS_SUCCESS);
    // The 111 bytes hold either one line of RGB triplets or three band lines, starting at 0, 37
    // and 74.
    std::vector<uint8_t> line(3 * kWidth);
    uint8_t* lines[3] = {line.data(), line.data() + kWidth, line.data() + 2 * kWidth};
    // Nothing selected yet.
    EXPECT_EQ(NCScbmReadViewLineBIL(v.view, lines), NCS_INVALID_PARAMETER);

    const uint32_t bands[] = {0, 1, 2};
    // Bands count from 0, so 3 is the first number past the end of a three-band file.
    const uint32_t band3[] = {3};
    constexpr uint32_t W = kWidth;
    constexpr uint32_t H = kHeight;
    struct Case {
        const char* name;
        uint32_t count;
        const uint32_t* list;
        uint32_t x0, y0, x1, y1, w, h;
    };
    // The corners are inclusive, so W - 1 and H - 1 are the last valid ones. Columns 0 to 9 are 10
    // wide and cannot give 11; rows 0 to 2 cannot give 4. The case with four bands passes a list
    // of three, so the count must be refused before a fourth entry is read.
    const Case cases[] = {
        {"no bands", 0, bands, 0, 0, W - 1, H - 1, W, H},
        {"null band list", 1, nullptr, 0, 0, W - 1, H - 1, W, H},
        {"more bands than the file", 4, bands, 0, 0, W - 1, H - 1, W, H},
        {"band past the last", 1, band3, 0, 0, W - 1, H - 1, W, H},
        {"column past the image", 3, bands, 0, 0, W, H - 1, W, H},
        {"row past the image", 3, bands, 0, 0, W - 1, H, W, H},
        {"start after the end", 3, bands, 5, 0, 4, H - 1, 1, H},
        {"wider than the region", 3, bands, 0, 0, 9, H - 1, 11, H},
        {"taller than the region", 3, bands, 0, 0, W - 1, 2, W, 4},
        {"no width", 3, bands, 0, 0, W - 1, H - 1, 0, H},
        {"no height", 3, bands, 0, 0, W - 1, H - 1, W, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good selection first: the refused one must not leave it in place.
        ASSERT_EQ(NCScbmSetFileView(v.view, 3, bands, 0, 0, W - 1, H - 1, W, H), NCS_SUCCESS);
        EXPECT_EQ(NCScbmSetFileView(v.view, c.count, c.list, c.x0, c.y0, c.x1, c.y1, c.w, c.h), NCS_INVALID_PARAMETER);
        // Both ways of reading must fail, since the good selection just before would have let
        // either succeed.
        EXPECT_EQ(NCScbmReadViewLineBIL(v.view, lines), NCS_INVALID_PARAMETER);
        EXPECT_EQ(NCScbmReadViewLineRGB(v.view, line.data()), NCS_INVALID_PARAMETER);
    }
    EXPECT_EQ(NCScbmSetFileView(nullptr, 3, bands, 0, 0, 0, 0, 1, 1), NCS_INVALID_PARAMETER);

    // Lines end with the selection's height; RGB lines need three bands.
    ASSERT_EQ(NCScbmSetFileView(v.view, 3, bands, 0, 0, W - 1, 1, W, 2), NCS_SUCCESS);
    EXPECT_EQ(NCScbmReadViewLineRGB(v.view, line.data()), NCS_SUCCESS);
    EXPECT_EQ(NCScbmReadViewLineRGB(v.view, line.data()), NCS_SUCCESS);
    // The selection is two lines high, and both have been read.
    EXPECT_EQ(NCScbmReadViewLineRGB(v.view, line.data()), NCS_INVALID_PARAMETER);
    ASSERT_EQ(NCScbmSetFileView(v.view, 1, bands, 0, 0, W - 1, H - 1, W, H), NCS_SUCCESS);
    EXPECT_EQ(NCScbmReadViewLineRGB(v.view, line.data()), NCS_INVALID_PARAMETER);
    // The one-band selection is still in place and unread, so the null pointer is the only reason
    // to refuse.
    EXPECT_EQ(NCScbmReadViewLineBIL(v.view, nullptr), NCS_INVALID_PARAMETER);
    NCSFileInfo* record = nullptr;
    EXPECT_EQ(NCScbmGetViewFileInfo(nullptr, &record), NCS_INVALID_PARAMETER);
    EXPECT_EQ(record, nullptr);
}

TEST_F(NcsEcwTest, RowsCutAfterTheOpenFailTheirLines)
{
    const std::string path = container("cut.ecw", true);
    ViewHolder v;
    // The open has to come before the cut, because a container shorter than its header promises
    // does not open at all.
    ASSERT_EQ(NCScbmOpenFileView(path.c_str(), &v.view, nullptr), NCS_SUCCESS);
    // Row 0 whole, row 1 with its first two bands.
    std::filesystem::resize_file(path, 52 + 3 * kWidth + 2 * kWidth);
    const uint32_t bands[] = {0, 1, 2};
    ASSERT_EQ(NCScbmSetFileView(v.view, 3, bands, 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight), NCS_SUCCESS);
    std::vector<uint8_t> line(3 * kWidth);
    EXPECT_EQ(NCScbmReadViewLineRGB(v.view, line.data()), NCS_SUCCESS);
    // Row 1 needs bytes up to 52 + 222 = 274, but the file now ends at 237, in front of its third
    // band.
    EXPECT_EQ(NCScbmReadViewLineRGB(v.view, line.data()), NCS_FILE_IO_ERROR);
    // The first two bands of row 1 are still there.
    const uint32_t firstTwo[] = {0, 1};
    // Selects row 1 alone, without the band that was cut off. It succeeds because a line needs
    // only the samples of its selected bands.
    ASSERT_EQ(NCScbmSetFileView(v.view, 2, firstTwo, 0, 1, kWidth - 1, 1, kWidth, 1), NCS_SUCCESS);
    uint8_t* lines[2] = {line.data(), line.data() + kWidth};
    EXPECT_EQ(NCScbmReadViewLineBIL(v.view, lines), NCS_SUCCESS);
}

TEST_F(NcsEcwTest, InjectedFailuresDoWhatTheCallsOwnFailuresDo)
{
    const std::string path = container("faults.ecw", false);
    const uint32_t band[] = {0};
    std::vector<uint8_t> line(kWidth);
    uint8_t* lines[1] = {line.data()};

    // The second open fails, the first and third succeed; a failed open leaves nothing.
    hosttest::failNcsCall(hosttest::NcsCall::openFileView, 77, 1, 1);
    // The statuses injected in this test all differ, so a returned value points to the injection
    // it came from.
    ViewHolder first;
    ViewHolder second;
    ViewHolder third;
    EXPECT_EQ(NCScbmOpenFileView(path.c_str(), &first.view, nullptr), NCS_SUCCESS);
    EXPECT_EQ(NCScbmOpenFileView(path.c_str(), &second.view, nullptr), 77);
    EXPECT_EQ(second.view, nullptr);
    EXPECT_EQ(NCScbmOpenFileView(path.c_str(), &third.view, nullptr), NCS_SUCCESS);
    // The first and third views count; the failed open added none.
    EXPECT_EQ(hosttest::openNcsViews(), 2);

    hosttest::failNcsCall(hosttest::NcsCall::getViewFileInfo, 78);
    // Non-null at first, to prove that the failing call clears it. Without a count the injection
    // hits one call, so the next one succeeds.
    NCSFileInfo* record = reinterpret_cast<NCSFileInfo*>(&record);
    EXPECT_EQ(NCScbmGetViewFileInfo(first.view, &record), 78);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(NCScbmGetViewFileInfo(first.view, &record), NCS_SUCCESS);

    // A refused selection leaves no lines; a failed line is not consumed.
    ASSERT_EQ(NCScbmSetFileView(first.view, 1, band, 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight), NCS_SUCCESS);
    hosttest::failNcsCall(hosttest::NcsCall::setFileView, 79);
    EXPECT_EQ(NCScbmSetFileView(first.view, 1, band, 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight), 79);
    // The injected failure also removed the good selection made before it, just as a real refusal
    // does.
    EXPECT_EQ(NCScbmReadViewLineBIL(first.view, lines), NCS_INVALID_PARAMETER);
    ASSERT_EQ(NCScbmSetFileView(first.view, 1, band, 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight), NCS_SUCCESS);
    // A count of -1 keeps the failure going until the faults are cleared, here over three reads.
    hosttest::failNcsCall(hosttest::NcsCall::readViewLineBIL, 80, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(NCScbmReadViewLineBIL(first.view, lines), 80);
    hosttest::clearNcsFaults();
    const std::string gray = magick("", "gray");
    // The selection was not made again, so getting row 0 now proves that the three failed reads
    // did not move the view on.
    EXPECT_EQ(readLines(first.view, kWidth, 1, 1, false), gray.substr(0, kWidth));

    const std::string rgbPath = container("faults-rgb.ecw", true);
    ViewHolder rgb;
    ASSERT_EQ(NCScbmOpenFileView(rgbPath.c_str(), &rgb.view, nullptr), NCS_SUCCESS);
    const uint32_t bands[] = {0, 1, 2};
    ASSERT_EQ(NCScbmSetFileView(rgb.view, 3, bands, 0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight), NCS_SUCCESS);
    std::vector<uint8_t> triplets(3 * kWidth);
    hosttest::failNcsCall(hosttest::NcsCall::readViewLineRGB, 81);
    EXPECT_EQ(NCScbmReadViewLineRGB(rgb.view, triplets.data()), 81);
    // The same holds for RGB lines: after one failed read, the next returns the first 111 bytes,
    // which are row 0.
    EXPECT_EQ(readLines(rgb.view, kWidth, 1, 3, true), magick("", "rgb").substr(0, 3 * kWidth));

    // A failed close reports its status and closes all the same.
    hosttest::failNcsCall(hosttest::NcsCall::closeFileView, 82);
    EXPECT_EQ(NCScbmCloseFileViewEx(third.view, 1), 82);
    // The view is already gone despite the status, so the holder must not close it again.
    third.view = nullptr;
    // The views in first and rgb remain open.
    EXPECT_EQ(hosttest::openNcsViews(), 2);
}

}  // namespace
