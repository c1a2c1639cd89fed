#pragma once
// A PNG read back by Pillow, as RGB rows.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/python_oracle.h"

namespace apptest {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// Empty (width 0) when Pillow cannot read the file. Pillow is imported once, in the
// oracles' interpreter kept for the test process: tests read hundreds of pictures, and
// starting Python costs more than most of their own work. The bytes come back as
// hexadecimal text, which is what the interpreter's printed words carry.
inline Picture readWithPillow(const std::string& path)
{
    static const char kRead[] = "import sys\n"
                                "from PIL import Image\n"
                                "im = Image.open(sys.argv[1]).convert('RGB')\n"
                                "sys.stdout.write('%d %d\\n' % im.size + im.tobytes().hex())\n";
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    std::string printed;
    Picture picture;
    if (!PixaTest::runPythonFor(kRead, std::filesystem::current_path(error).string(), {absolute}, printed))
        return {};
    const size_t line = printed.find('\n');
    if (line == std::string::npos || std::sscanf(printed.c_str(), "%d %d", &picture.width, &picture.height) != 2 ||
        picture.width <= 0 || picture.height <= 0)
        return {};
    const size_t bytes = size_t(picture.width) * size_t(picture.height) * 3;
    if (printed.size() - line - 1 != 2 * bytes)
        return {};
    picture.rgb.resize(bytes);
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    const char* hex = printed.data() + line + 1;
    for (size_t i = 0; i < bytes; ++i)
        picture.rgb[i] = std::uint8_t(digit(hex[2 * i]) << 4 | digit(hex[2 * i + 1]));
    return picture;
}

}  // namespace apptest
