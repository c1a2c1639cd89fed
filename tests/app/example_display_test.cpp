// The example a new user runs: planora loads the object enabler, attaches the build's tiled
// TIFF turned by 15 degrees and displays it at a quarter of its size. The picture matches
// ImageMagick's affine distortion of the same TIFF laid over white, filtered and, for a
// QUICK display, point-sampled.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "test_paths.h"
#include "tests/app/affine_reference.h"
#include "tests/app/pillow_png.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace {

constexpr double kWidth = 1600, kHeight = 1200, kDegrees = 15, kScale = 0.25;

using apptest::slurp;

struct Placement : apptest::AffinePlacement {
    Placement() : AffinePlacement(kWidth, kHeight, kDegrees, kScale) {}
};

class ExampleDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PixaTest::runCommand("ln -s '" VEXI_BUILD_DIR "/examples/display-tiff.tif' '" +
                                         folder.file("display-tiff.tif") + "'"));
    }

    // Runs a script in the test's folder; its standard error.
    std::string run(const std::string& script)
    {
        const std::string command = "cd '" + folder.path() + "' && " PLANORA_EXE " --script '" + script +
                                    "' > out.txt 2> err.txt";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << slurp(folder.file("out.txt"));
        return slurp(folder.file("err.txt"));
    }

    // ImageMagick's picture of the TIFF in the display's place, over white.
    PixaTest::Bytes reference(const std::string& filter, const Placement& at)
    {
        return apptest::imageMagickPicture("'" + folder.file("display-tiff.tif") + "'", filter, at,
                                           folder.file("reference.rgb"));
    }

    // Leaving out the frame the display draws along the image's edges.
    static double psnr(const apptest::Picture& picture, const PixaTest::Bytes& expected, const Placement& at)
    {
        return apptest::neighbourPsnr(picture, expected, [&](int x, int y) { return at.nearEdges(x, y, 2); });
    }

    PixaTest::TemporaryFolder folder;
};

TEST_F(ExampleDisplay, TheTurnedTiffMatchesImageMagicksAffineDistortion)
{
    const Placement at;
    EXPECT_EQ(run(VEXI_EXAMPLES_DIR "/display-tiff.scr"), "");
    apptest::Picture picture = apptest::readWithPillow(folder.file("display-tiff.png"));
    ASSERT_EQ(picture.width, at.width);
    ASSERT_EQ(picture.height, at.height);
    const PixaTest::Bytes expected = reference("", at);
    ASSERT_EQ(expected.size(), picture.rgb.size());
    // The display resamples with a Bell kernel, ImageMagick's distortion with its own
    // elliptical filter: they agree closely, not exactly (some 33 dB).
    EXPECT_GT(psnr(picture, expected, at), 30.0);

    // A QUICK display samples the nearest pixel, as ImageMagick's point filter does; the
    // two round a few sample positions on the grid's edges differently.
    std::string script = slurp(VEXI_EXAMPLES_DIR "/display-tiff.scr");
    const std::string display = "DISPLAY display-tiff.png SCALE 0.25";
    ASSERT_NE(script.find(display), std::string::npos);
    script.replace(script.find(display), display.size(), "DISPLAY quick.png SCALE 0.25 QUICK");
    std::ofstream(folder.file("quick.scr")) << script;
    EXPECT_EQ(run(folder.file("quick.scr")), "");
    apptest::Picture quick = apptest::readWithPillow(folder.file("quick.png"));
    ASSERT_EQ(quick.width, at.width);
    ASSERT_EQ(quick.height, at.height);
    const PixaTest::Bytes point = reference("-filter Point", at);
    EXPECT_GT(psnr(quick, point, at), 22.0);  // some 25 dB
    // Quick and filtered pictures are not the same picture: sampling makes no new colours.
    EXPECT_NE(quick.rgb, picture.rgb);
    auto colours = [](const apptest::Picture& p) {
        std::set<std::uint32_t> seen;
        for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
            seen.insert(std::uint32_t(p.rgb[i]) << 16 | std::uint32_t(p.rgb[i + 1]) << 8 | p.rgb[i + 2]);
        return seen.size();
    };
    EXPECT_LT(colours(quick), colours(picture));
}

}  // namespace
