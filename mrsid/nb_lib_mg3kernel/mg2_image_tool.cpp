/*
 * Serves an embedded generation 2 image strip by strip. The constructor opens a reader and a
 * decoder over one window of the stream and copies out the image's measures; after that a region
 * and level are stored, start turns them into a strip count, and nextStrip decodes one strip at a
 * time into a buffer the tool keeps. That order matters, because start reads the stored region and
 * nextStrip relies on the index that start resets.
 */
#include "mrsid/nb_lib_mg3kernel/mg2_image_tool.h"

#include "mrsid/kit/compat_sub_stream.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/image_decoder.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/mg2/mg2_image_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Nimbrel {

namespace {

constexpr uint32_t kNoSceneForTheBands = makeStatus(1, 13);  // [4][2014]

}  // namespace

Mg2ImageTool::Mg2ImageTool(std::unique_ptr<CompatSubStream> window, uint32_t initialStripHeight)
    : Mg3StripTool(initialStripHeight), m_window(std::move(window))
{
    // The reader reads its signature itself; the first bytes are only touched so that a
    // window that cannot even be read fails here, as the reader would.
    uint8_t signature[8];
    m_window->read(signature, sizeof signature);
    m_window->seek64(0, 1);
    m_reader = std::make_unique<Mg2ImageReader>(*m_window, 0);
    m_decoder.reset(m_reader->createDecoder());

    m_numLevels = uint8_t(m_reader->getNumLevels());
    m_width = uint32_t(m_reader->getWidth());
    m_height = uint32_t(m_reader->getHeight());
    m_numBands = uint16_t(m_reader->getNumBands());
    m_bytesPerSample = uint8_t(m_reader->getPixelProperties().getBytesPerSample());
    m_reader->getXResolution(m_xResolution);
    m_reader->getYResolution(m_yResolution);
    m_reader->getXOrigin(m_xOrigin);
    m_reader->getYOrigin(m_yOrigin);
    m_xExtent = double(m_width) * m_xResolution;
    m_yExtent = double(m_height) * m_yResolution;
    // The lower right is the position of the last pixel, one step short of the extent: origin 100,
    // width 5 and resolution 2 give 108, with an extent of 10.
    m_xLowerRight = m_xOrigin + (double(m_width) - 1.0) * std::fabs(m_xResolution);
    m_yLowerRight = m_yOrigin - (double(m_height) - 1.0) * std::fabs(m_yResolution);
}

Mg2ImageTool::~Mg2ImageTool()
{
    // The decoder reads through the reader, which reads through the window.
    m_decoder.reset();
    m_reader.reset();
}

int32_t Mg2ImageTool::mapRegion(const Mg3Rect& rect, int32_t levelShift, Mg3Rect& out)
{
    return mapRectToLevel(rect, levelShift, Mg3Size(int32_t(m_width), int32_t(m_height)), levelShift,
                          out);
}

int32_t Mg2ImageTool::setRegion(const Mg3Rect& region, int8_t level)
{
    m_region = region;
    m_level = level;
    return 0;
}

void Mg2ImageTool::getRegion(Mg3Rect& region, int8_t& level) const
{
    region = m_region;
    level = m_level;
}

int32_t Mg2ImageTool::start()
{
    m_stripIndex = 0;
    const int64_t rows = int64_t(m_region.yBottom) - m_region.yTop + 1;
    const int64_t strip = stripHeight();
    // Rounds up so that a partial strip counts: 70 rows in strips of 32 give (70 + 31) / 32 = 3.
    // An empty region gives 0, and hasMoreStrips is false at once.
    m_stripCount = rows > 0 ? uint32_t((rows + strip - 1) / strip) : 0;
    return 0;
}

int32_t Mg2ImageTool::nextStrip(Mg3Rect& rect, const uint8_t*& buffer, uint64_t& size)
{
    // With top 10, bottom 79 and strips of 32, strip 2 starts at 74 and is cut from 105 to 79.
    const int64_t top = int64_t(m_region.yTop) + int64_t(m_stripIndex) * stripHeight();
    const int64_t bottom = std::min<int64_t>(top + stripHeight() - 1, m_region.yBottom);
    rect = Mg3Rect(m_region.xLeft, int32_t(top), m_region.xRight, int32_t(bottom));

    const int32_t colorSpace = m_numBands == 1 ? kGrayscale : m_numBands == 4 ? kCMYK : kRGB;
    PixelProperties properties(0, ColorSpace(colorSpace), m_bytesPerSample == 2 ? kUint16 : kUint8);
    // The scene is written into the strip: a pixel of the scene wider than the strip's
    // (two bands shown as RGB) would write past the buffer.
    if (int64_t(properties.getNumSamples()) * properties.getBytesPerSample() > int64_t(m_numBands) * m_bytesPerSample)
        throw Exception(kNoSceneForTheBands);

    const uint64_t columns = uint64_t(std::max(rect.width(), 0));
    size = uint64_t(m_bytesPerSample) * m_numBands * stripHeight() * columns;
    // The buffer only grows and is shared by all strips: the caller must use a strip before asking
    // for the next, and the rows below a short last strip may hold older samples.
    if (size > m_strip.size())
        m_strip.assign(size_t(size), 0);
    buffer = m_strip.data();

    m_decoder->setScene(Rectangle(Point(rect.xLeft, rect.yTop, 0), Point(rect.xRight, rect.yBottom, 0)));
    m_decoder->setLevel(m_level);
    m_decoder->initialize();
    try {
        SceneBuffer scene(properties, m_strip.data());
        scene.setExtent(Dimensions(rect.width(), rect.height()));
        scene.beginScene();
        m_decoder->decode(scene);
        scene.endScene();
    } catch (...) {
        // The decoder is initialized anew for each strip, so it must be finished on failure too.
        m_decoder->finish();
        throw;
    }
    m_decoder->finish();
    // Reached only after a successful decode; a call after a failure asks for the same strip
    // again.
    ++m_stripIndex;
    return 0;
}

std::unique_ptr<Mg3StripTool> Mg2ImageToolFactory::create(int64_t start, int64_t length)
{
    // Compares by subtraction because start + length itself could overflow. A bad window yields
    // null, while an image that fails to open throws.
    if (start < 0 || length < 0 || start > std::numeric_limits<int64_t>::max() - length)
        return nullptr;
    auto window = std::make_unique<CompatSubStream>(*m_stream, start, start + length);
    // Must precede the tool, whose constructor already reads through the window.
    window->setByteSwap(true);
    return std::make_unique<Mg2ImageTool>(std::move(window), 32);
}

}  // namespace Nimbrel
