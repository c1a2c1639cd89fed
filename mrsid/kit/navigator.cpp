/*
 * Keeps a view of an image, made of a level and a pixel rectangle in that level's coordinates, and
 * decodes it into a buffer on request. Moving, zooming and fitting only change the level and
 * rectangle; readScene hands both to a decoder that is created on first use and kept. A higher
 * level is coarser, and one step up halves the coordinates. The lock is taken around the use and
 * release of the decoder, while the level and rectangle change without it.
 */
#include "mrsid/kit/navigator.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/image_decoder.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/sid_image.h"

#include <algorithm>
#include <cmath>

namespace Nimbrel {

namespace {

constexpr uint32_t kInvalidSupport = makeStatus(1, 14);  // [4][2015]

// Doubles in pixel arithmetic become integers the way the rest of the kit truncates,
// kept inside 32 bits.
int32_t toInt(double value)
{
    // Only a NaN differs from itself. fmin ignores a NaN operand, so without this test it would
    // come out as INT32_MAX.
    if (!(value == value))
        return 0;
    // Limited before the cast, since converting a double outside the int32_t range is undefined.
    // The cast drops the fraction: -1.5 gives -1.
    return int32_t(std::fmax(std::fmin(value, double(INT32_MAX)), double(INT32_MIN)));
}

int32_t wrap(int64_t value)
{
    return int32_t(uint32_t(uint64_t(value)));
}

}  // namespace

MrSIDNavigator::MrSIDNavigator(SidImage& image)
    : m_image(&image), m_level(image.getNumLevels()), m_lock(std::make_unique<CriticalSection>())
{
    m_support = Rectangle(image.getDimensionsAtLevel(m_level));
    m_defaultCallbacks = new NB_DefaultCallbacks;
    m_callbacks = m_defaultCallbacks;
}

MrSIDNavigator::MrSIDNavigator(SidImage& image, int32_t level, const Rectangle& support)
    : m_image(&image), m_level(level), m_lock(std::make_unique<CriticalSection>())
{
    // Corners are inclusive, hence the + 1: x 0 to 9 and y 0 to 4 give 10 * 5 = 50. A product of 0
    // is accepted.
    if ((int64_t(support.x1) - support.x0 + 1) * (int64_t(support.y1) - support.y0 + 1) < 0)
        throw InvalidArgumentException(MessageCatalogue::getText(kInvalidSupport));
    m_support = support;
    m_defaultCallbacks = new NB_DefaultCallbacks;
    m_callbacks = m_defaultCallbacks;
}

// The decoder is not copied: the new navigator gets its own lock and creates its own decoder at
// its first readScene.
MrSIDNavigator::MrSIDNavigator(const MrSIDNavigator& other)
    : m_minimumLevel(other.m_minimumLevel), m_image(other.m_image), m_level(other.m_level),
      m_support(other.m_support), m_lock(std::make_unique<CriticalSection>()), m_callbacks(other.m_callbacks),
      m_defaultCallbacks(other.m_defaultCallbacks)
{
}

MrSIDNavigator& MrSIDNavigator::operator=(const MrSIDNavigator& other)
{
    if (this == &other)
        return *this;
    m_lock->enter();
    // This decoder was created by the old image, so it has to go; the next readScene asks the new
    // image for one.
    m_decoder.reset();
    m_lock->leave();
    m_minimumLevel = other.m_minimumLevel;
    m_image = other.m_image;
    m_level = other.m_level;
    m_support = other.m_support;
    m_callbacks = other.m_callbacks;
    m_defaultCallbacks = other.m_defaultCallbacks;
    return *this;
}

MrSIDNavigator::~MrSIDNavigator()
{
    m_lock->enter();
    m_decoder.reset();
    m_lock->leave();
}

void MrSIDNavigator::moveTo(int32_t x, int32_t y, int32_t anchor)
{
    m_support.moveTo(Point(x, y, 0), anchor);
}

void MrSIDNavigator::moveBy(int32_t dx, int32_t dy)
{
    m_support += Point(dx, dy, 0);
}

void MrSIDNavigator::resize(int32_t width, int32_t height, int32_t anchor)
{
    m_support.resize(Dimensions(width, height), anchor);
}

void MrSIDNavigator::zoom(int32_t delta)
{
    if (delta == 0)
        return;
    const int32_t coarsest = m_image->getNumLevels();
    // A positive delta goes to finer levels. With level 3, minimum 0 and coarsest 5, a delta of 5
    // is cut to 3 and a delta of -4 to -2. The 64-bit difference keeps extreme deltas from
    // overflowing.
    if (int64_t(m_level) - delta < m_minimumLevel)
        delta = m_level - m_minimumLevel;
    else if (int64_t(m_level) - delta > coarsest)
        delta = m_level - coarsest;
    // The size is put back unchanged around the scaled centre, so a zoom changes how much of the
    // image the view covers, not its pixel size.
    const Dimensions size = m_support.getSize();
    // Coordinates wrap as 32-bit integers, as everywhere in the kit's geometry.
    Point centre(wrap((int64_t(m_support.x1) - m_support.x0 + 1) / 2 + m_support.x0),
                 wrap((int64_t(m_support.y1) - m_support.y0 + 1) / 2 + m_support.y0), m_support.z0);
    // Only one of the two loops runs, depending on the sign of delta. Halving truncates toward
    // zero, so a centre at 5 goes to 2, and zooming back in gives 4.
    for (int32_t i = 0; i < -delta; ++i)
        centre = Point(int32_t(centre.x * 0.5), int32_t(centre.y * 0.5), int32_t(centre.z * 0.5));
    for (int32_t i = 0; i < delta; ++i)
        centre = Point(wrap(int64_t(centre.x) * 2), wrap(int64_t(centre.y) * 2), wrap(int64_t(centre.z) * 2));
    m_support = Rectangle(size, centre, kCenter);
    m_level = std::max(m_level - delta, m_minimumLevel);
}

void MrSIDNavigator::setLevel(int32_t level)
{
    // zoom counts toward finer levels, so the difference is current minus wanted: going from level
    // 2 to level 5 is zoom(-3).
    zoom(int32_t(std::clamp<int64_t>(int64_t(m_level) - level, INT32_MIN, INT32_MAX)));
}

void MrSIDNavigator::zoomAt(int32_t x, int32_t y, int32_t delta)
{
    // x and y belong to the level before the zoom, so the move comes first and zoom then scales
    // the new centre.
    moveTo(x, y, kCenter);
    zoom(delta);
}

void MrSIDNavigator::zoomTo(int32_t x, int32_t y, int32_t level)
{
    moveTo(x, y, kCenter);
    setLevel(level);
}

int32_t MrSIDNavigator::levelFor(const SidImage& image, const WorldRectangle& area, const Dimensions& target)
{
    double xResolution = 1.0, yResolution = 1.0;
    image.getXResolution(xResolution);
    image.getYResolution(yResolution);
    // The axis that needs the stronger reduction decides. An area 4000 wide at resolution 1 for a
    // target of 1000 needs log2(4) = 2 levels; 2.3 would be rounded up to 3. An area without
    // extent gives minus infinity, which toInt turns into INT32_MIN for the callers to raise.
    const double m = std::max(std::log2(std::fabs(area.x1 - area.x0) / target.getWidth() / xResolution),
                              std::log2(std::fabs(area.y1 - area.y0) / target.getHeight() / yResolution));
    return toInt(std::ceil(m));
}

Rectangle MrSIDNavigator::pixelRect(const SidImage& image, WorldRectangle area, int32_t level, bool expand)
{
    double xResolution = 1.0, yResolution = 1.0, xOrigin = 0.0, yOrigin = 0.0;
    image.getXResolution(xResolution);
    image.getYResolution(yResolution);
    image.getXOrigin(xOrigin);
    image.getYOrigin(yOrigin);
    const double s = std::ldexp(1.0, level);
    const double sx = s * xResolution;
    const double sy = s * yResolution;
    // Rows count downward from yOrigin while world y grows upward, so y0 is the top edge: it moves
    // up half a pixel and y1 moves down.
    if (expand) {
        area.x0 -= sx / 2;
        area.y0 += sy / 2;
        area.x1 += sx / 2;
        area.y1 -= sy / 2;
    }
    // Columns round down and rows round up. At level 1 with resolution 1 and origin 0, an x of 21
    // gives floor(10.5) = 10 and a y of -3 gives ceil(1.5) = 2.
    return Rectangle(Point(toInt(std::floor((area.x0 - xOrigin) / sx)), toInt(std::ceil((yOrigin - area.y0) / sy)), 0),
                     Point(toInt(std::floor((area.x1 - xOrigin) / sx)), toInt(std::ceil((yOrigin - area.y1) / sy)), 0));
}

bool MrSIDNavigator::levelForWorldRect(const SidImage& image, const WorldRectangle& area, const Dimensions& target,
                                       bool expand, int32_t& level, Rectangle& rect, bool allowNegative,
                                       int32_t minimumLevel)
{
    int32_t l = levelFor(image, area, target);
    if (l < 0 && !allowNegative)
        l = 0;
    if (l < minimumLevel)
        l = minimumLevel;
    // The rectangle and level are filled in even when the answer is false, which means the area
    // needs a coarser level than the image has.
    rect = pixelRect(image, area, l, expand);
    level = l;
    return l <= image.getNumLevels();
}

bool MrSIDNavigator::fitWorldRect(const WorldRectangle& area, const Dimensions& target, bool expand)
{
    int32_t l = levelFor(*m_image, area, target);
    if (l < 0 && m_minimumLevel >= 0)
        l = 0;
    if (l < m_minimumLevel)
        l = m_minimumLevel;
    const int32_t coarsest = m_image->getNumLevels();
    // No level is coarse enough, so the view falls back to the whole image at its coarsest level.
    if (l > coarsest) {
        m_level = coarsest;
        m_support = Rectangle(m_image->getDimensionsAtLevel(coarsest));
        return false;
    }
    const Rectangle rect = pixelRect(*m_image, area, l, expand);
    const int32_t w = rect.getWidth();
    const int32_t h = rect.getHeight();
    const int32_t cx = w / 2 + rect.x0;
    const int32_t cy = h / 2 + rect.y0;
    // cx and cy are already coordinates of level l. Setting the level after the move would scale
    // them a second time.
    setLevel(l);
    resize(w, h, kCenter);
    moveTo(cx, cy, kCenter);
    resize(w, h, kCenter);
    return true;
}

bool MrSIDNavigator::fitByHalving(const WorldRectangle& area, const Dimensions& target)
{
    WorldRectangle r = area;
    int32_t l = 0;
    bool result = true;
    const int32_t coarsest = m_image->getNumLevels();
    // The area is taken as level 0 pixels. For a target of 800 by 600, an area of 3000 by 1000
    // becomes 1500 by 500, then 750 by 250, and ends at level 2.
    while (r.x1 - r.x0 > target.getWidth() || r.y1 - r.y0 > target.getHeight()) {
        if (l >= coarsest) {
            result = false;
            break;
        }
        r /= 2;
        ++l;
    }
    if (l == 0) {
        // Enlarges only while the doubled area stays strictly below the target on both axes. 100
        // by 100 for a target of 800 by 800 stops at 400 by 400 and level -2, if the minimum
        // allows it.
        while (2 * (r.x1 - r.x0) < target.getWidth() && 2 * (r.y1 - r.y0) < target.getHeight() &&
               l > m_minimumLevel) {
            --l;
            r *= 2;
        }
    }
    setLevel(l);
    moveTo(toInt(r.x0 + 0.5), toInt(r.y0 + 0.5), kUpperLeft);
    resize(toInt(r.x1 - r.x0 + 0.5), toInt(r.y1 - r.y0 + 0.5), kUpperLeft);
    return result;
}

double MrSIDNavigator::scale() const
{
    return std::ldexp(1.0, m_level);
}

bool MrSIDNavigator::getXResolution(double& out) const
{
    double resolution = 1.0;
    const bool georeferenced = m_image->getXResolution(resolution);
    // A pixel covers twice the distance with each level: a resolution of 0.5 gives 0.5 * 8 = 4 at
    // level 3.
    out = resolution * scale();
    return georeferenced;
}

bool MrSIDNavigator::getYResolution(double& out) const
{
    double resolution = 1.0;
    const bool georeferenced = m_image->getYResolution(resolution);
    out = resolution * scale();
    return georeferenced;
}

bool MrSIDNavigator::getXOrigin(double& out) const
{
    double origin = 0.0, resolution = 1.0;
    m_image->getXResolution(resolution);
    const bool georeferenced = m_image->getXOrigin(origin);
    // Goes from the centre of the image's first pixel back to its edge, then on to the centre of
    // the view's first pixel. Origin 100, resolution 2, level 1 and x0 = 3 give 99 + 3.5 * 4 =
    // 113.
    out = (origin - resolution / 2) + (m_support.x0 + 0.5) * resolution * scale();
    return georeferenced;
}

bool MrSIDNavigator::getYOrigin(double& out) const
{
    double origin = 0.0, resolution = 1.0;
    m_image->getYResolution(resolution);
    const bool georeferenced = m_image->getYOrigin(origin);
    // The signs mirror those for x because y falls as rows advance: the same numbers give 101 - 14
    // = 87.
    out = (origin + resolution / 2) - (m_support.y0 + 0.5) * resolution * scale();
    return georeferenced;
}

bool MrSIDNavigator::getXRotation(double& out) const
{
    return m_image->getXRotation(out);
}

bool MrSIDNavigator::getYRotation(double& out) const
{
    return m_image->getYRotation(out);
}

void MrSIDNavigator::setInterruptFunction(NB_DefaultCallbacks::InterruptFunction function)
{
    static_cast<NB_DefaultCallbacks&>(*m_defaultCallbacks).setInterruptFunction(function);
    // The function takes effect only through the callbacks that readScene passes on, so the
    // default set is made current again.
    m_callbacks = m_defaultCallbacks;
}

void MrSIDNavigator::setProgressFunction(NB_DefaultCallbacks::ProgressFunction function)
{
    static_cast<NB_DefaultCallbacks&>(*m_defaultCallbacks).setProgressFunction(function);
    m_callbacks = m_defaultCallbacks;
}

void MrSIDNavigator::readScene(SceneBuffer& buffer)
{
    buffer.setExtent(m_support.getSize());
    buffer.beginScene();
    m_lock->enter();
    try {
        if (!m_decoder)
            m_decoder.reset(m_image->createDecoder());
        // A reader whose decoder cannot be set up (a damaged file) answers null.
        if (!m_decoder)
            throw Exception(Status::kFailure);
        // The decoder outlives the call, so the level, scene and callbacks are set anew each time,
        // before initialize.
        m_decoder->setLevel(m_level);
        m_decoder->setScene(m_support);
        m_decoder->setCallbacks(m_callbacks);
        m_decoder->initialize();
        try {
            m_decoder->decode(buffer);
        } catch (...) {
            // finish follows an initialize that succeeded even when decode throws, so the kept
            // decoder is not left in the middle of a scene.
            m_decoder->finish();
            throw;
        }
        m_decoder->finish();
    } catch (...) {
        // Failure releases the lock and ends the scene in the same order as success, then passes
        // the exception on.
        m_lock->leave();
        buffer.endScene();
        throw;
    }
    m_lock->leave();
    buffer.endScene();
}

}  // namespace Nimbrel
