/*
 * Builds test mosaics and, apart from the mosaic decoder, the pixels they should give. On the
 * forging side a synthetic picture is encoded as a generation 2 stream, and the streams go into
 * one container, each with a georeference record unless that is left out. On the checking side a
 * stream is decoded by itself at a level, thinned further where the level lies beyond its own, and
 * pasted with the others over the background. Both sides place images in frame pixels, which the
 * shared origin and resolution constants turn into ground positions.
 */
#include "tests/support/mrsid/mosaic_forge.h"

#include "mrsid/kit/classical_metadata_tags.h"
#include "mrsid/kit/navigator.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/mg2/mg2_image_reader.h"
#include "tests/support/mrsid/mg2_image_forge.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace PixaTest::Mosaic {

using namespace Nimbrel;

// The extent runs from the first pixel's position to the last one's, hence width - 1 and height -
// 1: an image 4 wide and 3 high at (10, 20) spans 5010 to 5013 across and 8980 down to 8978.
Mg3GeoInfo placedGeo(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Mg3GeoInfo geo;
    const double xUL = kXOrigin + x * std::fabs(kXResolution);
    const double yUL = kYOrigin - y * std::fabs(kYResolution);
    geo.setExtent(xUL, yUL, xUL + (width - 1) * std::fabs(kXResolution),
                  yUL - (height - 1) * std::fabs(kYResolution), kXResolution, kYResolution);
    return geo;
}

Bytes forgeEmbeddedImage(const Raster& picture, int32_t x, int32_t y, uint32_t levels)
{
    namespace Forge = Mg2Forge;
    Forge::Picture planes;
    if (picture.samples == 3) {
        planes = Forge::pictureFromRgb(picture.width, picture.height, picture.bytes);
    } else {
        planes.width = picture.width;
        planes.height = picture.height;
        planes.planes.assign(size_t(picture.samples), std::vector<double>(size_t(picture.width) * size_t(picture.height)));
        // Sample k of pixel i is byte i * samples + k: with 2 samples, the second one of pixel 3
        // is byte 7.
        for (int32_t i = 0; i < picture.width * picture.height; ++i)
            for (int32_t k = 0; k < picture.samples; ++k)
                planes.planes[size_t(k)][size_t(i)] = picture.bytes[size_t(i) * size_t(picture.samples) + size_t(k)];
    }
    Forge::ImageOptions options;
    options.numLevels = levels;
    // Fine steps: the decode stays close to the picture, though the tests compare with
    // the kit's own decode of the stream.
    options.steps = {0.25f};
    // The same corner as placedGeo computes, so that the stream's own georeference agrees with the
    // container's record.
    options.xOrigin = kXOrigin + x * std::fabs(kXResolution);
    options.yOrigin = kYOrigin - y * std::fabs(kYResolution);
    options.xResolution = kXResolution;
    options.yResolution = kYResolution;
    // Band counts without a colour space of their own are multispectral.
    if (picture.samples != 1 && picture.samples != 3)
        options.metadata = [](ClassicalMetadataTable& table) { classicalMetadataSetColorScheme(&table, kMultispectral); };
    return Forge::forgeImage(planes, options).bytes;
}

Raster testPicture(int32_t width, int32_t height, int32_t samples, uint32_t seed)
{
    Raster r{width, height, samples, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(samples))};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t k = 0; k < samples; ++k) {
                // ramp stays in 0..199 and edge is 0, 20 or 40, so a sample lies in 30..169 as
                // long as the seed is small enough for the sums not to overflow. Seed 1, x = 10, y
                // = 4, k = 0 gives ramp 91 and edge 40, so 30 + 45 + 40 = 115.
                const int32_t ramp = int32_t((x * (3 + k) + y * (5 + int32_t(seed)) + int32_t(seed) * 37) % 200);
                const int32_t edge = ((x / 7 + y / 5 + int32_t(seed)) % 3) * 20;
                r.at(x, y)[k] = uint8_t(30 + ramp / 2 + edge);
            }
    return r;
}

Piece piece(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t levels, uint32_t seed, int32_t samples)
{
    Piece p{x, y, testPicture(width, height, samples, seed), levels, {}};
    p.stream = forgeEmbeddedImage(p.picture, x, y, levels);
    return p;
}

// The background travels in image 0's record, so withGeo[0] = false drops it too. A withGeo that
// is not empty needs an entry for each piece.
Bytes forgeMosaic(const std::vector<Piece>& pieces, uint8_t mosaicLevels, const Mg3PixelValue* background,
                  const std::vector<bool>& withGeo)
{
    Mg3Forge forge;
    for (uint32_t n = 0; n < pieces.size(); ++n) {
        const Piece& p = pieces[n];
        forge.mg2Image(n, p.stream);
        if (n == 0)
            forge.header(forgeImageInfo(0, uint32_t(p.picture.width), uint32_t(p.picture.height), mosaicLevels));
        Mg3GeoInfo geo = placedGeo(p.x, p.y, p.picture.width, p.picture.height);
        if (n == 0 && background)
            geo.setBackPixel(*background);
        if (withGeo.empty() || withGeo[n])
            forge.geoInfo(n, geo);
    }
    return forge.bytes();
}

Raster decodeEmbedded(const Bytes& stream, int32_t level)
{
    MemoryCompatStream compat(stream);
    compat.setByteSwap(true);
    Mg2ImageReader reader(compat, 0);
    MrSIDNavigator navigator(reader);
    navigator.setLevel(level);
    const Dimensions size = reader.getDimensionsAtLevel(level);
    navigator.moveTo(0, 0, kUpperLeft);
    navigator.resize(size.getWidth(), size.getHeight(), kUpperLeft);
    // Anything but one band is read as RGB, so a two-band stream gives three samples per pixel
    // here.
    const int32_t samples = reader.getNumBands() == 1 ? 1 : 3;
    PixelProperties properties(0, ColorSpace(samples == 1 ? kGrayscale : kRGB), kUint8);
    SceneBuffer buffer(properties);
    navigator.readScene(buffer);
    Raster r{size.getWidth(), size.getHeight(), samples, {}};
    r.bytes.assign(buffer.getData(), buffer.getData() + size_t(r.width) * size_t(r.height) * size_t(samples));
    return r;
}

Raster beyondCoarsest(const Raster& coarsest, int32_t extra)
{
    const int32_t factor = 1 << extra;
    // Rounded up, so that a part block at the edge keeps its pixel: width 5 with extra 1 gives 3,
    // the last of which reads column 4, still inside.
    Raster r{(coarsest.width + factor - 1) / factor, (coarsest.height + factor - 1) / factor, coarsest.samples, {}};
    r.bytes.resize(size_t(r.width) * size_t(r.height) * size_t(r.samples));
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x)
            std::copy_n(coarsest.at(x * factor, y * factor), r.samples, r.at(x, y));
    return r;
}

// The background and each key, unless empty, must hold at least samples values, and the images
// must have the mosaic's sample count.
Raster compose(int32_t width, int32_t height, int32_t samples, const std::vector<uint8_t>& background,
               const std::vector<PlacedRaster>& images, int32_t level)
{
    Raster mosaic{width, height, samples, std::vector<uint8_t>(size_t(width) * size_t(height) * size_t(samples), 0)};
    if (!background.empty())
        for (int32_t i = 0; i < width * height; ++i)
            std::copy_n(background.data(), samples, &mosaic.bytes[size_t(i) * size_t(samples)]);
    const auto atLevel = [level](int32_t v) { return (v + (1 << level) - 1) >> level; };
    for (const PlacedRaster& image : images) {
        const int32_t x0 = atLevel(image.x);
        const int32_t y0 = atLevel(image.y);
        for (int32_t y = 0; y < image.pixels.height; ++y)
            for (int32_t x = 0; x < image.pixels.width; ++x) {
                // Rounding up can push an image over the edge: at level 1 an image 1 wide at x = 1
                // lands in column 1 of a mosaic that shrank from 2 columns to 1. Only the right
                // and bottom are cut, so places must not be negative.
                if (x0 + x >= width || y0 + y >= height)
                    continue;
                const uint8_t* pixel = image.pixels.at(x, y);
                // Every sample has to match the key; a skipped pixel keeps what the background or
                // an earlier image put there.
                if (!image.key.empty() && std::equal(pixel, pixel + samples, image.key.begin()))
                    continue;
                std::copy_n(pixel, samples, mosaic.at(x0 + x, y0 + y));
            }
    }
    return mosaic;
}

// Members are built in declaration order, so stream gets the bytes before compat takes them by
// move. When open fails, mosaic stays null; when init fails, it is set but status is not 0, so
// status has to be checked first.
OpenedMosaic::OpenedMosaic(Bytes bytes) : stream(bytes), container(stream), compat(std::move(bytes))
{
    compat.setByteSwap(true);
    status = container.open();
    if (status == 0) {
        mosaic = std::make_unique<Mg3Image>(container, 0, true);
        status = mosaic->init();
    }
}

}  // namespace PixaTest::Mosaic
