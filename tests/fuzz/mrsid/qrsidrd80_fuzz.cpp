// MrSID files read through the raster engine's MrSID plug-in as the engine reads them:
// identify, reader, open, a level chosen by a width from the input, and tiles of the grid
// (all of a small grid, else the corners), plus a tile before any level and one past the
// grid. No kit failure may leave the plug-in, and no tile is written past its buffer.

#include "host/qr80/qr_plugin.h"
#include "mrsid/reader_plugin/sid_file_reader.h"
#include "tests/fuzz/mrsid/sid_file_seeds_p.h"

#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static SidFileAnalyzer analyzer;
    // The width comes from the input's last two bytes, which patch nothing.
    const std::int32_t wanted = std::int32_t(std::int16_t(data[size - 2] << 8 | data[size - 1]));
    QrFileObject file(PixaFuzz::sidFileOf(data, size - 2).c_str());
    if (analyzer.identifyFile(&file, 0) != 2)
        return 0;
    std::unique_ptr<QrFileReader> reader(analyzer.createReader(&file));
    if (!reader || reader->open(0) != 1)
        return 0;
    std::int32_t samples = 0;
    reader->getAttribute(277, &samples);
    std::vector<std::uint8_t> tile(size_t(samples) * 128 * 128);
    reader->readTile(0, tile.data());
    std::int32_t width = wanted == 0 ? -1 : wanted;
    if (reader->setAttribute(256, &width) != 1)
        return 0;
    std::int32_t levelWidth = 0, levelHeight = 0;
    reader->getAttribute(256, &levelWidth);
    reader->getAttribute(257, &levelHeight);
    const std::uint32_t across = std::uint32_t((levelWidth + 127) / 128), down = std::uint32_t((levelHeight + 127) / 128);
    const std::uint32_t count = across * down;
    if (count <= 16) {
        for (std::uint32_t t = 0; t < count; ++t)
            reader->readTile(t, tile.data());
    } else {
        for (std::uint32_t t : {0u, across - 1, count - across, count - 1})
            reader->readTile(t, tile.data());
    }
    reader->readTile(count, tile.data());
    return 0;
}
