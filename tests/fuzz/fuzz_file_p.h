#pragma once
// What the fuzz harnesses share: the codecs read files by path, so each input is written
// to a file of this process's own before it is read.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

// A path in a folder of this process's own, with the given name.
inline std::string scratchPath(const std::string& name)
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("vexi-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return (folder / name).string();
}

inline void writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

}  // namespace fuzz
