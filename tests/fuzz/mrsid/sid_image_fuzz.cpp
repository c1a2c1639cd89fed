// MrSID images from the input, opened by the kit's stream image: the coarsest level
// decoded whole and a level-0 window decoded in short regions. The first byte chooses
// raw bytes (high bit set) or a forged generation 2 image patched by the rest: pairs of
// a 16-bit offset and a byte, and a final length that cuts the image short.

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/navigator.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/sid_stream_image.h"
#include "tests/fuzz/mrsid/patched_input_p.h"
#include "tests/support/mrsid/memory_compat_stream.h"
#include "tests/support/mrsid/mg2_image_forge.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace Nimbrel;
namespace Forge = PixaTest::Mg2Forge;

const std::vector<uint8_t>& forged()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> rgb(23 * 17 * 3);
        for (size_t n = 0; n < rgb.size(); ++n)
            rgb[n] = uint8_t(n * 37 % 251);
        Forge::ImageOptions options;
        options.numLevels = 2;
        options.recordWidth = 9;
        options.recordHeight = 7;
        options.codeBlockWidth = 4;
        options.codeBlockHeight = 4;
        options.dither = true;
        return Forge::forgeImage(Forge::pictureFromRgb(23, 17, rgb), options).bytes;
    }();
    return bytes;
}

void decode(MrSIDNavigator& navigator, int32_t regionHeight)
{
    SceneBuffer buffer(PixelProperties(0, ColorSpace(kRGB), kUint8));
    buffer.setRegionHeight(regionHeight);
    navigator.readScene(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<uint8_t> bytes = PixaFuzz::patchedInput(data, size, forged());
    try {
        PixaTest::MemoryCompatStream stream(bytes);
        SidStreamImage image(stream, data[0] & 7);
        MrSIDNavigator navigator(image);
        decode(navigator, 128);
        navigator.setLevel(0);
        navigator.moveTo(3, 2, kUpperLeft);
        navigator.resize(std::min(image.getWidth(), 12), std::min(image.getHeight(), 9), kUpperLeft);
        decode(navigator, 4);
    } catch (const Exception&) {
    }
    return 0;
}
