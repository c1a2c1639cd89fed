#pragma once
// Generation 3 files forged from pictures, opened through the kit's file image, and the
// samples the navigator's scenes give back, copied as the decoder wrote them.

#include "mrsid/kit/navigator.h"
#include "mrsid/kit/pixel_transformer.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/sid_stream_image.h"
#include "mrsid/kit/transformer_registry.h"
#include "tests/support/fixture_files.h"
#include "tests/support/mrsid/mg3_image_forge.h"

#include <cstring>
#include <memory>
#include <string>

namespace Mg3Test {

using PixaTest::Bytes;

// Copies samples of any width unchanged, through the source's band map: the kit's own
// transformers scale by the dynamic range and know 8-bit destinations only.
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
        const int32_t bytes = m_toProperties.getBytesPerSample();
        const int32_t step = m_fromProperties.getPixelStep();
        const int32_t height = std::min(m_toSize.getHeight(), m_fromSize.getHeight());
        const int32_t width = std::min(m_toSize.getWidth(), m_fromSize.getWidth());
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

// The registry holds the copy while it lives, the defaults again afterwards.
struct CopyingTransformers {
    explicit CopyingTransformers(int32_t code)
    {
        Nimbrel::TransformerRegistry::clear();
        Nimbrel::TransformerRegistry::registerFactory(new SampleCopyFactory(code));
    }
    ~CopyingTransformers()
    {
        Nimbrel::TransformerRegistry::clear();
        Nimbrel::TransformerRegistry::registerDefaults();
    }
};

// The image's own samples in a buffer over the caller's memory, which the scene fills.
inline Nimbrel::PixelProperties samplesOf(const Nimbrel::SidImage& image)
{
    Nimbrel::PixelProperties properties(0, image.getColorSpace(), image.getDataType());
    properties.setRowAlignment(1);
    return properties;
}

// The navigator's window, decoded into memory prefilled with `fill`.
inline Bytes readWindow(Nimbrel::MrSIDNavigator& navigator, int32_t regionHeight = 128, uint8_t fill = 0xEE)
{
    const Nimbrel::SidImage& image = navigator.getImage();
    CopyingTransformers copying(image.getColorSpace().getCode());
    const Nimbrel::PixelProperties properties = samplesOf(image);
    Bytes bytes(size_t(navigator.getSupportWidth()) * size_t(navigator.getSupportHeight()) *
                    size_t(image.getNumBands()) * size_t(properties.getBytesPerSample()),
                fill);
    Nimbrel::SceneBuffer buffer(properties, bytes.data());
    buffer.setRegionHeight(regionHeight);
    navigator.readScene(buffer);
    return bytes;
}

inline void windowAt(Nimbrel::MrSIDNavigator& navigator, int32_t level, int32_t x, int32_t y, int32_t width,
                     int32_t height)
{
    navigator.setLevel(level);
    navigator.moveTo(x, y, Nimbrel::kUpperLeft);
    navigator.resize(width, height, Nimbrel::kUpperLeft);
}

// A forged file in its own folder, opened as the kit's file image.
struct Mg3File {
    Mg3File(const PixaTest::TemporaryFolder& folder, const std::string& name, const Bytes& bytes)
        : path(folder.file(name))
    {
        PixaTest::writeFileBytes(path, bytes);
        image = std::make_unique<Nimbrel::SidFileImage>(Nimbrel::FileSpecification(path.c_str()), 0);
    }
    std::string path;
    std::unique_ptr<Nimbrel::SidFileImage> image;
};

// Runs the command, which writes a binary PNM on its standard output, into the folder.
inline PixaTest::Mg3Planes pictureBy(const PixaTest::TemporaryFolder& folder, const std::string& command)
{
    const std::string path = folder.file("picture.pnm");
    if (!PixaTest::runCommand(command + " > " + path))
        return {};
    return PixaTest::readPnmPlanes(path);
}

}  // namespace Mg3Test
