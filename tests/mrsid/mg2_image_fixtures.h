#pragma once
// Pictures from independent programs, forged into generation 2 files, and decodes of
// them through the kit's file image and navigator.

#include "mrsid/kit/navigator.h"
#include "mrsid/kit/pixel_transformer.h"
#include "mrsid/kit/scene_buffer.h"
#include "mrsid/kit/sid_stream_image.h"
#include "mrsid/kit/transformer_registry.h"
#include "tests/support/fixture_files.h"
#include "tests/support/mrsid/mg2_image_forge.h"
#include "tests/support/mrsid/sample_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Mg2Test {

namespace Forge = PixaTest::Mg2Forge;

struct Pnm {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    std::vector<uint8_t> samples;
};

// Binary PGM or PPM of maxval 255.
inline Pnm readPnm(const std::string& path)
{
    const PixaTest::Bytes bytes = PixaTest::readFileBytes(path);
    Pnm pnm;
    std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    std::istringstream in(text);
    std::string magic;
    int maxval = 0;
    in >> magic >> pnm.width >> pnm.height >> maxval;
    if ((magic != "P5" && magic != "P6") || maxval != 255)
        return {};
    pnm.channels = magic == "P6" ? 3 : 1;
    const size_t header = size_t(in.tellg()) + 1;
    const size_t size = size_t(pnm.width) * size_t(pnm.height) * size_t(pnm.channels);
    if (bytes.size() < header + size)
        return {};
    pnm.samples.assign(bytes.begin() + long(header), bytes.begin() + long(header + size));
    return pnm;
}

// Runs the command that writes out.pnm in the folder and reads it.
inline Pnm pictureBy(const PixaTest::TemporaryFolder& folder, const std::string& command)
{
    const std::string path = folder.file("picture.pnm");
    if (!PixaTest::runCommand(command + " > " + path))
        return {};
    return readPnm(path);
}

inline Forge::Picture pictureOf(const Pnm& pnm)
{
    return pnm.channels == 3 ? Forge::pictureFromRgb(pnm.width, pnm.height, pnm.samples)
                             : Forge::pictureFromGray(pnm.width, pnm.height, pnm.samples);
}

// A scene of the navigator's window in a buffer of the colour space and data type.
struct Scene {
    std::vector<uint8_t> bytes;
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 0;

    float at(int32_t x, int32_t y, int32_t k) const
    {
        float v;
        std::memcpy(&v, &bytes[(size_t(y) * size_t(width) + size_t(x)) * size_t(samples) * 4 + size_t(k) * 4], 4);
        return v;
    }
    uint8_t byteAt(int32_t x, int32_t y, int32_t k) const
    {
        return bytes[(size_t(y) * size_t(width) + size_t(x)) * size_t(samples) + size_t(k)];
    }
};

inline Scene readScene(Nimbrel::MrSIDNavigator& navigator, int32_t code, int32_t dataType, int32_t regionHeight = 128)
{
    using namespace Nimbrel;
    // The kit converts to 8-bit samples only: float scenes keep the decoder's samples as
    // they are, through a copy.
    if (dataType == kFloat32) {
        TransformerRegistry::clear();
        TransformerRegistry::registerFactory(new PixaTest::SampleCopyFactory(code));
    }
    struct Defaults {
        ~Defaults()
        {
            TransformerRegistry::clear();
            TransformerRegistry::registerDefaults();
        }
    } restore;
    PixelProperties properties(0, ColorSpace(code), dataType);
    properties.setRowAlignment(1);
    SceneBuffer buffer(properties);
    buffer.setRegionHeight(regionHeight);
    navigator.readScene(buffer);
    Scene scene;
    scene.width = navigator.getSupportWidth();
    scene.height = navigator.getSupportHeight();
    scene.samples = ColorSpace(code).getNumSamples();
    const size_t size = size_t(scene.width) * size_t(scene.height) * size_t(scene.samples) *
                        size_t(PixelProperties::bytesPerSample(dataType));
    scene.bytes.assign(buffer.getData(), buffer.getData() + size);
    return scene;
}

// A forged file in its own folder, opened as the kit's file image.
struct ForgedFile {
    PixaTest::TemporaryFolder folder;
    Forge::ForgedImage forged;
    std::string path;
    std::unique_ptr<Nimbrel::SidFileImage> image;

    ForgedFile(const Forge::Picture& picture, const Forge::ImageOptions& options)
        : forged(Forge::forgeImage(picture, options)), path(folder.file("image.sid"))
    {
        PixaTest::writeFileBytes(path, forged.bytes);
        image = std::make_unique<Nimbrel::SidFileImage>(Nimbrel::FileSpecification(path), 0);
    }
};

class Mg2Images : public ::testing::Test {
protected:
    void SetUp() override { Nimbrel::TransformerRegistry::registerDefaults(); }
    void TearDown() override { Nimbrel::TransformerRegistry::clear(); }
};

}  // namespace Mg2Test
