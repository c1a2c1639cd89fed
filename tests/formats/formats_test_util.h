#pragma once
// Helpers of the codec library's tests: small files, commands and texts out of string
// buffers.

#include "imaging/core/values/file_specifier.h"
#include "imaging/core/values/string_buffer.h"
#include "tests/support/fixture_files.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace formats_test {

// Test folders have one home: tests/support.
using PixaTest::TemporaryFolder;

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Empty when the file cannot be read. The stream library copies the bytes: unoptimised
// test code would take a call or more a byte.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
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

// Runs a shell command; its standard output, or none when it failed.
inline std::optional<std::string> runCommand(const std::string& command)
{
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    std::array<char, 4096> chunk;
    for (size_t n; (n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0;)
        out.append(chunk.data(), n);
    return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

inline bool haveProgram(const std::string& name)
{
    return runCommand("command -v " + name).has_value();
}

// The geotransform gdalinfo reports for an image: origin x, pixel width, row rotation,
// origin y, column rotation, pixel height. Empty when it reports none.
inline std::vector<double> gdalGeoTransform(const std::string& image)
{
    const auto json = runCommand("gdalinfo -json '" + image + "'");
    if (!json)
        return {};
    const size_t key = json->find("\"geoTransform\"");
    const size_t open = json->find('[', key);
    const size_t close = json->find(']', open);
    if (key == std::string::npos || open == std::string::npos || close == std::string::npos)
        return {};
    std::string numbers = json->substr(open + 1, close - open - 1);
    for (char& c : numbers)
        if (c == ',')
            c = ' ';
    std::istringstream in(numbers);
    std::vector<double> values;
    for (double v; in >> v;)
        values.push_back(v);
    return values.size() == 6 ? values : std::vector<double>{};
}

}  // namespace formats_test
