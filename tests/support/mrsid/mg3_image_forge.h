#pragma once
// The full MG3 image forge: a picture through the forward 5-3 transform (with non-zero
// residual bands), the encoder's colour steps (YIQ for RGB, DC shift), every subblock
// coded plane by plane down to the last bit or, for a lossy image, to a chosen plane, some
// planes raw, and a container around the Planeset with its Header, georeference and
// classical metadata packet. Beside the file it keeps what a decoder must give back at
// every level.

#include "mrsid/nb_lib_mg3kernel/mg3_geo_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "tests/support/mrsid/mg3_forge.h"
#include "tests/support/mrsid/mg3_wavelet_forge.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace PixaTest {

struct Mg3ImageRecipe {
    uint8_t levels = 0;
    uint16_t subblockSize = 64;
    Nimbrel::Mg3DataType dataType = Nimbrel::Mg3DataType::kUint8;
    int32_t rangeMin = 0;
    // 0 takes the type's whole range.
    int32_t rangeMax = 0;
    // Gray for one component, RGB for three, unless set.
    Nimbrel::Mg3ColorSpace colorSpace = Nimbrel::Mg3ColorSpace::kNone;
    // Identity (1), RGB to YIQ (10), DC shift (19) or DC shift on non-chrominance bands (20).
    Nimbrel::Mg3ColorTransform transform = Nimbrel::Mg3ColorTransform::kIdentity;
    Nimbrel::Mg3PipelineOrder order = Nimbrel::Mg3PipelineOrder::kSbcp;
    // "interleaved" puts each chunk's header before its bytes; "datafirst" puts the bytes
    // first and the headers together in a table behind them.
    Nimbrel::Mg3OrderStyle style = Nimbrel::Mg3OrderStyle::kInterleaved;
    Nimbrel::Mg3KernelType kernel = Nimbrel::Mg3KernelType::k53HV;
    Nimbrel::Mg3BoundaryCondition boundary = Nimbrel::Mg3BoundaryCondition::kReflective;
    uint32_t residualSeed = 7;
    // The last plane coded: below 31 the bits under it are left out (identity or YIQ
    // transforms only). The planes listed are coded raw.
    uint8_t lastPlane = 31;
    std::vector<uint8_t> rawPlanes;
    std::optional<Nimbrel::Mg3GeoInfo> geo;
    // A classical metadata block, written as the image's classical packet when not empty.
    Bytes classical;
};

struct ForgedMg3Image {
    Bytes bytes;
    Nimbrel::Mg3ImageInfo info;
    // The bands as the forward transform left them, before the colour steps.
    Mg3Subbands subbands;
    // The bands as a decoder reconstructs them from the planes coded, after the inverse
    // colour steps; the same as `subbands` when every plane is coded.
    Mg3Subbands decodedSubbands;

    // The picture at the level: the forge's low band there, clamped to the range.
    Mg3Planes expectedAt(uint8_t level) const;
};

Nimbrel::Mg3ImageInfo forgeMg3ImageInfo(uint32_t width, uint32_t height, uint16_t components,
                                        const Mg3ImageRecipe& recipe);

ForgedMg3Image forgeMg3Image(const Mg3Planes& picture, const Mg3ImageRecipe& recipe);

// The Planeset body of coded bands: every subblock of every component, planes from its
// highest magnitude bit down to lastPlane, the listed ones raw. reconstructed, when given,
// receives the bands as a decoder reconstructs them from those planes.
Bytes forgeCodedPlaneset(const Nimbrel::Mg3ImageInfo& info, const Mg3Subbands& coded, uint8_t lastPlane = 31,
                         const std::vector<uint8_t>& rawPlanes = {}, Mg3Subbands* reconstructed = nullptr);

// A binary PGM or PPM (maxval up to 65535) as planes; throws std::runtime_error.
Mg3Planes readPnmPlanes(const std::string& path);

// Interleaved samples of the planes in the type's width (host order), as a decoder
// writes them.
Bytes interleavedSamples(const Mg3Planes& planes, uint8_t bytesPerSample);

// The rectangle x0..x1, y0..y1 (inclusive) of the planes.
Mg3Planes cropPlanes(const Mg3Planes& planes, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

}  // namespace PixaTest
