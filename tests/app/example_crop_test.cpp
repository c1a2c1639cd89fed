// The main job a new user runs (examples/crop-site.scr): planora opens the site drawing the
// build made, displays it, crops its image with planora-edit and displays it again, and
// saves it under a new name. The first picture matches ImageMagick's picture of the TIFF,
// the second ImageMagick's of the same TIFF with everything outside the crop shape white,
// and the saved drawing, opened again, shows what the second picture shows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "test_paths.h"
#include "tests/app/affine_reference.h"
#include "tests/app/pillow_png.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace {

constexpr double kWidth = 1600, kHeight = 1200, kScale = 0.25;
// The job's window, the first picture's: the image's extents and a picture pixel more.
constexpr char kWindow[] = "WINDOW -4,-4 1604,1204";
constexpr char kCrop[] = "IMAGECROP 19 CIRCLE 800,600 450";

using apptest::slurp;

class ExampleCrop : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"display-tiff.tif", "site.pld"})
            ASSERT_TRUE(PixaTest::runCommand("ln -s '" VEXI_BUILD_DIR "/examples/" + std::string(name) + "' '" +
                                             folder.file(name) + "'"));
    }

    // Runs the script in the test's folder; its standard output, with what it wrote to
    // standard error after it.
    std::string run(const std::string& script)
    {
        const std::string command = "cd '" + folder.path() + "' && " PLANORA_EXE " --script '" + script +
                                    "' > out.txt 2> err.txt";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << slurp(folder.file("err.txt"));
        EXPECT_EQ(slurp(folder.file("err.txt")), "");
        return slurp(folder.file("out.txt"));
    }

    // The job with its crop replaced.
    std::string jobWith(const std::string& crop)
    {
        std::string script = slurp(VEXI_EXAMPLES_DIR "/crop-site.scr");
        const size_t at = script.find(kCrop);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            script.replace(at, std::string(kCrop).size(), crop);
        const std::string file = folder.file("job.scr");
        std::ofstream(file) << script;
        return file;
    }

    // ImageMagick's picture in the job's window of the TIFF, with what lies outside the
    // shape (drawn in the TIFF's pixels, "" for none) white.
    PixaTest::Bytes reference(const std::string& shape)
    {
        std::string source = "'" + folder.file("display-tiff.tif") + "'";
        if (!shape.empty())
            source += " '(' -size 1600x1200 xc:black -fill white -draw '" + shape +
                      "' ')' -alpha off -compose CopyOpacity -composite -compose Over";
        return apptest::imageMagickPicture(source, "", placement, folder.file("reference.rgb"));
    }

    apptest::Picture picture(const std::string& name)
    {
        apptest::Picture read = apptest::readWithPillow(folder.file(name));
        EXPECT_EQ(read.width, placement.width) << name;
        EXPECT_EQ(read.height, placement.height) << name;
        return read;
    }

    // The window's pixels away from the image's edges and from the edge of the kept
    // shape, where the display's frames and the two programs' edge pixels differ.
    double psnr(const apptest::Picture& shown, const PixaTest::Bytes& expected,
                const std::function<bool(double, double)>& nearShapeEdge)
    {
        if (shown.rgb.size() != expected.size())
            return 0;
        return apptest::neighbourPsnr(shown, expected, [&](int x, int y) {
            return placement.nearEdges(x, y, 2) || nearShapeEdge((x + 0.5) / kScale, (y + 0.5) / kScale);
        });
    }

    PixaTest::TemporaryFolder folder;
    const apptest::AffinePlacement placement{kWidth, kHeight, 0, kScale};
};

TEST_F(ExampleCrop, TheJobCropsToADiscInPlaceAndTheSavedDrawingShowsIt)
{
    const PixaTest::Bytes source = PixaTest::readFileBytes(folder.file("display-tiff.tif"));
    const std::string out = run(VEXI_EXAMPLES_DIR "/crop-site.scr");
    EXPECT_NE(out.find("IMAGECROP: done."), std::string::npos) << out;
    EXPECT_NE(out.find("site2.pld saved as version 25."), std::string::npos) << out;

    const apptest::Picture view = picture("view.png");
    EXPECT_GT(psnr(view, reference(""), [](double, double) { return false; }), 30.0);

    // The disc about the drawing's 800,600 is the TIFF's about pixel 799.5,599.5 (pixel
    // centres half a unit in, rows down from the top).
    auto nearCircle = [](double x, double y) { return std::fabs(std::hypot(x - 799.5, y - 599.5) - 450) < 10; };
    const apptest::Picture cropped = picture("cropped.png");
    const PixaTest::Bytes disc = reference("circle 799.5,599.5 1249.5,599.5");
    EXPECT_GT(psnr(cropped, disc, nearCircle), 30.0);
    // Not the first picture again: the corners went white.
    EXPECT_LT(psnr(cropped, reference(""), nearCircle), 20.0);

    // Opened again the saved drawing shows the crop; the TIFF it came from is unchanged.
    std::ofstream(folder.file("reopen.scr"))
        << "APPLOAD VexiIb\nOPEN site2.pld\nDISPLAY reopened.png SCALE 0.25 " << kWindow << "\nQUIT\n";
    run(folder.file("reopen.scr"));
    EXPECT_EQ(picture("reopened.png").rgb, cropped.rgb);
    EXPECT_EQ(PixaTest::readFileBytes(folder.file("display-tiff.tif")), source);
    std::ofstream(folder.file("original.scr"))
        << "APPLOAD VexiIb\nOPEN site.pld\nDISPLAY original.png SCALE 0.25\nQUIT\n";
    run(folder.file("original.scr"));
    EXPECT_EQ(picture("original.png").rgb, view.rgb);
}

// The same job with a rectangle: given by its corners in any order, it keeps the pixels
// inside it in place.
TEST_F(ExampleCrop, ARectangleKeepsItsPixelsInPlace)
{
    // The drawing's 300,200 .. 1100,900 is the TIFF's columns 300..1099, rows 300..999.
    const std::string out = run(jobWith("IMAGECROP 19 RECT 1100,900 300,200 300,900 1100,200"));
    EXPECT_NE(out.find("IMAGECROP: done."), std::string::npos) << out;
    auto nearRectangle = [](double x, double y) {
        const bool inX = x > 290 && x < 1110, inY = y > 290 && y < 1010;
        return (inY && (std::fabs(x - 300) < 10 || std::fabs(x - 1100) < 10)) ||
               (inX && (std::fabs(y - 300) < 10 || std::fabs(y - 1000) < 10));
    };
    EXPECT_GT(psnr(picture("cropped.png"), reference("rectangle 300,300 1099,999"), nearRectangle), 30.0);
}

}  // namespace
