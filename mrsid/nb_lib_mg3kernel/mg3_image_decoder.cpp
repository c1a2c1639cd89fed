/*
 * Decodes a scene of an image at a chosen level into a scene buffer. init picks a mosaic tool or a
 * single-image tool and derives the pixel properties, initialize connects the caller's progress
 * and interrupt callbacks, and decode then runs the tool; the calls are needed in that order.
 * During decode, a cursor takes strips from the tool and cuts them into the runs of rows that the
 * buffer's regions ask for. Tool failures come back as status numbers and leave decode as
 * exceptions.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_image_decoder.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/nb_lib_mg3kernel/mg2_image_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_file_plane_store_setup.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_mosaic_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_single_image_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_strip_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <algorithm>
#include <cfloat>
#include <climits>

namespace Nimbrel {

namespace {

// Success codes have no meaning of their own here: 0 and 1 become a general failure, because this
// is reached only when something is about to be thrown.
uint32_t catalogueStatusOf(int32_t status)
{
    switch (status) {
    case 0:
    case 1:
    case 2014:
    case 2015: return Status::kFailure;
    case 2001: return Status::kCannotReadStream;
    case 2002: return Status::kCannotWriteStream;
    case 2003: return makeStatus(4, 9);  // [4][4009]
    case 2004: return Status::kIOProblem;
    case 2005:
    case 2006: return makeStatus(1, 414);  // [4][2415]
    case 2009:
    case 2010: return Status::kInvalidArgument;
    case 2012: return Status::kMemoryAllocation;
    default: return makeStatus(1, 346);  // [4][2347]
    }
}

Mg3Rect toMg3Rect(const Rectangle& rect)
{
    return Mg3Rect(rect.x0, rect.y0, rect.x1, rect.y1);
}

}  // namespace

// Throws whatever the status, so callers test for 0 first. An interruption gets its own exception
// type and so stays distinct from an error.
void mg3StatusToException(int32_t status)
{
    if (status == Mg3Status::kInterrupted)
        throw Interrupt();
    throw Exception(catalogueStatusOf(status));
}

int32_t Mg3ProgressBridge::progress(float fraction)
{
    m_callbacks->progress(fraction);
    return 0;
}

int32_t Mg3InterruptBridge::interrupted()
{
    return m_callbacks->isInterrupted() ? Mg3Status::kInterrupted : 0;
}

// Right edges are inclusive: columns 100 to 355 are 256 samples, which at 2 bytes and 3 bands make
// 1536 bytes per row. The width is computed in 64 bits and an inverted region counts as 0.
Mg3StripCursor::Mg3StripCursor(Mg3StripTool& tool, const Mg3Rect& region)
    : m_tool(&tool),
      m_region(region),
      m_rowBytes(uint64_t(std::max<int64_t>(int64_t(region.xRight) - region.xLeft + 1, 0)) * tool.bytesPerSample() *
                 tool.numBands())
{
}

// Hands out at most the rest of the current strip and fetches another only once that is used up,
// so count may be below wanted. With 64 rows left and 100 wanted, it returns 64. The rows point
// into the strip buffer and are not copied.
int32_t Mg3StripCursor::next(uint32_t wanted, const uint8_t*& rows, uint32_t& count)
{
    if (m_rowsLeft == 0) {
        if (!m_tool->hasMoreStrips())
            return Mg3Status::kEngineFailure;
        Mg3Rect strip;
        const uint8_t* buffer = nullptr;
        uint64_t size = 0;
        if (const int32_t status = m_tool->nextStrip(strip, buffer, size); status != 0)
            return status;
        // Rows are read at the region's stride: a strip of another width or one that
        // holds fewer bytes than its rows would be read past its end.
        const int64_t height = int64_t(strip.yBottom) - strip.yTop + 1;
        // Dividing the size avoids overflow in height times row bytes: 4000 bytes at 1536 per row
        // hold 2 whole rows, so a strip claiming 3 is refused. The zero test guards the division.
        if (!buffer || height < 1 || strip.xLeft != m_region.xLeft || strip.xRight != m_region.xRight ||
            (m_rowBytes != 0 && uint64_t(height) > size / m_rowBytes))
            return Mg3Status::kEngineFailure;
        m_rowsLeft = uint32_t(height);
        m_next = buffer;
    }
    rows = m_next;
    if (wanted >= m_rowsLeft) {
        count = m_rowsLeft;
        m_rowsLeft = 0;
        m_next = nullptr;
    } else {
        count = wanted;
        m_next += std::size_t(wanted) * m_rowBytes;
        m_rowsLeft -= wanted;
    }
    return 0;
}

Mg3ImageDecoder::Mg3ImageDecoder(Mg3ContainerImage& image, CompatStream& stream)
    : m_image(&image), m_stream(&stream)
{
}

Mg3ImageDecoder::~Mg3ImageDecoder()
{
    // The tools read through the element reader and call the bridges.
    m_mosaicTool.reset();
    // The mosaic tool was given a raw pointer to this factory, so the factory goes after it.
    m_toolFactory.reset();
    m_singleImageTool.reset();
    m_elementReader.reset();
}

int32_t Mg3ImageDecoder::init()
{
    m_elementReader = std::make_unique<Mg3FilePlaneStoreSetup>(*m_image);
    if (const int32_t status = m_elementReader->init(); status != 0)
        return status;
    if (m_image->getContainer().hasSeveralImages()) {
        m_toolFactory = std::make_unique<Mg2ImageToolFactory>(*m_stream);
        auto mosaic = std::make_unique<Mg3MosaicTool>(m_image->getContainer(), *m_image, m_toolFactory.get());
        if (const int32_t status = mosaic->init(); status != 0)
            return status;
        // m_tool is a non-owning alias, set only once the tool's init has succeeded. Moving the
        // unique_ptr into its member leaves the address unchanged.
        m_tool = mosaic.get();
        m_mosaicTool = std::move(mosaic);
    } else {
        auto single = std::make_unique<Mg3SingleImageTool>(*m_elementReader);
        if (const int32_t status = single->init(); status != 0)
            return status;
        m_tool = single.get();
        m_singleImageTool = std::move(single);
    }

    m_info = m_image->info();
    m_canSetLevel = true;
    // Negative levels reach the tool, which answers them with 2009 rather than magnify.
    m_allowsNegativeLevel = true;

    // Scheme 3000 is the one built with an explicit component count; the others are built from the
    // scheme number alone.
    const int32_t scheme = mg3ColorSpaceToScheme(m_info->inputColorSpace);
    const ColorSpace colorSpace = scheme == 3000 ? ColorSpace(scheme, m_info->numComponents) : ColorSpace(scheme);
    const uint8_t bytes = m_info->bytesPerSample();
    m_properties = PixelProperties(0, colorSpace, bytes == 1 ? kUint8 : kUint16);
    m_properties.setBitsPerSample(8 * bytes);
    m_properties.setBandMap(nullptr);
    return 0;
}

void Mg3ImageDecoder::initialize()
{
    // Dropping the old bridges before the checks means that a failed call leaves no progress
    // bridge, which decode takes as not initialised.
    m_progressBridge.reset();
    m_interruptBridge.reset();
    if (!m_tool)
        mg3StatusToException(Mg3Status::kRefused);
    if (!m_callbacks)
        throw NullPointerException();
    m_progressBridge = std::make_unique<Mg3ProgressBridge>(*m_callbacks);
    m_interruptBridge = std::make_unique<Mg3InterruptBridge>(*m_callbacks);
    m_tool->setProgressCallback(m_progressBridge.get());
    m_tool->setInterruptCallback(m_interruptBridge.get());
}

void Mg3ImageDecoder::decode(SceneBuffer& buffer)
{
    if (!m_tool || !m_progressBridge)
        mg3StatusToException(Mg3Status::kRefused);
    const float minimum = float(m_info->dynamicRangeMin);
    const float maximum = float(m_info->dynamicRangeMax);
    // FLT_MAX and 0 mark a window and level that were not set. For a range of 0 to 255 they become
    // 256 and 128.
    if (buffer.getDynamicRangeWindow() == FLT_MAX)
        buffer.setDynamicRangeWindow(maximum - minimum + 1.0f);
    if (buffer.getDynamicRangeLevel() == 0.0f)
        buffer.setDynamicRangeLevel((maximum - minimum + 1.0f) * 0.5f + minimum);

    // The height test comes first so that a zero or negative height is never converted to
    // unsigned.
    if (buffer.getRegionHeight() < 1 || !m_tool->setStripHeight(uint32_t(buffer.getRegionHeight())))
        mg3StatusToException(Mg3Status::kOutOfRange);
    // The tools keep levels as signed bytes: anything wider would wrap into another level.
    if (m_level < INT8_MIN || m_level > INT8_MAX)
        mg3StatusToException(Mg3Status::kOutOfRange);
    const auto level = int8_t(m_level);

    // Corners are inclusive, so a right edge of -1 with a left edge of 0 spans no columns. This
    // empty form is the starting value and also replaces a mapped rectangle of negative size.
    Mg3Rect atLevel(0, 0, -1, -1);
    m_tool->mapRegion(Mg3Rect(0, 0, int32_t(m_tool->width()) - 1, int32_t(m_tool->height()) - 1), level, atLevel);
    if (atLevel.width() < 0 || atLevel.height() < 0)
        atLevel = Mg3Rect(0, 0, -1, -1);
    m_decodeRegion = intersection(Rectangle(Point(atLevel.xLeft, atLevel.yTop), Point(atLevel.xRight, atLevel.yBottom)),
                                  m_scene);
    const Point sceneCorner(m_scene.x0, m_scene.y0);
    // The same region measured from the scene's corner, as the buffer's regions are: with a scene
    // starting at x = 100, image columns 100 to 199 become 0 to 99.
    const Rectangle relative = m_decodeRegion - sceneCorner;

    // A scene that misses the image leaves the buffer as it is; the tool is only finished.
    if (m_decodeRegion.getArea() > 0) {
        // The buffer takes a row length of 32 bits: rows longer than that cannot be
        // handed over, and nothing is decoded for them.
        Mg3StripCursor cursor(*m_tool, toMg3Rect(m_decodeRegion));
        if (cursor.rowBytes() > uint64_t(INT32_MAX))
            throw OutOfMemoryException();
        if (const int32_t status = m_tool->setRegion(toMg3Rect(m_decodeRegion), level); status != 0)
            mg3StatusToException(status);
        if (const int32_t status = m_tool->start(); status != 0)
            mg3StatusToException(status);
        // The cursor only moves forward and its rows begin at the decoded region's left edge, so
        // the buffer's regions must run from top to bottom and not split the width. Regions
        // outside the image are skipped without using up rows.
        for (; buffer.hasRegion(); buffer.nextRegion()) {
            const Rectangle& region = buffer.getRegion();
            const Rectangle inRegion = intersection(region, relative);
            if (inRegion.getArea() <= 0)
                continue;
            const Rectangle piece = intersection(inRegion + sceneCorner, m_decodeRegion);
            // The offset is nonzero where the image begins inside the region: if the scene starts
            // at x = -10 and the image at 0, the samples land 10 columns in.
            copyRows(cursor, buffer, piece, Point(inRegion.x0 - region.x0, inRegion.y0 - region.y0));
        }
    }
    if (const int32_t status = m_tool->finish(); status != 0)
        mg3StatusToException(status);
}

void Mg3ImageDecoder::copyRows(Mg3StripCursor& cursor, SceneBuffer& buffer, const Rectangle& piece,
                               const Point& offset)
{
    const uint32_t wanted = uint32_t(piece.getSize().getHeight());
    uint32_t done = 0;
    // A region that straddles the end of a strip comes in more than one piece.
    while (done < wanted) {
        const uint8_t* rows = nullptr;
        uint32_t count = 0;
        // Each successful call yields at least one row, since empty strips are refused and at
        // least one row is still wanted, so the loop ends. For 100 rows with 64 left in the strip,
        // the first pass fills rows 0 to 63 and the next starts at 64.
        if (const int32_t status = cursor.next(wanted - done, rows, count); status != 0)
            mg3StatusToException(status);
        // The stride is the decoded region's full row, even if the piece is narrower. decode has
        // already limited it to INT32_MAX, so the cast loses nothing.
        buffer.importSamples(rows, Dimensions(piece.getWidth(), int32_t(count)), int32_t(cursor.rowBytes()),
                             m_properties, Point(offset.x, offset.y + int32_t(done)));
        done += count;
    }
}

}  // namespace Nimbrel
