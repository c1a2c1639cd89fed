#pragma once
// What the fuzz harnesses share: the codecs read files by path, so each input is put in
// a file before it is read. The file lives in memory (memfd) and is named through
// /proc/self/fd: it goes with the process however the process ends, so workers that
// libFuzzer kills (timeouts, memory limits) leave nothing behind in any folder.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

class InputFile {
public:
    InputFile() : m_descriptor(::memfd_create("vexi-fuzz-input", MFD_CLOEXEC))
    {
        if (m_descriptor < 0)
            std::abort();
        m_path = "/proc/self/fd/" + std::to_string(m_descriptor);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { ::close(m_descriptor); }

    // The path every reader opens the file by (each open reads it from the start).
    const std::string& path() const { return m_path; }

    // Makes the file hold exactly these bytes.
    void write(const uint8_t* data, size_t size)
    {
        if (::ftruncate(m_descriptor, 0) != 0)
            std::abort();
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::pwrite(m_descriptor, data + done, size - done, off_t(done));
            if (n <= 0)
                std::abort();
            done += size_t(n);
        }
    }

private:
    int m_descriptor;
    std::string m_path;
};

// For the harnesses whose readers find files by name beside each other (a module's
// catalogue and version file, the registry's folder tree): a folder of this process's
// own, removed when the process exits. A worker that libFuzzer kills cannot remove it,
// so run campaigns of these harnesses with TMPDIR pointing at a folder of their own.
inline const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vexi-fuzz-" + std::to_string(::getpid()));
    return folder;
}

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
