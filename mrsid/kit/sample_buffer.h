/*
 * Describes an image by its shared samples, size, row stride and pixel properties, so that a
 * compositor can address any part of it; copies share the samples and do not duplicate them.
 */
#pragma once
// An image's samples in a shared array, with their layout.

#include "mrsid/kit/counted_pointers.h"
#include "mrsid/kit/geometry.h"
#include "mrsid/kit/pixel_properties.h"

namespace Nimbrel {

class SampleBuffer {
public:
    SampleBuffer() = default;
    // Shares the holder's array.
    SampleBuffer(const SharedArrayHolder& samples, int32_t width, int32_t height,
                 int32_t rowBytes, const PixelProperties& properties)
        : m_samples(samples), m_properties(properties), m_size(width, height), m_rowBytes(rowBytes)
    {
    }
    SampleBuffer(const SampleBuffer&) = default;
    SampleBuffer& operator=(const SampleBuffer&) = default;
    virtual ~SampleBuffer() = default;

    // Either dimension at zero is enough; the data pointer is not looked at.
    bool isEmpty() const { return m_size.getWidth() == 0 || m_size.getHeight() == 0; }
    uint8_t* getData() const { return m_samples.get(); }
    // data + y * rowBytes + x * samples per pixel * bytes per sample.
    uint8_t* getSampleAddress(int32_t x, int32_t y) const
    {
        // Widening to 64 bits first keeps large offsets from overflowing. With 100-byte rows of
        // 8-bit RGB, pixel (2, 3) lies at 300 + 6 = 306.
        return getData() + int64_t(y) * m_rowBytes +
               int64_t(x) * m_properties.getNumSamples() * m_properties.getBytesPerSample();
    }
    const PixelProperties& getProperties() const { return m_properties; }
    const Dimensions& getSize() const { return m_size; }
    int32_t getRowBytes() const { return m_rowBytes; }

private:
    SharedArrayHolder m_samples;
    PixelProperties m_properties;
    Dimensions m_size;
    int32_t m_rowBytes = 0;
};

}  // namespace Nimbrel
