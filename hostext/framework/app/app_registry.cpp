// Where an application's settings live, its language, and the product's user folders.
#include "hostext/framework/app/app_dbx.h"

#include "host/drdb/host_services.h"
#include "hostext/framework/registry/registry_info.h"

#include <string>

namespace {

const char* const kLanguageValue = "LangAbbrev";

// A key path cut at its last separators: "a\\b\\c" into "a\\b" and "c". Missing parts
// stay empty.
void splitLast(const std::string& path, std::string& head, std::string& last)
{
    const size_t at = path.rfind('\\');
    head = at == std::string::npos ? std::string() : path.substr(0, at);
    last = at == std::string::npos ? path : path.substr(at + 1);
}

// Cuts twice from the right: "a\\b\\c" gives root "a", middle "b" and last "c"; "b\\c" gives an
// empty root, and "c" alone leaves both root and middle empty.
void splitLastTwo(const std::string& path, std::string& root, std::string& middle, std::string& last)
{
    std::string head;
    splitLast(path, head, last);
    splitLast(head, root, middle);
}

// The product's folder named by value in the per-user data the add-ons info leads to.
VexiRmCString productFolder(const VexiRegistryInfo& addOns, const std::string& productRoot, const char* value)
{
    // The product code read here serves below as the name of a value in the product key's
    // "UserData" section.
    const VexiRmCString productCode = addOns.getRegistryString("Gridmoor", "ProductCode", "", false);
    std::string root, leaf;
    // VexiRegistryInfo takes a parent path and a key name, so the product root has to be split
    // before it can be opened.
    splitLast(productRoot, root, leaf);
    const VexiRmCString userData = VexiRegistryInfo(HKEY_LOCAL_MACHINE, root.c_str(), leaf.c_str())
                                       .getRegistryString("UserData", productCode, "", false);
    // The UserData value is itself a key path: for "a\\b\\c" the folder is read from section "c"
    // of key "b" below "a", this time in the current user's hive.
    std::string userRoot, userMiddle, userLast;
    splitLastTwo(static_cast<const char*>(userData), userRoot, userMiddle, userLast);
    VexiRmCString folder = VexiRegistryInfo(HKEY_CURRENT_USER, userRoot.c_str(), userMiddle.c_str())
                               .getRegistryString(userLast.c_str(), value, "", false);
    // A folder that is not set stays empty rather than becoming the root.
    if (!folder.IsEmpty())
        folder += '\\';
    return folder;
}

}  // namespace

void VexiAppDbx::initAutoLoadRegistryInfo()
{
    VexiRmCString keyName;
    DrftApp::LoadReasons reasons{};
    // Fills in the key name that, joined to the product root, forms the applications path used for
    // both the machine and the user settings.
    getRegistryInfo(keyName, reasons);
    const VexiRmCString productRoot = regProdRootKey();
    VexiRmCString applications;
    applications.Format("%s\\%s", static_cast<const char*>(productRoot), static_cast<const char*>(keyName));

    // The three objects are owned here and replaced, so a repeated call does not leak the earlier
    // ones.
    delete m_appRegistryInfo;
    delete m_addOnsRegistryInfo;
    delete m_userRegistryInfo;
    m_appRegistryInfo = new VexiRegistryInfo(HKEY_LOCAL_MACHINE, applications, m_appName);
    m_addOnsRegistryInfo = new VexiRegistryInfo(HKEY_LOCAL_MACHINE, productRoot, "Add-Ons");
    m_userRegistryInfo = new VexiRegistryInfo(HKEY_CURRENT_USER, applications, m_appName);

    m_language = m_addOnsRegistryInfo->getRegistryString("Gridmoor", kLanguageValue, "", false);
    // The language is looked up in up to three places, stopping at the first that is not empty.
    // Each fallback also replaces m_addOnsRegistryInfo, so the object that supplied the language
    // is the one getRoamingPath and getAllUsersPath use later.
    if (m_language.IsEmpty()) {
        delete m_addOnsRegistryInfo;
        m_addOnsRegistryInfo = new VexiRegistryInfo(HKEY_LOCAL_MACHINE, "Software\\Kestrova", "Enablers");
        m_language = m_addOnsRegistryInfo->getRegistryString("Kestrova Gridmoor 2005", kLanguageValue, "", false);
    }
    if (m_language.IsEmpty()) {
        delete m_addOnsRegistryInfo;
        m_addOnsRegistryInfo = nullptr;
        // The host product's own language value: P = R\\V\\L is read as section L of the
        // key V below R.
        std::string root, product, release;
        splitLastTwo(static_cast<const char*>(productRoot), root, product, release);
        m_addOnsRegistryInfo = new VexiRegistryInfo(HKEY_LOCAL_MACHINE, root.c_str(), product.c_str());
        // The last lookup has "enu" as its default, where the earlier two pass an empty string so
        // that a missing value leads on to the next place.
        m_language = m_addOnsRegistryInfo->getRegistryString(release.c_str(), kLanguageValue, "enu", false);
    }
    // registerResourceManager reads this path and m_language, so this method has to run before it.
    m_appRegistryPath.Format("%s\\%s", static_cast<const char*>(applications), static_cast<const char*>(m_appName));
}

const VexiRmCString& VexiAppDbx::getRoamingPath()
{
    // One string is shared by all callers: the reference stays valid, but the next call, from any
    // application, overwrites its text.
    static VexiRmCString path;
    if (!m_addOnsRegistryInfo) {
        // Before initAutoLoadRegistryInfo has made the registry objects, the host's services
        // supply the folder, or an empty path if there are none.
        const char* root = s_pServices ? s_pServices->roamableRootFolder() : nullptr;
        path = root ? root : "";
        return path;
    }
    path = productFolder(*m_addOnsRegistryInfo, static_cast<const char*>(regProdRootKey()), "RoamableRootFolder");
    return path;
}

const VexiRmCString& VexiAppDbx::getAllUsersPath()
{
    static VexiRmCString path;
    // There is no host fallback here: without the registry object the string keeps what an earlier
    // call left in it, and is empty at first.
    if (!m_addOnsRegistryInfo)
        return path;
    path = productFolder(*m_addOnsRegistryInfo, static_cast<const char*>(regProdRootKey()), "PerMachineRootFolder");
    return path;
}
