#pragma once
// The host extension module as the host sees it before start-up: its messages attached to
// the resource manager under the module's name (unless the module is to start and attach
// them itself), a registry store under a test root, the
// command line, message boxes and shell requests captured. Every test ends with no
// registry key left open, and leaves the module as it found it.
#include "hostext/framework/app/hooks.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/errors/error_codes.h"
#include "platform/message_box.h"
#include "platform/modules.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "strings/resource_manager.h"
#include "host/testkit/hosttest.h"
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace hostexttest {

// The module's own text of a message id, as its catalogue holds it.
inline std::string catalogueText(unsigned id)
{
    return std::string(static_cast<const char*>(VexiRmCString(vexiIbModuleName(), id, 0)));
}

// A message with its inserts put in by the test itself: "%n!s!" and "%n!d!" replaced by
// the n-th insert, given as text.
inline std::string expectedMessage(unsigned id, const std::vector<std::string>& inserts = {})
{
    const std::string format = catalogueText(id);
    std::string text;
    for (size_t i = 0; i < format.size(); ++i) {
        const size_t n = format[i] == '%' && i + 4 < format.size() ? size_t(format[i + 1] - '0') : 0;
        const std::string type = n ? format.substr(i + 2, 3) : "";
        if (n >= 1 && n <= inserts.size() && (type == "!s!" || type == "!d!")) {
            text += inserts[n - 1];
            i += 4;
        } else {
            text += format[i];
        }
    }
    return text;
}

// Stores a string value under a root (per-machine too), as an installer or the user's own
// settings would.
inline void setRegistryText(HKEY root, const std::string& key, const char* name, const char* value)
{
    platform::allowMachineRegistryWrites(true);
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    const LONG stored =
        RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(strlen(value) + 1));
    RegCloseKey(opened);
    platform::allowMachineRegistryWrites(false);
    ASSERT_EQ(stored, ERROR_SUCCESS);
}

class HostExtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setRegistryRoot(m_folder.file("registry"));
        if (m_withResources) {
            m_manager = new VexiRmResourceManager;
            HMODULE module = platform::moduleContaining(reinterpret_cast<const void*>(&VexErrorCodeText));
            ASSERT_NE(module, nullptr);
            m_manager->AttachResourceObject(new VexiRmResourceObjectNormalDll(vexiIbModuleName(), module, module));
            ASSERT_FALSE(catalogueText(14086).empty()) << "the module's catalogue is not found";
        }
        hosttest::captureCommandLine(true);
        hosttest::clearCommandLine();
        platform::clearMessageBoxes();
        platform::clearShellRequests();
    }

    void TearDown() override
    {
        EXPECT_EQ(platform::openRegistryKeyCount(), 0) << "a registry key was left open";
        delete m_manager;
        AfxSetResourceHandle(nullptr);
        hosttest::captureCommandLine(false);
        hosttest::clearCommandLine();
        platform::clearMessageBoxes();
        platform::clearShellRequests();
        platform::scriptShellResult(std::nullopt);
        platform::failRegistryWrites(false);
        platform::allowMachineRegistryWrites(false);
        platform::setRegistryRoot("");
        // The test program links the module, so the host's last unload leaves it mapped:
        // the next test finds it as a fresh mapping would, not shut down for good nor
        // with this test's settings in its application.
        hostext::mapModuleAfresh();
    }

    std::string commandLine() const { return hosttest::commandLineText(); }

    std::string file(const std::string& name) const { return m_folder.file(name); }

    PixaTest::TemporaryFolder m_folder;
    // Without them the module's own start-up makes the language resource manager.
    bool m_withResources = true;
    VexiRmResourceManager* m_manager = nullptr;
};

}  // namespace hostexttest
