/*
 * Stands in for the kit's transformers where a test wants the decoder's raw samples. The factory
 * hands out a SampleCopy, which keeps the pointers and layouts passed to setDestination and
 * setSource; transform then copies from one to the other, so both must be called before it and
 * both buffers must still be alive.
 */
#pragma once
// A pixel transformer for the MrSID decoders' tests that copies the decoder's samples of
// any width unchanged, through the source's band map: the kit's own transformers scale by
// the dynamic range and know 8-bit destinations only.

#include "mrsid/kit/pixel_transformer.h"
#include "mrsid/kit/transformer_registry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace PixaTest {

// Copies every sample as it is.
class SampleCopy : public Nimbrel::PixelTransformer {
public:
    void setDestination(void* data, Nimbrel::Dimensions size, int32_t rowBytes,
                        const Nimbrel::PixelProperties& properties) override
    {
        m_to = static_cast<uint8_t*>(data);
        m_toSize = size;
        m_toRowBytes = rowBytes;
        m_toProperties = properties;
    }
    // Lookup tables, windows and levels are ignored here and below, since applying them would
    // change the samples.
    void setDestinationLookupTable(const Nimbrel::LookupTable&) override {}
    void setSource(const void* data, Nimbrel::Dimensions size, int32_t rowBytes,
                   const Nimbrel::PixelProperties& properties) override
    {
        m_from = static_cast<const uint8_t*>(data);
        m_fromSize = size;
        m_fromRowBytes = rowBytes;
        m_fromProperties = properties;
    }
    void setSourceLookupTable(const Nimbrel::LookupTable&) override {}
    void setSourceWindow(float) override {}
    void setSourceLevel(float) override {}
    void setDestinationWindow(float) override {}
    void setDestinationLevel(float) override {}
    void transform() override
    {
        const int32_t samples = m_toProperties.getNumSamples();
        // The destination's sample width serves for both sides, so the source must have the same
        // one.
        const int32_t bytes = m_toProperties.getBytesPerSample();
        const int32_t step = m_fromProperties.getPixelStep();
        // Only the area common to both is copied; destination pixels outside it keep their values.
        const int32_t height = std::min(m_toSize.getHeight(), m_fromSize.getHeight());
        const int32_t width = std::min(m_toSize.getWidth(), m_fromSize.getWidth());
        // The destination is packed, while the source advances by its own pixel step and picks the
        // band through the map, which needs an entry for each destination sample. With 3 samples
        // of 2 bytes, a step of 4 and band 1 mapped to 1, sample 1 of x = 5 goes from byte 42 of
        // the row to byte 32.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int32_t k = 0; k < samples; ++k)
                    std::memcpy(m_to + size_t(y) * size_t(m_toRowBytes) + (size_t(x) * size_t(samples) + size_t(k)) * size_t(bytes),
                                m_from + size_t(y) * size_t(m_fromRowBytes) +
                                    (size_t(x) * size_t(step) + size_t(m_fromProperties.getBandMap()[k])) * size_t(bytes),
                                size_t(bytes));
    }

private:
    uint8_t* m_to = nullptr;
    const uint8_t* m_from = nullptr;
    Nimbrel::Dimensions m_toSize, m_fromSize;
    int32_t m_toRowBytes = 0, m_fromRowBytes = 0;
    Nimbrel::PixelProperties m_toProperties, m_fromProperties;
};

// Reports one code for both source and destination, as the copy converts nothing, and ignores the
// properties passed to create. Each call makes a new object that the factory does not keep.
class SampleCopyFactory : public Nimbrel::TransformerFactory {
public:
    explicit SampleCopyFactory(int32_t code) : m_code(code) {}
    Nimbrel::PixelTransformer* create(const Nimbrel::PixelProperties&, const Nimbrel::PixelProperties&) override
    {
        return new SampleCopy;
    }
    int32_t getDestinationCode() const override { return m_code; }
    int32_t getSourceCode() const override { return m_code; }

private:
    int32_t m_code;
};

}  // namespace PixaTest
