// The raster objects and helpers: the image dictionary and free names, clip boundaries and
// their filing, the image-support helpers with their fixed buffers, raster variables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/drdb/dictionary.h"
#include "host/drdb/filer.h"
#include "host/drpxsobj/clip_bndy.h"
#include "host/drpxsobj/pxs_utils.h"
#include "tests/hostraster/raster_fixture.h"

namespace {

using rastertest::RasterTest;

// The database, the open helper and addDefinition used below come from RasterTest.
class Objects : public RasterTest {};

TEST_F(Objects, ImageDictionaryIsMadeOnceUnderItsName)
{
    // Looking the dictionary up does not create it: before the first createImageDictionary the id
    // is null.
    EXPECT_TRUE(DrDbRasterImageDef::imageDictionary(db.get()).isNull());
    DrDbObjectId first, second;
    ASSERT_EQ(DrDbRasterImageDef::createImageDictionary(db.get(), first), Drft::eOk);
    // A second creation succeeds and gives back the existing id, so callers need not check for the
    // dictionary first.
    ASSERT_EQ(DrDbRasterImageDef::createImageDictionary(db.get(), second), Drft::eOk);
    EXPECT_EQ(first, second);
    EXPECT_EQ(DrDbRasterImageDef::imageDictionary(db.get()), first);
    auto* named = open<DrDbDictionary>(db->namedObjectsDictionaryId(), DrDb::kForRead);
    DrDbObjectId found;
    EXPECT_EQ(named->getAt("DR_IMAGE_DICT", found), Drft::eOk);
    named->close();
    EXPECT_EQ(found, first);
    EXPECT_EQ(DrDbRasterImageDef::createImageDictionary(nullptr, found), Drft::eNoDatabase);
}

TEST_F(Objects, SuggestedNamesAreFreeBaseNames)
{
    // With site and site_2 both taken, the first free name for a key ending in site.tif is site_3.
    addDefinition("site");
    addDefinition("site_2");
    auto* dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForRead);
    // The key is cut after its last slash of either kind and loses only its last extension, so
    // park.v2.tif gives park.v2. Where nothing is left, as for "folder/" or ".tif", the name is
    // BADFILENAME.
    struct Case {
        const char* key;
        const char* name;
    } cases[] = {
        {"/maps/site.tif", "site_3"}, {"C:\\maps\\park.v2.tif", "park.v2"}, {"maps/river", "river"},
        {"folder/", "BADFILENAME"},   {".tif", "BADFILENAME"},              {"", "BADFILENAME"},
        {nullptr, "BADFILENAME"},     {"a\\b/c.png", "c"},
    };
    for (const Case& c : cases) {
        char name[260];
        ASSERT_EQ(DrDbRasterImageDef::suggestName(dictionary, c.key, name, sizeof name), Drft::eOk) << c.name;
        EXPECT_STREQ(name, c.name);
    }
    // The forced failure still answers eOk; only the name BADFILENAME tells it apart from a normal
    // suggestion.
    hosttest::failSuggestName();
    char name[260];
    EXPECT_EQ(DrDbRasterImageDef::suggestName(dictionary, "new.tif", name), Drft::eOk);
    EXPECT_STREQ(name, "BADFILENAME");
    dictionary->close();
}

TEST_F(Objects, SuggestedNamesStayWithinTheBuffer)
{
    const std::string longKey = "/maps/" + std::string(300, 'x') + ".tif";
    char name[260];
    // Filled with a visible character, so the empty string expected below can only have been
    // written by the call. The base name of 300 characters cannot fit in 260 bytes and is refused,
    // not cut short.
    std::memset(name, '#', sizeof name);
    EXPECT_EQ(DrDbRasterImageDef::suggestName(nullptr, longKey.c_str(), name, sizeof name), Drft::eInvalidInput);
    EXPECT_STREQ(name, "");
    // Five bytes hold four characters and the terminator: abcde needs six and is refused, abcd
    // fits exactly.
    char small[5];
    EXPECT_EQ(DrDbRasterImageDef::suggestName(nullptr, "/a/abcde.tif", small, sizeof small), Drft::eInvalidInput);
    EXPECT_EQ(DrDbRasterImageDef::suggestName(nullptr, "/a/abcd.tif", small, sizeof small), Drft::eOk);
    EXPECT_STREQ(small, "abcd");
    // Size 0 leaves no room even for a terminator, so a name of one character is refused too.
    EXPECT_EQ(DrDbRasterImageDef::suggestName(nullptr, "x.tif", small, 0), Drft::eInvalidInput);
}

TEST_F(Objects, ClipBoundaryShapes)
{
    ClipBndy clip;
    // The rectangle spans 639.5 + 0.5 = 640 by 480 units. It is kept as a closed outline of five
    // points: index 2 is the high corner and index 4 repeats index 0.
    ASSERT_EQ(clip.setRectangle({-0.5, -0.5}, {639.5, 479.5}), Drft::eOk);
    EXPECT_EQ(clip.type(), ClipBndy::kRect);
    ASSERT_EQ(clip.points().length(), 5);
    EXPECT_EQ(clip.points()[2], DrGePoint2d(639.5, 479.5));
    EXPECT_EQ(clip.points()[4], clip.points()[0]);
    // From x 1 to x 1 the rectangle has no width and is refused. The extent read next still shows
    // the earlier rectangle.
    EXPECT_EQ(clip.setRectangle({1, 1}, {1, 5}), Drft::eInvalidInput);
    DrGePoint2d low, high;
    ASSERT_EQ(clip.getExtent(low, high), Drft::eOk);
    EXPECT_EQ(high, DrGePoint2d(639.5, 479.5));
    EXPECT_EQ(clip.setType(3), Drft::eInvalidInput);
    DrArray<DrGePoint2d> triangle;
    // Two points enclose no area and are refused. The two appended after that make a triangle
    // closed by its own first point.
    triangle.append({0, 0});
    triangle.append({10, 0});
    EXPECT_EQ(clip.setBoundary(triangle), Drft::eInvalidInput);
    triangle.append({0, 10});
    triangle.append({0, 0});
    ASSERT_EQ(clip.setBoundary(triangle), Drft::eOk);
    ASSERT_EQ(clip.setType(ClipBndy::kPoly), Drft::eOk);
    // The triangle's long side runs along x + y = 10 and just touches the corner (5, 5). The
    // trimming square therefore lies wholly inside, and the result has exactly its extent.
    ASSERT_EQ(clip.trimToRect({0, 0}, {5, 5}), Drft::eOk);
    ASSERT_EQ(clip.getExtent(low, high), Drft::eOk);
    EXPECT_EQ(low, DrGePoint2d(0, 0));
    EXPECT_EQ(high, DrGePoint2d(5, 5));
    // This rectangle starts at 20 while the boundary ends at 5, so nothing would remain of it.
    EXPECT_EQ(clip.trimToRect({20, 20}, {30, 30}), Drft::eInvalidInput);
    EXPECT_EQ(clip.getExtent(low, high), Drft::eOk) << "a failed trim keeps the boundary";
}

TEST_F(Objects, ClipBoundaryFilesBothWays)
{
    ClipBndy clip;
    DrArray<DrGePoint2d> points;
    for (DrGePoint2d p : {DrGePoint2d(0, 0), DrGePoint2d(8, 1), DrGePoint2d(4, 9), DrGePoint2d(0, 0)})
        points.append(p);
    clip.setBoundary(points);
    clip.setType(ClipBndy::kPoly);

    DrDbDwgMemoryFiler dwg(DrDb::kFileFiler);
    ASSERT_EQ(clip.dwgOutFields(&dwg), Drft::eOk);
    ClipBndy fromDwg;
    ASSERT_EQ(fromDwg.dwgInFields(&dwg), Drft::eOk);
    EXPECT_EQ(fromDwg.type(), ClipBndy::kPoly);
    EXPECT_TRUE(fromDwg.points() == points);

    DrDbDxfMemoryFiler dxf;
    ASSERT_EQ(clip.dxfOutFields(&dxf), Drft::eOk);
    // Reading starts from the first group again.
    dxf.rewind();
    ClipBndy fromDxf;
    ASSERT_EQ(fromDxf.dxfInFields(&dxf), Drft::eOk);
    EXPECT_TRUE(fromDxf.points() == points);

    // A count larger than the stream holds fails at the stream's end, nothing changed.
    DrDbDwgMemoryFiler lying(DrDb::kFileFiler);
    lying.writeInt16(2);
    // Announces 4294967295 points while only one follows, so the read has to fail on missing data
    // and not on the count itself.
    lying.writeUInt32(0xFFFFFFFFu);
    lying.writePoint2d({1, 1});
    lying.rewind();
    EXPECT_EQ(fromDwg.dwgInFields(&lying), Drft::eFilerError);
    // fromDwg still holds the boundary of the first read, so points or a count taken over from the
    // broken record would show here.
    EXPECT_TRUE(fromDwg.points() == points);
}

TEST_F(Objects, TransferFileCopiesLocalNamesWithinTheBuffer)
{
    char local[260];
    // 20000 is the answer for success; a local name is handed back as it is.
    EXPECT_EQ(PXSUtils::TransferFile("/maps/site.tif", local), 20000);
    EXPECT_STREQ(local, "/maps/site.tif");
    EXPECT_EQ(PXSUtils::TransferFile("file:///maps/site.tif", local), 20000);
    EXPECT_STREQ(local, "/maps/site.tif");
    // A remote name is not fetched: the answer is 72 and the buffer is emptied, so no earlier path
    // is left to be used by mistake.
    EXPECT_EQ(PXSUtils::TransferFile("http://example.invalid/site.tif", local), 72);
    EXPECT_STREQ(local, "");
    // One slash and 259 letters make 260 characters, which with the terminator is one byte more
    // than the buffer holds. The name one letter shorter, tried below, fills it exactly.
    const std::string longName = "/" + std::string(259, 'n');
    std::memset(local, '#', sizeof local);
    EXPECT_EQ(PXSUtils::TransferFile(longName.c_str(), local), 72);
    EXPECT_STREQ(local, "");
    const std::string fits = "/" + std::string(258, 'n');
    EXPECT_EQ(PXSUtils::TransferFile(fits.c_str(), local), 20000);
    EXPECT_EQ(std::strlen(local), 259u);
    // The code set here comes back from TransferFile unchanged.
    hosttest::failTransfer(20013);
    EXPECT_EQ(PXSUtils::TransferFile("/maps/site.tif", local), 20013);
    // A null source has its own answer, 3, distinct from the 72 of a name that cannot be
    // transferred.
    EXPECT_EQ(PXSUtils::TransferFile(nullptr, local), 3);
}

TEST_F(Objects, ExtensionsAndUnitNamesFitTheCallersBuffers)
{
    // The function is given no length, so callers rely on its result staying within 1024 bytes,
    // terminator included.
    char extensions[1024];
    ASSERT_TRUE(PXSUtils::getImageFileExtensions(extensions));
    EXPECT_NE(std::strstr(extensions, "tif"), nullptr);
    EXPECT_NE(std::strstr(extensions, "png"), nullptr);
    EXPECT_LT(std::strlen(extensions), 1024u);
    EXPECT_FALSE(PXSUtils::getImageFileExtensions(nullptr));

    char unit[128];
    struct Case {
        int code;
        const char* name;
    } cases[] = {{1, "Millimeter"}, {2, "Centimeter"}, {3, "Meter"}, {5, "Inch"}, {6, "Foot"}, {19, "Light Year"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(PXSUtils::getUserScaleText(unit, c.code)) << c.code;
        EXPECT_STREQ(unit, c.name);
    }
    // The buffer still holds "Light Year" from the last case. An unknown code answers false and
    // also clears it, so no stale unit name remains.
    EXPECT_FALSE(PXSUtils::getUserScaleText(unit, 21));
    EXPECT_STREQ(unit, "");
    // Without a user scale, unit -1 names nothing.
    EXPECT_EQ(PXSUtils::userScale(), 0);
    EXPECT_FALSE(PXSUtils::getUserScaleText(unit, -1));
    // Called without a database, this opens the variables of the working database.
    DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForWrite);
    ASSERT_TRUE(variables);
    EXPECT_EQ(variables->setUserScale(DrDbRasterImageDef::kFoot), Drft::eOk);
    variables->close();
    // kFoot is 6, the code listed for Foot above. Unit -1 stands for this stored scale and now
    // resolves to the same name.
    EXPECT_EQ(PXSUtils::userScale(), 6);
    ASSERT_TRUE(PXSUtils::getUserScaleText(unit, -1));
    EXPECT_STREQ(unit, "Foot");

    double factor = 0;
    // The factor says how many of the second unit make one of the first: 12 inches to a foot.
    ASSERT_TRUE(PXSUtils::convertUnits("Foot", "Inch", factor));
    EXPECT_DOUBLE_EQ(factor, 12);
    // Here the unit is spelled with an underscore, while getUserScaleText writes "Light Year" with
    // a space. The factor is the speed of light, 299792458 m/s, times the 31557600 seconds of a
    // Julian year.
    ASSERT_TRUE(PXSUtils::convertUnits("Light_Year", "Meter", factor));
    EXPECT_DOUBLE_EQ(factor, 9.4607304725808e15);
    EXPECT_FALSE(PXSUtils::convertUnits("Furlong", "Inch", factor));
}

TEST_F(Objects, RasterVariablesKeepTheirSettings)
{
    DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForWrite, db.get());
    ASSERT_TRUE(variables);
    EXPECT_EQ(variables->imageFrame(), DrDbRasterVariables::kImageFrameAbove);
    EXPECT_EQ(variables->imageQuality(), DrDbRasterVariables::kImageQualityHigh);
    EXPECT_EQ(variables->setImageFrame(DrDbRasterVariables::kImageFrameBelow), Drft::eOk);
    EXPECT_EQ(variables->setImageQuality(DrDbRasterVariables::kImageQualityDraft), Drft::eOk);
    // 3 is no frame setting. The refusal leaves the value set above in place, as the second
    // opening confirms.
    EXPECT_EQ(variables->setImageFrame(DrDbRasterVariables::FrameSettings(3)), Drft::eInvalidInput);
    const DrDbObjectId id = variables->objectId();
    variables->close();
    // No database is named this time; the equal id shows that the working database is the one
    // written to above.
    DrDbRasterVariables* again = DrDbRasterVariables::openRasterVariables(DrDb::kForRead);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->objectId(), id);
    EXPECT_EQ(again->imageFrame(), DrDbRasterVariables::kImageFrameBelow);
    EXPECT_EQ(again->imageQuality(), DrDbRasterVariables::kImageQualityDraft);
    again->close();
    // With neither a database argument nor a working database there is nothing to open, and the
    // answer is null.
    hosttest::servicesAnswers().workingDatabase = nullptr;
    EXPECT_EQ(DrDbRasterVariables::openRasterVariables(DrDb::kForRead), nullptr);
}

// The settings travel in the exchange text too; text written before they did reads with
// the defaults, and a newer record is refused.
TEST_F(Objects, RasterVariablesTravelInTheExchangeText)
{
    // Reads the text from its start into new variables, checks the status and returns frame,
    // quality and user scale as numbers.
    auto read = [&](DrDbDxfMemoryFiler& filer, Drft::ErrorStatus expected) {
        filer.rewind();
        // A new object holds the defaults, so a setting that the text leaves out comes back as its
        // default and not as a value from an earlier read.
        const std::unique_ptr<DrDbRasterVariables> fresh(new DrDbRasterVariables);
        EXPECT_EQ(fresh->dxfInFields(&filer), expected);
        if (expected == Drft::eOk) {
            // Text that stops before the settings is still a good read: running out of groups must
            // not stay behind as an error, and no group may be left unread.
            EXPECT_EQ(filer.filerStatus(), Drft::eOk);
            EXPECT_TRUE(filer.atEOF());
        }
        return std::vector<int>{fresh->imageFrame(), fresh->imageQuality(), fresh->userScale()};
    };
    // Each setting away from its default, then each at another value.
    const struct {
        DrDbRasterVariables::FrameSettings frame;
        DrDbRasterVariables::ImageQuality quality;
        DrDbRasterImageDef::Units units;
    } settings[] = {{DrDbRasterVariables::kImageFrameBelow, DrDbRasterVariables::kImageQualityDraft,
                     DrDbRasterImageDef::kFoot},
                    {DrDbRasterVariables::kImageFrameOff, DrDbRasterVariables::kImageQualityHigh,
                     DrDbRasterImageDef::Units(20)}};
    for (const auto& setting : settings) {
        DrDbRasterVariables* variables = DrDbRasterVariables::openRasterVariables(DrDb::kForWrite, db.get());
        ASSERT_TRUE(variables);
        ASSERT_EQ(variables->setImageFrame(setting.frame), Drft::eOk);
        ASSERT_EQ(variables->setImageQuality(setting.quality), Drft::eOk);
        ASSERT_EQ(variables->setUserScale(setting.units), Drft::eOk);
        DrDbDxfMemoryFiler text;
        ASSERT_EQ(variables->dxfOutFields(&text), Drft::eOk);
        variables->close();
        // In the first pass all three values differ from the defaults 1, 1 and 0, so a setting
        // lost in writing or reading cannot go unnoticed.
        EXPECT_EQ(read(text, Drft::eOk), (std::vector<int>{setting.frame, setting.quality, setting.units}));
    }

    DrDbDxfMemoryFiler old, bare;
    // Just the reference to the owner, with no subclass marker after it. The text named bare adds
    // the marker in group 100 but no settings; both read as the defaults.
    old.writeObjectId(330, db->namedObjectsDictionaryId());
    EXPECT_EQ(read(old, Drft::eOk), (std::vector<int>{1, 1, 0}));
    bare.writeObjectId(330, db->namedObjectsDictionaryId());
    bare.writeString(100, "DrDbRasterVariables");
    EXPECT_EQ(read(bare, Drft::eOk), (std::vector<int>{1, 1, 0}));

    // Values out of range take the defaults, as the drawing file's do.
    DrDbDxfMemoryFiler wrong, newer;
    for (DrDbDxfMemoryFiler* filer : {&wrong, &newer}) {
        filer->writeObjectId(330, db->namedObjectsDictionaryId());
        filer->writeString(100, "DrDbRasterVariables");
        // Group 90 carries the record's version: 0 is read, 1 is refused as later. The settings
        // after it are the same in both texts, so the version alone decides.
        filer->writeInt32(90, filer == &newer ? 1 : 0);
        filer->writeInt16(70, 3);
        filer->writeInt16(71, 2);
        // 20 is accepted as a scale in the round trip above, so 21 is the first value past the
        // range. It falls back to 0, as frame 3 and quality 2 fall back to 1.
        filer->writeInt16(72, 21);
    }
    EXPECT_EQ(read(wrong, Drft::eOk), (std::vector<int>{1, 1, 0}));
    // Only the refusal matters here; the settings returned are not looked at.
    read(newer, Drft::eLaterVersion);
}

TEST_F(Objects, OpenHelpersCheckTheClass)
{
    const DrDbObjectId def = addDefinition("site");
    DrDbRasterImageDef* opened = PXSUtils::openImageDef(def, DrDb::kForRead);
    ASSERT_TRUE(opened);
    opened->close();
    // A valid id of another class gives null instead of a pointer cast to the wrong type. The same
    // holds below for a dictionary opened as a definition, and a null id also gives null.
    EXPECT_EQ(PXSUtils::openRasterEntity(def, DrDb::kForRead), nullptr);
    EXPECT_EQ(PXSUtils::openImageDef(db->namedObjectsDictionaryId(), DrDb::kForRead), nullptr);
    EXPECT_EQ(PXSUtils::openImageDef(DrDbObjectId(), DrDb::kForRead), nullptr);
}

}  // namespace
