/*
 * Holds the level and scene for the next decode, passes progress and interrupt queries to the
 * callbacks, and works out which part of the scene the image covers at that level. A new decoder
 * starts with default callbacks, so both queries have a target until setCallbacks replaces it with
 * null.
 */
#include "mrsid/kit/image_decoder.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/sid_image.h"

#include <algorithm>

namespace Nimbrel {

ImageDecoder::ImageDecoder()
{
    m_defaultCallbacks = new NB_DefaultCallbacks;
    m_callbacks = m_defaultCallbacks;
}

ImageDecoder::~ImageDecoder() = default;

void ImageDecoder::decodeFurther()
{
    throw UnimplementedException("nb_imageDecoder", 107);
}

void ImageDecoder::setLevel(int32_t level)
{
    if (!m_canSetLevel || (level < 0 && !m_allowsNegativeLevel))
        return;
    m_level = level;
}

int32_t ImageDecoder::progress(float value)
{
    if (!m_callbacks)
        throw NullPointerException();
    return m_callbacks->progress(value);
}

bool ImageDecoder::isInterrupted()
{
    if (!m_callbacks)
        throw NullPointerException();
    return m_callbacks->isInterrupted();
}

Rectangle ImageDecoder::clipSceneToImage(const SidImage& image) const
{
    int64_t width = image.getWidth();
    int64_t height = image.getHeight();
    // Magnified sizes stop growing where 32-bit coordinates end.
    for (int32_t l = m_level; l < 0 && width <= INT32_MAX && height <= INT32_MAX; ++l) {
        width <<= 1;
        height <<= 1;
    }
    // Halves round up, so a width of 5 goes 3, 2, 1; a side already at 1 stays there while the
    // other shrinks.
    for (int32_t l = 0; l < m_level && (width > 1 || height > 1); ++l) {
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    const Rectangle scene(m_scene);
    // Corners are inclusive, so a width of 100 ends at x 99.
    const Rectangle whole(Point(0, 0, 0), Point(int32_t(std::min<int64_t>(width, INT32_MAX) - 1),
                                                 int32_t(std::min<int64_t>(height, INT32_MAX) - 1), 0));
    return intersection(scene, whole);
}

}  // namespace Nimbrel
