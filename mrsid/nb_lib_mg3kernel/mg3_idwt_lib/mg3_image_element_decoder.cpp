/*
 * Decodes one element of a mosaic and hands out its rows from top to bottom. open builds a tool
 * and a strip reader, from packets or from an embedded image, and then works out which mosaic
 * pixels the element covers. setRegion prepares the reader and an empty row store, after which
 * readRows moves strips from the reader into the store and returns rows from it. m_state guards
 * this: rows flow only after setRegion with a non-empty region, and restart ends that until the
 * next setRegion.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_image_element_decoder.h"

#include "mrsid/nb_lib_mg3kernel/mg2_image_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_file_plane_store_setup.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_single_image_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_basic_packets.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_store_setup.h"
#include "mrsid/nb_lib_mg3kernel/mg3_strip_tool.h"

#include <cmath>
#include <limits>

namespace Nimbrel {

namespace {

// The first pixel of an element along one axis: its distance from the mosaic's corner in
// pixels, truncated. False when the resolution or the distance gives no place that the
// mosaic's 32-bit coordinates hold with the element's size.
bool pixelOffset(double element, double mosaic, double resolution, uint32_t size, int32_t& offset)
{
    // The sign is dropped because only the pixel size matters here; resolutions along y are often
    // negative. For an element at 1050.3, a mosaic corner at 1000 and a resolution of 0.5, 100.6
    // truncates to offset 100.
    const double step = std::fabs(resolution);
    if (!std::isfinite(step) || step == 0.0 || !std::isfinite(element) || !std::isfinite(mosaic))
        return false;
    const double pixels = std::trunc(std::fabs(element - mosaic) / step);
    // Tested as a double before the cast, since converting a value that does not fit is undefined.
    // The last pixel has to fit as well as the first, and refusing size 0 lets place subtract 1
    // from width and height.
    if (!std::isfinite(pixels) || size == 0 || pixels + double(size) - 1.0 > double(INT32_MAX))
        return false;
    offset = int32_t(pixels);
    return true;
}

}  // namespace

// Container, element and mosaic are kept as pointers and must outlive the decoder. The factory may
// be null, in which case embedded images cannot be opened.
Mg3ImageElementDecoder::Mg3ImageElementDecoder(Mg3Container& container, const Mg3ElementDescriptor& element,
                                               Mg3StripToolFactory* factory, const Mg3GeoInfo& mosaic)
    : m_container(&container), m_element(&element), m_factory(factory), m_mosaic(&mosaic)
{
}

Mg3ImageElementDecoder::~Mg3ImageElementDecoder()
{
    // The reader reads through the tool, which reads through the setup and the image.
    m_reader.reset();
    m_ownedTool.reset();
    m_setup.reset();
    m_image.reset();
}

int32_t Mg3ImageElementDecoder::open()
{
    // Stays the answer for element types that neither branch takes. On success both branches have
    // set m_tool and m_reader, which the steps below rely on.
    int32_t status = Mg3Status::kNoHandler;
    if (m_element->type == Mg3ElementType::kHeader)
        status = openPackets();
    else if (m_element->type == Mg3ElementType::kMg2Image)
        status = openMg2Image();
    if (status)
        return status;
    if (const int32_t initialised = m_reader->init())
        return initialised;
    return place();
}

int32_t Mg3ImageElementDecoder::openMg2Image()
{
    if (!m_factory)
        return Mg3Status::kNoHandler;
    // Leaves two of the fields as wildcards and ties the search to this element's image number.
    const Mg3ElementDescriptor pattern(Mg3ElementType::kMg2Image, Mg3ElementDescriptor::kAnyValue,
                                       Mg3ElementDescriptor::kAnyValue, m_element->imageNumber, 255, 255);
    Mg3DbObject* object = nullptr;
    if (const int32_t status = m_container->findFirst(pattern, object))
        return status;
    const auto* packet = dynamic_cast<const Mg3Mg2ImagePacket*>(object);
    // The cast gives null for a packet of another type. Comparing the offsets keeps the length
    // below from wrapping around; start 100 and end 400 ask the factory for 300 bytes.
    if (!packet || packet->endOffset() < packet->startOffset())
        return Mg3Status::kNoHandler;
    m_ownedTool = m_factory->create(packet->startOffset(), packet->endOffset() - packet->startOffset());
    if (!m_ownedTool)
        return Mg3Status::kNoHandler;
    // A plain view of the tool that m_ownedTool keeps alive; the later calls go through it.
    m_tool = m_ownedTool.get();
    // Strips are laid out as gray, RGB or CMYK: other band counts would not fit them.
    const uint16_t bands = m_tool->numBands();
    if (bands != 1 && bands != 3 && bands != 4)
        return Mg3Status::kNoHandler;
    m_reader = std::make_unique<Mg3StripReader>(*m_tool, m_tool->numLevels());
    return Mg3Status::kSuccess;
}

int32_t Mg3ImageElementDecoder::place()
{
    // Without a georeference m_geo keeps the values it already holds, and the checks below decide
    // whether they give a place.
    if (m_tool->hasGeoreference()) {
        m_geo.xUpperLeft = m_tool->xUpperLeft();
        m_geo.yUpperLeft = m_tool->yUpperLeft();
        m_geo.xLowerRight = m_tool->xLowerRight();
        m_geo.yLowerRight = m_tool->yLowerRight();
        m_geo.xResolution = m_tool->xResolution();
        m_geo.yResolution = m_tool->yResolution();
    }
    const uint32_t width = m_tool->width();
    const uint32_t height = m_tool->height();
    int32_t x = 0;
    int32_t y = 0;
    // The place divides by the element's resolution: without a usable one the element
    // has no place in the mosaic.
    if (!pixelOffset(m_geo.xUpperLeft, m_mosaic->xUL(), m_geo.xResolution, width, x) ||
        !pixelOffset(m_geo.yUpperLeft, m_mosaic->yUL(), m_geo.yResolution, height, y))
        return Mg3Status::kNoHandler;
    // Corners are inclusive: x = 100 with width 50 spans 100 to 149. The sum is made in 64 bits,
    // and pixelOffset has already made sure that it fits. m_own has the same size but starts at
    // the element's own corner.
    m_placement = Mg3Rect(x, y, int32_t(int64_t(x) + width - 1), int32_t(int64_t(y) + height - 1));
    m_own = Mg3Rect(0, 0, int32_t(width - 1), int32_t(height - 1));
    return Mg3Status::kSuccess;
}

int32_t Mg3ImageElementDecoder::setRegion(const Mg3Rect& region, int8_t level, uint32_t rowsPerStrip,
                                          const Mg3ElementOrigin& fullOrigin, const Mg3ElementOrigin& levelOrigin)
{
    m_fullOrigin = fullOrigin;
    m_levelOrigin = levelOrigin;
    // Rows stored for an earlier region are dropped first, whatever the outcome of this call.
    m_fifo.reset();
    if (!m_reader)
        return Mg3Status::kNoHandler;
    // An empty region is not an error: in this state readRows delivers nothing, hasMoreRows
    // answers false and restart leaves the reader alone.
    if (region.width() < 1 || region.height() < 1) {
        m_state = kEmpty;
        return Mg3Status::kSuccess;
    }
    m_state = kRegionSet;
    m_region = region;
    // Room for two strips, so a fresh strip fits beside up to one strip of rows not yet taken. The
    // product is made in 64 bits because doubling rowsPerStrip can pass 32.
    const uint64_t capacity = uint64_t(rowsPerStrip) * 2;
    if (capacity > UINT32_MAX || !m_reader->setStripHeight(rowsPerStrip))
        return Mg3Status::kNoHandler;
    // A region 100 pixels wide with 2 bytes per sample and 3 bands needs 600 bytes a row. The
    // store numbers its rows from the region's top, which readRows later compares with the
    // request.
    const uint64_t rowBytes = uint64_t(region.width()) * m_tool->bytesPerSample() * m_tool->numBands();
    m_fifo = std::make_unique<Mg3RowFifo>(uint32_t(capacity), rowBytes, region.yTop);
    if (const int32_t status = m_reader->setRegion(region, level))
        return status;
    return m_reader->start();
}

int32_t Mg3ImageElementDecoder::readRows(const Mg3Rect& request, Mg3ElementRows& rows)
{
    // Cleared first, so each early return reports no rows. Success with a null rows pointer means
    // that there is nothing for this request.
    rows = Mg3ElementRows();
    if (m_state != kRegionSet)
        return Mg3Status::kSuccess;
    if (request.yBottom < m_region.yTop)
        return Mg3Status::kSuccess;
    // Once the request has passed the region's bottom, what is still stored can no longer be asked
    // for in order and is discarded.
    if (request.yTop > m_region.yBottom) {
        m_fifo->clear();
        return Mg3Status::kSuccess;
    }
    Mg3Rect clipped = request;
    clipped.intersect(m_region);
    if (clipped.width() < 1 || clipped.height() < 1)
        return Mg3Status::kSuccess;
    // Retires the rows taken by the previous call before a new strip is pushed, so the caller must
    // be done with that earlier pointer.
    m_fifo->consume();
    // At most one strip is fetched per call, so a request may be answered only in part.
    if (m_reader->hasMoreStrips()) {
        Mg3Rect strip;
        const uint8_t* buffer = nullptr;
        uint8_t bytesPerSample = 0;
        if (const int32_t status = m_reader->nextStrip(strip, buffer, bytesPerSample))
            return status;
        const int64_t stripRows = int64_t(strip.yBottom) - strip.yTop + 1;
        if (stripRows > 0 && strip.width() > 0 && buffer)
            m_fifo->push(uint32_t(stripRows), buffer,
                         uint64_t(strip.width()) * bytesPerSample * m_tool->numBands());
    }
    // Rows come in order: the store's first row must be the request's.
    if (m_fifo->hasRows() && m_fifo->firstRow() != clipped.yTop)
        return Mg3Status::kNoSuchKey;
    rows.rows = m_fifo->take(uint32_t(clipped.height()));
    if (m_fifo->takeCount() == 0) {
        rows.rows = nullptr;
        return Mg3Status::kSuccess;
    }
    // The rectangle shrinks to the rows really delivered. If rows 10 to 73 are asked for and 40
    // are available, yBottom becomes 49, and the next request has to start at row 50 to pass the
    // order check above.
    clipped.yBottom = clipped.yTop + int32_t(m_fifo->takeCount()) - 1;
    rows.rect = clipped;
    rows.rowBytes = m_fifo->rowBytes();
    return Mg3Status::kSuccess;
}

bool Mg3ImageElementDecoder::hasMoreRows()
{
    if (m_state != kRegionSet)
        return false;
    if (m_reader->hasMoreStrips())
        return true;
    // With no strips left, the rows last taken are retired before looking for others, so this
    // query changes the store and ends the use of the last rows pointer.
    m_fifo->consume();
    return m_fifo->hasRows();
}

int32_t Mg3ImageElementDecoder::restart()
{
    // After an empty region the reader was not started, so there is nothing to finish. If finish
    // fails, the state stays as it was.
    if (m_state != kEmpty && m_reader) {
        if (m_fifo)
            m_fifo->consume();
        if (const int32_t status = m_reader->finish())
            return status;
    }
    m_state = kReady;
    return Mg3Status::kSuccess;
}

// This and the three queries below go straight to m_tool, so they need a successful open first.
bool Mg3ImageElementDecoder::hasTransparentPixel() const
{
    return m_tool->hasTransparentPixel();
}

const Mg3PixelValue& Mg3ImageElementDecoder::transparentPixel() const
{
    return m_tool->transparentPixel();
}

bool Mg3ImageElementDecoder::hasBackgroundPixel() const
{
    return m_tool->hasBackgroundPixel();
}

const Mg3PixelValue& Mg3ImageElementDecoder::backgroundPixel() const
{
    return m_tool->backgroundPixel();
}

int32_t Mg3ImageElementDecoder::openPackets()
{
    // Builds a chain in which each part refers to the one before: image, setup, tool, reader. The
    // destructor takes it down in the opposite order.
    m_image = std::make_unique<Mg3ContainerImage>(*m_container, m_element->imageNumber, false);
    if (const int32_t status = m_image->init())
        return status;
    auto setup = std::make_unique<Mg3FilePlaneStoreSetup>(*m_image);
    if (const int32_t status = setup->init())
        return status;
    auto tool = std::make_unique<Mg3SingleImageTool>(*setup);
    // Moving the pointer does not move the setup, so the tool's reference stays good. If init
    // fails, the local tool is destroyed while m_setup is still alive.
    m_setup = std::move(setup);
    if (const int32_t status = tool->init())
        return status;
    m_tool = tool.get();
    m_ownedTool = std::move(tool);
    m_reader = std::make_unique<Mg3StripReader>(*m_tool, m_image->numLevels());
    return Mg3Status::kSuccess;
}

}  // namespace Nimbrel
