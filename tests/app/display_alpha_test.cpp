// What an image's own transparency shows (alpha, transparent palette entries and gray
// levels, bitonal paper) in each of planora's renderers: drawn without transparency, every
// pixel of the image in its own colour, as Pillow converts it to RGB; drawn transparent, the
// image laid over what lies beneath, as Pillow composites it. A clip only cuts the image,
// and a turned or scaled image without transparency shows as its twin without alpha does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "test_paths.h"
#include "tests/app/pillow_png.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace {

using apptest::slurp;

// 30 x 20 images and their twins without transparency; a green ground of 40 x 30 beneath.
// The RGBA colours change down the rows and the alpha across the columns, so that the
// engine's weighing of colours by alpha gives what plain interpolation gives.
constexpr char kMaker[] = R"(from PIL import Image
W, H = 30, 20
Image.new('RGB', (40, 30), (0, 128, 0)).save('beneath.png')
rgba = Image.new('RGBA', (W, H))
for y in range(H):
    for x in range(W):
        rgba.putpixel((x, y), (10 + 11 * y, 220 - 9 * y, 60 + 7 * y, [0, 96, 255, 180][min(x // 8, 3)]))
rgba.save('rgba.png')
rgba.convert('RGB').save('rgba-twin.png')
palette = Image.new('P', (W, H))
palette.putpalette([200, 30, 30, 30, 30, 200, 250, 210, 0, 90, 90, 90] + [0] * 756)
for y in range(H):
    for x in range(W):
        palette.putpixel((x, y), (x // 8 + y // 10) % 4)
palette.save('palette.png', transparency=bytes([0, 128, 255, 255]))
palette.save('palette-twin.png')
gray = Image.new('L', (W, H))
for y in range(H):
    for x in range(W):
        gray.putpixel((x, y), [100, 40, 200, 100][(x // 8 + y // 5) % 4])
gray.save('gray.png', transparency=100)
gray.save('gray-twin.png')
bitonal = Image.new('1', (W, H), 1)
for y in range(H):
    for x in range(W):
        if (x // 5 + y // 4) % 2:
            bitonal.putpixel((x, y), 0)
bitonal.save('bitonal.tif', compression='group4')
bitonal.save('bitonal-twin.tif', compression='group4')
)";

// The picture expected of the image (as argument 1) over the ground in the window
// -5,-5 35,25, drawn transparent or not (argument 2), clipped to an L of pixel edges or not
// (argument 3), written to argument 4.
constexpr char kExpected[] = R"(import sys
from PIL import Image
source = Image.open(sys.argv[1])
transparent, clipped = sys.argv[2] == 'ON', sys.argv[3] == 'L'
if not transparent:
    image = source.convert('RGB')
    image.info.pop('transparency', None)
    image = image.convert('RGBA')
elif source.mode == '1':
    image = source.convert('RGBA')
    image.putdata([(0, 0, 0, 0) if p[0] else p for p in image.getdata()])
else:
    image = source.convert('RGBA')
if clipped:
    for y in range(20):
        for x in range(30):
            if not (3 <= x < 27 and 3 <= y < 17 and not (x >= 15 and y >= 10)):
                image.putpixel((x, y), (0, 0, 0, 0))
picture = Image.new('RGBA', (40, 30), (0, 128, 0, 255))
layer = Image.new('RGBA', (40, 30), (0, 0, 0, 0))
layer.paste(image, (5, 5))
Image.alpha_composite(picture, layer).convert('RGB').save(sys.argv[4])
)";

const char* const kImages[] = {"rgba.png", "palette.png", "gray.png", "bitonal.tif"};
const char* const kRenderers[] = {"", "QUICK", "ENGINE", "ENGINE QUICK"};
// The L in drawing units: the image lies at the origin, 20 units high, y up.
constexpr char kClip[] = "IMAGECLIP 1C POLY 3,17 27,17 27,10 15,10 15,3 3,3\n";
constexpr char kWindow[] = "WINDOW -5,-5 35,25";

// Whether the picture's pixel lies inside the L (image pixels 3..26 across, 3..16 down,
// less its lower right part), as the expected picture has it.
bool insideL(int x, int y)
{
    x -= 5, y -= 5;
    return x >= 3 && x < 27 && y >= 3 && y < 17 && !(x >= 15 && y >= 10);
}

// The pixels along the L's edges, which the renderers may take either way.
bool alongL(int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (insideL(x + dx, y + dy) != insideL(x, y))
                return true;
    return false;
}

class DisplayAlpha : public testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(folder.file("make.py")) << kMaker;
        std::ofstream(folder.file("expected.py")) << kExpected;
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/python3 make.py"));
    }

    void run(const std::string& script)
    {
        std::ofstream(folder.file("alpha.scr")) << "APPLOAD VexiPixaDefImp\n" << script << "QUIT DISCARD\n";
        const int raw = std::system(
            ("cd '" + folder.path() + "' && " PLANORA_EXE " --script alpha.scr > out.txt 2> err.txt").c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << slurp(folder.file("err.txt"));
        EXPECT_EQ(slurp(folder.file("err.txt")), "");
        EXPECT_EQ(slurp(folder.file("out.txt")).find("nothing changed"), std::string::npos);
    }

    // Channels apart by at most the tolerance (the display and Pillow round blends each
    // their own way), but where uncertain says; the first few that differ are told.
    static void expectClose(const apptest::Picture& shown, const apptest::Picture& wanted, int tolerance,
                            bool (*uncertain)(int, int) = nullptr)
    {
        ASSERT_GT(wanted.width, 0);
        ASSERT_EQ(shown.width, wanted.width);
        ASSERT_EQ(shown.height, wanted.height);
        int differing = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x) {
                if (uncertain && uncertain(x, y))
                    continue;
                const std::uint8_t *a = shown.at(x, y), *b = wanted.at(x, y);
                bool close = true;
                for (int c = 0; c < 3; ++c)
                    close = close && std::abs(int(a[c]) - int(b[c])) <= tolerance;
                if (!close && ++differing <= 3)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << int(a[0]) << "," << int(a[1]) << ","
                                  << int(a[2]) << " for " << int(b[0]) << "," << int(b[1]) << "," << int(b[2]);
            }
        EXPECT_EQ(differing, 0);
    }

    PixaTest::TemporaryFolder folder;
};

// In place, one unit a pixel: with and without transparency, with and without the clip, in
// organisations with alpha and those without it, whose rows the renderers lay into the
// picture's own pixels.
TEST_F(DisplayAlpha, TheImagesOwnTransparencyShowsOnlyWhenItIsDrawnTransparent)
{
    std::string script;
    for (const char* image : kImages)
        for (const char* transparency : {"OFF", "ON"})
            for (const char* clip : {"", "L"}) {
                script += std::string("NEW DISCARD\nIMAGEATTACH beneath.png -5,-5\nIMAGEATTACH ") + image +
                          " 0,0\nIMAGEFRAME 0\nTRANSPARENCY 1C " + transparency + "\n" + (*clip ? kClip : "");
                for (int r = 0; r < 4; ++r)
                    for (int organisation : {3, 5, 7, 8}) {
                        script += "DISPLAY " + std::string(image) + "-" + transparency + clip + "-" + std::to_string(r) +
                                  "-" + std::to_string(organisation) + ".png " + kWindow + " ORG " +
                                  std::to_string(organisation) + " " + kRenderers[r] + "\n";
                    }
            }
    run(script);
    for (const char* image : kImages)
        for (const char* transparency : {"OFF", "ON"})
            for (const char* clip : {"", "L"}) {
                const std::string expected = folder.file("expected.png");
                ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/python3 expected.py " + image +
                                                 " " + transparency + " '" + clip + "' expected.png"));
                const apptest::Picture wanted = apptest::readWithPillow(expected);
                for (int r = 0; r < 4; ++r)
                    for (int organisation : {3, 5, 7, 8}) {
                        const std::string name = std::string(image) + "-" + transparency + clip + "-" + std::to_string(r) +
                                                 "-" + std::to_string(organisation) + ".png";
                        SCOPED_TRACE(name);
                        expectClose(apptest::readWithPillow(folder.file(name)), wanted, 1, *clip ? alongL : nullptr);
                    }
            }
}

// Images whose transparency lies where their colours change, and their twins without it:
// an RGBA picture of colours that change both ways with a band of alpha 0 across it, half
// opaque columns and a red rectangle through the band; a palette picture whose disc's
// entry has alpha 0 and whose corner's is half opaque; gray levels with a transparent one.
// A bitonal image's twin is itself: its paper is transparent only when it is drawn so.
constexpr char kTwinMaker[] = R"(from PIL import Image, ImageDraw
W, H = 60, 40
rgba = Image.new('RGBA', (W, H))
for y in range(H):
    for x in range(W):
        alpha = 0 if 15 <= y < 25 else 96 if 48 <= x < 52 else 255
        rgba.putpixel((x, y), (40 + 3 * x, 200 - 4 * y, 90 + 2 * x - y, alpha))
for y in range(8, 31):
    for x in range(20, 41):
        rgba.putpixel((x, y), (255, 0, 0, 0 if 15 <= y < 25 else 255))
rgba.save('band.png')
rgba.convert('RGB').save('band-twin.png')
palette = Image.new('P', (W, H), 0)
palette.putpalette([200, 200, 40, 20, 40, 230, 90, 160, 90] + [0] * 759)
draw = ImageDraw.Draw(palette)
draw.ellipse([15, 8, 45, 34], fill=1)
draw.rectangle([0, 0, 8, 8], fill=2)
palette.save('disc.png', transparency=bytes([255, 0, 128]))
palette.save('disc-twin.png')
gray = Image.new('L', (W, H))
for y in range(H):
    for x in range(W):
        gray.putpixel((x, y), [100, 40, 200, 160][(x // 7 + y // 6) % 4])
gray.save('levels.png', transparency=100)
gray.save('levels-twin.png')
)";

// Turned, enlarged and reduced without transparency, each image shows in every renderer
// exactly what its twin without alpha shows there: nothing blends or picks by the alpha
// that the display then drops.
TEST_F(DisplayAlpha, ATurnedOrScaledImageWithoutTransparencyShowsAsItsTwinWithoutAlpha)
{
    std::ofstream(folder.file("twins.py")) << kTwinMaker;
    ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/python3 twins.py"));
    const char* const images[] = {"band.png", "disc.png", "levels.png", "bitonal.tif"};
    const char* const twins[] = {"band-twin.png", "disc-twin.png", "levels-twin.png", "bitonal-twin.tif"};
    // Degrees and scale: the shears with each kernel, and straight scalings.
    const std::pair<const char*, const char*> views[] = {{"30", "1"},   {"30", "3"},   {"30", "0.25"},
                                                         {"30", "1.7"}, {"30", "0.6"}, {"0", "3"},
                                                         {"0", "0.25"}, {"-110", "1"}};
    auto name = [](const char* file, const std::pair<const char*, const char*>& view, int renderer) {
        return std::string(file) + "-" + view.first + "-" + view.second + "-" + std::to_string(renderer) + ".png";
    };
    std::string script;
    for (size_t i = 0; i < std::size(images); ++i)
        for (const char* file : {images[i], twins[i]})
            for (const auto& view : views) {
                script += std::string("NEW DISCARD\nIMAGEATTACH ") + file + " 0,0 1 " + view.first + "\nIMAGEFRAME 0\n";
                for (int r = 0; r < 4; ++r)
                    script += "DISPLAY " + name(file, view, r) + " SCALE " + view.second + " " + kRenderers[r] + "\n";
            }
    run(script);
    for (size_t i = 0; i < std::size(images); ++i)
        for (const auto& view : views)
            for (int r = 0; r < 4; ++r) {
                SCOPED_TRACE(name(images[i], view, r));
                expectClose(apptest::readWithPillow(folder.file(name(images[i], view, r))),
                            apptest::readWithPillow(folder.file(name(twins[i], view, r))), 0);
            }
}

}  // namespace
