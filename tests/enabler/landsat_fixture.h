#pragma once
// The files the custom definition tests read: a small TIFF at 300 pixels per inch, a
// 16-bit gray one, float elevations and a Landsat 7 scene's nine band files, cut from one georeferenced picture, some of them at
// other cell sizes.
#include <string>
#include <vector>

#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"
#include "tests/support/python_oracle.h"

namespace customdeftest {

inline const char* const kLandsat = "L71017033_03320020610_";
// Band code, band of the scene it is cut from, cell size in metres; listed out of order.
struct LandsatBand {
    const char* code;
    int source;
    int cell;
};
inline const LandsatBand kLandsatBands[] = {{"B80", 1, 15}, {"B61", 2, 60}, {"B10", 1, 30},
                                            {"B70", 3, 30}, {"B20", 2, 30}, {"B62", 3, 60},
                                            {"B30", 3, 30}, {"B40", 1, 30}, {"B50", 2, 30}};

inline PixaTest::SharedFixture g_files("enabler-custom-def", [](const std::string& folder) {
    using PixaTest::runCommand;
    auto out = [&](const std::string& name) { return " '" + folder + "/" + name + "'"; };
    bool made = runCommand("/usr/bin/convert -size 24x16 gradient:red-blue -depth 8 -density 300 -units PixelsPerInch" +
                           out("dense.tif")) &&
                runCommand("/usr/bin/convert -size 300x200 gradient:red-blue -fill green -draw 'circle 150,100 150,40'" +
                           out("scene.png")) &&
                PixaTest::runGdal("gdal_translate -q -a_srs EPSG:32617 -a_ullr 500000 4400000 509000 4394000" +
                           out("scene.png") + out("scene.tif")) &&
                runCommand("/usr/bin/convert -size 24x16 gradient:black-white -type Grayscale -depth 16" +
                           out("gray16.tif")) &&
                // Elevations from 100 to 300 m over the red of the scene.
                PixaTest::runGdal("gdal_translate -q -b 1 -ot Float32 -scale 0 65535 100 300" + out("scene.tif") +
                           out("heights.tif"));
    for (const LandsatBand& band : kLandsatBands) {
        const std::string name = std::string(kLandsat) + band.code + ".TIF";
        const std::string split = band.cell == 30 ? name : "split-" + name;
        made = made && PixaTest::runGdal("gdal_translate -q -b " + std::to_string(band.source) + out("scene.tif") + out(split));
        if (band.cell != 30)
            made = made && PixaTest::runGdal("gdalwarp -q -tr " + std::to_string(band.cell) + " " + std::to_string(band.cell) +
                                      out(split) + out(name));
    }
    return made;
});

// The nine band files in the order listed above.
inline std::vector<std::string> landsatPaths()
{
    std::vector<std::string> paths;
    for (const LandsatBand& band : kLandsatBands)
        paths.push_back(g_files.file(std::string(kLandsat) + band.code + ".TIF"));
    return paths;
}

}  // namespace customdeftest
