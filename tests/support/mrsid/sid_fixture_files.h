#pragma once
// The MrSID files the codec and plug-in tests read: 400 x 284 pictures (gray and RGB)
// forged as generation 2 streams and generation 3 containers with four resolutions
// (400, 200, 100 and 50 pixels wide), a four-band RGBK container, and the pixels the
// kit itself decodes for a window of a level in 8 bits (gray: one sample, RGB: four, the
// fourth left at 0xFF), the oracle of a MrSID file where the forges keep no reference.
// The size is the least that keeps what the tests read them for: several 128-pixel
// tiles each way with a part tile at the right and bottom, and a coarsest level 35.5
// rows high, where rounding up and rounding down differ. Decoding them is most of
// those tests' time.

#include "mrsid/kit/navigator.h"
#include "mrsid/kit/pixel_properties.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/sid_stream_image.h"
#include "mrsid/kit/transformer_registry.h"
#include "tests/support/fixture_files.h"
#include "tests/support/mrsid/mg2_image_forge.h"
#include "tests/support/mrsid/mg3_image_forge.h"

#include <cstdint>
#include <string>
#include <vector>

namespace SidFixtures {

constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 284;
// The names of the forged files in the fixture folder: generation, bands.
inline const std::vector<std::string>& names()
{
    static const std::vector<std::string> all = {"g2-gray.sid", "g2-rgb.sid", "mg3-gray.sid", "mg3-rgb.sid"};
    return all;
}

inline int32_t redAt(int32_t x, int32_t y) { return (x * 255 / (kWidth - 1) + ((x / 40 + y / 40) & 1) * 40) & 255; }
inline int32_t greenAt(int32_t, int32_t y) { return y * 255 / (kHeight - 1); }
inline int32_t blueAt(int32_t x, int32_t y) { return ((x ^ y) & 127) + 64; }
inline int32_t grayAt(int32_t x, int32_t y) { return (redAt(x, y) + greenAt(x, y) + blueAt(x, y)) / 3; }

inline PixaTest::Mg3Planes picture(int32_t bands)
{
    PixaTest::Mg3Planes planes(kWidth, kHeight, bands);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            if (bands == 1) {
                planes.at(0, x, y) = grayAt(x, y);
                continue;
            }
            planes.at(0, x, y) = redAt(x, y);
            planes.at(1, x, y) = greenAt(x, y);
            planes.at(2, x, y) = blueAt(x, y);
            if (bands == 4)
                planes.at(3, x, y) = (x + y) & 255;
        }
    return planes;
}

inline PixaTest::Bytes forgeMg2(int32_t bands, bool georeferenced = true)
{
    const PixaTest::Mg3Planes planes = picture(bands);
    std::vector<uint8_t> samples;
    for (size_t i = 0; i < planes.components[0].size(); ++i)
        for (const auto& component : planes.components)
            samples.push_back(uint8_t(component[i]));
    namespace Forge = PixaTest::Mg2Forge;
    Forge::ImageOptions options;
    options.numLevels = 3;
    options.georeferenced = georeferenced;
    options.recordWidth = 128;
    options.recordHeight = 128;
    const Forge::Picture input = bands == 1 ? Forge::pictureFromGray(kWidth, kHeight, samples)
                                            : Forge::pictureFromRgb(kWidth, kHeight, samples);
    return Forge::forgeImage(input, options).bytes;
}

inline PixaTest::ForgedMg3Image forgeMg3(int32_t bands)
{
    PixaTest::Mg3ImageRecipe recipe;
    recipe.levels = 3;
    if (bands == 4)
        recipe.colorSpace = Nimbrel::Mg3ColorSpace::kRgbk;
    return PixaTest::forgeMg3Image(picture(bands), recipe);
}

// Every file of names() in the folder, the RGBK container, the generation 3 forge's own
// RGB picture at full size as 8-bit RGBA ("mg3-rgb.rgba", the oracle of its decode), and
// two files that are no MrSID image: bytes of no format ("junk.sid") and a generation 2
// stream cut after 40 bytes ("cut.sid"). False when one could not be written.
inline bool writeAll(const std::string& folder)
{
    const PixaTest::ForgedMg3Image rgb = forgeMg3(3);
    const PixaTest::Mg3Planes picture = rgb.expectedAt(0);
    PixaTest::Bytes rgba;
    for (size_t i = 0; i < picture.components[0].size(); ++i)
        rgba.insert(rgba.end(), {uint8_t(picture.components[0][i]), uint8_t(picture.components[1][i]),
                                 uint8_t(picture.components[2][i]), 0xFF});
    const PixaTest::Bytes g2Rgb = forgeMg2(3);
    return PixaTest::writeFileBytes(folder + "/g2-gray.sid", forgeMg2(1)) &&
           PixaTest::writeFileBytes(folder + "/g2-rgb.sid", g2Rgb) &&
           PixaTest::writeFileBytes(folder + "/mg3-gray.sid", forgeMg3(1).bytes) &&
           PixaTest::writeFileBytes(folder + "/mg3-rgb.sid", rgb.bytes) &&
           PixaTest::writeFileBytes(folder + "/mg3-rgbk.sid", forgeMg3(4).bytes) &&
           PixaTest::writeFileBytes(folder + "/mg3-rgb.rgba", rgba) &&
           PixaTest::writeFileBytes(folder + "/junk.sid", PixaTest::Bytes(4096, 0x5A)) &&
           PixaTest::writeFileBytes(folder + "/cut.sid", PixaTest::Bytes(g2Rgb.begin(), g2Rgb.begin() + 40));
}

// What the kit decodes of the window (x, y, width, height) at the level, in 8 bits.
inline std::vector<uint8_t> kitWindow(const std::string& path, int32_t level, int32_t x, int32_t y, int32_t width,
                                      int32_t height)
{
    Nimbrel::TransformerRegistry::registerDefaults();
    Nimbrel::SidFileImage image(Nimbrel::FileSpecification(path.c_str()), 0);
    const bool gray = image.getColorSpace() == Nimbrel::kGrayscale;
    Nimbrel::PixelProperties properties(0, Nimbrel::ColorSpace(gray ? Nimbrel::kGrayscale : Nimbrel::kRGB),
                                        Nimbrel::kUint8);
    properties.setNumSamples(gray ? 1 : 4);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * (gray ? 1 : 4), 0xFF);
    Nimbrel::MrSIDNavigator navigator(image);
    navigator.setLevel(level);
    navigator.moveTo(x, y, Nimbrel::kUpperLeft);
    navigator.resize(width, height, Nimbrel::kUpperLeft);
    Nimbrel::SceneBuffer scene(properties, pixels.data());
    navigator.readScene(scene);
    return pixels;
}

}  // namespace SidFixtures
