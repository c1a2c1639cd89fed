// An application's language resources and the version texts of its module file.
#include "hostext/framework/app/app_dbx.h"

#include "formats/framework/module_functions.h"
#include "host/drdb/output.h"
#include "hostext/framework/vexi/vexi.h"
#include "platform/modules.h"
#include "strings/resource_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned kResourcesNotAttached = 14054;
constexpr unsigned kQuickVersion = 14096;
// The version texts and the message that shows each, in order.
const struct {
    // The query path of the text inside the version block; extendedVersionInfo passes it unchanged
    // to VerQueryValueA.
    const char* block;
    unsigned message;
} kVersionTexts[] = {
    {"\\StringFileInfo\\040904b0\\CompanyName", 14092},
    {"\\StringFileInfo\\040904b0\\FileDescription", 14093},
    {"\\StringFileInfo\\040904b0\\FileVersion", 14094},
    {"\\StringFileInfo\\040904b0\\LegalCopyright", 14095},
};
constexpr size_t kVersionTextCapacity = 256;

// The version block of the module file; empty when it has none.
std::vector<char> versionBlock(HINSTANCE module)
{
    char file[4096] = "";
    const DWORD length = GetModuleFileNameA(module, file, sizeof file);
    // A return value equal to the buffer size means the path was cut, and a cut path would name
    // the wrong file, so it counts as a failure.
    if (length == 0 || length >= sizeof file)
        return {};
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &handle);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoA(file, handle, size, block.data()))
        return {};
    return block;
}

}  // namespace

// Uses m_appRegistryPath, m_language, m_appPath and m_moduleName, so setAppPath and
// initAutoLoadRegistryInfo must have run before.
void VexiAppDbx::registerResourceManager(bool first)
{
    auto* information =
        new VexiRmInformationRegistry(HKEY_LOCAL_MACHINE, m_appRegistryPath, m_appPath, m_language);
    information->Create();
    // Only the caller that passes first sets up the shared manager and the library suffix; later
    // ones just attach to the manager that Instance returns.
    if (first) {
        VexiRmInit(information);
        setResourceLibrarySuffix(m_language);
    }
    VexiRmResourceManager* manager = VexiRmResourceManager::Instance();
    if (manager)
        manager->AttachInformation(information);
    auto* resources = new VexiRmResourceObjectNormalDll(m_moduleName, m_moduleInstance, m_moduleInstance);
    // The information lives as long as the manager or a resource object holds it.
    resources->AttachInformation(information);
    // On success the manager keeps the resource object until unregisterResourceManager detaches
    // and deletes it. On failure it still belongs to this method, which reports the refusal and
    // deletes it at the end.
    if (manager && manager->AttachResourceObject(resources)) {
        addResourceManagerObjects();
        return;
    }
    {
        VexiRmResource scope(m_moduleInstance);
        Vexi::drutPrintf(this, kResourcesNotAttached, static_cast<const char*>(m_moduleName));
    }
    delete resources;
}

void VexiAppDbx::unregisterResourceManager()
{
    // The application's own objects go first, while the module's resource object is still
    // attached.
    removeResourceManagerObjects();
    if (VexiRmResourceManager* manager = VexiRmResourceManager::Instance())
        delete manager->DetachResourceObject(m_moduleName);
}

void VexiAppDbx::quickVersionInfo()
{
    const std::vector<char> block = versionBlock(m_moduleInstance);
    void* value = nullptr;
    UINT length = 0;
    // The path "\\" asks for the fixed part of the block; a shorter answer is rejected because the
    // copy below reads a whole VS_FIXEDFILEINFO.
    if (block.empty() || !VerQueryValueA(block.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return;
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    // Each 32-bit half holds two numbers, the higher in the upper 16 bits: 0x00020005 in
    // dwFileVersionMS prints as 2 and 5.
    Vexi::drutPrintf(this, kQuickVersion, static_cast<const char*>(m_appName),
                     intptr_t(fixed.dwFileVersionMS >> 16), intptr_t(fixed.dwFileVersionMS & 0xFFFF),
                     intptr_t(fixed.dwFileVersionLS >> 16), intptr_t(fixed.dwFileVersionLS & 0xFFFF));
}

void VexiAppDbx::extendedVersionInfo()
{
    const std::vector<char> block = versionBlock(m_moduleInstance);
    // A text that is missing is skipped and the rest are still shown; with no version block at
    // all, just the closing line break is printed.
    for (const auto& text : kVersionTexts) {
        void* value = nullptr;
        UINT length = 0;
        if (block.empty() || !VerQueryValueA(block.data(), text.block, &value, &length) || !value)
            continue;
        // Copied into a zeroed buffer of its own: a text longer than the buffer is cut and
        // still terminated.
        char buffer[kVersionTextCapacity] = {};
        // With a length of 300, 255 bytes are copied and the last byte of the buffer stays zero.
        std::memcpy(buffer, value, std::min<size_t>(length, kVersionTextCapacity - 1));
        Vexi::drutPrintf(this, text.message, static_cast<const char*>(buffer));
    }
    drutPrintf("\n");
}
