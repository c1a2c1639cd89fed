// The host extension module's registry settings over any stored value: the input's first
// byte picks the value's type, the rest is its data, and every typed reader of
// VexiRegistryInfo reads it (numbers, texts, doubles, binary blocks, window texts), then
// the profile name below the host's product key is taken from the same bytes.

#include "fuzz_file_p.h"

#include "host/drdb/services.h"
#include "hostext/framework/registry/registry_info.h"

#include <cstring>

namespace {

void storeValue(const char* key, const char* name, DWORD type, const uint8_t* data, size_t size)
{
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(h, name, 0, type, data, static_cast<DWORD>(size));
    RegCloseKey(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool rooted = [] {
        platform::setRegistryRoot(fuzz::scratchPath("registry"));
        return true;
    }();
    (void)rooted;
    if (size == 0)
        return 0;
    std::remove(platform::registryFile(HKEY_CURRENT_USER).c_str());
    const DWORD types[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_EXPAND_SZ, REG_NONE};
    const DWORD type = types[data[0] % std::size(types)];
    storeValue("Software\\Fuzz\\App\\S", "V", type, data + 1, size - 1);

    VexiRegistryInfo info(HKEY_CURRENT_USER, "Software\\Fuzz", "App");
    volatile int sink = info.getRegistryInt("S", "V", 0, false);
    sink = sink + info.getRegistryBool("S", "V", false, false);
    const VexiRmCString text = info.getRegistryString("S", "V", "", false);
    sink = sink + text.GetLength();
    volatile double value = info.getRegistryDouble("S", "V", 0.0, false);
    (void)value;
    BYTE* block = nullptr;
    UINT blockSize = 0;
    if (info.getRegistryBinary("S", "V", block, blockSize))
        delete[] block;
    WINDOWPLACEMENT placement{};
    info.getRegistryWindowPos("S", "V", placement);
    info.getRegistryWindowPlacement("S", "V", placement);

    // The same bytes as the host's current profile name.
    std::string profiles = drrxProductKey();
    profiles += "\\Profiles";
    storeValue(profiles.c_str(), "", type, data + 1, size - 1);
    info.setUseDrftCurrentProfileKey(true);
    sink = sink + info.getRegistryInt("S", "V", 0, false);
    if (HKEY key = info.getDrftCurrentProfileRegistryKey())
        RegCloseKey(key);
    return 0;
}
