// The registry store's reader over any bytes: the input is the per-user tree's file, read
// by opening, enumerating and querying every key it holds, and changed once.

#include "fuzz_file_p.h"

#include "platform/registry.h"

#include <vector>

namespace {

void walk(HKEY key, int depth)
{
    char name[256];
    std::vector<BYTE> data(64);
    // Only the end of the list stops this pass early; an entry that fails otherwise, such as one
    // with data longer than the 64-byte buffer, is passed over. Both sizes are set afresh for each
    // entry because the call overwrites them.
    for (DWORD i = 0; i < 64; ++i) {
        DWORD length = sizeof name, type = 0, size = static_cast<DWORD>(data.size());
        if (RegEnumValueA(key, i, name, &length, nullptr, &type, data.data(), &size) == ERROR_NO_MORE_ITEMS)
            break;
    }
    // Keys at depth 8 still have their values read, but their subkeys are not entered, which
    // bounds the recursion however deep the stored tree is.
    for (DWORD i = 0; depth < 8 && i < 64; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY child = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            walk(child, depth + 1);
            RegCloseKey(child);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool rooted = [] {
        platform::setRegistryRoot(fuzz::scratchPath("registry"));
        return true;
    }();
    (void)rooted;
    const std::string file = platform::registryFile(HKEY_CURRENT_USER);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // The input must be in place before the walk opens a key.
    fuzz::writeInput(file, data, size);
    walk(HKEY_CURRENT_USER, 0);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0, 0x2001F, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        const DWORD value = 1;
        RegSetValueExA(key, "Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
        // The second walk reads the tree again with the new key and value added to whatever the
        // input held.
        walk(HKEY_CURRENT_USER, 0);
    }
    return 0;
}
