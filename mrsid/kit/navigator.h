#pragma once
// A window onto a MrSID image: a resolution level and a support rectangle in pixels of
// that level, moved and resized by anchors, zoomed about its centre, fitted to a world
// area, and decoded into a scene buffer through one decoder that it keeps.

#include "mrsid/kit/counted_pointers.h"
#include "mrsid/kit/geometry.h"
#include "mrsid/kit/locks.h"
#include "mrsid/kit/process_callbacks.h"

#include <cstdint>
#include <memory>

namespace Nimbrel {

class ImageDecoder;
class SceneBuffer;
class SidImage;

class MrSIDNavigator {
public:
    static constexpr int32_t kMinimumLevel = -100;

    // The whole image at its coarsest level.
    explicit MrSIDNavigator(SidImage& image);
    // A support of negative area throws InvalidArgumentException with [4][2015].
    MrSIDNavigator(SidImage& image, int32_t level, const Rectangle& support);
    // Shares the image and the callbacks; the copy makes its own decoder.
    MrSIDNavigator(const MrSIDNavigator& other);
    MrSIDNavigator& operator=(const MrSIDNavigator& other);
    virtual ~MrSIDNavigator();

    SidImage& getImage() const { return *m_image; }
    int32_t getLevel() const { return m_level; }
    int32_t getMinimumLevel() const { return m_minimumLevel; }
    const Rectangle& getSupport() const { return m_support; }
    int32_t getSupportWidth() const { return m_support.getWidth(); }
    int32_t getSupportHeight() const { return m_support.getHeight(); }

    void moveTo(int32_t x, int32_t y, int32_t anchor);
    void moveBy(int32_t dx, int32_t dy);
    void resize(int32_t width, int32_t height, int32_t anchor);
    // Positive deltas go finer (towards level 0 and below), negative ones coarser; the
    // window stays centred on the same image point.
    void zoom(int32_t delta);
    void setLevel(int32_t level);
    void zoomAt(int32_t x, int32_t y, int32_t delta);
    void zoomTo(int32_t x, int32_t y, int32_t level);
    // False when the area needs a level coarser than the image has.
    bool fitWorldRect(const WorldRectangle& area, const Dimensions& target, bool expand);
    bool fitByHalving(const WorldRectangle& area, const Dimensions& target);
    // The level and pixel rectangle that show the world area in the target size; false
    // when that level is coarser than the image's coarsest.
    static bool levelForWorldRect(const SidImage& image, const WorldRectangle& area, const Dimensions& target,
                                  bool expand, int32_t& level, Rectangle& rect, bool allowNegative,
                                  int32_t minimumLevel);

    // The window's georeference; each answers whether the image is georeferenced.
    bool getXResolution(double& out) const;
    bool getYResolution(double& out) const;
    bool getXOrigin(double& out) const;
    bool getYOrigin(double& out) const;
    bool getXRotation(double& out) const;
    bool getYRotation(double& out) const;

    void setInterruptFunction(NB_DefaultCallbacks::InterruptFunction function);
    void setProgressFunction(NB_DefaultCallbacks::ProgressFunction function);
    void setCallbacks(const RefPtr<NB_ProcessCallbacks>& callbacks) { m_callbacks = callbacks; }

    // Decodes the window into the buffer; the buffer's scene is ended whatever happens.
    void readScene(SceneBuffer& buffer);

private:
    static int32_t levelFor(const SidImage& image, const WorldRectangle& area, const Dimensions& target);
    static Rectangle pixelRect(const SidImage& image, WorldRectangle area, int32_t level, bool expand);
    double scale() const;

    int32_t m_minimumLevel = kMinimumLevel;
    SidImage* m_image;
    int32_t m_level = 0;
    Rectangle m_support;
    std::unique_ptr<ImageDecoder> m_decoder;
    std::unique_ptr<CriticalSection> m_lock;
    RefPtr<NB_ProcessCallbacks> m_callbacks;
    RefPtr<NB_ProcessCallbacks> m_defaultCallbacks;
};

}  // namespace Nimbrel
