#pragma once
// The whole G2 forge: from a picture to a generation 2 stream a reader opens as an image.
// RGB pictures become YIQ by the kit's matrix; each plane goes through L levels of the
// forward 9/7 lifting, every subband is quantised with the band step divided by the
// subband's gain, tiled into records and coded; the stream's end-of-data pointer leads
// to a classical metadata block. The forge also keeps the coefficients as the decoder
// must rebuild them, and synthesises them in double precision over the whole image: the
// reference that a decode of any window, level or region height must match.

#include "tests/support/mrsid/mg2_forge.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Nimbrel {
struct ClassicalMetadataTable;
}

namespace PixaTest::Mg2Forge {

// Samples in the stream's colour space: YIQ for RGB pictures, one plane per band.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::vector<double>> planes;
};

// Interleaved 8-bit RGB (or gray) to the planes the stream stores.
Picture pictureFromRgb(int32_t width, int32_t height, const std::vector<uint8_t>& rgb);
Picture pictureFromGray(int32_t width, int32_t height, const std::vector<uint8_t>& gray);

struct ImageOptions {
    std::array<uint8_t, 3> version{1, 0, 0};
    uint32_t numLevels = 3;
    // The band step of each subband, in file order; one value serves them all.
    std::vector<float> steps{0.5f};
    int32_t codeBlockWidth = 32;
    int32_t codeBlockHeight = 16;
    // Records tile each subband at this size.
    int32_t recordWidth = 48;
    int32_t recordHeight = 40;
    bool dither = false;
    // Georeference keys written when set.
    bool georeferenced = true;
    double xOrigin = 1000.5, yOrigin = 2000.5, xResolution = 2.0, yResolution = 2.0;
    // 0 leaves the key out.
    uint16_t bitsPerSample = 8;
    // More records for the classical block.
    std::function<void(Nimbrel::ClassicalMetadataTable&)> metadata;
};

struct ForgedImage {
    Bytes bytes;
    // The coefficients as rebuilt, in the Mallat layout per plane.
    std::vector<std::vector<double>> pyramid;
    uint32_t numLevels = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Where the metadata block starts (its FF D1).
    uint32_t metadataOffset = 0;
};

ForgedImage forgeImage(const Picture& picture, const ImageOptions& options);

// The whole image at level s (0 .. L) in double precision, plane by plane.
std::vector<std::vector<double>> referenceDecode(const ForgedImage& image, int32_t level);

// The subband gain the decoder applies at full resolution, in single precision.
float subbandGain(uint32_t subband, uint32_t numLevels);

}  // namespace PixaTest::Mg2Forge
