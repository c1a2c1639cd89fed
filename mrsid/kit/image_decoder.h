#pragma once
// The decoder base of the kit's images: the level and scene a navigator asks for, the
// process callbacks through which a decode reports progress and learns of interrupts,
// and the part of the scene that the image covers. Each image kind derives its own.

#include "mrsid/kit/counted_pointers.h"
#include "mrsid/kit/geometry.h"
#include "mrsid/kit/process_callbacks.h"

#include <cstdint>

namespace Nimbrel {

class SceneBuffer;
class SidImage;

class ImageDecoder {
public:
    ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;
    virtual ~ImageDecoder();

    // Prepares a decode of the current level and scene.
    virtual void initialize() = 0;
    // Fills the buffer region by region.
    virtual void decode(SceneBuffer& buffer) = 0;
    // No decoder provides it; the base throws UnimplementedException.
    virtual void decodeFurther();
    // Releases what initialize and decode built; runs after a failed decode as well.
    virtual void finish() = 0;

    // Ignored unless the decoder accepts level changes (and, for a negative level,
    // magnification).
    void setLevel(int32_t level);
    int32_t getLevel() const { return m_level; }
    const Rectangle& getScene() const { return m_scene; }
    void setScene(const Rectangle& scene) { m_scene = scene; }
    void setCallbacks(const RefPtr<NB_ProcessCallbacks>& callbacks) { m_callbacks = callbacks; }
    const RefPtr<NB_ProcessCallbacks>& getCallbacks() const { return m_callbacks; }
    // Forwards to the callbacks; without them throws NullPointerException.
    int32_t progress(float value);
    // True when the callbacks ask the work to stop.
    bool isInterrupted();
    // The scene clipped to the image at the decoder's level; an invalid scene throws
    // GeometryException.
    Rectangle clipSceneToImage(const SidImage& image) const;

protected:
    RefPtr<NB_ProcessCallbacks> m_callbacks;
    RefPtr<NB_ProcessCallbacks> m_defaultCallbacks;
    int32_t m_level = 0;
    Rectangle m_scene;
    bool m_canSetLevel = false;
    bool m_allowsNegativeLevel = false;
};

}  // namespace Nimbrel
