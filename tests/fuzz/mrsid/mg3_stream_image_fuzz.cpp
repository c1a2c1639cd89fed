// Generation 3 images from the input, opened by the kit's stream image: a level-0 window
// decoded in short regions and the coarsest level decoded whole. The first byte chooses
// raw bytes (high bit set) or one of two forged images (an RGB one with georeference and
// metadata, a 16-bit gray one) patched by the rest: pairs of a 16-bit offset and a byte,
// and a final length that cuts the image short.

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/navigator.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/sid_stream_image.h"
#include "tests/kit/mg3_meta_fixtures.h"
#include "tests/fuzz/mrsid/patched_input_p.h"
#include "tests/support/mrsid/memory_compat_stream.h"
#include "tests/support/mrsid/mg3_image_forge.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace Nimbrel;
using PixaTest::Mg3Planes;

PixaTest::Bytes forgeRgb()
{
    Mg3Planes picture(29, 21, 3);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 29; ++x)
                picture.at(c, x, y) = (x * 37 + y * 11 + c * 70) % 251;
    PixaTest::Mg3ImageRecipe recipe;
    recipe.levels = 2;
    recipe.subblockSize = 16;
    recipe.transform = Mg3ColorTransform::kRgbToYiq;
    Mg3GeoInfo geo;
    geo.setExtent(100.0, 200.0, 128.0, 180.0, 1.0, -1.0);
    const uint8_t background[3] = {1, 2, 3};
    geo.setBackPixel(Mg3PixelValue(background, 3, Mg3DataType::kUint8));
    recipe.geo = geo;
    recipe.classical = Mg3MetaFixtures::classicalBlock(
        {Mg3MetaFixtures::somRecord(), {"IMAGE::INPUT_LUT", 1, {3, 2}, 6, {1, 2, 3, 4, 5, 6}},
         {"IMAGE::NO_DATA_VALUE", 1, {3}, 3, {4, 5, 6}}, Mg3MetaFixtures::eomRecord()});
    return PixaTest::forgeMg3Image(picture, recipe).bytes;
}

PixaTest::Bytes forgeGray16()
{
    Mg3Planes picture(19, 13, 1);
    for (int32_t y = 0; y < 13; ++y)
        for (int32_t x = 0; x < 19; ++x)
            picture.at(0, x, y) = (x * 3001 + y * 777) % 65536;
    PixaTest::Mg3ImageRecipe recipe;
    recipe.levels = 1;
    recipe.subblockSize = 16;
    recipe.dataType = Mg3DataType::kUint16;
    recipe.transform = Mg3ColorTransform::kDcShift;
    recipe.order = Mg3PipelineOrder::kPipelined;
    return PixaTest::forgeMg3Image(picture, recipe).bytes;
}

const PixaTest::Bytes& forged(bool gray)
{
    static const PixaTest::Bytes rgb = forgeRgb();
    static const PixaTest::Bytes gray16 = forgeGray16();
    return gray ? gray16 : rgb;
}

void decode(MrSIDNavigator& navigator, const SidImage& image, int32_t regionHeight)
{
    SceneBuffer buffer(PixelProperties(0, image.getColorSpace(), image.getDataType()));
    buffer.setRegionHeight(regionHeight);
    navigator.readScene(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<uint8_t> bytes = PixaFuzz::patchedInput(data, size, forged(data[0] & 0x40));
    try {
        PixaTest::MemoryCompatStream stream(bytes);
        SidStreamImage image(stream, 0);
        MrSIDNavigator navigator(image);
        navigator.setLevel(0);
        navigator.moveTo(3, 2, kUpperLeft);
        navigator.resize(std::min(image.getWidth(), 12), std::min(image.getHeight(), 9), kUpperLeft);
        decode(navigator, image, 4);
        navigator.setLevel(image.getNumLevels());
        const Dimensions coarsest = image.getDimensionsAtLevel(image.getNumLevels());
        // A caller asking for a scene holds it whole: keep the harness's own scene small.
        if (int64_t(coarsest.getWidth()) * coarsest.getHeight() > (int64_t(1) << 20))
            return 0;
        navigator.moveTo(0, 0, kUpperLeft);
        navigator.resize(coarsest.getWidth(), coarsest.getHeight(), kUpperLeft);
        decode(navigator, image, 128);
    } catch (const Exception&) {
    }
    return 0;
}
