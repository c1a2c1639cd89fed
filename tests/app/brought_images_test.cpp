// The images a drawing brings into another, inserted (INSERT) or bound (XREF BIND), and
// those of the references nested in it once bound in turn: from the host's folder and from
// others, each shows its own picture, just brought, saved and opened again, whatever images
// of the same name the host holds and whatever files of the same name its folder holds.
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/drdb/dictionary.h"
#include "host/drdb/drawing_file.h"
#include "host/drpxsobj/raster_image_def.h"
#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using apptest::Outcome;
using apptest::Picture;

// Where a picture's image lies in the drawing, its lower left corner, one unit a pixel.
struct Placed {
    const char* file;
    int x, y;
};

class BroughtImages : public apptest::Planora {
protected:
    // Every picture 40 x 24, each another. The host's folder holds other/rgb.png (gray) and
    // img.tif; same.pld beside it names pics/rgb.png; site/site.pld names rgb.png beside it;
    // sub/y.pld names img.tif beside it and refers to sub/deeper/z.pld (at 50,0), which
    // names rgb.png beside it. The images of the drawings brought in are keyed rgb or img,
    // as the host's are.
    void SetUp() override
    {
        for (const char* made : {"other", "pics", "site", "sub", "sub/deeper"})
            std::filesystem::create_directory(folder.file(made));
        ASSERT_TRUE(picture("gradient:white-black -colorspace Gray", "other/rgb.png"));
        ASSERT_TRUE(picture("xc:yellow -fill purple -draw 'rectangle 2,2 8,8' -type TrueColor", "img.tif"));
        ASSERT_TRUE(picture("gradient:red-blue -type TrueColor", "pics/rgb.png"));
        ASSERT_TRUE(picture("gradient:green-orange -type TrueColor", "site/rgb.png"));
        ASSERT_TRUE(picture("xc:cyan -fill red -draw 'circle 20,12 25,12' -type TrueColor", "sub/img.tif"));
        ASSERT_TRUE(picture("gradient:navy-pink -type TrueColor", "sub/deeper/rgb.png"));
        for (const auto& [where, script] : {
                 std::pair<std::string, std::string>{"", "IMAGEATTACH pics/rgb.png 0,0\nSAVEAS same.pld\n"},
                 {"cd site &&", "IMAGEATTACH rgb.png 0,0\nSAVEAS site.pld\n"},
                 {"cd sub/deeper &&", "IMAGEATTACH rgb.png 0,0\nSAVEAS z.pld\n"},
                 {"cd sub &&", "IMAGEATTACH img.tif 0,0\nXREF ATTACH deeper/z.pld 50,0\nSAVEAS y.pld\n"},
             }) {
            const Outcome made = run("", std::string(kEnabler) + "IMAGEFRAME 0\n" + script, where);
            ASSERT_EQ(made.status, 0) << made.err;
        }
    }
    bool picture(const std::string& picture, const std::string& file)
    {
        return PixaTest::runCommand("/usr/bin/convert -size 40x24 " + picture + " -depth 8 '" + folder.file(file) +
                                    "'");
    }

    // Whether the display of WINDOW 0,0 100,90 at one unit a pixel shows each picture,
    // pixel for pixel as Pillow reads its file, where it was placed.
    ::testing::AssertionResult shows(const std::string& png, const std::vector<Placed>& placed)
    {
        const Picture shown = apptest::readWithPillow(folder.file(png));
        if (shown.width != 100 || shown.height != 90)
            return ::testing::AssertionFailure() << png << " is " << shown.width << " x " << shown.height;
        std::string differ;
        for (const Placed& image : placed) {
            const Picture own = apptest::readWithPillow(folder.file(image.file));
            int pixels = 0;
            for (int y = 0; y < own.height; ++y)
                for (int x = 0; x < own.width; ++x)
                    pixels += !std::equal(own.at(x, y), own.at(x, y) + 3,
                                          shown.at(image.x + x, 90 - image.y - own.height + y));
            if (pixels || own.width == 0)
                differ += " " + std::to_string(pixels) + " of " + image.file + " at " + std::to_string(image.x) +
                          "," + std::to_string(image.y) + ";";
        }
        if (!differ.empty())
            return ::testing::AssertionFailure() << png << ": pixels differ:" << differ;
        return ::testing::AssertionSuccess();
    }

    // The keys of the image dictionary of the drawing file.
    std::set<std::string> imageKeys(const std::string& file)
    {
        std::set<std::string> keys;
        DrDbDatabase* read = nullptr;
        if (drdbReadDrawingFile(read, folder.file(file).c_str()) != Drft::eOk)
            return keys;
        const std::unique_ptr<DrDbDatabase> db(read);
        DrDbObject* object = nullptr;
        if (drdbOpenDrDbObject(object, DrDbRasterImageDef::imageDictionary(db.get()), DrDbDictionary::desc(),
                               DrDb::kForRead) != Drft::eOk)
            return keys;
        std::unique_ptr<DrDbDictionaryIterator> it(static_cast<DrDbDictionary*>(object)->newIterator());
        for (; !it->done(); it->next())
            keys.insert(it->name());
        object->close();
        return keys;
    }

    static constexpr char kEnabler[] = "APPLOAD VexiPixaDefImp\n";
    static constexpr char kWindow[] = " WINDOW 0,0 100,90\n";
};

// The host holds an rgb and an img of its own; same.pld comes at 0,30, site.pld at 50,30,
// y.pld at 0,60 with z.pld at 50,60. Each brought definition naming another file than the
// one of its key gets a key of its own.
TEST_F(BroughtImages, EachShowsItsOwnPictureBroughtSavedAndOpened)
{
    const std::vector<Placed> host = {{"other/rgb.png", 0, 0}, {"img.tif", 50, 0}};
    std::vector<Placed> all = host;
    all.insert(all.end(), {{"pics/rgb.png", 0, 30}, {"site/rgb.png", 50, 30}, {"sub/img.tif", 0, 60},
                           {"sub/deeper/rgb.png", 50, 60}});
    const struct {
        const char* name;
        std::string bring;
        const char* nested;  // the nested reference's block once its drawing is brought
    } cases[] = {
        {"inserted", "INSERT same.pld 0,30\nINSERT site/site.pld 50,30\nINSERT sub/y.pld 0,60\n", "z"},
        {"bound",
         "XREF ATTACH same.pld 0,30\nXREF ATTACH site/site.pld 50,30\nXREF ATTACH sub/y.pld 0,60\n"
         "XREF BIND same\nXREF BIND site\nXREF BIND y\n",
         "y$0$z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = std::string(c.name) + ".pld";
        Outcome r = run("", std::string(kEnabler) + "IMAGEFRAME 0\nIMAGEATTACH other/rgb.png 0,0\n"
                                                    "IMAGEATTACH img.tif 50,0\n" +
                                c.bring + "DISPLAY brought.png" + kWindow + "XREF BIND " + c.nested +
                                "\nDISPLAY nested.png" + kWindow + "SAVEAS " + saved + "\nQUIT\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(shows("brought.png", all));
        EXPECT_TRUE(shows("nested.png", all));
        EXPECT_EQ(imageKeys(saved), (std::set<std::string>{"img", "img_2", "rgb", "rgb_2", "rgb_3", "rgb_4"}));

        r = run("", std::string(kEnabler) + "OPEN " + saved + "\nDISPLAY opened.png" + kWindow + "QUIT\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(shows("opened.png", all));
    }
}

// Definitions naming one file are one: the host's image of site/rgb.png and the site's
// inserted twice and bound. One the host changed and has not written shows another
// picture than its file: the site's image is not it.
TEST_F(BroughtImages, DefinitionsOfOneFileAreOneUntilOneIsEdited)
{
    Outcome r = run("", std::string(kEnabler) + "IMAGEFRAME 0\nIMAGEATTACH site/rgb.png 0,0\n"
                                                "INSERT site/site.pld 50,0\nINSERT site/site.pld 0,30\n"
                                                "XREF ATTACH site/site.pld 50,30\nXREF BIND site\n"
                                                "DISPLAY shared.png" +
                        kWindow + "SAVEAS shared.pld\nQUIT\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(shows("shared.png", {{"site/rgb.png", 0, 0}, {"site/rgb.png", 50, 0}, {"site/rgb.png", 0, 30},
                                     {"site/rgb.png", 50, 30}}));
    EXPECT_EQ(imageKeys("shared.pld"), std::set<std::string>{"rgb"});

    r = run("", "APPLOAD VexiIb\nIMAGEATTACH site/rgb.png 0,0\nCMDLOAD planora-edit\nIMAGERUB 19 CIRCLE 20,12 6\n"
                "IMAGEFRAME 0\nINSERT site/site.pld 50,0\nDISPLAY edited.png" +
                    std::string(kWindow) + "QUIT DISCARD\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(shows("edited.png", {{"site/rgb.png", 50, 0}}));
    EXPECT_FALSE(shows("edited.png", {{"site/rgb.png", 0, 0}})) << "the host's image is rubbed";
}

}  // namespace
