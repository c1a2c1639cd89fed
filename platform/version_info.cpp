/*
 * Turns a module's side file into a version block and answers queries on it. Both
 * GetFileVersionInfo calls read the file and build the block anew, so the size from the first fits
 * the second only while the file is unchanged. VerQueryValueA() then searches the caller's copy
 * and hands out pointers into it, which last as long as that copy.
 */
#include "platform/version_info_p.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform::version {

namespace {

constexpr char kVersionMagic[8] = {'V', 'E', 'X', 'I', 'V', 'E', 'R', '1'};
constexpr char kStringPrefix[] = "\\StringFileInfo\\040904b0\\";
// A version side file is a few lines; a larger one is not one.
constexpr std::streamoff kMaxSideFileBytes = 64 << 10;

// Copied byte for byte to the front of the block. size covers the header and the pairs behind it,
// and ends the search in VerQueryValueA().
struct Header {
    char magic[8];
    DWORD size;
    DWORD hasFixed;
    VS_FIXEDFILEINFO fixed;
};

// "a.b.c.d", each part 0 to 65535, into its two double words.
bool parseVersion(std::string_view text, DWORD& high, DWORD& low)
{
    DWORD parts[4] = {};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        // Parts after the first need a dot before them; the end is tested before the character is
        // read.
        if (i > 0 && (at == end || *at++ != '.'))
            return false;
        unsigned value = 0;
        // from_chars() takes digits only here, so an empty part, a sign or a blank fails.
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || value > 0xFFFF)
            return false;
        parts[i] = value;
        at = next;
    }
    if (at != end)
        return false;
    high = parts[0] << 16 | parts[1];
    low = parts[2] << 16 | parts[3];
    return true;
}

bool sameKeyName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower() is undefined for negative char values.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string readSideFile(const char* moduleFile)
{
    std::ifstream file(moduleSideFile(moduleFile, ".ver"), std::ios::binary);
    // Measures the file by seeking to its end, then goes back to the start. A missing, unreadable
    // or oversized file reads as empty text, which gives an empty block.
    if (!file || !file.seekg(0, std::ios::end) || file.tellg() > kMaxSideFileBytes || !file.seekg(0))
        return {};
    return std::string(std::istreambuf_iterator<char>(file), {});
}

const Header* headerOf(const void* block)
{
    const auto* header = static_cast<const Header*>(block);
    return header && std::memcmp(header->magic, kVersionMagic, sizeof kVersionMagic) == 0 ? header : nullptr;
}

}  // namespace

std::vector<BYTE> buildBlock(const std::string& text)
{
    Header header {};
    std::memcpy(header.magic, kVersionMagic, sizeof kVersionMagic);
    header.fixed.dwSignature = 0xFEEF04BD;
    header.fixed.dwStrucVersion = 0x10000;
    header.fixed.dwFileFlagsMask = 0x3F;
    header.fixed.dwFileOS = 0x40004;  // the original platform's code for its 32-bit system
    header.fixed.dwFileType = 2;      // a library
    std::string pairs;
    size_t start = 0;
    while (start < text.size()) {
        // The last line needs no newline, and a carriage return before one is dropped.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t equals = line.find('=');
        if (equals == 0 || equals == std::string_view::npos || line.find('\0') != std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, equals), value = line.substr(equals + 1);
        // Only a well-formed FileVersion turns the fixed part on. A malformed one still goes into
        // the pairs as text.
        if (sameKeyName(name, "FileVersion") &&
            parseVersion(value, header.fixed.dwFileVersionMS, header.fixed.dwFileVersionLS))
            header.hasFixed = 1;
        if (sameKeyName(name, "ProductVersion"))
            parseVersion(value, header.fixed.dwProductVersionMS, header.fixed.dwProductVersionLS);
        // "A=b" adds four bytes: A, zero, b, zero.
        pairs.append(name).append(1, '\0').append(value).append(1, '\0');
    }
    if (!header.hasFixed && pairs.empty())
        return {};
    header.size = static_cast<DWORD>(sizeof header + pairs.size());
    std::vector<BYTE> block(header.size);
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, pairs.data(), pairs.size());
    return block;
}

}  // namespace platform::version

using namespace platform::version;

DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle)
{
    if (handle)
        *handle = 0;
    // An empty block becomes size 0, which tells the caller there is no version information.
    const std::vector<BYTE> block = file ? buildBlock(readSideFile(file)) : std::vector<BYTE>();
    if (block.empty())
        SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, LPVOID out)
{
    const std::vector<BYTE> block = file ? buildBlock(readSideFile(file)) : std::vector<BYTE>();
    if (block.empty() || !out) {
        SetLastError(block.empty() ? 1813 : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (size < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(out, block.data(), block.size());
    return TRUE;
}

BOOL VerQueryValueA(const void* block, LPCSTR subBlock, LPVOID* value, UINT* length)
{
    const Header* header = headerOf(block);
    if (!header || !subBlock || !value || !length)
        return FALSE;
    const std::string_view query(subBlock);
    // A single backslash asks for the fixed part.
    if (query == "\\") {
        if (!header->hasFixed)
            return FALSE;
        *value = const_cast<VS_FIXEDFILEINFO*>(&header->fixed);
        *length = sizeof header->fixed;
        return TRUE;
    }
    constexpr std::string_view prefix(kStringPrefix);
    // Only this one language table is known, and a name must follow the prefix; case does not
    // matter.
    if (query.size() <= prefix.size() || !sameKeyName(query.substr(0, prefix.size()), prefix))
        return FALSE;
    const std::string_view wanted = query.substr(prefix.size());
    const char* at = reinterpret_cast<const char*>(header + 1);
    const char* end = reinterpret_cast<const char*>(header) + header->size;
    // Every pair ends in a zero, so the string reads stay inside a block made by buildBlock(). The
    // first of several equal names wins.
    while (at < end) {
        const std::string_view name(at);
        const char* text = at + name.size() + 1;
        const size_t textLength = std::strlen(text);
        if (sameKeyName(name, wanted)) {
            *value = const_cast<char*>(text);
            *length = static_cast<UINT>(textLength + 1);
            return TRUE;
        }
        at = text + textLength + 1;
    }
    return FALSE;
}
