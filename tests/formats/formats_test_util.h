#pragma once
// Helpers of the codec library's tests: a scratch folder removed with its contents,
// small files, and texts out of string buffers.

#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/string_buffer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace formats_test {

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-formats-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path() const { return m_path.string(); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Pixa::FileSpecifier pathSpecifier(const std::string& path, int kind = Pixa::FileSpecifier::kPath)
{
    return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), kind);
}

// The narrow text of a buffer, up to its terminator.
inline std::string textOf(const Pixa::StringBuffer& text)
{
    if (!text.data())
        return {};
    const auto* bytes = static_cast<const char*>(text.data());
    return std::string(bytes, strnlen(bytes, static_cast<size_t>(text.numBytes())));
}

}  // namespace formats_test
