// planora-edit's words: keywords in any case, pens and rings to the drawing's scale, and
// points or objects that are wrong.
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Planora;

class EditWords : public Planora {
protected:
    void SetUp() override
    {
        // 40 x 30 pixels of red, attached at the origin one unit a pixel: handle 19.
        ASSERT_TRUE(PixaTest::runCommand("/usr/bin/convert -size 40x30 xc:red -type TrueColor -depth 8 '" +
                                         folder.file("red.tif") + "'"));
    }
    static std::string attached() { return "APPLOAD VexiIb\nIMAGEATTACH red.tif 0,0 1\nCMDLOAD planora-edit\n"; }
};

// A line 4 units wide and a ring from 2 to 6 units about its centre, their keywords in
// lower case: white a unit and a half off the line and five units from the ring's centre,
// red a unit from that centre.
TEST_F(EditWords, KeywordsInAnyCaseAndShapesToScale)
{
    writeFile("rub.scr", attached() + "IMAGERUB 19 width 4 line 5,20 35,20\nIMAGERUB 19 Ring 20,8 2 6\n"
                                      "IMAGEFRAME 0\nDISPLAY rub.png WINDOW 0,0 40,30\nQUIT DISCARD\n");
    const Outcome r = run("--script rub.scr");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("answered"), std::string::npos) << r.out;
    const apptest::Picture picture = apptest::readWithPillow(folder.file("rub.png"));
    ASSERT_EQ(picture.width, 40);
    // Picture row j shows the drawing's y from 30 - j down.
    const struct {
        double x, y;
        bool white;
    } probes[] = {{20.5, 21.5, true}, {20.5, 18.5, true}, {20.5, 23.5, false},
                  {25.5, 8.5, true},  {20.5, 3.5, true},  {20.5, 8.5, false}};
    for (const auto& p : probes) {
        const std::uint8_t* pixel = picture.at(int(p.x), int(30 - p.y));
        const bool isWhite = pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
        EXPECT_EQ(isWhite, p.white) << p.x << "," << p.y;
    }
}

TEST_F(EditWords, WrongPointsStopTheScriptAndNoImageGetsNoEdit)
{
    writeFile("point.scr", attached() + "IMAGERUB 19 POLYGON 0,0 10,0 x 10,10\n");
    const Outcome bad = run("--script point.scr");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("usage: IMAGERUB handle"), std::string::npos) << bad.err;

    // Handle 1 is an object of the drawing, but no image: a level or index is refused as
    // for an image the module cannot find.
    writeFile("object.scr", attached() + "IMAGETRANSPARENCY 1 7\nQUIT DISCARD\n");
    const Outcome object = run("--script object.scr");
    EXPECT_EQ(object.status, 1) << object.err;
    EXPECT_EQ(object.err, "planora: IMAGETRANSPARENCY: the module answered -44 (eImageNotFound)\n");
    EXPECT_EQ(object.out.find("Command: QUIT"), std::string::npos) << object.out;
}

}  // namespace
