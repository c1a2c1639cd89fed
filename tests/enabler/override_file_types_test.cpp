// The short file-type code a definition reports for each format the codec library reads,
// files written by ImageMagick, GDAL and the test-side FLIC writer.
#include <gtest/gtest.h>

#include <string>

#include "tests/enabler/override_fixture.h"
#include "tests/support/fixture_files.h"
#include "tests/support/flic_writer.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/python_oracle.h"

namespace {

using PixaTest::runCommand;

// Each step runs only if those before it succeeded, since later files are converted from earlier
// ones; one failure makes the whole recipe report false.
PixaTest::SharedFixture g_files("enabler-file-types", [](const std::string& folder) {
    auto at = [&](const std::string& name) { return " '" + folder + "/" + name + "'"; };
    const std::string convert = "/usr/bin/convert";
    const std::string source = at("source.ppm");
    // The corners span 160 by 120 metres, which over 16 x 12 pixels gives square pixels of 10
    // metres for the elevation file.
    const std::string place = " -a_srs EPSG:32617 -a_ullr 500000 4400000 500160 4399880";
    bool made = runCommand(convert + " -size 16x12 gradient:orange-teal -depth 8" + source);
    for (const char* name : {"BMP3:a.bmp", "a.gif", "a.jpg", "a.pcx", "PICT:a.pct", "a.png", "a.tga", "a.tif"}) {
        const std::string file = name;
        // For "BMP3:a.bmp" this is 5, splitting the format prefix from the file name. Without a
        // colon npos + 1 wraps to 0, so the prefix is empty and the whole string is the name.
        const size_t colon = file.find(':') + 1;
        made = made && runCommand(convert + source + " " + file.substr(0, colon) + "'" + folder + "/" +
                                  file.substr(colon) + "'");
    }
    // The CALS file is made from a two-level picture and the elevation file from 16-bit gray
    // scaled to heights of 0 to 900, so both need these intermediate files first.
    made = made && runCommand(convert + source + " -threshold 50% -type Bilevel" + at("bilevel.tif")) &&
           PixaTest::runGdal("gdal_translate -q -of CALS" + at("bilevel.tif") + at("a.cal")) &&
           runCommand(convert + " -size 16x12 gradient: -colorspace gray -depth 16" + at("heights.png")) &&
           PixaTest::runGdal("gdal_translate -q -ot Int16 -scale 0 65535 0 900" + place + at("heights.png") +
                      at("heights.tif")) &&
           PixaTest::runGdal("gdal_translate -q -of USGSDEM" + at("heights.tif") + at("a.dem"));
    // Eight palette indexes for 4 x 2 pixels; the colour chunk below defines just the two entries
    // they use, black and white.
    const PixaTest::FlicPicture picture{4, 2, {0, 1, 1, 0, 1, 0, 0, 1}};
    const PixaTest::Bytes frame = PixaTest::flicFrame(
        {PixaTest::flicColourChunk(4, {{0, {0, 0, 0, 255, 255, 255}}}), PixaTest::flicCopyChunk(picture)});
    return made && PixaTest::writeFileBytes(folder + "/a.flc", PixaTest::flicFile(0xAF12, 4, 2, 1, {frame}));
});

using FileTypes = overridetest::EnablerTest;

TEST_F(FileTypes, EachCodecsShortNameGivesItsCode)
{
    // The code is not simply the extension in capitals: .cal, .flc, .pct and .tif give CALS1,
    // FLIC, PICT and TIFF.
    const struct {
        const char* file;
        const char* code;
    } cases[] = {{"a.bmp", "BMP"},  {"a.cal", "CALS1"}, {"a.dem", "DEM"}, {"a.flc", "FLIC"},
                 {"a.gif", "GIF"},  {"a.jpg", "JPG"},   {"a.pcx", "PCX"}, {"a.pct", "PICT"},
                 {"a.png", "PNG"},  {"a.tga", "TGA"},   {"a.tif", "TIFF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto* definition = open<DrDbRasterImageDef>(addDefinition(c.file, g_files.file(c.file)), DrDb::kForWrite);
        EXPECT_STREQ(definition->fileType(), c.code);
        definition->close();
    }
}

}  // namespace
