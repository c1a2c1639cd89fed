/*
 * Wraps a uniquely named directory under the system's temporary path, and turns path strings into
 * the FileSpecifier the imaging classes take.
 */
#pragma once
// A folder of its own for a test, removed with everything in it at the end.

#include "imaging/core/values/file_specifier.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-session-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern then holds the real name. On
        // failure the path stays empty.
        m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The error code overload does not throw on file system errors, which matters in a
        // destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline Pixa::FileSpecifier fileSpecifier(const std::string& path)
{
    return Pixa::FileSpecifier(Pixa::AsciiStringBuffer(path.c_str()), Pixa::FileSpecifier::kPath);
}
