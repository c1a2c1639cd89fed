/*
 * Lays a scene out in one block of memory and fills it in horizontal strips. A caller sets the
 * extent and options, calls beginScene, imports the decoded blocks of each region, calls
 * nextRegion until hasRegion is false, and finishes with endScene. Samples pass through a
 * transformer found for the source and buffer formats; the overlay has one of its own. The current
 * region is the shared state from which background, imports and overlay take their addresses.
 */
#include "mrsid/kit/scene_buffer.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/raster_view.h"
#include "mrsid/kit/transformer_registry.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Nimbrel {
namespace {

int32_t bytesPerPixel(const PixelProperties& properties)
{
    return properties.getNumSamples() * properties.getBytesPerSample();
}

// Sizes in 32 bits, as the buffer keeps them; larger ones cannot be had.
int32_t checkedSize(int64_t bytes)
{
    if (bytes < 0 || bytes > INT32_MAX)
        throw OutOfMemoryException();
    return int32_t(bytes);
}

}  // namespace

SceneBuffer::SceneBuffer() = default;

SceneBuffer::SceneBuffer(const PixelProperties& properties) : m_properties(properties) {}

SceneBuffer::SceneBuffer(const PixelProperties& properties, void* data)
    : m_properties(properties), m_ownsData(false), m_data(static_cast<uint8_t*>(data))
{
}

SceneBuffer::SceneBuffer(void* data) : m_ownsData(false), m_data(static_cast<uint8_t*>(data)) {}

SceneBuffer::~SceneBuffer()
{
    if (m_ownsData)
        delete[] m_data;
}

int32_t SceneBuffer::getDataSize() const
{
    return !m_active && m_scenesDone == 0 ? m_dataSize : 0;
}

uint8_t* SceneBuffer::releaseData()
{
    if (!m_ownsData)
        return nullptr;
    uint8_t* data = m_data;
    m_data = nullptr;
    m_capacity = 0;
    // Clearing the flag keeps the destructor from freeing what the caller now owns.
    m_ownsData = false;
    return data;
}

uint8_t* SceneBuffer::getPixelAddress(int32_t x, int32_t y, int32_t) const
{
    return m_data + int64_t(y) * m_rowBytes + int64_t(x) * bytesPerPixel(m_properties);
}

uint8_t* SceneBuffer::getRegionPixelAddress(int32_t x, int32_t y, int32_t) const
{
    return m_data + (int64_t(m_region.y0) + y) * m_rowBytes +
           (int64_t(m_region.x0) + x) * bytesPerPixel(m_properties);
}

void SceneBuffer::computeRowBytes()
{
    const int64_t packed = int64_t(m_properties.getBytesPerSample()) * m_extent.getWidth() *
                           m_properties.getNumSamples();
    // An alignment below 1 counts as 1, which avoids dividing by zero. Five 8-bit RGB pixels pack
    // into 15 bytes; an alignment of 4 makes that (15 + 3) / 4 * 4 = 16.
    const int64_t alignment = std::max(m_properties.getRowAlignment(), 1);
    m_rowBytes = checkedSize((packed + alignment - 1) / alignment * alignment);
}

void SceneBuffer::computeDataSize()
{
    // Needs m_rowBytes from computeRowBytes. The 64-bit product lets checkedSize see the true
    // value: 30000 rows of 100000 bytes exceed INT32_MAX and throw.
    m_dataSize = checkedSize(int64_t(m_extent.getHeight()) * m_rowBytes);
}

void SceneBuffer::setExtent(const Dimensions& size)
{
    m_extent = Rectangle(size);
}

void SceneBuffer::setBackgroundPixel(const Pixel& pixel)
{
    m_background = pixel;
    // fillBackground skips a background whose samples are null, so painting zeros needs setSamples
    // to supply them here.
    if (!m_background.getSamples())
        m_background.setSamples(nullptr);
}

void SceneBuffer::setOverlay(const SampleBuffer& overlay, int32_t anchor)
{
    m_overlay = overlay;
    m_overlayAnchor = anchor;
    // The old transformer was chosen for the old overlay's properties. Set the overlay before
    // beginScene, which works out its place.
    m_overlayTransformer.reset();
    m_overlayTransformerSought = false;
}

// Owned memory starts zeroed and grows when a later scene needs more; caller memory is
// the caller's to size.
void SceneBuffer::allocateForScene()
{
    if (m_ownsData && (!m_data || m_capacity < m_dataSize)) {
        // The old block is freed only once the new one exists, so a failed allocation leaves it in
        // place. Old pixels are not copied, and a block that is reused is not cleared again.
        uint8_t* grown = new (std::nothrow) uint8_t[std::size_t(std::max(m_dataSize, 1))]();
        if (!grown)
            throw OutOfMemoryException();
        delete[] m_data;
        m_data = grown;
        m_capacity = m_dataSize;
    }
}

void SceneBuffer::beginScene()
{
    m_active = true;
    // Runs before the sizes are computed, so an override can still change the extent or region
    // height.
    onBeginScene();
    if (m_regionStep.y < 1)
        m_regionStep.y = m_extent.getHeight();
    computeRowBytes();
    computeDataSize();
    allocateForScene();
    // Corners are inclusive, hence the step less one: 300 rows in steps of 128 give regions 0-127,
    // 128-255 and 256-299.
    m_region = intersection(Rectangle(Point(0, 0, 0), Point(m_extent.getWidth(), m_regionStep.y - 1, 0)),
                            m_extent);
    if (!m_overlay.isEmpty())
        placeOverlay();
    // Must come before the fill, which copies the pixel's bytes without converting them.
    convertBackground();
    onFirstRegion();
    fillBackground();
}

// The background in the buffer's own sample type and dynamic range, in colour-space
// order as the fill expects it; converted once per scene.
void SceneBuffer::convertBackground()
{
    if (!m_background.getSamples())
        return;
    const PixelProperties& from = m_background.getProperties();
    if (from.getColorSpace() == m_properties.getColorSpace() &&
        from.getDataType() == m_properties.getDataType() &&
        from.getBitsPerSample() == m_properties.getBitsPerSample() &&
        m_background.getWindow() == m_outputDynamicRangeWindow &&
        m_background.getLevel() == m_outputDynamicRangeLevel)
        return;
    PixelProperties to(0, m_properties.getColorSpace(), m_properties.getDataType());
    to.setBitsPerSample(m_properties.getBitsPerSample());
    Pixel converted(to);
    converted.setWindow(m_outputDynamicRangeWindow);
    converted.setLevel(m_outputDynamicRangeLevel);
    m_background.convertTo(converted);
    m_background = converted;
}

void SceneBuffer::fillBackground()
{
    // nextRegion also calls this after the last region; the empty region ends it here.
    if (!m_background.getSamples() || !hasRegion())
        return;
    const Dimensions size = m_region.getSize();
    uint8_t* corner = getRegionPixelAddress(0, 0, 0);
    switch (m_properties.getDataType()) {
    case kUint8:
        RasterView<uint8_t>(corner, size, m_rowBytes, m_properties).fill(m_background);
        break;
    case kUint16:
        RasterView<uint16_t>(reinterpret_cast<uint16_t*>(corner), size, m_rowBytes, m_properties)
            .fill(m_background);
        break;
    case kFloat32:
        RasterView<float>(reinterpret_cast<float*>(corner), size, m_rowBytes, m_properties)
            .fill(m_background);
        break;
    default:
        throw Exception(TransformStatus::kInvalidProperties);
    }
}

void SceneBuffer::importSamples(const void* samples, const Dimensions& size, int32_t rowBytes,
                                const PixelProperties& properties, const Point& offset)
{
    // Looked up for the first block and kept until endScene, so later blocks go through the
    // transformer chosen for the first one's properties.
    if (!m_transformer) {
        m_transformer.reset(TransformerRegistry::findTransformer(m_properties, properties));
        if (!m_transformer)
            throw Exception(TransformStatus::kNoTransformerRegistered);
    }
    onImport();
    // Passed again for each block, after onImport, so a setting changed by the hook or between
    // blocks takes effect.
    m_transformer->setSourceWindow(m_dynamicRangeWindow);
    m_transformer->setSourceLevel(m_dynamicRangeLevel);
    m_transformer->setDestinationWindow(m_outputDynamicRangeWindow);
    m_transformer->setDestinationLevel(m_outputDynamicRangeLevel);

    // Only the part of the block that lies inside the region is converted: a block that
    // reaches past the region would otherwise write past the buffer.
    const int64_t left = std::max<int64_t>(offset.x, 0);
    const int64_t top = std::max<int64_t>(offset.y, 0);
    const int64_t right = std::min<int64_t>(int64_t(offset.x) + size.getWidth(), m_region.getWidth());
    const int64_t bottom =
        std::min<int64_t>(int64_t(offset.y) + size.getHeight(), m_region.getHeight());
    if (right <= left || bottom <= top)
        return;
    // An offset of -3 with a block 10 wide and a region 5 wide gives left 0 and right 5: three
    // source columns are skipped and five converted.
    const int64_t skippedColumns = left - offset.x;
    const int64_t skippedRows = top - offset.y;
    const auto* source = static_cast<const uint8_t*>(samples);
    // The pixel step is one sample for band-sequential data and a whole pixel for interleaved
    // data, so the skip suits both. A null source stays null.
    if (source)
        source += skippedRows * rowBytes +
                  skippedColumns * properties.getPixelStep() * properties.getBytesPerSample();
    const Dimensions clipped(int32_t(right - left), int32_t(bottom - top));
    m_transformer->setSource(source, clipped, rowBytes, properties);
    m_transformer->setDestination(getRegionPixelAddress(int32_t(left), int32_t(top), 0), clipped,
                                  m_rowBytes, m_properties);
    if (m_outputTable.getNumEntries() > 0)
        m_transformer->setDestinationLookupTable(m_outputTable);
    m_transformer->transform();
}

Rectangle SceneBuffer::getClippedRegion() const
{
    return intersection(m_region + m_regionStep, m_extent);
}

void SceneBuffer::nextRegion()
{
    // The overlay must be on the finished region before onRegionDone sees it. endScene does not
    // composite, so the last region needs this call too.
    compositeOverlay();
    onRegionDone();
    m_region = getClippedRegion();
    fillBackground();
}

void SceneBuffer::endScene()
{
    onEndScene();
    // The next scene may bring another source format; the overlay's transformer stays.
    m_transformer.reset();
    ++m_scenesDone;
    m_active = false;
}

void SceneBuffer::placeOverlay()
{
    const int32_t ew = m_extent.getWidth(), eh = m_extent.getHeight();
    const int32_t ow = m_overlay.getSize().getWidth(), oh = m_overlay.getSize().getHeight();
    // Starts at the lower right, and the cases change only the axes that differ. Sizes are halved
    // separately: 100 and 25 give 50 - 12 = 38. An overlay larger than the extent can get a
    // negative position, which compositeOverlay clips.
    int32_t x = ew - ow, y = eh - oh;
    switch (m_overlayAnchor) {
    case kCenter: x = ew / 2 - ow / 2; y = eh / 2 - oh / 2; break;
    case kLeftCenter: x = 0; y = eh / 2 - oh / 2; break;
    case kRightCenter: y = eh / 2 - oh / 2; break;
    case kUpperLeft: x = 0; y = 0; break;
    case kUpperCenter: x = ew / 2 - ow / 2; y = 0; break;
    case kUpperRight: y = 0; break;
    case kLowerLeft: x = 0; break;
    case kLowerCenter: x = ew / 2 - ow / 2; break;
    default: break;
    }
    m_overlayPlace = Rectangle(Point(x, y, 0), Point(x + ow - 1, y + oh - 1, 0));
}

void SceneBuffer::compositeOverlay()
{
    if (m_overlay.isEmpty())
        return;
    const Rectangle shared = intersection(m_region, m_overlayPlace);
    if (shared.getArea() <= 0)
        return;
    // The flag records a failed lookup too, so it is not repeated for every region. Unlike
    // importSamples, this then leaves the overlay out without raising.
    if (!m_overlayTransformerSought) {
        m_overlayTransformer.reset(
            TransformerRegistry::findTransformer(m_properties, m_overlay.getProperties()));
        m_overlayTransformerSought = true;
    }
    if (!m_overlayTransformer)
        return;
    // One offset is relative to the region, the other to the overlay. An overlay on rows 100-149
    // puts its first 28 rows at row 100 of region 0-127; region 128-255 then takes overlay row 28
    // onward at its row 0.
    const Dimensions size = shared.getSize();
    m_overlayTransformer->setDestination(
        getRegionPixelAddress(shared.x0 - m_region.x0, shared.y0 - m_region.y0, 0), size,
        m_rowBytes, m_properties);
    m_overlayTransformer->setSource(
        m_overlay.getSampleAddress(shared.x0 - m_overlayPlace.x0, shared.y0 - m_overlayPlace.y0),
        size, m_overlay.getRowBytes(), m_overlay.getProperties());
    m_overlayTransformer->transform();
}

}  // namespace Nimbrel
