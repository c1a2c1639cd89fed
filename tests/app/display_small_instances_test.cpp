// A block holding an image, placed hundreds of times so small that each instance covers no
// more than one pixel's centre: every renderer colours that pixel from the image's rows
// under it (the engine blending the two rows around it, the others taking the nearest), and
// planora reads the image's file about once for the whole picture, not once an instance.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/drdb/drawing_file.h"
#include "host/drdb/entity.h"
#include "host/drdb/symbol_tables.h"
#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"
#include "tests/support/drawing_tables.h"

namespace {

using apptest::Outcome;

// The image: 60 x 400, each row of one colour, next rows far apart in every channel; small
// enough to be read whole when attached.
constexpr int kWidth = 60, kHeight = 400;
int level(int row, int channel)
{
    const int steps[3] = {37, 53, 101};
    return (row * steps[channel] + 40 * channel) % 256;
}

// One pixel a thousand drawing units; the picture is one row of pixels, pixel i centred on
// (500 + 1000 i, 500).
constexpr double kScale = 0.001;
constexpr int kInstances = 200;

// The image row under instance i's pixel centre: a row and three tenths, so that no
// sampling rounds half-way.
double rowUnderCentre(int i) { return (i * 217 + 11) % (kHeight - 2) + 0.3; }

class DisplaySmallInstances : public apptest::Planora {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PixaTest::runCommand(
            "cd '" + folder.path() +
            "' && /usr/bin/python3 -c \"from PIL import Image\n"
            "im = Image.new('RGB', (" + std::to_string(kWidth) + ", " + std::to_string(kHeight) + "))\n"
            "im.putdata([((y * 37) % 256, (y * 53 + 40) % 256, (y * 101 + 80) % 256) for y in range(" +
            std::to_string(kHeight) + ") for x in range(" + std::to_string(kWidth) + ")])\n"
            "im.save('img.tif')\""));
        // The image in block "one" (its lower-left corner at the block's origin, a unit a
        // pixel), which model space refers to once.
        const Outcome made = run("", "APPLOAD VexiIb\nIMAGEATTACH img.tif 0,0 1\nSAVEAS one.pld\nNEW\n"
                                     "XREF ATTACH one.pld 0,-5000\nXREF BIND one\nSAVEAS base.pld\nQUIT\n");
        ASSERT_EQ(made.status, 0) << made.err;
        DrDbDatabase* read = nullptr;
        ASSERT_EQ(drdbReadDrawingFile(read, folder.file("base.pld").c_str()), Drft::eOk);
        std::unique_ptr<DrDbDatabase> db(read);
        const DrDbObjectId one = testdrawing::block(*db, "one");
        const DrDbObjectId space = testdrawing::block(*db, kDrDbModelSpace);
        for (int i = 0; i < kInstances; ++i) {
            // The centre lands a quarter pixel and a half from the image's left edge, on the
            // row wanted (rows counted from the top edge, pixel centres on whole numbers).
            const double x = 500 + 1000.0 * i - 30.25, y = 500 - (kHeight - 0.5 - rowUnderCentre(i));
            testdrawing::append(space, new DrDbBlockReference({x, y, 0}, one));
        }
        ASSERT_EQ(drdbSaveDrawing(db.get(), folder.file("many.pld").c_str()), Drft::eOk);
    }

    static std::string window() { return " WINDOW 0,0 " + std::to_string(kInstances * 1000) + ",1000 SCALE 0.001"; }

    // The bytes a run of the script read (the kernel's count).
    unsigned long long bytesRead(const std::string& script)
    {
        const std::string log = folder.file("read.txt");
        std::filesystem::remove(log);
        const Outcome r =
            run("", "APPLOAD VexiIb\nOPEN many.pld\nIMAGEFRAME 0\n" + script + "QUIT DISCARD\n",
                "env LD_PRELOAD='" PLANORA_FS_RULES "' ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" "
                "VEXI_TEST_READ_LOG='" + log + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        return std::strtoull(apptest::slurp(log).c_str(), nullptr, 10);
    }
};

TEST_F(DisplaySmallInstances, EachColoursItsPixelAndTheFileIsReadOnce)
{
    const unsigned long long opened = bytesRead("");
    const unsigned long long fileBytes = std::filesystem::file_size(folder.file("img.tif"));
    // The row each way takes: the nearest; the two around the centre, blended (the engine's
    // smoothing); or the row half a pixel below the centre (the enabler's smoothing painter
    // places outputs under three pixels by the frame's outer edge, not its pixel centres).
    enum class Takes { nearest, blend, halfBelow };
    const struct {
        const char* how;
        Takes takes;
    } ways[] = {{"", Takes::halfBelow}, {" QUICK", Takes::nearest}, {" ENGINE", Takes::blend},
                {" ENGINE QUICK", Takes::nearest}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        const unsigned long long shown = bytesRead("DISPLAY out.png" + window() + way.how + "\n");
        // Runs differ by a few hundred bytes that the loader reads.
        EXPECT_LE(shown, opened + fileBytes + (64 << 10)) << fileBytes << " bytes in the image's file";
        const apptest::Picture picture = apptest::readWithPillow(folder.file("out.png"));
        ASSERT_EQ(picture.width, kInstances);
        ASSERT_EQ(picture.height, 1);
        for (int i = 0; i < kInstances; ++i) {
            const double row = rowUnderCentre(i);
            const int above = int(std::floor(row));
            const double below = row - above;
            for (int c = 0; c < 3; ++c) {
                const int have = picture.at(i, 0)[c];
                if (way.takes == Takes::blend)
                    EXPECT_NEAR(have, (1 - below) * level(above, c) + below * level(above + 1, c), 1) << i << ", " << c;
                else
                    EXPECT_EQ(have, level(int(std::floor(row + (way.takes == Takes::nearest ? 0.5 : 1))), c))
                        << i << ", " << c;
            }
        }
    }
}

}  // namespace
