#include "mrsid/reader_plugin/sid_file_reader.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/navigator.h"
#include "mrsid/kit/pixel_properties.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/sid_stream_image.h"

#include <climits>
#include <cstring>
#include <exception>
#include <new>

namespace {

constexpr std::int32_t kTileBytesPerSample = SidFileReader::kTileSize * SidFileReader::kTileSize;
// The grid of the tile table: 16M tiles are 2^38 pixels, more than any MrSID image holds
// at a level the engine can show; a width so large that the grid passes it is refused.
constexpr std::int64_t kMaximumTiles = std::int64_t(1) << 24;
const char kUncompressed[] = "UNCOMPRESSED";

// A level's size: halved (rounded up) per positive level, doubled per negative one.
std::int64_t sizeAt(std::int64_t full, std::int32_t level)
{
    return level >= 0 ? ((full - 1) >> level) + 1 : full << -level;
}

std::uint32_t tilesOver(std::int64_t size)
{
    return std::uint32_t((size >> 7) + ((size & 127) != 0 ? 1 : 0));
}

}  // namespace

SidFileReader::SidFileReader(QrFileObject* file) : QrFileReader(file) {}

SidFileReader::~SidFileReader()
{
    m_navigator.reset();
    m_image.reset();
}

bool SidFileReader::attach()
{
    try {
        m_image = std::make_unique<Nimbrel::SidFileImage>(Nimbrel::FileSpecification(file_->path()), 0);
        m_navigator = std::make_unique<Nimbrel::MrSIDNavigator>(*m_image);
        return true;
    } catch (const Nimbrel::Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

std::int32_t SidFileReader::open(std::int32_t image)
{
    if (image != 0)
        return 0;
    m_bitsPerSample = 8;
    m_samplesPerPixel = m_image->getNumBands() <= 1 ? 1 : 4;
    return 1;
}

std::int32_t SidFileReader::setAttribute(std::int32_t tag, void* value)
{
    if (tag != 256 || !value || *static_cast<std::int32_t*>(value) == 0)
        return 0;
    const std::int32_t wanted = *static_cast<std::int32_t*>(value);
    const std::int64_t fullWidth = m_image->getWidth();
    const std::int64_t fullHeight = m_image->getHeight();
    if (fullWidth <= 0 || fullHeight <= 0)
        return 0;
    std::int32_t level = 0;
    if (wanted != -1) {
        level = m_image->getNumResolutions() - 1;
        // Finer and finer until wide enough; below level 0 each step doubles the size,
        // and the search stops where a doubling would pass the 32-bit sizes.
        while (sizeAt(fullWidth, level) < wanted && sizeAt(fullWidth, level - 1) <= INT32_MAX &&
               sizeAt(fullHeight, level - 1) <= INT32_MAX)
            --level;
    }
    const std::int64_t width = sizeAt(fullWidth, level);
    const std::int64_t height = sizeAt(fullHeight, level);
    const std::int64_t tiles = std::int64_t(tilesOver(width)) * tilesOver(height);
    if (tiles > kMaximumTiles)
        return 0;
    std::unique_ptr<std::uint32_t[]> table(new (std::nothrow) std::uint32_t[size_t(tiles)]);
    if (!table)
        return 0;
    try {
        m_navigator->setLevel(level);
        m_navigator->resize(std::int32_t(width), std::int32_t(height), Nimbrel::kCenter);
    } catch (const Nimbrel::Exception&) {
        // The grid follows the level chosen whatever the navigator made of it.
    }
    m_level = level;
    m_width = std::int32_t(width);
    m_height = std::int32_t(height);
    m_tilesAcross = tilesOver(width);
    m_tilesDown = tilesOver(height);
    for (std::int64_t i = 0; i < tiles; ++i)
        table[i] = std::uint32_t(m_samplesPerPixel) * kTileBytesPerSample;
    m_tileByteCounts = std::move(table);
    return 1;
}

std::int32_t SidFileReader::readTile(std::uint32_t tile, void* buffer)
{
    // Before a level is chosen there is no grid to place the tile in.
    if (!buffer || m_tilesAcross == 0 || std::uint64_t(tile) >= std::uint64_t(m_tilesAcross) * m_tilesDown ||
        m_samplesPerPixel == 0)
        return 0;
    const std::uint32_t row = tile / m_tilesAcross;
    const std::uint32_t column = tile - row * m_tilesAcross;
    std::memset(buffer, 0xFF, size_t(m_samplesPerPixel) * kTileBytesPerSample);
    try {
        m_navigator->resize(kTileSize, kTileSize, Nimbrel::kCenter);
        m_navigator->moveTo(std::int32_t(column) * kTileSize, std::int32_t(row) * kTileSize, Nimbrel::kUpperLeft);
    } catch (const Nimbrel::Exception&) {
        return 0;
    }
    return decodeWindow(buffer) ? 1 : 0;
}

bool SidFileReader::decodeWindow(void* buffer)
{
    const bool gray = m_image->getColorSpace() == Nimbrel::kGrayscale;
    // A single band of another colour space would be decoded as four samples into a
    // buffer of one: such an image has no conversion to RGB anyway.
    if (!gray && m_samplesPerPixel != 4)
        return false;
    try {
        Nimbrel::PixelProperties properties(0, Nimbrel::ColorSpace(gray ? Nimbrel::kGrayscale : Nimbrel::kRGB),
                                            Nimbrel::kUint8);
        properties.setNumSamples(gray ? 1 : 4);
        properties.setRowAlignment(4);
        Nimbrel::SceneBuffer scene(properties, buffer);
        scene.setBackgroundPixel(m_image->getDefaultPixel());
        m_navigator->readScene(scene);
        return true;
    } catch (const Nimbrel::Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

std::int32_t SidFileReader::getAttribute(std::int32_t tag, void* value)
{
    if (tag == 16907)
        return 1;
    if (!value)
        return 0;
    auto put = [value](std::int32_t answer) {
        *static_cast<std::int32_t*>(value) = answer;
        return 1;
    };
    switch (tag) {
    case 256: return put(m_width);
    case 257: return put(m_height);
    case 258: return put(m_bitsPerSample);
    case 259: *static_cast<const char**>(value) = kUncompressed; return 1;
    case 274: return put(0);
    case 277: return put(m_samplesPerPixel);
    case 279: *static_cast<const std::uint32_t**>(value) = m_tileByteCounts.get(); return 1;
    case 322:
    case 323: return put(kTileSize);
    case 338: return m_samplesPerPixel == 4 ? put(1) : 0;
    case 16884: return put(0);
    default: return 0;
    }
}
