#include "hostext/framework/app/app_dbx.h"

#include "hostext/framework/registry/registry_info.h"
#include "platform/mbcs.h"

VexiAppDbx::VexiAppDbx(const char* applicationName, HINSTANCE moduleInstance, AFX_EXTENSION_MODULE* extensionModule)
    : m_appName(applicationName),
      m_moduleName(applicationName),
      m_moduleInstance(moduleInstance),
      m_extensionModule(extensionModule)
{
    setSupportPath("Support\\");
}

VexiAppDbx::~VexiAppDbx()
{
    delete m_appRegistryInfo;
    delete m_addOnsRegistryInfo;
    delete m_userRegistryInfo;
}

void VexiAppDbx::setSupportPath(const char* path)
{
    m_supportPath = path;
    if (m_supportPath.IsEmpty())
        return;
    const char* start = m_supportPath;
    // The last character, found from the start so that a trail byte 0x5C of a double-byte
    // character is not taken for a backslash.
    const char* last = CharPrevA(start, start + m_supportPath.GetLength());
    if (*last != '\\')
        m_supportPath += '\\';
}
