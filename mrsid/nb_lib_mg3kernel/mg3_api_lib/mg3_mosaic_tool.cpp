/*
 * Decodes a mosaic strip by strip from the images of one container. init() opens a decoder per
 * listed image and keeps, under the same index, the key pixel that marks what it leaves uncovered;
 * start() works out where each image lies at the requested level and which part of it the region
 * needs; nextStrip() fills a shared buffer with the background and lays the images' rows over it.
 * Callers run init(), setRegion(), start(), then nextStrip() while strips remain, then finish().
 * The buffer handed out belongs to the tool and is overwritten by the next strip.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_mosaic_tool.h"

#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_image_list_tool.h"

#include <algorithm>
#include <cstring>

namespace Nimbrel {

namespace {

// An empty pixel with static lifetime, so the accessors below can return a reference even when the
// mosaic has no such pixel.
const Mg3PixelValue& noPixel()
{
    static const Mg3PixelValue none;
    return none;
}

}  // namespace

Mg3MosaicTool::Mg3MosaicTool(Mg3Container& container, Mg3Image& mosaic, Mg3StripToolFactory* factory)
    : Mg3StripTool(16), m_mosaic(&mosaic), m_container(&container), m_factory(factory)
{
}

Mg3MosaicTool::~Mg3MosaicTool()
{
    // The element decoders point at the descriptors.
    m_elements.clear();
}

int32_t Mg3MosaicTool::init()
{
    if (const int32_t status = initialize())
        return status;
    if (!m_container->hasSeveralImages())
        return Mg3Status::kNoHandler;
    Mg3ImageListTool list(*m_container);
    if (const int32_t status = list.init())
        return status;
    // The mosaic's layout has to be known before the loops below: the element decoders are built
    // with m_geo, and pixelBytes() lays the keys out by component count, sample size and pixel
    // size.
    m_width = m_mosaic->width();
    m_height = m_mosaic->height();
    if (m_mosaic->geo())
        m_geo = *m_mosaic->geo();
    m_numComponents = m_mosaic->numComponents();
    m_bytesPerSample = m_mosaic->bytesPerSample();
    m_pixelSize = uint32_t(m_numComponents) * m_bytesPerSample;

    for (const auto& listed : list.images()) {
        // Generation 2 images get the caller's factory, header images a null one; another element
        // type fails the whole init.
        Mg3StripToolFactory* factory = nullptr;
        if (listed->type == Mg3ElementType::kMg2Image)
            factory = m_factory;
        else if (listed->type != Mg3ElementType::kHeader)
            return Mg3Status::kNoHandler;
        // Each descriptor has its own allocation, so its address holds while the vector grows and
        // the decoder can keep pointing at it.
        m_descriptors.push_back(std::make_unique<Mg3ElementDescriptor>(*listed));
        m_elements.push_back(
            std::make_unique<Mg3ImageElementDecoder>(*m_container, *m_descriptors.back(), factory, m_geo));
    }
    // m_keys runs parallel to m_elements: compositeStrip() finds an image's key by the image's
    // index, so exactly one entry, possibly empty, is pushed per element.
    m_keys.clear();
    for (const auto& element : m_elements) {
        if (const int32_t status = element->open())
            return status;
        // Strips are composed byte for byte: every image must deliver the mosaic's pixels.
        const Mg3StripTool& tool = *element->tool();
        if (uint32_t(tool.numBands()) * tool.bytesPerSample() != m_pixelSize)
            return Mg3Status::kNoHandler;
        // The key is the transparent pixel, else the background, else black; a key
        // without samples hides nothing.
        if (element->hasTransparentPixel())
            m_keys.push_back(pixelBytes(element->transparentPixel()));
        else if (element->hasBackgroundPixel())
            m_keys.push_back(pixelBytes(element->backgroundPixel()));
        else
            m_keys.emplace_back(m_pixelSize, 0);
    }
    m_levelOrigins.assign(m_elements.size(), Mg3ElementOrigin());
    return Mg3Status::kSuccess;
}

// Samples keep their numeric value and are not scaled: an 8-bit 255 becomes 255 in a 16-bit
// mosaic, not 65535. Samples beyond the mosaic's components are ignored, and components the pixel
// lacks stay 0. Types other than 8 and 16 bit unsigned give an empty result, which callers treat
// as no pixel.
std::vector<uint8_t> Mg3MosaicTool::pixelBytes(const Mg3PixelValue& value) const
{
    const uint16_t count = std::min(value.count(), m_numComponents);
    if (count == 0 || (value.type() != Mg3DataType::kUint8 && value.type() != Mg3DataType::kUint16))
        return {};
    std::vector<uint8_t> bytes(m_pixelSize, 0);
    for (uint16_t band = 0; band < count; ++band) {
        const uint16_t sample =
            value.type() == Mg3DataType::kUint8 ? value.byteValue(band) : value.wordValue(band);
        if (m_bytesPerSample == 1) {
            bytes[band] = uint8_t(sample);
        } else if (m_bytesPerSample == 2) {
            std::memcpy(&bytes[size_t(band) * 2], &sample, 2);
        } else {
            const uint32_t wide = sample;
            std::memcpy(&bytes[size_t(band) * m_bytesPerSample], &wide, std::min<size_t>(4, m_bytesPerSample));
        }
    }
    return bytes;
}

int32_t Mg3MosaicTool::mapRegion(const Mg3Rect& rect, int32_t levelShift, Mg3Rect& out)
{
    // The bounds are the size init() took from the mosaic; before init() both are 0.
    return mapRectToLevel(rect, levelShift, Mg3Size(int32_t(m_width), int32_t(m_height)), levelShift, out);
}

// Only stores the request. start() checks the level and passes the region on to the images, so a
// changed region needs a new start() before the next strip.
int32_t Mg3MosaicTool::setRegion(const Mg3Rect& region, int8_t level)
{
    m_region = region;
    m_level = level;
    return Mg3Status::kSuccess;
}

void Mg3MosaicTool::getRegion(Mg3Rect& region, int8_t& level) const
{
    region = m_region;
    level = m_level;
}

int32_t Mg3MosaicTool::start()
{
    if (const int32_t status = reportProgress(0.0f))
        return status;
    if (m_level < 0)
        return Mg3Status::kNoSuchKey;
    m_stripIndex = 0;
    // A strip height changed after start must not outgrow the strip buffer.
    m_rows = stripHeight();
    // The edges are inclusive and the count is rounded up: rows 0 to 32 are 33 rows, and with 16
    // rows a strip (33 + 15) / 16 gives 3 strips, the last of one row. An inverted region counts
    // as 0 rows and has no strips.
    const int64_t rows = std::max<int64_t>(int64_t(m_region.yBottom) - m_region.yTop + 1, 0);
    m_stripCount = uint32_t((rows + m_rows - 1) / m_rows);

    for (size_t i = 0; i < m_elements.size(); ++i) {
        const Mg3Rect& placement = m_elements[i]->placement();
        Mg3Size position;
        Mg3Size size;
        // The corner goes through the same scaling as the size, packed into an Mg3Size, so both
        // are in pixels of the level.
        sizeAtLevel(Mg3Size(placement.xLeft, placement.yTop), m_level, position);
        sizeAtLevel(Mg3Size(placement.width(), placement.height()), m_level, size);
        Mg3Rect own(position.width, position.height, position.width + size.width - 1,
                    position.height + size.height - 1);
        // The overlap is found in mosaic coordinates, then moved to the image's own. An image at x
        // 100 that is 50 wide covers 100 to 149; a region from 120 to 200 leaves 120 to 149, which
        // the image sees as 20 to 49. An image outside the region gets a default rectangle.
        own.intersect(m_region);
        if (own.width() > 0 && own.height() > 0)
            own = Mg3Rect(own.xLeft - position.width, own.yTop - position.height, own.xRight - position.width,
                          own.yBottom - position.height);
        else
            own = Mg3Rect();
        // nextStrip() needs this origin to translate between the strip and the image, so it must
        // match the one given to the decoder.
        m_levelOrigins[i] = {position.width, position.height};
        if (const int32_t status = m_elements[i]->setRegion(own, m_level, m_rows,
                                                            {placement.xLeft, placement.yTop}, m_levelOrigins[i]))
            return status;
    }

    // Sized for a full strip of m_rows rows. The buffer grows but does not shrink, so after a
    // smaller region it can be longer than the strip; the size nextStrip() reports is what counts.
    const uint64_t bytes = uint64_t(std::max(m_region.width(), 0)) * m_pixelSize * m_rows;
    if (m_strip.size() < bytes)
        m_strip.assign(size_t(bytes), 0);
    return Mg3Status::kSuccess;
}

int32_t Mg3MosaicTool::nextStrip(Mg3Rect& rect, const uint8_t*& buffer, uint64_t& size)
{
    const int64_t top = int64_t(m_region.yTop) + int64_t(m_stripIndex) * m_rows;
    const Mg3Rect strip(m_region.xLeft, int32_t(top), m_region.xRight,
                        int32_t(std::min<int64_t>(top + m_rows - 1, m_region.yBottom)));

    // The whole buffer is repainted for each strip, since it still holds the previous one and the
    // images may leave gaps.
    const Mg3PixelValue* background = m_mosaic->hasBackgroundPixel() ? m_mosaic->backgroundPixel() : nullptr;
    const std::vector<uint8_t> fill = background ? pixelBytes(*background) : std::vector<uint8_t>();
    if (fill.empty()) {
        std::fill(m_strip.begin(), m_strip.end(), 0);
    } else {
        for (size_t at = 0; at + m_pixelSize <= m_strip.size(); at += m_pixelSize)
            std::memcpy(&m_strip[at], fill.data(), m_pixelSize);
    }

    bool contributed = false;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        const Mg3ElementOrigin& origin = m_levelOrigins[i];
        // The strip in the image's coordinates, not clipped to the image: it may start at negative
        // values or run past the edge. The image answers with the rows it has, or with null rows
        // when it adds nothing.
        const Mg3Rect request(strip.xLeft - origin.x, strip.yTop - origin.y, strip.xRight - origin.x,
                              strip.yBottom - origin.y);
        Mg3ElementRows rows;
        if (const int32_t status = m_elements[i]->readRows(request, rows))
            return status;
        if (!rows.rows)
            continue;
        // From image coordinates to strip coordinates, where 0, 0 is the strip's first pixel.
        const Mg3Rect destination(rows.rect.xLeft + origin.x - strip.xLeft, rows.rect.yTop + origin.y - strip.yTop,
                                  rows.rect.xRight + origin.x - strip.xLeft,
                                  rows.rect.yBottom + origin.y - strip.yTop);
        // List order decides what is on top: a later image overwrites an earlier one wherever its
        // pixel is not the key.
        compositeStrip(rows, destination, i);
        contributed = true;
    }

    rect = strip;
    buffer = m_strip.data();
    size = uint64_t(std::max(strip.width(), 0)) * uint64_t(std::max(strip.height(), 0)) * m_pixelSize;
    // Strips of pure background report no progress. With 32 rows in 16-row strips the first
    // reports 15 / 32 and the last 31 / 32; finish() reports the full 1.0. A status from the
    // callback returns before the index moves on.
    if (contributed && m_region.height() > 0) {
        const float done = float(strip.yBottom - m_region.yTop) / float(m_region.height());
        if (const int32_t status = reportProgress(done))
            return status;
    }
    ++m_stripIndex;
    return Mg3Status::kSuccess;
}

void Mg3MosaicTool::compositeStrip(const Mg3ElementRows& rows, const Mg3Rect& destination, size_t element)
{
    const int64_t stripWidth = std::max(m_region.width(), 0);
    const int64_t stripRows = int64_t(m_rows);
    const std::vector<uint8_t>& key = m_keys[element];
    // Only the part within the strip is written, whatever the element answered.
    const int64_t x0 = std::max<int64_t>(destination.xLeft, 0);
    const int64_t x1 = std::min<int64_t>(destination.xRight, stripWidth - 1);
    const int64_t y0 = std::max<int64_t>(destination.yTop, 0);
    const int64_t y1 = std::min<int64_t>(destination.yBottom, stripRows - 1);
    for (int64_t y = y0; y <= y1; ++y) {
        // The source advances by the image's own rowBytes, the target by the strip's width. With
        // destination.xLeft at -3, x0 is 0 and the first 3 source pixels of the row are skipped.
        const uint8_t* source = rows.rows + size_t(y - destination.yTop) * rows.rowBytes +
                                size_t(x0 - destination.xLeft) * m_pixelSize;
        uint8_t* target = m_strip.data() + size_t(y * stripWidth + x0) * m_pixelSize;
        for (int64_t x = x0; x <= x1; ++x, source += m_pixelSize, target += m_pixelSize) {
            // The whole pixel is compared, so a pixel that matches the key in some bands but not
            // in others is still copied.
            if (!key.empty() && std::memcmp(source, key.data(), m_pixelSize) == 0)
                continue;
            std::memcpy(target, source, m_pixelSize);
        }
    }
}

// Restarts every image even after one has failed, so none is left in the middle of a decode; the
// first failure is returned, and completion is reported only when there was none.
int32_t Mg3MosaicTool::finish()
{
    int32_t first = Mg3Status::kSuccess;
    for (const auto& element : m_elements) {
        const int32_t status = element->restart();
        if (status && !first)
            first = status;
    }
    if (first)
        return first;
    return reportProgress(1.0f);
}

uint8_t Mg3MosaicTool::numLevels() const
{
    return m_mosaic->numLevels();
}

bool Mg3MosaicTool::hasGeoreference() const
{
    return m_mosaic->hasGeoData();
}

double Mg3MosaicTool::xResolution() const
{
    return m_mosaic->xResolution();
}

double Mg3MosaicTool::yResolution() const
{
    return m_mosaic->yResolution();
}

double Mg3MosaicTool::xUpperLeft() const
{
    return m_mosaic->xUpperLeft();
}

double Mg3MosaicTool::yUpperLeft() const
{
    return m_mosaic->yUpperLeft();
}

double Mg3MosaicTool::xLowerRight() const
{
    return m_mosaic->xLowerRight();
}

double Mg3MosaicTool::yLowerRight() const
{
    return m_mosaic->yLowerRight();
}

bool Mg3MosaicTool::hasTransparentPixel() const
{
    return m_mosaic->hasTransparentPixel();
}

// Falls back to the empty pixel when the mosaic has none; ask hasTransparentPixel() to tell the
// cases apart.
const Mg3PixelValue& Mg3MosaicTool::transparentPixel() const
{
    return m_mosaic->transparentPixel() ? *m_mosaic->transparentPixel() : noPixel();
}

bool Mg3MosaicTool::hasBackgroundPixel() const
{
    return m_mosaic->hasBackgroundPixel();
}

const Mg3PixelValue& Mg3MosaicTool::backgroundPixel() const
{
    return m_mosaic->backgroundPixel() ? *m_mosaic->backgroundPixel() : noPixel();
}

}  // namespace Nimbrel
