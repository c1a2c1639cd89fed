#pragma once
// What the fuzz harnesses share: the codecs read files by path, so each input is written
// to a file of this process's own before it is read.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vexi-fuzz-" + std::to_string(::getpid()));
    return folder;
}

// A path in a folder of this process's own, with the given name; the folder goes when
// the process exits.
inline std::string scratchPath(const std::string& name)
{
    static const bool made = [] {
        std::filesystem::create_directories(scratchFolder());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return true;
    }();
    (void)made;
    return (scratchFolder() / name).string();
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
