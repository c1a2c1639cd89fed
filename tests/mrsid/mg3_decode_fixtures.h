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
#include "tests/support/mrsid/sample_copy.h"

#include <cstring>
#include <memory>
#include <string>

namespace Mg3Test {

using PixaTest::Bytes;

// The registry holds the copy while it lives, the defaults again afterwards.
struct CopyingTransformers {
    explicit CopyingTransformers(int32_t code)
    {
        Nimbrel::TransformerRegistry::clear();
        Nimbrel::TransformerRegistry::registerFactory(new PixaTest::SampleCopyFactory(code));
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
