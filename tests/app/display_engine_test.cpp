// planora's quick display through the raster engine and through the object enabler's own
// renderers shows the same picture of an axis-aligned image, for every data model, kind of
// colour organisation and scale (an image's own alpha aside, which only the engine drops when the
// image is not drawn transparent).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "test_paths.h"
#include "tests/app/pillow_png.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace {

using apptest::slurp;

struct Model {
    const char* name;
    const char* file;
    const char* convert;  // ImageMagick's options that make the pattern, then the file
};

#define PATTERN "-size 40x28 gradient:navy-gold -fill crimson -draw 'rectangle 4,4 15,12' " \
                "-fill 'rgb(40,200,90)' -draw 'circle 28,16 28,24' "
const Model kModels[] = {
    {"bitonal", "bitonal.tif", PATTERN "-colorspace gray -threshold 50% -type Bilevel -compress Group4"},
    {"gray", "gray.tif", PATTERN "-colorspace gray -type Grayscale -depth 8"},
    {"palette", "palette.gif", PATTERN "-colors 120"},
    {"rgb", "rgb.tif", PATTERN "-type TrueColor -depth 8"},
    {"rgba", "rgba.png", PATTERN "-alpha set -channel A -fx '0.55+0.45*(i/w)' +channel -type TrueColorAlpha PNG32:"},
};
const char* const kScales[] = {"0.5", "2"};
// An organisation of each kind: RGBA order, alpha first, packed.
const int kOrganisations[] = {3, 5, 7};

class DisplayEngine : public testing::Test {
protected:
    PixaTest::TemporaryFolder folder;
};

TEST_F(DisplayEngine, QuickEngineDisplaysEqualTheEnablersOwn)
{
    std::string script = "APPLOAD VexiPixaDefImp\nIMAGEFRAME 0\n";
    for (const Model& model : kModels) {
        // An output format prefix ("PNG32:") takes the file name straight after it.
        const std::string options = model.convert;
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/convert " + options +
                                         (options.back() == ':' ? "" : " ") + model.file));
        script += "NEW DISCARD\nIMAGEFRAME 0\nIMAGEATTACH " + std::string(model.file) + " 0,0\n";
        for (const char* scale : kScales)
            for (int organisation : kOrganisations)
                for (const char* way : {"", " ENGINE"})
                    script += "DISPLAY " + std::string(model.name) + "-" + scale + "-" + std::to_string(organisation) +
                              (*way ? "-engine" : "") + ".png SCALE " + scale + " ORG " + std::to_string(organisation) +
                              " QUICK" + way + "\n";
    }
    script += "QUIT DISCARD\n";
    std::ofstream(folder.file("engine.scr")) << script;
    const int raw = std::system(
        ("cd '" + folder.path() + "' && " PLANORA_EXE " --script engine.scr > out.txt 2> err.txt").c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << slurp(folder.file("err.txt"));
    EXPECT_EQ(slurp(folder.file("err.txt")), "");
    for (const Model& model : kModels)
        for (const char* scale : kScales)
            for (int organisation : kOrganisations) {
                const std::string name =
                    std::string(model.name) + "-" + scale + "-" + std::to_string(organisation);
                SCOPED_TRACE(name);
                // An image with alpha of its own, drawn without transparency, shows opaque
                // through the engine (its colours as they are), while the own renderers hand
                // the display its alpha: it shows as the organisations without alpha show it.
                const bool ownAlpha = std::string(model.name) == "rgba" && organisation <= 6;
                const std::string reference = ownAlpha ? std::string("rgba-") + scale + "-7" : name;
                const apptest::Picture own = apptest::readWithPillow(folder.file(reference + ".png"));
                const apptest::Picture engine = apptest::readWithPillow(folder.file(name + "-engine.png"));
                ASSERT_GT(own.width, 0);
                ASSERT_EQ(engine.width, own.width);
                ASSERT_EQ(engine.height, own.height);
                int differing = 0;
                for (size_t i = 0; i < own.rgb.size(); ++i)
                    differing += own.rgb[i] != engine.rgb[i];
                EXPECT_EQ(differing, 0);
            }
}

}  // namespace
