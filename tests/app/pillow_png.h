#pragma once
// A PNG read back by Pillow, as RGB rows.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace apptest {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// Empty (width 0) when Pillow cannot read the file.
inline Picture readWithPillow(const std::string& path)
{
    Picture picture;
    const std::string command =
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
        "sys.stdout.write('%d %d\\n' % im.size); sys.stdout.flush(); sys.stdout.buffer.write(im.tobytes())\" '" +
        path + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return picture;
    if (std::fscanf(pipe, "%d %d", &picture.width, &picture.height) == 2 && std::fgetc(pipe) == '\n' &&
        picture.width > 0 && picture.height > 0) {
        picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
        if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), pipe) != picture.rgb.size())
            picture = {};
    } else {
        picture = {};
    }
    pclose(pipe);
    return picture;
}

}  // namespace apptest
