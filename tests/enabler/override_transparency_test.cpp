// The transparency a file carries reaches the image the enabler makes of it: palette
// alphas, gray key levels (the last level too) and RGB key colours of PNGs written by
// Pillow show the alpha Pillow itself reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/enabler/override_fixture.h"
#include "tests/support/shared_fixtures.h"

namespace {

using overridetest::EnablerTest;
using PixaTest::runCommand;

// Writes four keyed PNGs with Pillow, loads each through a definition and compares the image's
// RGBA bytes with those Pillow reads back from the same file. Three files key the value found at
// the top left pixel, inside a pasted 6 by 4 block; the white one keys 255 and has a block of that
// level pasted at the lower right. The .rgba files hold bare pixels without a header, so they
// compare byte by byte.
PixaTest::SharedFixture g_keyed("enabler-override-keyed", [](const std::string& folder) {
    const std::string script =
        "from PIL import Image\n"
        "import sys\n"
        "d = sys.argv[1]\n"
        "im = Image.linear_gradient('L').resize((24, 10)).convert('RGB')\n"
        "im.paste((200, 40, 10), (0, 0, 6, 4))\n"
        "p = im.quantize(8)\n"
        "p.save(d + '/palette.png', transparency=p.getpixel((0, 0)))\n"
        "g = im.convert('L')\n"
        "g.save(d + '/gray.png', transparency=g.getpixel((0, 0)))\n"
        "w = g.copy()\n"
        "w.paste(255, (18, 6, 24, 10))\n"
        "w.save(d + '/white.png', transparency=255)\n"
        "im.save(d + '/rgb.png', transparency=im.getpixel((0, 0)))\n"
        "for name in ('palette', 'gray', 'white', 'rgb'):\n"
        "    open(d + '/' + name + '.rgba', 'wb').write(Image.open(d + '/' + name + '.png').convert('RGBA').tobytes())\n";
    return PixaTest::writeFileBytes(folder + "/make.py", PixaTest::Bytes(script.begin(), script.end())) &&
           runCommand("/usr/bin/python3 '" + folder + "/make.py' '" + folder + "'");
});

class Transparency : public EnablerTest {};

TEST_F(Transparency, AKeyedPngShowsTheAlphaPillowReads)
{
    // The white one keys the last gray level.
    for (const char* name : {"palette", "gray", "white", "rgb"}) {
        SCOPED_TRACE(name);
        const DrDbObjectId id = addDefinition(name, g_keyed.file(std::string(name) + ".png"));
        auto* definition = open<DrDbRasterImageDef>(id, DrDb::kForWrite);
        ASSERT_EQ(definition->load(), Drft::eOk);
        EXPECT_STREQ(definition->fileType(), "PNG");
        std::unique_ptr<Pixa::Image> copy(overrideOf(definition)->imageCopyA(1));
        ASSERT_NE(copy, nullptr);
        const std::vector<std::uint8_t> actual = overridetest::rgbaOf(*copy);
        const PixaTest::Bytes expected = PixaTest::readFileBytes(g_keyed.file(std::string(name) + ".rgba"));
        ASSERT_EQ(actual.size(), expected.size());
        int transparent = 0, wrong = 0;
        // Four bytes a pixel, alpha last: 24 by 10 pixels make 960 bytes and 240 steps.
        for (size_t i = 0; i < actual.size(); i += 4) {
            transparent += expected[i + 3] == 0;
            wrong += actual[i + 3] != expected[i + 3];
            // Colours are compared only where Pillow's alpha is 255, so the colour left under a
            // transparent pixel may differ.
            if (expected[i + 3] == 255)
                for (size_t c = 0; c < 3; ++c)
                    wrong += actual[i + c] != expected[i + c];
        }
        // The pasted block is 6 by 4, hence 24 pixels; others may share the keyed value, so this
        // is a lower bound. It also keeps the comparison from passing on a reference without
        // transparency.
        EXPECT_GE(transparent, 24) << "the keyed corner";
        EXPECT_EQ(wrong, 0);
        definition->close();
    }
}

}  // namespace
