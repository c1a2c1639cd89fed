#pragma once
// The starting images of the harnesses that read MrSID files by path (the codec and the
// raster engine's plug-in): a small generation 2 RGB image and a small generation 3 gray
// one, both with several levels, picked by bit 6 of the first input byte and patched as
// patched_input_p.h says. The input goes to a memory file named with the extension "sid"
// through a link of its own, which the process removes when it ends.

#include "tests/fuzz/fuzz_file_p.h"
#include "tests/fuzz/mrsid/patched_input_p.h"
#include "tests/support/mrsid/mg2_image_forge.h"
#include "tests/support/mrsid/mg3_image_forge.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace PixaFuzz {

inline std::vector<uint8_t> forgedMg2Rgb()
{
    std::vector<uint8_t> rgb(37 * 29 * 3);
    for (size_t n = 0; n < rgb.size(); ++n)
        rgb[n] = uint8_t(n * 37 % 251);
    PixaTest::Mg2Forge::ImageOptions options;
    options.numLevels = 2;
    options.recordWidth = 9;
    options.recordHeight = 7;
    options.codeBlockWidth = 4;
    options.codeBlockHeight = 4;
    return PixaTest::Mg2Forge::forgeImage(PixaTest::Mg2Forge::pictureFromRgb(37, 29, rgb), options).bytes;
}

inline std::vector<uint8_t> forgedMg3Gray()
{
    PixaTest::Mg3Planes picture(41, 23, 1);
    std::vector<int32_t>& samples = picture.components[0];
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int32_t(i * 7 % 256);
    PixaTest::Mg3ImageRecipe recipe;
    recipe.levels = 2;
    recipe.subblockSize = 16;
    return PixaTest::forgeMg3Image(picture, recipe).bytes;
}

// The input as a file named "….sid"; the same path serves every run of the process.
inline const std::string& sidFileOf(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> mg2 = forgedMg2Rgb();
    static const std::vector<uint8_t> mg3 = forgedMg3Gray();
    static fuzz::InputFile file;
    // Kept for the whole process (never destroyed), so the exit handler can still name it.
    static const std::string& link = *[] {
        const char* folder = std::getenv("TMPDIR");
        auto* name = new std::string(std::string(folder && *folder ? folder : "/tmp") + "/vexi-sid-fuzz-" +
                                     std::to_string(::getpid()) + ".sid");
        std::filesystem::remove(*name);
        std::filesystem::create_symlink(file.path(), *name);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(link, ignored);
        });
        return name;
    }();
    const std::vector<uint8_t> bytes = patchedInput(data, size, (data[0] & 0x40) ? mg3 : mg2);
    file.write(bytes.data(), bytes.size());
    return link;
}

}  // namespace PixaFuzz
