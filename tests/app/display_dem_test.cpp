// A USGS DEM and a Float32 GeoTIFF of elevations, attached as the host extension module's
// custom image and shown through a colour map of elevation classes, interpolated and
// hill-shaded, as a user does it from planora: the picture is gdaldem's colour relief of the
// same grid darkened by gdaldem's hillshade of it, the light where the enabler puts it (from
// the north-west, 38.97 degrees up) and each colour scaled by (1 + cos) / 2 of the light's
// angle to the ground.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/pillow_png.h"
#include "tests/app/planora_run.h"

namespace {

using PixaTest::runCommand;

// Elevation, then its colour.
const char* const kClasses[][2] = {
    {"0", "20,90,40"}, {"400", "120,170,60"}, {"800", "200,180,90"}, {"1200", "150,100,60"}, {"1500", "250,250,250"}};

constexpr int kColumns = 40, kShownRows = 30;

// An elevation grid as a user has it: the file, and the rows GDAL reads of it. GDAL reads the
// profiles of the USGS DEM as 40 columns of 31 cells, the object enabler's codec as 40 of 30:
// the same cells from the north, GDAL's with one more row.
struct Grid {
    const char* file;
    int gdalRows;
};
const Grid kGrids[] = {{"terrain.dem", 31}, {"terrain.tif", 30}};

class DisplayDem : public apptest::Planora {
protected:
    void SetUp() override
    {
        auto at = [&](const std::string& name) { return " '" + folder.file(name) + "'"; };
        const std::string place = " -a_srs EPSG:32617 -a_ullr 500000 4400000 500400 4399700";
        ASSERT_TRUE(runCommand("/usr/bin/convert -size 40x30 -seed 5 plasma:fractal -blur 0x2 -colorspace gray -depth 16" +
                               at("dem.png")) &&
                    runCommand("gdal_translate -q -ot Int16 -scale 0 65535 0 1500" + place + at("dem.png") +
                               at("dem.tif")) &&
                    runCommand("gdal_translate -q -of USGSDEM" + at("dem.tif") + at("terrain.dem")) &&
                    runCommand("gdal_translate -q -ot Float32" + at("dem.tif") + at("terrain.tif")));
    }
    // gdaldem's picture (its words up to the output file, then the file) as raw RGB of the
    // size, or empty.
    apptest::Picture gdaldem(const std::string& command, const std::string& out, const char* mode, int rows)
    {
        const std::string raw = folder.file(out + ".raw");
        if (!runCommand("cd '" + folder.path() + "' && gdaldem " + command + " " + out + " && /usr/bin/python3 "
                        "-c \"import sys; from PIL import Image; open(sys.argv[2], 'wb').write(Image.open(sys.argv[1])"
                        ".convert('" + mode + "').tobytes())\" " + out + " '" + raw + "'"))
            return {};
        apptest::Picture picture;
        const PixaTest::Bytes bytes = PixaTest::readFileBytes(raw);
        const size_t channels = std::string(mode) == "RGB" ? 3 : 1;
        if (bytes.size() != size_t(kColumns) * size_t(rows) * channels)
            return {};
        picture.width = kColumns;
        picture.height = rows;
        for (std::uint8_t b : bytes)
            for (size_t k = 0; k < 3; ++k)
                if (channels == 1 || k == 0)
                    picture.rgb.push_back(b);  // gray levels widened to three channels
        return picture;
    }
};

TEST_F(DisplayDem, ElevationsShowColouredAndHillShadedAsGdaldemDrawsThem)
{
    std::string classes, table;
    for (const auto& c : kClasses) {
        classes += std::string(" ") + c[0] + " " + c[1];
        std::string rgb = c[1];
        for (char& ch : rgb)
            if (ch == ',')
                ch = ' ';
        table += std::string(c[0]) + " " + rgb + "\n";
    }
    writeFile("classes.txt", table);
    for (const Grid& grid : kGrids) {
        SCOPED_TRACE(grid.file);
        const apptest::Outcome r = run("", "APPLOAD VexiIb\nCMDLOAD planora-edit\nIMAGEFRAME 0\n"
                                           "COLORMAP RELIEF HILLSHADE INTERPOLATE" + classes + "\n"
                                           "CUSTOMATTACH " + grid.file + " 0,0 1 0 COLORMAP RELIEF\n"
                                           "DISPLAY shown.png WINDOW 0,0 40,30\nQUIT DISCARD\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("attached as custom image"), std::string::npos) << r.out;

        const std::string file = grid.file;
        const apptest::Picture relief = gdaldem("color-relief -q " + file + " classes.txt", "relief.tif", "RGB", grid.gdalRows);
        const apptest::Picture shade = gdaldem("hillshade -q -alg ZevenbergenThorne -az 315 -alt 38.97 -z 1 " + file,
                                               "shade.tif", "L", grid.gdalRows);
        const apptest::Picture shown = apptest::readWithPillow(folder.file("shown.png"));
        ASSERT_EQ(relief.width, kColumns);
        ASSERT_EQ(shade.width, kColumns);
        ASSERT_EQ(shown.width, kColumns);
        ASSERT_EQ(shown.height, kShownRows);
        int judged = 0, differing = 0;
        for (int y = 1; y + 1 < kShownRows; ++y)
            for (int x = 1; x + 1 < kColumns; ++x) {
                const int level = shade.at(x, y)[0];
                // gdaldem has no shade where it lacks neighbours (0) and clamps faces turned from
                // the light to 1, which the enabler shades below half: neither is judged.
                if (level <= 1)
                    continue;
                ++judged;
                const double lit = (1.0 + (level - 1) / 254.0) / 2.0;
                for (int k = 0; k < 3; ++k)
                    differing += std::abs(int(relief.at(x, y)[k] * lit) - int(shown.at(x, y)[k])) > 3;
            }
        EXPECT_GT(judged, 600);
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
