// Mosaic containers from the input, decoded by the mosaic tool: the coarsest level whole
// and a level-0 window in short strips. The first byte chooses raw bytes (high bit set)
// or a forged mosaic of three embedded images patched by the rest: pairs of a 16-bit
// offset and a byte, and a final length that cuts the container short.

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/transformer_registry.h"
#include "mrsid/nb_lib_mg3kernel/mg2_image_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_mosaic_tool.h"
#include "tests/support/mrsid/mosaic_forge.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace Nimbrel;
using namespace PixaTest::Mosaic;

const std::vector<uint8_t>& forged()
{
    static const std::vector<uint8_t> bytes = [] {
        const uint8_t samples[] = {9, 8, 7};
        const Mg3PixelValue background(samples, 3, Mg3DataType::kUint8);
        return forgeMosaic({piece(0, 0, 14, 11, 1, 1), piece(9, 7, 12, 9, 2, 2), piece(24, 2, 6, 5, 0, 3)}, 3,
                           &background);
    }();
    return bytes;
}

// Every strip of the region at the level; stops at the first failing status.
void decode(Mg3MosaicTool& tool, const Mg3Rect& region, int8_t level, uint32_t stripHeight)
{
    if (!tool.setStripHeight(stripHeight) || tool.setRegion(region, level) || tool.start())
        return;
    for (int strips = 0; tool.hasMoreStrips() && strips < 4096; ++strips) {
        Mg3Rect rect;
        const uint8_t* buffer = nullptr;
        uint64_t size = 0;
        if (tool.nextStrip(rect, buffer, size))
            break;
        // Touch the whole strip as a caller copying it would.
        volatile uint8_t sink = 0;
        for (uint64_t i = 0; i < size; ++i)
            sink = sink ^ buffer[i];
    }
    tool.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool registered = [] {
        TransformerRegistry::registerDefaults();
        return true;
    }();
    (void)registered;
    std::vector<uint8_t> bytes;
    if (data[0] & 0x80) {
        bytes.assign(data + 1, data + size);
    } else {
        bytes = forged();
        size_t at = 1;
        for (; at + 3 <= size; at += 3)
            bytes[(size_t(data[at]) << 8 | data[at + 1]) % bytes.size()] = data[at + 2];
        if (at < size && data[at] != 0)
            bytes.resize(bytes.size() * data[at] / 256);
    }
    try {
        OpenedMosaic opened(bytes);
        if (opened.status)
            return 0;
        // Mosaics past these sizes only cost the harness time.
        if (opened.mosaic->width() > 4096 || opened.mosaic->height() > 4096)
            return 0;
        Mg2ImageToolFactory factory(opened.compat);
        Mg3MosaicTool tool(opened.container, *opened.mosaic, &factory);
        if (tool.init())
            return 0;
        Mg3Rect whole;
        const int8_t coarsest = int8_t(std::min<int32_t>(tool.numLevels(), 12));
        tool.mapRegion(Mg3Rect(0, 0, int32_t(tool.width()) - 1, int32_t(tool.height()) - 1), coarsest, whole);
        decode(tool, whole, coarsest, 16);
        decode(tool, Mg3Rect(3, 2, 3 + 11, 2 + 8), 0, 4);
    } catch (const Exception&) {
    }
    return 0;
}
