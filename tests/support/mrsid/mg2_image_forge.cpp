/*
 * Builds a complete test stream from a picture, together with the coefficients a decoder should
 * arrive at. In forgeImage each plane is transformed into a wavelet pyramid, quantised subband by
 * subband into coded records, laid out by write and followed by a metadata block. Meanwhile the
 * kept pyramid is overwritten with the values the indexes rebuild to, and referenceDecode inverts
 * that pyramid without reading the stream. The transforms and subbandPlace must agree on how a
 * level splits, with the low half taking the odd sample.
 */
#include "tests/support/mrsid/mg2_image_forge.h"

#include "mrsid/kit/classical_metadata.h"
#include "mrsid/mg2/mg2_dequantize.h"
#include "tests/support/mrsid/mg2_forge_coding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace PixaTest::Mg2Forge {

namespace {

// The gain factors of the synthesis: K on a low-pass step, 1/K on a high-pass one.
constexpr double kK = double(1.1496044f);
constexpr double kInverseK = 0.8698644206960049;
// Divided out once per level that referenceDecode leaves undone, so a decode at level 0 is not
// rescaled.
constexpr double kLevelScale = 1.5133282207855925;

struct Place {
    int32_t x, y, width, height;
};

// Where subband i lies in the Mallat layout of an image of the size.
Place subbandPlace(uint32_t i, uint32_t numLevels, int32_t width, int32_t height)
{
    // Entry l is the size of the low-pass image after l levels, rounded up each time: a width of
    // 13 gives 13, 7, 4.
    std::vector<int32_t> w{width}, h{height};
    for (uint32_t l = 0; l < numLevels; ++l) {
        w.push_back((w.back() + 1) / 2);
        h.push_back((h.back() + 1) / 2);
    }
    if (i == 0)
        return {0, 0, w[numLevels], h[numLevels]};
    // Subbands run from coarse to fine. With two levels, 1 to 3 belong to level 2 and 4 to 6 to
    // level 1.
    const uint32_t level = numLevels - (i - 1) / 3;
    const uint32_t orientation = (i - 1) % 3;
    // The parent image is split with the high half rounded down, 13 into 7 and 6. A parent of
    // width 1 leaves a high half of width 0, which forgeImage skips.
    const int32_t pw = w[level - 1], ph = h[level - 1];
    const int32_t lowW = (pw + 1) / 2, lowH = (ph + 1) / 2;
    switch (orientation) {
    case 0: return {lowW, 0, pw / 2, lowH};       // HL
    case 1: return {0, lowH, lowW, ph / 2};       // LH
    default: return {lowW, lowH, pw / 2, ph / 2};  // HH
    }
}

// One level of the transform on the top-left corner, rows first and then columns. The stride
// remains that of the full plane however small the corner has become.
void forward2D(std::vector<double>& image, int32_t stride, int32_t width, int32_t height)
{
    std::vector<double> line;
    for (int32_t r = 0; r < height; ++r) {
        line.assign(image.begin() + r * stride, image.begin() + r * stride + width);
        forwardLifting(line);
        // Even samples go to the front half and odd ones behind them: for width 5, samples 0 to 4
        // move to places 0, 3, 1, 4, 2.
        for (int32_t i = 0; i < width; ++i)
            image[size_t(r * stride + (i % 2 ? (width + 1) / 2 + i / 2 : i / 2))] = line[size_t(i)];
    }
    for (int32_t c = 0; c < width; ++c) {
        line.clear();
        for (int32_t r = 0; r < height; ++r)
            line.push_back(image[size_t(r * stride + c)]);
        forwardLifting(line);
        for (int32_t i = 0; i < height; ++i)
            image[size_t((i % 2 ? (height + 1) / 2 + i / 2 : i / 2) * stride + c)] = line[size_t(i)];
    }
}

void inverse2D(std::vector<double>& image, int32_t stride, int32_t width, int32_t height)
{
    std::vector<double> line(size_t(std::max(width, height)));
    // Columns come first because forward2D finished with them. Each line is interleaved from its
    // two halves again before the lifting is undone.
    for (int32_t c = 0; c < width; ++c) {
        line.resize(size_t(height));
        for (int32_t i = 0; i < height; ++i)
            line[size_t(i)] = image[size_t((i % 2 ? (height + 1) / 2 + i / 2 : i / 2) * stride + c)];
        inverseLifting(line);
        for (int32_t r = 0; r < height; ++r)
            image[size_t(r * stride + c)] = line[size_t(r)];
    }
    for (int32_t r = 0; r < height; ++r) {
        line.resize(size_t(width));
        for (int32_t i = 0; i < width; ++i)
            line[size_t(i)] = image[size_t(r * stride + (i % 2 ? (width + 1) / 2 + i / 2 : i / 2))];
        inverseLifting(line);
        for (int32_t c = 0; c < width; ++c)
            image[size_t(r * stride + c)] = line[size_t(c)];
    }
}

double ditherAt(const Subband& subband, int32_t x, int32_t y)
{
    const float* table = Nimbrel::Mg2DitherTable();
    // Going through an unsigned byte and masking makes a negative offset wrap: -5 becomes 251, so
    // y 0 reads row 123 and y 5 reads row 0. Coordinates count from the subband's corner, not the
    // record's, so the pattern runs on across records.
    const int32_t row = int32_t(uint32_t(uint8_t(subband.ditherY) + y) & 127);
    const int32_t column = int32_t(uint32_t(uint8_t(subband.ditherX) + x) & 127);
    return double(table[row * Nimbrel::kMg2DitherSize + column]);
}

Bytes metadataBlock(const ImageOptions& options)
{
    using namespace Nimbrel;
    ClassicalMetadataTable table;
    classicalMetadataInit(&table);
    const int32_t one[1] = {1};
    const int32_t two[1] = {2};
    if (options.georeferenced) {
        const double origin[2] = {options.xOrigin, options.yOrigin};
        classicalMetadataAddTag(&table, "IMAGE::XY_ORIGIN", 7, 1, two, origin);
        classicalMetadataAddTag(&table, "IMAGE::X_RESOLUTION", 7, 1, one, &options.xResolution);
        classicalMetadataAddTag(&table, "IMAGE::Y_RESOLUTION", 7, 1, one, &options.yResolution);
    }
    // A value of 0 leaves the tag out.
    if (options.bitsPerSample)
        classicalMetadataAddTag(&table, "IMAGE::BITS_PER_SAMPLE", 2, 1, one, &options.bitsPerSample);
    // The tag is written only when dithering is off. The same option controls the dither in
    // forgeImage, so tag and coefficients agree.
    if (!options.dither) {
        const uint8_t yes = 1;
        classicalMetadataAddTag(&table, "IMAGE::NO_DITHER", 1, 1, one, &yes);
    }
    // The caller's tags must go in before the end marker and the sort.
    if (options.metadata)
        options.metadata(table);
    classicalMetadataAddEndMarker(&table);
    classicalMetadataSort(&table);
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    const int32_t status = classicalMetadataWrite(&table, out);
    // The memory stream's buffer and size are only final once it is flushed or closed, so closing
    // has to come before the copy. The buffer then belongs to this function, which frees it.
    std::fclose(out);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    classicalMetadataFree(&table);
    // Checked after the buffer and the table have been released, so the exception leaves neither
    // behind.
    if (status != 0)
        throw std::runtime_error("classical block not written");
    return bytes;
}

}  // namespace

Picture pictureFromRgb(int32_t width, int32_t height, const std::vector<uint8_t>& rgb)
{
    Picture picture{width, height, std::vector<std::vector<double>>(3, std::vector<double>(size_t(width) * height))};
    for (size_t n = 0; n < size_t(width) * size_t(height); ++n) {
        // The kit's RGB-to-YIQ matrix, in the single precision its transformer uses.
        const float r = rgb[3 * n], g = rgb[3 * n + 1], b = rgb[3 * n + 2];
        // The first row's weights sum to 1 and those of the other two to 0, so a grey pixel of 100
        // gives about 100, 0, 0.
        picture.planes[0][n] = 0.3f * r + 0.6f * g + 0.1f * b;
        picture.planes[1][n] = 0.6f * r - 0.28f * g - 0.32f * b;
        picture.planes[2][n] = 0.21f * r - 0.53f * g + 0.32f * b;
    }
    return picture;
}

Picture pictureFromGray(int32_t width, int32_t height, const std::vector<uint8_t>& gray)
{
    Picture picture{width, height, {std::vector<double>(gray.begin(), gray.end())}};
    return picture;
}

float subbandGain(uint32_t subband, uint32_t numLevels)
{
    // Low-pass steps from the root down to the subband's level, then its own step.
    const uint32_t level = subband == 0 ? numLevels : numLevels - (subband - 1) / 3;
    float gain = 1.0f;
    // Each finer level passes through low-pass steps in both directions, which contributes K
    // squared. The result is narrowed to float at each step, and the quantiser step in forgeImage
    // depends on that exact value.
    for (uint32_t l = 1; l < level; ++l)
        gain = float(double(gain) * kK * kK);
    if (subband == 0)
        return numLevels == 0 ? gain : float(double(gain) * kK * kK);
    const uint32_t orientation = (subband - 1) % 3;
    // A direction contributes 1/K where the subband is high-pass and K where it is low-pass. For
    // HL the two nearly cancel, while HH at level 1 comes to about 0.757.
    const double v = orientation == 1 || orientation == 2 ? kInverseK : kK;
    const double h = orientation == 0 || orientation == 2 ? kInverseK : kK;
    return float(double(gain) * v * h);
}

ForgedImage forgeImage(const Picture& picture, const ImageOptions& options)
{
    const uint32_t numLevels = options.numLevels;
    const uint32_t count = 3 * numLevels + 1;
    const auto numBands = uint32_t(picture.planes.size());
    ForgedImage forged;
    forged.numLevels = numLevels;
    forged.width = picture.width;
    forged.height = picture.height;
    Image image;
    image.version = options.version;
    image.numBands = numBands;
    image.numLevels = numLevels;
    image.width = uint32_t(picture.width);
    image.height = uint32_t(picture.height);
    image.subbands.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Each subband gets its own offsets, and the vertical ones start out negative: subband 0
        // has 3 and -5, subband 1 has 20 and -6.
        image.subbands[i].ditherX = int8_t(17 * i + 3);
        image.subbands[i].ditherY = int8_t(-5 - int32_t(i));
    }

    std::vector<std::vector<double>> pyramids = picture.planes;
    for (auto& plane : pyramids) {
        int32_t w = picture.width, h = picture.height;
        for (uint32_t l = 0; l < numLevels; ++l) {
            // Each pass works on the low-pass corner left by the one before.
            forward2D(plane, picture.width, w, h);
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
    }
    // This copy is overwritten with rebuilt values below, while pyramids keeps the exact
    // coefficients that are quantised.
    forged.pyramid = pyramids;

    for (uint32_t i = 0; i < count; ++i) {
        const Place place = subbandPlace(i, numLevels, picture.width, picture.height);
        // An empty subband gets no records, but write still emits its header and offset.
        if (place.width <= 0 || place.height <= 0)
            continue;
        // A single step serves all subbands; otherwise the list needs an entry for each non-empty
        // subband, or at throws.
        const float bandStep = options.steps.size() == 1 ? options.steps[0] : options.steps.at(i);
        // The decoder's step at full resolution, computed as it computes it.
        const double step = double(float(1.0f / subbandGain(i, numLevels)) * bandStep);
        for (int32_t y0 = 0; y0 < place.height; y0 += options.recordHeight)
            for (int32_t x0 = 0; x0 < place.width; x0 += options.recordWidth) {
                Record record;
                record.x0 = x0;
                record.y0 = y0;
                // Corners are inclusive and the last record is cut at the edge: a subband 20 wide
                // with records of 16 gives 0 to 15 and 16 to 19.
                record.x1 = std::min(place.width, x0 + options.recordWidth) - 1;
                record.y1 = std::min(place.height, y0 + options.recordHeight) - 1;
                record.bands.resize(numBands);
                for (uint32_t k = 0; k < numBands; ++k) {
                    std::vector<int32_t> indexes;
                    for (int32_t y = record.y0; y <= record.y1; ++y)
                        for (int32_t x = record.x0; x <= record.x1; ++x) {
                            const size_t at = size_t(place.y + y) * size_t(picture.width) + size_t(place.x + x);
                            // Only the first band is dithered. The offset is added before
                            // quantising and taken off after rebuilding: with step 2 and an offset
                            // of 0.5, 3.8 becomes 4.3, index 2, 4.12 and finally 3.62.
                            const double dither = options.dither && k == 0 ? step * ditherAt(image.subbands[i], x, y) : 0.0;
                            const int32_t q = quantize(pyramids[k][at] + dither, step);
                            indexes.push_back(q);
                            forged.pyramid[k][at] = rebuild(q, step) - dither;
                        }
                    // The stream carries bandStep, the value before division by the subband's
                    // gain, although the indexes were made with the divided step.
                    record.bands[k] = codedBandBlock(record, options.codeBlockWidth, options.codeBlockHeight, indexes,
                                                     bandStep);
                }
                image.subbands[i].records.push_back(std::move(record));
            }
    }

    const Bytes block = metadataBlock(options);
    // The block's first two bytes travel as the trailer, so the metadata starts exactly at
    // endOffset and only the rest is appended below.
    image.trailer = {block[0], block[1]};
    Layout layout = write(image);
    forged.metadataOffset = layout.endOffset;
    forged.bytes = std::move(layout.bytes);
    forged.bytes.insert(forged.bytes.end(), block.begin() + 2, block.end());
    return forged;
}

std::vector<std::vector<double>> referenceDecode(const ForgedImage& image, int32_t level)
{
    const int32_t stride = image.width;
    std::vector<int32_t> w{image.width}, h{image.height};
    for (uint32_t l = 0; l < image.numLevels; ++l) {
        w.push_back((w.back() + 1) / 2);
        h.push_back((h.back() + 1) / 2);
    }
    std::vector<std::vector<double>> planes;
    // The level must lie between 0 and numLevels. At level 1 samples are multiplied by about
    // 0.661.
    const double scale = std::pow(kLevelScale, -double(level));
    // The plane is taken by value, so inverting it leaves the forged image intact for a decode at
    // another level.
    for (std::vector<double> plane : image.pyramid) {
        // Runs from the coarsest level and stops at the requested one; when that is numLevels,
        // nothing is inverted.
        for (int32_t l = int32_t(image.numLevels); l > level; --l)
            inverse2D(plane, stride, w[size_t(l - 1)], h[size_t(l - 1)]);
        std::vector<double> out;
        // The reduced image sits in the top-left corner of the full-width plane and is copied out
        // without gaps between rows.
        for (int32_t r = 0; r < h[size_t(level)]; ++r)
            for (int32_t c = 0; c < w[size_t(level)]; ++c)
                out.push_back(plane[size_t(r) * stride + c] * scale);
        planes.push_back(std::move(out));
    }
    return planes;
}

}  // namespace PixaTest::Mg2Forge
