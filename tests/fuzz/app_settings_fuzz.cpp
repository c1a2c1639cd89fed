// An application's start-up settings over any stored texts: the input, cut at its zero
// bytes, gives the host's product root key, the add-ons' language and product code, the
// per-user data path the product code names, and the roaming and all-users folders there.
// The application reads its language (with every fallback) and both folders from them.

#include "fuzz_file_p.h"

#include "hostext/framework/app/app_dbx.h"
#include "platform/registry.h"

#include <string>
#include <vector>

namespace {

class FuzzApp : public VexiAppDbx {
public:
    explicit FuzzApp(std::string productRoot) : VexiAppDbx("Fuzz", nullptr, nullptr), m_productRoot(std::move(productRoot))
    {
    }
    using VexiAppDbx::initAutoLoadRegistryInfo;
    VexiRmCString regProdRootKey() override { return VexiRmCString(m_productRoot.c_str()); }

private:
    std::string m_productRoot;
};

void store(HKEY root, const std::string& key, const char* name, const std::string& value)
{
    HKEY h = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool rooted = [] {
        platform::setRegistryRoot(fuzz::scratchPath("registry"));
        platform::allowMachineRegistryWrites(true);
        return true;
    }();
    (void)rooted;
    std::remove(platform::registryFile(HKEY_CURRENT_USER).c_str());
    std::remove(platform::registryFile(HKEY_LOCAL_MACHINE).c_str());
    std::vector<std::string> texts(6);
    size_t field = 0;
    for (size_t i = 0; i < size && field < texts.size(); ++i) {
        if (data[i] == 0)
            ++field;
        else
            texts[field] += char(data[i]);
    }
    const std::string& productRoot = texts[0];
    store(HKEY_LOCAL_MACHINE, productRoot + "\\Add-Ons\\Gridmoor", "LangAbbrev", texts[1]);
    store(HKEY_LOCAL_MACHINE, productRoot + "\\Add-Ons\\Gridmoor", "ProductCode", texts[2]);
    store(HKEY_LOCAL_MACHINE, productRoot + "\\UserData", texts[2].c_str(), texts[3]);
    store(HKEY_CURRENT_USER, texts[3], "RoamableRootFolder", texts[4]);
    store(HKEY_CURRENT_USER, texts[3], "PerMachineRootFolder", texts[5]);

    FuzzApp app(productRoot);
    app.initAutoLoadRegistryInfo();
    volatile size_t sink = app.language().GetLength() + app.appRegistry().GetLength();
    sink = sink + app.getRoamingPath().GetLength() + app.getAllUsersPath().GetLength();
    (void)sink;
    return 0;
}
