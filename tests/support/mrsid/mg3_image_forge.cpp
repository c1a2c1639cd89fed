/*
 * Turns a picture into a complete MG3 container and works out what a decoder should give back for
 * it. forgeMg3Image builds the image information, runs the forward transform, applies the colour
 * steps to a copy of the bands, codes that copy and wraps it in packets. When all planes are coded
 * the untouched bands serve as the reference; otherwise forgeCodedPlaneset's rebuilt bands do,
 * once the colour step is undone. expectedAt inverts whichever was kept, and the remaining
 * functions load, crop and pack planes.
 */
#include "tests/support/mrsid/mg3_image_forge.h"

#include "tests/support/mrsid/mg3_plane_forge.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

using namespace Nimbrel;

namespace PixaTest {

namespace {

constexpr uint8_t kPlanes = 32;

// Every type other than kUint16 falls back to 255, so a type with another range needs an explicit
// rangeMax.
int32_t rangeMaxOf(const Mg3ImageRecipe& recipe)
{
    if (recipe.rangeMax != 0)
        return recipe.rangeMax;
    return recipe.dataType == Mg3DataType::kUint16 ? 65535 : 255;
}

// The DC shift a decoder adds back: the largest power of two not above the maximum.
int32_t dcShiftOf(int32_t minimum, int32_t maximum)
{
    // A range that reaches below zero gets no shift. Otherwise a maximum of 255 gives 128, 1000
    // gives 512 and 65535 gives 32768.
    if (minimum < 0)
        return 0;
    return maximum >= 2 ? int32_t(std::bit_floor(uint32_t(maximum))) : 1;
}

// Negating in unsigned arithmetic gives 2^31 for INT32_MIN, where negating the signed value would
// overflow.
uint32_t magnitudeOf(int32_t value)
{
    return value < 0 ? 0u - uint32_t(value) : uint32_t(value);
}

}  // namespace

Mg3ImageInfo forgeMg3ImageInfo(uint32_t width, uint32_t height, uint16_t components, const Mg3ImageRecipe& recipe)
{
    Mg3ColorSpace input = recipe.colorSpace;
    // Any count other than one defaults to RGB, so a picture with two or four components should
    // name its colour space.
    if (input == Mg3ColorSpace::kNone)
        input = components == 1 ? Mg3ColorSpace::kGreyscale : Mg3ColorSpace::kRgb;
    // The wavelet space is the one the coded bands are in. Only the YIQ transform changes it; a DC
    // shift moves values but stays in the input space.
    const Mg3ColorSpace wavelet = recipe.transform == Mg3ColorTransform::kRgbToYiq ? Mg3ColorSpace::kYiq : input;
    Mg3ImageInfo info(0, false, width, height, recipe.levels, components, kPlanes, recipe.subblockSize,
                      recipe.dataType, recipe.rangeMin, rangeMaxOf(recipe), input, wavelet, recipe.transform,
                      recipe.kernel, 0, Mg3SubblockSubtype::kClassic, Mg3BacType::kMq, recipe.boundary, 0, 0, false,
                      recipe.order, recipe.style);
    return info;
}

// Each component of each subblock is coded on its own into a map keyed by block, component,
// subband and plane. The packet order and style matter only in the last step, when forgePlaneset
// lays the chunks out.
Bytes forgeCodedPlaneset(const Mg3ImageInfo& info, const Mg3Subbands& coded, uint8_t lastPlane,
                         const std::vector<uint8_t>& rawPlanes, Mg3Subbands* reconstructed)
{
    // The copy supplies the right shape; the loop below then replaces its samples block by block.
    if (reconstructed)
        *reconstructed = coded;
    ForgedChunks chunks;
    const uint16_t size = info.subblockSize;
    for (uint32_t s = 0; s < info.subbands().size(); ++s) {
        const Mg3SubbandInfo& band = info.subbands()[s];
        const Mg3Planes& planes = coded.bands.at(s);
        for (uint32_t block = 0; block < uint32_t(band.blocksAcross) * band.blocksDown; ++block) {
            uint16_t row = 0, column = 0, width = 0, height = 0;
            info.subblockPosition(s, block, row, column);
            info.subblockExtent(s, block, width, height);
            for (uint16_t c = 0; c < info.numComponents; ++c) {
                std::vector<int32_t> values(std::size_t(width) * height);
                uint32_t largest = 0;
                for (uint16_t y = 0; y < height; ++y)
                    for (uint16_t x = 0; x < width; ++x) {
                        const int32_t v = planes.at(c, int32_t(column) * size + x, int32_t(row) * size + y);
                        values[std::size_t(y) * width + x] = v;
                        largest = std::max(largest, magnitudeOf(v));
                    }
                // This must run before the two skips below. A block that ends up with no planes
                // would otherwise keep the exact coefficients of the copy, which a decoder could
                // not know.
                for (uint16_t y = 0; reconstructed && y < height; ++y)
                    for (uint16_t x = 0; x < width; ++x)
                        reconstructed->bands[s].at(c, int32_t(column) * size + x, int32_t(row) * size + y) =
                            expectedReconstruction(values[std::size_t(y) * width + x], lastPlane,
                                                   uint32_t(y) * width + x);
                if (largest == 0)
                    continue;
                // The first plane is the one holding the top bit: a largest value of 200 has top
                // bit 7, so planes 24 to 31 are coded.
                const auto first = uint8_t(std::max(1, 31 - int(std::bit_width(largest) - 1)));
                // In a lossy image all of a block's bits may lie under the last plane: a largest
                // value of 5 starts at plane 29, so with lastPlane 28 nothing is stored.
                if (first > lastPlane)
                    continue;
                PlaneCoding coding{first, lastPlane, {}};
                // The raw list applies to the whole image, but blocks start at different planes.
                // With planes 24 and 30 listed and a first plane of 29, only 30 is passed on.
                for (const uint8_t plane : rawPlanes)
                    if (plane >= first && plane <= lastPlane)
                        coding.rawPlanes.push_back(plane);
                const auto forged = forgeComponentPlanes(values, width, height, uint8_t(s), 0, width - 1, 0,
                                                         height - 1, coding);
                // The forged planes come back from first downwards in significance, so entry p is
                // plane first + p.
                for (std::size_t p = 0; p < forged.size(); ++p)
                    chunks[Mg3PlaneKey{block, c, uint8_t(s), uint8_t(first + p)}] =
                        ForgedChunk{forged[p].bytes, forged[p].raw};
            }
        }
    }
    PlanesetLayout layout;
    layout.order = info.planesetOrder;
    // Any style other than data-first, kUnset included, leaves the layout's default in place.
    if (info.planesetOrderStyle == Mg3OrderStyle::kDataFirst)
        layout.style = Mg3OrderStyle::kDataFirst;
    return forgePlaneset(info, layout, chunks);
}

ForgedMg3Image forgeMg3Image(const Mg3Planes& picture, const Mg3ImageRecipe& recipe)
{
    ForgedMg3Image forged;
    forged.info = forgeMg3ImageInfo(uint32_t(picture.width), uint32_t(picture.height),
                                    uint16_t(picture.components.size()), recipe);
    // A fixed seed makes the residual bands repeatable, so the same picture and recipe forge the
    // same file.
    std::mt19937 residuals(recipe.residualSeed);
    forged.subbands = forgeMg3Subbands(picture, recipe.levels, false, &residuals, 64);
    // The colour steps work in place. Running them on a copy keeps the bands from before those
    // steps for the reference.
    Mg3Subbands coded = forged.subbands;
    switch (recipe.transform) {
    case Mg3ColorTransform::kRgbToYiq: forgeYiqBands(coded); break;
    case Mg3ColorTransform::kDcShift:
    case Mg3ColorTransform::kDcShiftNonChrominance:
        forgeDcShift(coded, dcShiftOf(recipe.rangeMin, rangeMaxOf(recipe)),
                     recipe.transform == Mg3ColorTransform::kDcShiftNonChrominance);
        break;
    default: break;
    }
    Mg3Forge container;
    // Every packet carries image number 0, the number forgeMg3ImageInfo writes into the header's
    // information.
    container.header(forged.info);
    if (recipe.geo)
        container.geoInfo(0, *recipe.geo);
    if (!recipe.classical.empty())
        container.metadata(1, 0, 0, recipe.classical);
    Mg3Subbands reconstructed;
    container.planeset(0, 1,
                       forgeCodedPlaneset(forged.info, coded, recipe.lastPlane, recipe.rawPlanes, &reconstructed));
    forged.bytes = container.bytes();
    // With plane 31 coded no bit is dropped, so the original bands are the exact answer and no
    // colour step has to be undone.
    if (recipe.lastPlane >= 31) {
        forged.decodedSubbands = forged.subbands;
    } else {
        // Identity needs no inverse and YIQ has one here; a lossy recipe with any other transform
        // throws instead of returning a wrong reference.
        if (recipe.transform == Mg3ColorTransform::kRgbToYiq)
            inverseYiqBands(reconstructed);
        else if (recipe.transform != Mg3ColorTransform::kIdentity)
            throw std::invalid_argument("the forge's lossy images take the identity or YIQ transforms");
        forged.decodedSubbands = std::move(reconstructed);
    }
    return forged;
}

Mg3Planes ForgedMg3Image::expectedAt(uint8_t level) const
{
    // Level 0 is full resolution. In an image of 3 levels, level 1 passes 2 to the inverse and
    // level 3 passes 0, so the level must not exceed numLevels.
    Mg3Planes planes = referenceMg3Inverse(decodedSubbands, int32_t(info.numLevels) - level, false);
    for (auto& component : planes.components)
        for (int32_t& v : component)
            v = std::clamp(v, info.dynamicRangeMin, info.dynamicRangeMax);
    return planes;
}

Mg3Planes readPnmPlanes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Exactly one whitespace byte separates maxval from the samples. Skipping more could swallow
    // sample bytes that happen to look like spaces.
    in.get();
    // A header with comment lines fails the number extraction and is rejected here as well.
    if (!in || (magic != "P5" && magic != "P6") || width < 1 || height < 1 || maxval < 1 || maxval > 65535)
        throw std::runtime_error("not a binary PGM or PPM: " + path);
    const int32_t components = magic == "P5" ? 1 : 3;
    const int32_t bytes = maxval > 255 ? 2 : 1;
    Mg3Planes planes(width, height, components);
    std::vector<uint8_t> row(std::size_t(width) * components * bytes);
    for (int32_t y = 0; y < height; ++y) {
        if (!in.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size())))
            throw std::runtime_error("PNM file cut short: " + path);
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < components; ++c) {
                const std::size_t at = (std::size_t(x) * components + c) * bytes;
                // Two-byte PNM samples are stored high byte first: 1 and 44 give 300. Values are
                // kept as read, not scaled by maxval.
                planes.at(c, x, y) = bytes == 2 ? (row[at] << 8 | row[at + 1]) : row[at];
            }
    }
    return planes;
}

Bytes interleavedSamples(const Mg3Planes& planes, uint8_t bytesPerSample)
{
    const std::size_t components = planes.components.size();
    Bytes out(std::size_t(planes.width) * planes.height * components * bytesPerSample);
    std::size_t at = 0;
    for (int32_t y = 0; y < planes.height; ++y)
        for (int32_t x = 0; x < planes.width; ++x)
            for (std::size_t c = 0; c < components; ++c) {
                const int32_t v = planes.at(int32_t(c), x, y);
                // memcpy gives host byte order without needing an aligned target. Both casts wrap,
                // so -1 would become 255 in one byte; samples should already be within the type's
                // range.
                if (bytesPerSample == 2) {
                    const auto word = uint16_t(v);
                    std::memcpy(&out[at], &word, 2);
                } else {
                    out[at] = uint8_t(v);
                }
                at += bytesPerSample;
            }
    return out;
}

Mg3Planes cropPlanes(const Mg3Planes& planes, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Both corners are included, hence the + 1: columns 2 to 5 give a width of 4. The rectangle
    // must lie inside the planes, as nothing here clips it.
    Mg3Planes out(x1 - x0 + 1, y1 - y0 + 1, int32_t(planes.components.size()));
    for (int32_t c = 0; c < int32_t(planes.components.size()); ++c)
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                out.at(c, x - x0, y - y0) = planes.at(c, x, y);
    return out;
}

}  // namespace PixaTest
