#pragma once
// Pictures of edited images: an image file as Pillow shows it over white or drawn opaque,
// and the check of a picture of the edit the tests make most, a disc cropped with a hole
// rubbed in it.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace apptest {

// A source image of a test table, made by a shell line that writes the file named by $F.
struct Source {
    const char* name;
    const char* make;
};

// Runs the shell line in the folder with $F naming the file; true when it succeeded.
inline bool makeFile(const PixaTest::TemporaryFolder& folder, const std::string& shell, const std::string& file)
{
    return PixaTest::runCommand("cd '" + folder.path() + "' && F='" + file + "' && " + shell);
}

// The image file as Pillow shows it over white, one unit a pixel; empty when Pillow
// cannot read it.
inline Picture overWhite(const std::string& path)
{
    const std::string png = path + ".png";
    const std::string script = "import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGBA'); "
                               "back = Image.new('RGBA', im.size, (255, 255, 255, 255)); "
                               "Image.alpha_composite(back, im).convert('RGB').save(sys.argv[2])";
    if (!PixaTest::runCommand("/usr/bin/python3 -c \"" + script + "\" '" + path + "' '" + png + "'"))
        return {};
    return readWithPillow(png);
}

// The image file as Pillow shows it drawn opaque, its alpha and transparent entries
// dropped, one unit a pixel; empty when Pillow cannot read it.
inline Picture opaque(const std::string& path)
{
    const std::string png = path + ".opaque.png";
    const std::string script = "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                               "im.info.pop('transparency', None); im.convert('RGB').save(sys.argv[2])";
    if (!PixaTest::runCommand("/usr/bin/python3 -c \"" + script + "\" '" + path + "' '" + png + "'"))
        return {};
    return readWithPillow(png);
}

// The PNGs of the folder whose names match the pattern (a Python glob), as Pillow reads
// them, by name: read in one run of Pillow, for a test that shows hundreds.
inline std::map<std::string, Picture> picturesMatching(const PixaTest::TemporaryFolder& folder,
                                                       const std::string& pattern)
{
    std::map<std::string, Picture> read;
    if (!PixaTest::runCommand("cd '" + folder.path() + "' && /usr/bin/python3 -c \"import glob; from PIL import Image\n"
                              "with open('sizes.txt', 'w') as sizes:\n"
                              "  for f in glob.glob('" + pattern + "'):\n"
                              "    im = Image.open(f).convert('RGB'); open(f + '.rgb', 'wb').write(im.tobytes()); "
                              "sizes.write('%s %d %d\\n' % (f, im.size[0], im.size[1]))\""))
        return read;
    std::istringstream sizes(slurp(folder.file("sizes.txt")));
    std::string name;
    Picture picture;
    while (sizes >> name >> picture.width >> picture.height) {
        picture.rgb = PixaTest::readFileBytes(folder.file(name + ".rgb"));
        read[name] = picture;
    }
    return read;
}

// A test name made of the letters and digits of a table row's name.
inline std::string alphanumeric(const char* name)
{
    std::string kept;
    for (const char* c = name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            kept += *c;
    return kept;
}

inline bool white(const std::uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// The 60 x 40 picture of a 60 x 40 image at the origin, one unit a pixel, cropped to the
// disc of radius 18 about 30,20 with a hole of radius 5 rubbed about 40,25: inside the disc
// and outside the hole every pixel is the original's, elsewhere white. Pixels within a
// unit and a half of the circles are left out: the clip shapes round their edges their
// own way.
inline void expectDiscWithHole(const Picture& shown, const Picture& original)
{
    ASSERT_EQ(shown.width, 60);
    ASSERT_EQ(shown.height, 40);
    int kept = 0, differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const double cx = x + 0.5, cy = 40 - y - 0.5;
            const double disc = std::hypot(cx - 30, cy - 20), hole = std::hypot(cx - 40, cy - 25);
            if (std::fabs(disc - 18) < 1.5 || std::fabs(hole - 5) < 1.5)
                continue;
            const bool keeps = disc < 18 && hole > 5;
            const std::uint8_t *p = shown.at(x, y), *was = original.at(x, y);
            kept += keeps && !white(was);
            const bool wrong = keeps ? p[0] != was[0] || p[1] != was[1] || p[2] != was[2] : !white(p);
            if (wrong && ++differing <= 3)
                ADD_FAILURE() << "at " << x << "," << y << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
                              << (keeps ? " for the source's" : " for white");
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(kept, 200);
}

}  // namespace apptest
