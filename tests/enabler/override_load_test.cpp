// Definitions whose files the enabler reads: TIFFs written by ImageMagick and libtiff's
// tiffcp, attached by bare name, read to the same pixels as libtiff reads them, with the
// attributes their density gives, the statuses of every refusal, and the engine's view.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "enabler/override/def_imp_override.h"
#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/output.h"
#include "host/qr80/qr80.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_model.h"
#include "tests/enabler/override_fixture.h"
#include "tests/hostraster/file_access_recorder.h"
#include "tests/hostraster/tiff_oracle.h"
#include "tests/support/shared_fixtures.h"

namespace {

using overridetest::EnablerTest;
using overridetest::expectLibtiffPixels;
using overridetest::stored;
using PixaTest::runCommand;

// Absolute paths keep the two tools independent of the PATH the tests run with.
const std::string kConvert = "/usr/bin/convert";
const std::string kTiffcp = "/usr/bin/tiffcp";

// The commands are chained with &&, so the first one that fails ends the chain and makes the
// fixture report failure. Their order matters: source.ppm feeds every convert call, rgb.tif must
// exist before tiled.tif and damaged.tif are cut from it, palette.tif before strips.tif, and
// flat.tif before tiffset overwrites its vertical resolution, which is TIFF tag 283.
PixaTest::SharedFixture g_files("enabler-override", [](const std::string& folder) {
    // Each name comes back with a space in front and in single quotes, so pieces can be strung
    // together into a shell command without further separators.
    auto out = [&](const char* name) { return " '" + folder + "/" + name + "'"; };
    const std::string src = out("source.ppm");
    // 300 pixels per inch is what the density test later expects as 25.4 / 300 mm per pixel; the
    // cm and unitless files leave this option out and set their own.
    const std::string inch = " -density 300 -units PixelsPerInch";
    // The picture is 64 wide and 40 high, unequal on purpose of the checks: swapped axes would
    // show in every size and in the 1/64 by 1/40 pixel sizes expected below.
    return runCommand(kConvert + " -size 64x40 gradient:yellow-navy -depth 8" + src) &&
           runCommand(kConvert + src + inch + out("rgb.tif")) &&
           runCommand(kConvert + src + inch + " -colorspace Gray" + out("gray.tif")) &&
           runCommand(kConvert + src + inch + " -colorspace Gray -depth 16" + out("gray16.tif")) &&
           runCommand(kConvert + src + inch + " -colors 8 -type Palette" + out("palette.tif")) &&
           runCommand(kConvert + src + inch + " -threshold 50% -type Bilevel -depth 1" + out("bilevel.tif")) &&
           runCommand(kConvert + src + inch + " -alpha set -channel A -fx 'i<32?1:0.5' +channel" + out("rgba.tif")) &&
           runCommand(kTiffcp + " -t -w 16 -l 16" + out("rgb.tif") + out("tiled.tif")) &&
           runCommand(kTiffcp + " -s -r 7 -c lzw" + out("palette.tif") + out("strips.tif")) &&
           runCommand(kConvert + src + " -density 40 -units PixelsPerCentimeter" + out("cm.tif")) &&
           runCommand(kConvert + src + " -units Undefined -density 72" + out("unitless.tif")) &&
           runCommand(kConvert + src + inch + out("flat.tif")) &&
           runCommand("/usr/bin/tiffset -s 283 0.00000001" + out("flat.tif")) &&
           runCommand("head -c 300" + out("rgb.tif") + " >" + out("damaged.tif")) &&
           runCommand("echo 'not an image' >" + out("foreign.tif"));
});

// Several tests change the current folder, which belongs to the whole process. The fixture notes
// it before each test and goes back afterwards, so that a bare name in one test is not resolved
// against the folder another test left behind.
class Override : public EnablerTest {
protected:
    void SetUp() override
    {
        EnablerTest::SetUp();
        char buffer[4096];
        // A fatal assertion, because TearDown needs a real folder to return to and the buffer
        // holds no usable path when getcwd fails.
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        previousFolder_ = buffer;
    }
    void TearDown() override
    {
        // A failed return is recorded without leaving the function, so the base class still gets
        // its TearDown below.
        if (chdir(previousFolder_.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << previousFolder_;
        EnablerTest::TearDown();
    }
    // The definition comes back open, and the test that asked for it has to close it. Writing is
    // the default because loading, naming, erasing and setting images all change the definition;
    // the takeover tests ask for reading.
    DrDbRasterImageDef* openDefinition(DrDbObjectId id, DrDb::OpenMode mode = DrDb::kForWrite)
    {
        return open<DrDbRasterImageDef>(id, mode);
    }
    std::string previousFolder_;
};

// Runs every pixel layout of the fixture through the same steps: name, load, attributes, pixels.
// The expected organization is 0 for bilevel, 1 for palette, 2 for gray and 3 for colour. Colour
// counts as 32 bits deep with or without alpha, while gray and palette keep the depth of their
// samples.
TEST_F(Override, ATiffAttachedByBareNameReadsAsLibtiffReadsIt)
{
    // The folder has to be current before the definitions are added, since the names given below
    // carry no path.
    ASSERT_EQ(chdir(g_files.folder().c_str()), 0);
    struct Case {
        const char* file;
        int organization, depth;
        bool alpha;
    } cases[] = {{"rgb.tif", 3, 32, false},     {"gray.tif", 2, 8, false},    {"gray16.tif", 2, 16, false},
                 {"palette.tif", 1, 8, false}, {"bilevel.tif", 0, 1, false}, {"rgba.tif", 3, 32, true},
                 {"tiled.tif", 3, 32, false},  {"strips.tif", 1, 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DrDbObjectId id = addDefinition(c.file, c.file);
        DrDbRasterImageDef* definition = openDefinition(id);
        // The two names part here: the source name stays exactly as it was given, while the active
        // name is the full path found for it. Both are checked before load(), so finding the file
        // does not depend on reading it.
        EXPECT_STREQ(definition->sourceFileName(), c.file);
        EXPECT_EQ(std::string(definition->activeFileName()), g_files.folder() + "/" + c.file);
        ASSERT_EQ(definition->load(), Drft::eOk);
        EXPECT_EQ(definition->isLoaded(), 1);
        EXPECT_EQ(definition->organization(), c.organization);
        EXPECT_EQ(definition->colorDepth(), c.depth);
        EXPECT_STREQ(definition->fileType(), "TIFF");
        VexiPixaDefImpImpRasterImageDef* imp = overrideOf(definition);
        ASSERT_NE(imp, nullptr);
        EXPECT_EQ(imp->imageA(), nullptr) << "the image is made on first demand";
        std::unique_ptr<Pixa::Image> copy(imp->imageCopyA(1));
        ASSERT_NE(copy, nullptr);
        // Only rgba.tif sets the alpha flag; for the other files the comparison is told that the
        // file brings no alpha of its own.
        expectLibtiffPixels(*copy, g_files.file(c.file), c.alpha);
        EXPECT_EQ(definition->size().x, 64);
        EXPECT_EQ(definition->size().y, 40);
        definition->close();
    }
}

// The same bare name is looked up twice, once with only the support folders set and once with only
// the project's folders, so that each path has to find the file by itself.
TEST_F(Override, ABareNameNotInTheCurrentFolderIsFoundAlongTheSearchAndProjectPaths)
{
    // The registry's folder becomes current because it holds no gray.tif; otherwise the name would
    // be found there and neither path would be consulted.
    ASSERT_EQ(chdir(registry.path().c_str()), 0);
    for (const bool project : {false, true}) {
        SCOPED_TRACE(project ? "project paths" : "search paths");
        // Without this reset the support folder of the first round would still answer in the
        // second, and the project path would pass untested. The reset also drops the working
        // database, which is why it is set again right after.
        hosttest::resetServicesAnswers();
        hosttest::servicesAnswers().workingDatabase = db.get();
        if (project) {
            hosttest::servicesAnswers().projectOf[db.get()] = "site";
            // The first folder of the project lacks the file, so the lookup has to go on to the
            // second one.
            hosttest::servicesAnswers().projectFolders["site"] = {registry.path(), g_files.folder()};
        } else {
            hosttest::servicesAnswers().supportFolders = {g_files.folder()};
        }
        // Both rounds add to the same drawing, so each definition gets a name of its own.
        const DrDbObjectId id = addDefinition(project ? "p" : "s", "gray.tif");
        DrDbRasterImageDef* definition = openDefinition(id);
        EXPECT_EQ(std::string(definition->activeFileName()), g_files.file("gray.tif"));
        EXPECT_EQ(definition->load(), Drft::eOk);
        EXPECT_EQ(definition->organization(), 2);
        definition->close();
    }
}

TEST_F(Override, BilevelPaperIsTransparentAndInkOpaque)
{
    const DrDbObjectId id = addDefinition("bilevel", g_files.file("bilevel.tif"));
    DrDbRasterImageDef* definition = openDefinition(id);
    ASSERT_EQ(definition->load(), Drft::eOk);
    std::unique_ptr<Pixa::Image> copy(overrideOf(definition)->imageCopyA(1));
    ASSERT_NE(copy, nullptr);
    // The alpha is read from the colour model and not from pixels: the model gives one alpha per
    // level, and a bilevel image has just levels 0 and 1.
    const auto* model = dynamic_cast<const Pixa::RgbGrayModel*>(Pixa::Image::rep(*copy)->dataModel());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->alpha(0), 0);
    EXPECT_EQ(model->alpha(1), 255);
    definition->close();
}

// The resolution is kept in millimetres per pixel whatever the file's unit. 300 per inch gives
// 25.4 / 300, about 0.0847; 40 per centimetre gives 10 / 40 = 0.25. Without a usable density the
// units are none and the image counts as one unit wide and high, so a pixel is 1/64 by 1/40.
TEST_F(Override, TheFilesDensityGivesTheResolution)
{
    struct Case {
        const char* file;
        DrDbRasterImageDef::Units units;
        double x, y;
    } cases[] = {{"rgb.tif", DrDbRasterImageDef::kInch, 25.4 / 300, 25.4 / 300},
                 {"cm.tif", DrDbRasterImageDef::kCentimeter, 10.0 / 40, 10.0 / 40},
                 {"unitless.tif", DrDbRasterImageDef::kNone, 1.0 / 64, 1.0 / 40},
                 // 300 per inch across but next to nothing down: no usable density.
                 {"flat.tif", DrDbRasterImageDef::kNone, 1.0 / 64, 1.0 / 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DrDbObjectId id = addDefinition(c.file, g_files.file(c.file));
        DrDbRasterImageDef* definition = openDefinition(id);
        // No load() comes before this: the units and the resolution are already there once the
        // definition has its file name.
        EXPECT_EQ(definition->resolutionUnits(), c.units);
        EXPECT_NEAR(definition->resolutionMMPerPixel().x, c.x, 1e-9);
        EXPECT_NEAR(definition->resolutionMMPerPixel().y, c.y, 1e-9);
        std::unique_ptr<Pixa::FormatCodecPropertySetIterator> first(overrideOf(definition)->readProperties());
        // Both iterators are held at the same time, so the comparison of their addresses proves
        // two separate objects; had the first been freed, the second could have reused its
        // address. Each belongs to the caller.
        std::unique_ptr<Pixa::FormatCodecPropertySetIterator> second(overrideOf(definition)->readProperties());
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first.get(), second.get());
        EXPECT_GT(first->numProperties(), 0);
        definition->close();
    }
}

// Walks one definition through its states, and the order of the calls decides the status: first
// not loaded, then loaded, then with its image open, then closed again.
TEST_F(Override, StatusesOfWhatCannotBeDone)
{
    const DrDbObjectId id = addDefinition("rgb", g_files.file("rgb.tif"));
    DrDbRasterImageDef* definition = openDefinition(id);
    VexiPixaDefImpImpRasterImageDef* imp = overrideOf(definition);
    Pixa::Image* opened = nullptr;
    EXPECT_EQ(imp->openImageA(opened), Drft::eNotApplicable) << "not loaded";
    EXPECT_EQ(imp->closeImageA(), Drft::eNotOpenedImage);
    // A null image is refused as input while the definition is still unloaded, where a real image
    // would be accepted.
    EXPECT_EQ(imp->setImageA(nullptr, nullptr, 0), Drft::eInvalidInput);
    ASSERT_EQ(definition->load(), Drft::eOk);
    EXPECT_EQ(imp->openImageA(opened), Drft::eOk);
    // Opening hands out the definition's own image and not a copy, and marks the definition as
    // modified at once, although nothing has been changed yet.
    EXPECT_EQ(opened, imp->imageA());
    EXPECT_EQ(definition->imageModified(), 1);
    Pixa::Image* again = nullptr;
    // Only one open at a time: the second attempt is refused and leaves the caller's pointer as it
    // was. The close that follows ends the first open.
    EXPECT_EQ(imp->openImageA(again), Drft::ErrorStatus(83));
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(imp->closeImageA(), Drft::eOk);
    // The image passed here is valid, so the refusal comes from the definition being loaded
    // already.
    EXPECT_EQ(imp->setImageA(opened, nullptr, 0), Drft::eAlreadyLoaded);
    const DrGeVector2d resolution = definition->resolutionMMPerPixel();
    // Both components must be above zero. Each of the three vectors breaks that in one component
    // only, so checking just x or just y would let one of them through.
    for (const DrGeVector2d& bad : {DrGeVector2d(0, 1), DrGeVector2d(1, 0), DrGeVector2d(-1, 1)})
        EXPECT_EQ(definition->setResolutionMMPerPixel(bad), Drft::eInvalidInput);
    // A refused resolution leaves the earlier one whole; not even the good component is taken
    // over.
    EXPECT_EQ(definition->resolutionMMPerPixel(), resolution);
    EXPECT_EQ(definition->embed(), Drft::eNotImplementedYet);
    definition->close();

    EXPECT_EQ(checkForValidImageFile(g_files.file("rgb.tif").c_str()), Drft::eOk);
    // This check gives one status for an empty name, a missing file and a file that is no image,
    // whereas naming a definition's source tells the last two apart.
    for (const std::string& bad : {std::string(), g_files.file("missing.tif"), g_files.file("foreign.tif")})
        EXPECT_EQ(checkForValidImageFile(bad.c_str()), Drft::eKeyNotFound) << bad;
}

TEST_F(Override, MissingDamagedForeignAndOverlongNamesLoadNothing)
{
    // The last part of the path has 264 characters, more than the 255 that Linux file systems
    // commonly allow, so no such file can exist.
    const std::string overlong = g_files.folder() + "/" + std::string(260, 'a') + ".tif";
    // A TIFF cut short is a damaged TIFF: its image cannot be built (364); the others are
    // refused as files.
    struct Case {
        // The named status is what setting the source name returns and the refused status is what
        // load() returns. They differ for a file that can be opened but not understood:
        // foreign.tif is invalid input when named, yet refused access when loaded.
        std::string file;
        Drft::ErrorStatus named, refused;
    } cases[] = {{g_files.file("missing.tif"), Drft::eFileAccessRefused, Drft::eFileAccessRefused},
                 {g_files.file("foreign.tif"), Drft::eInvalidInput, Drft::eFileAccessRefused},
                 {g_files.file("damaged.tif"), Drft::eInvalidInput, Drft::ErrorStatus(364)},
                 {overlong, Drft::eFileAccessRefused, Drft::eFileAccessRefused}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DrDbObjectId id = addDefinition("bad" + std::to_string(n++));
        DrDbRasterImageDef* definition = openDefinition(id);
        const Drft::ErrorStatus named = definition->setSourceFileName(c.file.c_str());
        // A refused access is accepted for every case here, besides the status the table gives.
        EXPECT_TRUE(named == c.named || named == Drft::eFileAccessRefused) << named;
        const Drft::ErrorStatus loaded = definition->load();
        // A bad file may be turned down at either of two moments, and both count as long as no
        // image comes out: load() fails and the definition stays unloaded, or load() succeeds and
        // the copy is null.
        if (loaded == Drft::eOk) {
            // A file that passes the codec's first look fails when its pixels are asked for.
            std::unique_ptr<Pixa::Image> copy(overrideOf(definition)->imageCopyA(1));
            EXPECT_EQ(copy, nullptr);
        } else {
            EXPECT_EQ(loaded, c.refused);
            EXPECT_EQ(definition->isLoaded(), 0);
        }
        definition->close();
    }
}

// The reactor hangs on the drawing's image dictionary, not on the definition. The first half
// checks the sequence of events it hears, the second that its answers change which file is read or
// whether one is read at all.
TEST_F(Override, FileAccessReactorsHearEveryStepAndMayRefuseOrRedirect)
{
    const DrDbObjectId id = addDefinition("site");
    auto* dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForRead);
    FileAccess reactor;
    dictionary->addReactor(&reactor);
    dictionary->close();

    DrDbRasterImageDef* definition = openDefinition(id);
    ASSERT_EQ(definition->setSourceFileName(g_files.file("rgb.tif").c_str()), Drft::eOk);
    ASSERT_EQ(definition->load(), Drft::eOk);
    ASSERT_EQ(definition->unload(1), Drft::eOk);
    ASSERT_EQ(definition->erase(), Drft::eOk);
    // The list is never cleared on the way, so it spans naming, loading, unloading and erasing. It
    // ends in a lone detach because the file was already closed by the unload when the erase came.
    EXPECT_EQ(reactor.heard, (std::vector<std::string>{"pathChange", "attach", "open", "open", "open", "close", "open",
                                                       "close", "detach"}));
    definition->close();

    const DrDbObjectId other = addDefinition("other");
    definition = openDefinition(other);
    // The definition is told rgb.tif while the reactor substitutes gray.tif. Organization 2 after
    // the load can only come from the gray file, since rgb.tif would give 3.
    reactor.replacement = g_files.file("gray.tif");
    ASSERT_EQ(definition->setSourceFileName(g_files.file("rgb.tif").c_str()), Drft::eOk);
    EXPECT_EQ(std::string(definition->activeFileName()), reactor.replacement) << "the substitute is stored";
    ASSERT_EQ(definition->load(), Drft::eOk);
    EXPECT_EQ(definition->organization(), 2) << "and read";
    // The unload is needed before the refusal can be tried, so that the next load() has to open
    // the file again. Clearing the replacement leaves the refusal as the only thing the reactor
    // does.
    ASSERT_EQ(definition->unload(1), Drft::eOk);
    reactor.replacement.clear();
    reactor.refuseOpen = 1;
    EXPECT_EQ(definition->load(), Drft::eFileAccessRefused);
    EXPECT_EQ(definition->isLoaded(), 0);
    definition->close();

    dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForRead);
    // The reactor is a local object, so the dictionary has to let go of it before the test returns
    // and its pointer dangles.
    dictionary->removeReactor(&reactor);
    dictionary->close();
}

// A transient reactor of the enabler's kind: it hears the imaging-library image.
class ImageReactor : public VexiImpRasterImageDefTransReactor {
public:
    // Returned from every onDeleteImage call: zero lets the unload or erase go on, any other value
    // refuses it.
    int answer = 0;
    std::vector<std::pair<int, bool>> heard;  // event, with an image
    int onDeleteImage(const DrDbRasterImageDef*, Pixa::Image* image, DrDbRasterImageDefReactor::DeleteImageEvent event,
                      int) override
    {
        heard.emplace_back(int(event), image != nullptr);
        return answer;
    }
};

TEST_F(Override, ReactorsMayRefuseUnloadAndErase)
{
    const DrDbObjectId id = addDefinition("rgb", g_files.file("rgb.tif"));
    DrDbRasterImageDef* definition = openDefinition(id);
    ASSERT_EQ(definition->load(), Drft::eOk);
    // The image is built only on demand, so without this copy there would be none to hand over and
    // the reactor would record false instead of true.
    std::unique_ptr<Pixa::Image> copy(overrideOf(definition)->imageCopyA(1));
    ImageReactor reactor;
    definition->addReactor(&reactor);
    reactor.answer = 7;
    // A refused unload must leave the image in place, and the refused erase below must leave the
    // definition unerased; a status alone would not show that.
    EXPECT_EQ(definition->unload(1), Drft::eVetoed);
    EXPECT_EQ(definition->isLoaded(), 1);
    EXPECT_EQ(definition->erase(), Drft::eVetoed);
    EXPECT_FALSE(definition->isErased());
    reactor.answer = 0;
    EXPECT_EQ(definition->unload(1), Drft::eOk);
    // Event 1 is the unload and 2 the erase: the refused unload, the refused erase and the
    // accepted unload, in that order. The reactor is asked anew each time, so an earlier refusal
    // does not stick.
    EXPECT_EQ(reactor.heard, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {1, true}}));
    definition->removeReactor(&reactor);
    definition->close();
}

// Pixels pass between the imaging library's image and the engine's image in both directions. The
// original pixels are kept aside at the start and serve as the measure for every later step, also
// after the definition's own image has been edited.
TEST_F(Override, TheEngineGetsAndGivesBackTheSamePixels)
{
    const DrDbObjectId id = addDefinition("rgb", g_files.file("rgb.tif"));
    DrDbRasterImageDef* definition = openDefinition(id);
    ASSERT_EQ(definition->load(), Drft::eOk);
    VexiPixaDefImpImpRasterImageDef* imp = overrideOf(definition);
    std::unique_ptr<Pixa::Image> copy(imp->imageCopyA(1));
    const std::vector<std::uint8_t> pixels = overridetest::rgbaOf(*copy);

    std::unique_ptr<QrImg> engine(definition->imageCopy(1));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->size(), (QrSize{64, 40}));
    EXPECT_EQ(rastertest::rgbaOf(*engine), pixels);
    // The engine image keeps its own pixels: it outlives the unload.
    ASSERT_EQ(definition->unload(1), Drft::eOk);
    EXPECT_EQ(rastertest::rgbaOf(*engine), pixels);
    ASSERT_EQ(definition->load(), Drft::eOk);

    QrImg* opened = nullptr;
    // Opening for the engine gives an image that the definition keeps: the test edits it in place
    // and does not delete it, unlike the copy above. The edit reaches the imaging library's image
    // through closeImage().
    ASSERT_EQ(definition->openImage(opened), Drft::eOk);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(rastertest::rgbaOf(*opened), pixels);
    EXPECT_EQ(opened->fill(QrPixel{qrPixTypRgba, {1, 2, 3, 255}}), 0);
    ASSERT_EQ(definition->closeImage(), Drft::eOk);
    std::unique_ptr<Pixa::Image> edited(imp->imageCopyA(0));
    const std::vector<std::uint8_t> after = overridetest::rgbaOf(*edited);
    // The size is a fatal check because the next line takes the first four bytes, which would run
    // past the end of an empty vector.
    ASSERT_EQ(after.size(), pixels.size());
    EXPECT_EQ((std::vector<std::uint8_t>(after.begin(), after.begin() + 4)), (std::vector<std::uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(definition->closeImage(), Drft::eNotOpenedImage);
    // Nor does a close of nothing bring back that round's engine image over a later edit.
    Pixa::Image* image = nullptr;
    // This second round edits the image directly, without the engine. The fill 0xFF070809 has red
    // in its lowest byte, so it reads back as red 9, green 8, blue 7 and alpha 255. Finding 1, 2,
    // 3 instead would mean that closeImage() had written the earlier engine image back.
    ASSERT_EQ(imp->openImageA(image), Drft::eOk);
    Pixa::RgbModel rgb(32);
    *image = Pixa::Image(Pixa::Size(64, 40), &rgb, Pixa::ImagePixel(rgb.pixelType(), 0xFF070809u),
                         Pixa::DataModelAttributes::kTileDefault);
    ASSERT_EQ(imp->closeImageA(), Drft::eOk);
    EXPECT_EQ(definition->closeImage(), Drft::eNotOpenedImage);
    std::unique_ptr<Pixa::Image> later(imp->imageCopyA(0));
    ASSERT_NE(later, nullptr);
    const std::vector<std::uint8_t> kept = overridetest::rgbaOf(*later);
    EXPECT_EQ((std::vector<std::uint8_t>(kept.begin(), kept.begin() + 4)), (std::vector<std::uint8_t>{9, 8, 7, 255}));

    const DrDbObjectId fresh = addDefinition("fresh");
    DrDbRasterImageDef* second = openDefinition(fresh);
    // The engine copy dates from before both edits, so the fresh definition must show the original
    // pixels. Setting an image makes a definition without any file loaded and modified.
    EXPECT_EQ(second->setImage(engine.get(), nullptr, 1), Drft::eOk);
    EXPECT_EQ(second->isLoaded(), 1);
    EXPECT_EQ(second->imageModified(), 1);
    std::unique_ptr<Pixa::Image> set(overrideOf(second)->imageCopyA(0));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(overridetest::rgbaOf(*set), pixels);
    second->close();
    definition->close();
}

TEST_F(Override, ADefinitionLoadedBeforeTheEnablerIsTakenOver)
{
    // With the enabler gone, the load below is done by the host's own implementation, which gives
    // the takeover something to take over.
    ASSERT_TRUE(linker->unloadApp(overridetest::kEnabler, false));
    const DrDbObjectId id = addDefinition("rgb", g_files.file("rgb.tif"));
    DrDbRasterImageDef* definition = openDefinition(id);
    ASSERT_EQ(definition->load(), Drft::eOk);
    definition->close();
    ASSERT_TRUE(linker->loadApp(overridetest::kEnabler, DrftApp::kOnLoadRequest, true, false));

    definition = openDefinition(id, DrDb::kForRead);
    RasterImageDefImp* host = definition->imageImp();
    // Loading the enabler again does not change a definition that is already open to the host's
    // implementation; the takeover has to be carried out by hand below.
    ASSERT_STREQ(host->rasterImageDefImpID(), "PXS");
    RasterImageDefImp* made = VexiPixaDefImpImpDefConstructor(definition, host->prevImageImp(), host);
    ASSERT_NE(made, nullptr);
    // The new implementation is linked in front of the host's: the host points back to it and the
    // definition points to it. From here on, calls on the definition reach the new one first,
    // which is why the checks of the definition and of the host below can differ.
    host->setPrevImageImp(made);
    definition->setImageImp(made);
    EXPECT_EQ(definition->isLoaded(), 1);
    EXPECT_EQ(host->isLoaded(), 0) << "the host's image was let go";
    EXPECT_EQ(std::string(definition->sourceFileName()), g_files.file("rgb.tif"));
    EXPECT_STREQ(definition->fileType(), "TIFF");
    EXPECT_EQ(definition->resolutionUnits(), DrDbRasterImageDef::kInch);
    // The cast relies on the object having come from the enabler's constructor function above.
    auto* imp = static_cast<VexiPixaDefImpImpRasterImageDef*>(made);
    EXPECT_EQ(imp->imageLoadedCodec(), nullptr) << "taking over records no codec";
    std::unique_ptr<Pixa::Image> copy(imp->imageCopyA(0));
    ASSERT_NE(copy, nullptr);
    expectLibtiffPixels(*copy, g_files.file("rgb.tif"), false);
    definition->close();
}

// An implementation that holds only an engine image, with no file behind it.
class EngineOnly : public RasterImageDefImp {
public:
    EngineOnly(DrDbRasterImageDef* definition, std::vector<std::uint8_t> pixels)
        : RasterImageDefImp(definition, nullptr, nullptr), pixels_(std::move(pixels))
    {
    }
    // Both names are empty, so there is no file to read again and the only way to get at the
    // pixels is imageCopy().
    const char* sourceFileName() const override { return ""; }
    const char* activeFileName() const override { return ""; }
    int isLoaded() const override { return 1; }
    QrImg* imageCopy(int) const override
    {
        // The image is 4 by 2 with one gray byte per pixel, so pixels_ must hold at least eight
        // bytes. The const_cast is there because this function is const while the image
        // constructor takes a writable pointer.
        return qrImgRepConstructor6(const_cast<std::uint8_t*>(pixels_.data()), QrSize{4, 2}, qrPixTyp8, csGray);
    }

private:
    std::vector<std::uint8_t> pixels_;
};

TEST_F(Override, AnEngineOnlyImageIsTakenOverButNotLoaded)
{
    const DrDbObjectId id = addDefinition("engine");
    DrDbRasterImageDef* definition = openDefinition(id, DrDb::kForRead);
    EngineOnly next(definition, {0, 50, 100, 150, 200, 250, 255, 7});
    // The new implementation is never linked into the definition, so the test owns it and deletes
    // it before the definition is closed.
    auto* imp = new VexiPixaDefImpImpRasterImageDef(definition, nullptr, &next);
    EXPECT_EQ(imp->isLoaded(), 0);
    ASSERT_NE(imp->imageA(), nullptr);
    const std::vector<std::uint8_t> rgba = overridetest::rgbaOf(*imp->imageA());
    // Eight pixels of four bytes make 32, and the red byte of pixel n is at 4 x n. Pixel 5 is the
    // second of the second row, 250, and pixel 7 the last, 7; rows in the wrong order would put 50
    // and 150 there.
    ASSERT_EQ(rgba.size(), 32u);
    EXPECT_EQ(rgba[4 * 5], 250);
    EXPECT_EQ(rgba[4 * 7], 7);
    EXPECT_EQ(imp->size().x, 4);
    delete imp;
    definition->close();
}

TEST_F(Override, TheTesterServiceTracesAndStopsTheImageOperations)
{
    const DrDbObjectId id = addDefinition("rgb", g_files.file("rgb.tif"));
    DrDbRasterImageDef* definition = openDefinition(id);
    ASSERT_EQ(definition->load(), Drft::eOk);
    // Registering the name is what turns tracing on. It comes after the load, so that a real image
    // is there and the operations below would succeed if they were not stopped.
    drrxRegisterService("PXSIMPTESTER");
    hosttest::clearCommandLine();
    EXPECT_EQ(std::string(definition->sourceFileName()), stored(g_files.file("rgb.tif")));
    VexiPixaDefImpImpRasterImageDef* imp = overrideOf(definition);
    // The address is only a mark and is never followed. Opening reports success yet must leave the
    // pointer alone, which a null start value could not tell apart from being cleared.
    Pixa::Image* untouched = reinterpret_cast<Pixa::Image*>(0x10);
    EXPECT_EQ(imp->openImageA(untouched), Drft::eOk);
    EXPECT_EQ(untouched, reinterpret_cast<Pixa::Image*>(0x10));
    EXPECT_EQ(imp->imageCopyA(1), nullptr);
    // Each traced call adds its name and a comma in the order of the calls. The source name is
    // traced too but still returned, while opening and copying go no further than the trace.
    EXPECT_EQ(hosttest::commandLineText(), "VexiPixaDefImp::sourceFileName,VexiPixaDefImp::openImageA,"
                                           "VexiPixaDefImp::imageCopyA,");
    // Loading is traced and goes on.
    hosttest::clearCommandLine();
    EXPECT_EQ(definition->unload(1), Drft::eOk);
    EXPECT_EQ(definition->load(), Drft::eOk);
    EXPECT_EQ(imp->isLoaded(), 1);
    // rfind with position 0 matches only at the start of the text, so the unload has to be the
    // first call traced. The load may come anywhere after it.
    EXPECT_EQ(hosttest::commandLineText().rfind("VexiPixaDefImp::unload,", 0), 0u) << hosttest::commandLineText();
    EXPECT_NE(hosttest::commandLineText().find("VexiPixaDefImp::load,"), std::string::npos);
    // Removing the entry ends the tracing, and the removed object is the caller's to delete. It
    // has to go before the next call, which is meant to reach the real operation.
    delete drrxServiceDictionary()->remove("PXSIMPTESTER");
    EXPECT_EQ(imp->closeImageA(), Drft::eNotOpenedImage) << "the traced open opened nothing";
    definition->close();
}

// Erasing a loaded definition lets its image go, and unerasing has to read the file again. A
// definition that was not loaded when erased stays unloaded.
TEST_F(Override, UnerasingBringsBackTheFileOfALoadedDefinitionOnly)
{
    const DrDbObjectId loadedId = addDefinition("loaded", g_files.file("rgb.tif"));
    const DrDbObjectId unloadedId = addDefinition("unloaded", g_files.file("gray.tif"));
    auto* dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForRead);
    FileAccess reactor;
    dictionary->addReactor(&reactor);
    dictionary->close();

    DrDbRasterImageDef* definition = openDefinition(loadedId);
    ASSERT_EQ(definition->load(), Drft::eOk);
    reactor.heard.clear();
    ASSERT_EQ(definition->erase(), Drft::eOk);
    EXPECT_EQ(definition->isLoaded(), 0);
    ASSERT_EQ(definition->erase(false), Drft::eOk);
    EXPECT_EQ(definition->isLoaded(), 1);
    // Erasing gives detach and close, unerasing gives attach and open. The list was cleared after
    // the load, so the load's own events are not in it.
    EXPECT_EQ(reactor.heard, (std::vector<std::string>{"detach", "close", "attach", "open"}));
    std::unique_ptr<Pixa::Image> copy(overrideOf(definition)->imageCopyA(0));
    ASSERT_NE(copy, nullptr);
    expectLibtiffPixels(*copy, g_files.file("rgb.tif"), false);
    definition->close();

    definition = openDefinition(unloadedId);
    reactor.heard.clear();
    ASSERT_EQ(definition->erase(), Drft::eOk);
    ASSERT_EQ(definition->erase(false), Drft::eOk);
    EXPECT_EQ(definition->isLoaded(), 0);
    // Only the erase is heard: with nothing loaded there is no file to close, and unerasing
    // neither attaches nor opens one.
    EXPECT_EQ(reactor.heard, std::vector<std::string>{"detach"});
    definition->close();

    dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(db.get()), DrDb::kForRead);
    dictionary->removeReactor(&reactor);
    dictionary->close();
}

// The base data model says how many bits a pixel has but nothing of colours. Samples of 16 and 32
// bits are then taken as gray, organization 2, and those of 8 and 64 bits get 3, the value colour
// images have.
TEST_F(Override, SamplesWithoutColoursAreGrayOnlyAtSixteenAndThirtyTwoBits)
{
    using DMA = Pixa::DataModelAttributes;
    struct Case {
        DMA::PixelType type;
        int organization, depth;
    } cases[] = {{DMA::kEightBit, 3, 8}, {DMA::kSixteenBit, 2, 16}, {DMA::kThirtyTwoBit, 2, 32},
                 {DMA::kSixtyFourBit, 3, 64}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        DrDbRasterImageDef* definition = openDefinition(addDefinition("generic" + std::to_string(n++)));
        Pixa::DataModel model(c.type, DMA::bitsPerPixel(c.type));
        const Pixa::Image image(Pixa::Size(2, 2), &model, Pixa::ImagePixel(c.type, 0), DMA::kTileDefault);
        ASSERT_EQ(overrideOf(definition)->setImageA(&image, nullptr, 0), Drft::eOk);
        EXPECT_EQ(definition->organization(), c.organization);
        EXPECT_EQ(definition->colorDepth(), c.depth);
        definition->close();
    }
}

// Given an image and no file, a definition without units takes one pixel of the image as
// its pixel size; one with units keeps what it has.
TEST_F(Override, AnImageWithoutAFileSizesThePixelsOfADefinitionWithoutUnits)
{
    // This definition only supplies an image; the copy belongs to the test, so the definition can
    // be closed before the copy is used.
    DrDbRasterImageDef* source = openDefinition(addDefinition("rgb", g_files.file("rgb.tif")));
    ASSERT_EQ(source->load(), Drft::eOk);
    std::unique_ptr<Pixa::Image> image(overrideOf(source)->imageCopyA(1));
    source->close();
    ASSERT_NE(image, nullptr);
    struct Case {
        DrDbRasterImageDef::Units units;
        DrGeVector2d resolution;
    } cases[] = {{DrDbRasterImageDef::kNone, DrGeVector2d(1.0 / 64, 1.0 / 40)},
                 {DrDbRasterImageDef::kInch, DrGeVector2d(0.5, 0.25)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.units));
        DrDbRasterImageDef* definition = openDefinition(addDefinition("given" + std::to_string(int(c.units))));
        definition->setResolutionUnits(c.units);
        // Both cases start from 0.5 by 0.25, far from 1/64 by 1/40, so it shows whether setting
        // the image replaced the resolution or kept it. The units have to be set before the image,
        // since they decide which happens.
        ASSERT_EQ(definition->setResolutionMMPerPixel(DrGeVector2d(0.5, 0.25)), Drft::eOk);
        ASSERT_EQ(overrideOf(definition)->setImageA(image.get(), nullptr, 0), Drft::eOk);
        EXPECT_EQ(definition->size(), DrGeVector2d(64, 40));
        EXPECT_NEAR(definition->resolutionMMPerPixel().x, c.resolution.x, 1e-12);
        EXPECT_NEAR(definition->resolutionMMPerPixel().y, c.resolution.y, 1e-12);
        definition->close();
    }
}

// A bare name found in the current folder gets the folder in front, with one separator
// also when the folder is the root.
TEST_F(Override, ABareNameInTheRootFolderGetsOneSeparator)
{
    ASSERT_EQ(chdir("/"), 0);
    DrDbRasterImageDef* definition = openDefinition(addDefinition("root"));
    // A folder is readable, though no image: the name is found, then the open fails.
    EXPECT_EQ(definition->setSourceFileName("tmp"), Drft::eInvalidInput);
    // The path is kept although naming the source failed. With the root as current folder, plain
    // joining with a separator would give //tmp.
    EXPECT_STREQ(definition->activeFileName(), "/tmp");
    definition->close();
}

// The file-access reactors asked are those of the definition's own drawing, in the order
// of its list; the first refusal ends the round.
TEST_F(Override, TheReactorsOfTheDefinitionsOwnDrawingAreAskedInTurn)
{
    DrDbDatabase other;
    const DrDbObjectId id = addDefinition("elsewhere", "", &other);
    // The working drawing gets a definition as well, so that it has an image dictionary for the
    // third reactor to listen on.
    addDefinition("here");
    FileAccess first, second, working;
    // The dictionary is closed again at once, so it is not held open while the definition under
    // test is named and loaded.
    auto listen = [&](DrDbDatabase* drawing, FileAccess& reactor, bool add) {
        auto* dictionary = open<DrDbDictionary>(DrDbRasterImageDef::imageDictionary(drawing), DrDb::kForRead);
        if (add)
            dictionary->addReactor(&reactor);
        else
            dictionary->removeReactor(&reactor);
        dictionary->close();
    };
    listen(&other, first, true);
    listen(&other, second, true);
    listen(db.get(), working, true);

    DrDbRasterImageDef* definition = openDefinition(id);
    ASSERT_EQ(definition->setSourceFileName(g_files.file("rgb.tif").c_str()), Drft::eOk);
    EXPECT_FALSE(first.heard.empty());
    // Both reactors must have heard the same events in the same order, so none is passed over as
    // long as nobody refuses.
    EXPECT_EQ(second.heard, first.heard);
    EXPECT_TRUE(working.heard.empty()) << "the working drawing's reactors are not the definition's";

    // Clearing both lists keeps the events of naming apart from those of the load, so one open in
    // the first list and nothing in the second can be checked exactly.
    first.heard.clear();
    second.heard.clear();
    first.refuseOpen = 5;
    EXPECT_EQ(definition->load(), Drft::eFileAccessRefused);
    EXPECT_EQ(first.heard, std::vector<std::string>{"open"});
    EXPECT_TRUE(second.heard.empty()) << "a refusal ends the round";
    definition->close();

    // The reactors are destroyed before the other drawing, as they were declared after it, so its
    // dictionary must give them up first.
    listen(&other, first, false);
    listen(&other, second, false);
    listen(db.get(), working, false);
}

TEST(OverrideHelpers, OrientationsAndWebNames)
{
    // Each row is the rotation and the flip for one orientation code, so code 2 gives rotation 2
    // with flip 1. The eight pairs are all different, which means no two orientations are merged.
    const int table[8][2] = {{0, 0}, {0, 1}, {2, 1}, {2, 0}, {1, 1}, {3, 0}, {1, 0}, {3, 1}};
    for (int code = 0; code < 8; ++code) {
        // The start value -1 appears nowhere in the table, so an output that is not written makes
        // the check fail.
        int rotation = -1, flip = -1;
        convertToOrientFlip(DrGiImageOrient(code), rotation, flip);
        EXPECT_EQ(rotation, table[code][0]) << code;
        EXPECT_EQ(flip, table[code][1]) << code;
    }
    // Code 8 is one past the last orientation. Both outputs must then keep what the caller had in
    // them.
    int rotation = 9, flip = 9;
    convertToOrientFlip(DrGiImageOrient(8), rotation, flip);
    EXPECT_EQ(rotation, 9);
    EXPECT_EQ(flip, 9);

    const struct {
        std::string name, converted;
    } names[] = {{"https://host.example/maps/site.tif", "https:\\\\host.example\\maps\\site.tif"},
                 {"http://host/a.tif", "http:\\\\host\\a.tif"},
                 {"ftp://host/maps/a.tif", "ftp:\\\\host\\maps\\a.tif"},
                 {"file:///maps/a.tif", "file:\\\\\\maps\\a.tif"},
                 {"c:/maps/site.tif", "c:/maps/site.tif"},
                 {"maps/ftp/a.tif", "maps/ftp/a.tif"}};
    for (const auto& n : names) {
        std::string name = n.name;
        // The conversion works on the string's own buffer. Each slash becomes one backslash, so
        // the length stays the same and the string remains valid.
        convertUrlSeparators(name.data());
        EXPECT_EQ(name, n.converted);
    }
}

}  // namespace
