#pragma once
// The mosaic forge: generation 3 containers of several images placed in one georeferenced
// frame (embedded generation 2 images from the G2 forge, generation 3 images from the
// MG3 forge), each with its georeference element, and the composition a mosaic decode
// must give, built from the images' own pixels.

#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "tests/support/mrsid/memory_compat_stream.h"
#include "tests/support/mrsid/mg3_forge.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace PixaTest::Mosaic {

// Interleaved 8-bit pixels.
struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 3;
    std::vector<uint8_t> bytes;

    const uint8_t* at(int32_t x, int32_t y) const
    {
        return &bytes[(size_t(y) * size_t(width) + size_t(x)) * size_t(samples)];
    }
    uint8_t* at(int32_t x, int32_t y) { return &bytes[(size_t(y) * size_t(width) + size_t(x)) * size_t(samples)]; }
};

// All images share these resolutions: the mosaic's union needs equal ones.
constexpr double kXResolution = 1.0;
constexpr double kYResolution = -1.0;
// The frame's upper-left corner on the ground; pixel (x, y) of the frame lies at
// (kXOrigin + x, kYOrigin - y).
constexpr double kXOrigin = 5000.0;
constexpr double kYOrigin = 9000.0;

// The georeference record of an image of the size at the frame's pixel (x, y).
Nimbrel::Mg3GeoInfo placedGeo(int32_t x, int32_t y, int32_t width, int32_t height);

// A generation 2 stream of the picture (1 or 3 samples per pixel; 2 makes a two-band
// multispectral image) whose own georeference puts it at the frame's pixel (x, y).
Bytes forgeEmbeddedImage(const Raster& picture, int32_t x, int32_t y, uint32_t levels);

// A picture of ramps and hard edges, distinct per seed, without black pixels.
Raster testPicture(int32_t width, int32_t height, int32_t samples, uint32_t seed);

// A generation 2 stream decoded by the kit at the level, as 8-bit gray or RGB.
Raster decodeEmbedded(const Bytes& stream, int32_t level);

// The coarsest level's pixel at (2^extra x, 2^extra y): what a level beyond an image's
// own shows.
Raster beyondCoarsest(const Raster& coarsest, int32_t extra);

// One embedded image of a forged mosaic: where it lies, its picture, levels and stream.
struct Piece {
    int32_t x = 0, y = 0;
    Raster picture;
    uint32_t levels = 0;
    Bytes stream;
};

Piece piece(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t levels, uint32_t seed,
            int32_t samples = 3);

// A container of embedded images, image 0 first: image 0's Header (8-bit RGB of its
// size, with the given levels) gives the mosaic's layout and levels, and its georeference
// record the mosaic's background. withGeo, when given, says which images get a record.
Bytes forgeMosaic(const std::vector<Piece>& pieces, uint8_t mosaicLevels,
                  const Nimbrel::Mg3PixelValue* background = nullptr, const std::vector<bool>& withGeo = {});

struct PlacedRaster {
    Raster pixels;             // at the level
    int32_t x = 0, y = 0;      // the place at full resolution
    std::vector<uint8_t> key;  // pixels equal to it are left out; empty hides nothing
};

// The mosaic at the level: the background (or zeros), then each image in list order at
// its place scaled to the level (rounded up), its key pixels left out.
Raster compose(int32_t width, int32_t height, int32_t samples, const std::vector<uint8_t>& background,
               const std::vector<PlacedRaster>& images, int32_t level);

// A container opened from bytes, with a compat stream over the same bytes for the
// embedded images, and its mosaic image.
struct OpenedMosaic {
    explicit OpenedMosaic(Bytes bytes);

    MemoryKernelStream stream;
    Nimbrel::Mg3StreamContainer container;
    MemoryCompatStream compat;
    std::unique_ptr<Nimbrel::Mg3Image> mosaic;
    int32_t status = 0;
};

}  // namespace PixaTest::Mosaic
