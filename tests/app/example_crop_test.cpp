// The main job a new user runs (examples/crop-site.scr): planora opens the site drawing the
// build made (the example TIFF turned by 15 degrees), displays it, crops its image with
// planora-edit, displays it again in the same window, and saves it under a new name. The
// first picture matches ImageMagick's picture of the TIFF, the second ImageMagick's of the
// same TIFF with everything outside the crop shape white, and the saved drawing, opened
// again, shows what the second picture shows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "test_paths.h"
#include "tests/app/affine_reference.h"
#include "tests/app/pillow_png.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWidth = 1600, kHeight = 1200, kDegrees = 15, kScale = 0.25;
constexpr double kWindow[4] = {-320, -12, 1560, 1588};
constexpr char kCrop[] = "IMAGECROP 19 CIRCLE 600,800 450";

using apptest::slurp;

// The image edge point (u, v), v down, of a drawing point, and back.
void toImage(double x, double y, double& u, double& v)
{
    const double c = std::cos(kDegrees * kPi / 180), s = std::sin(kDegrees * kPi / 180);
    u = x * c + y * s;
    v = kHeight - (-x * s + y * c);
}
std::string drawingPoint(double u, double v)
{
    const double c = std::cos(kDegrees * kPi / 180), s = std::sin(kDegrees * kPi / 180);
    char text[64];
    std::snprintf(text, sizeof text, "%.9g,%.9g", u * c - (kHeight - v) * s, u * s + (kHeight - v) * c);
    return text;
}

class ExampleCrop : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"display-tiff.tif", "site.pld"})
            ASSERT_TRUE(PixaTest::runCommand("ln -s '" VEXI_BUILD_DIR "/examples/" + std::string(name) + "' '" +
                                             folder.file(name) + "'"));
    }

    // Runs the script in the test's folder, which must succeed and say nothing on
    // standard error; its standard output.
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

    // Over the window's pixels away from the image's edges, the kept box's edges (left,
    // top, right, bottom in image pixels; the display frames both) and where nearShape
    // says the shape's edge passes (in image pixels), where the two programs' edge pixels
    // differ.
    double psnr(const apptest::Picture& shown, const PixaTest::Bytes& expected, const double* box,
                const std::function<bool(double, double)>& nearShape)
    {
        if (shown.rgb.size() != expected.size())
            return 0;
        return apptest::neighbourPsnr(shown, expected, [&](int x, int y) {
            double u = 0, v = 0;
            placement.unapply(x + 0.5, y + 0.5, u, v);
            return placement.nearEdges(x, y, 2) || (box && placement.nearBox(x, y, 3, box)) || nearShape(u, v);
        });
    }

    PixaTest::TemporaryFolder folder;
    const apptest::AffinePlacement placement{kWidth, kHeight, kDegrees, kScale, kWindow};
};

TEST_F(ExampleCrop, TheJobCropsToADiscInPlaceAndTheSavedDrawingShowsIt)
{
    const PixaTest::Bytes source = PixaTest::readFileBytes(folder.file("display-tiff.tif"));
    const std::string out = run(VEXI_EXAMPLES_DIR "/crop-site.scr");
    EXPECT_NE(out.find("IMAGECROP: done."), std::string::npos) << out;
    EXPECT_NE(out.find("site2.pld saved as version 25."), std::string::npos) << out;

    auto nowhere = [](double, double) { return false; };
    const apptest::Picture view = picture("view.png");
    EXPECT_GT(psnr(view, reference(""), nullptr, nowhere), 30.0);  // the display example's tolerance

    // The disc in the TIFF's pixels; ImageMagick draws about pixel centres, half a pixel in
    // from the edge points.
    double cu = 0, cv = 0;
    toImage(600, 800, cu, cv);
    char disc[96];
    std::snprintf(disc, sizeof disc, "circle %.6f,%.6f %.6f,%.6f", cu - 0.5, cv - 0.5, cu - 0.5 + 450, cv - 0.5);
    const double box[4] = {cu - 450, cv - 450, cu + 450, cv + 450};
    auto nearCircle = [&](double u, double v) { return std::fabs(std::hypot(u - cu, v - cv) - 450) < 8; };
    const apptest::Picture cropped = picture("cropped.png");
    EXPECT_GT(psnr(cropped, reference(disc), box, nearCircle), 30.0);
    // Not the first picture again: what lay around the disc went white.
    EXPECT_LT(psnr(cropped, reference(""), box, nearCircle), 20.0);

    // Opened again the saved drawing shows the crop; the TIFF it came from is unchanged
    // and so is the drawing it was opened from. Cropped again and saved under its own name,
    // its image goes to a file beside the one it was read from, which stays as it was (any
    // drawing may name it).
    const PixaTest::Bytes written = PixaTest::readFileBytes(folder.file("site2-display-tiff.tif"));
    ASSERT_FALSE(written.empty());
    const std::string window = "WINDOW -320,-12 1560,1588";
    std::ofstream(folder.file("reopen.scr"))
        << "APPLOAD VexiIb\nOPEN site2.pld\nDISPLAY reopened.png SCALE 0.25 " << window
        << "\nCMDLOAD planora-edit\nIMAGECROP 19 CIRCLE 600,800 200\nSAVE\nDISPLAY saved.png SCALE 0.25 " << window
        << "\nOPEN site.pld\nDISPLAY original.png SCALE 0.25 " << window << "\nSAVEAS copy.pld\nQUIT\n";
    EXPECT_NE(run(folder.file("reopen.scr")).find("IMAGECROP: done."), std::string::npos);
    EXPECT_EQ(picture("reopened.png").rgb, cropped.rgb);
    EXPECT_EQ(picture("original.png").rgb, view.rgb);
    EXPECT_EQ(PixaTest::readFileBytes(folder.file("display-tiff.tif")), source);
    EXPECT_EQ(PixaTest::readFileBytes(folder.file("site2-display-tiff.tif")), written);
    EXPECT_LT(PixaTest::readFileBytes(folder.file("site2-display-tiff-1.tif")).size(), written.size() / 3);
    // The saved image stays loaded (the run said nothing of a frame shown alone): the
    // smaller disc.
    EXPECT_NE(picture("saved.png").rgb, cropped.rgb);
    // A drawing whose image was not edited is saved without one.
    EXPECT_FALSE(std::filesystem::exists(folder.file("copy-display-tiff.tif")));
}

// The job with rectangles, their corners given in any order: one along the image's own
// axes keeps its pixels in place; one along the drawing's axes is turned with the image
// to lie square in it, and keeps the drawing's pixels in place after the resampling. The
// second job's save replaces the image file the first one wrote.
TEST_F(ExampleCrop, RectanglesKeepTheirPixelsInPlace)
{
    // Columns 300..1099 and rows 300..999 of the TIFF.
    const double box[4] = {300, 300, 1100, 1000};
    auto nearBoxEdge = [&](double u, double v) {
        return std::fmin(std::fmin(std::fabs(u - box[0]), std::fabs(u - box[2])),
                         std::fmin(std::fabs(v - box[1]), std::fabs(v - box[3]))) < 8;
    };
    std::string out = run(jobWith("IMAGECROP 19 RECT " + drawingPoint(1100, 1000) + " " + drawingPoint(300, 300) +
                                  " " + drawingPoint(300, 1000) + " " + drawingPoint(1100, 300)));
    EXPECT_NE(out.find("IMAGECROP: done."), std::string::npos) << out;
    EXPECT_GT(psnr(picture("cropped.png"), reference("rectangle 300,300 1099,999"), box, nearBoxEdge), 30.0);

    // The drawing's 200,300 .. 1000,900, in the TIFF's pixels a turned rectangle.
    const double corners[4][2] = {{200, 300}, {1000, 300}, {1000, 900}, {200, 900}};
    std::string polygon = "polygon";
    double turned[4][2];
    for (int i = 0; i < 4; ++i) {
        toImage(corners[i][0], corners[i][1], turned[i][0], turned[i][1]);
        polygon += " " + std::to_string(turned[i][0] - 0.5) + "," + std::to_string(turned[i][1] - 0.5);
    }
    auto nearTurnedEdge = [&](double u, double v) {
        for (int i = 0; i < 4; ++i) {
            const double* a = turned[i];
            const double* b = turned[(i + 1) % 4];
            const double dx = b[0] - a[0], dy = b[1] - a[1];
            const double t = std::fmax(0, std::fmin(1, ((u - a[0]) * dx + (v - a[1]) * dy) / (dx * dx + dy * dy)));
            if (std::hypot(u - a[0] - t * dx, v - a[1] - t * dy) < 8)
                return true;
        }
        return false;
    };
    out = run(jobWith("IMAGECROP 19 RECT 1000,900 200,300 200,900 1000,300"));
    EXPECT_NE(out.find("IMAGECROP: done."), std::string::npos) << out;
    // Turned twice, by the crop and by the display, the pixels blur more than once turned.
    EXPECT_GT(psnr(picture("cropped.png"), reference(polygon), nullptr, nearTurnedEdge), 24.0);
}

}  // namespace
