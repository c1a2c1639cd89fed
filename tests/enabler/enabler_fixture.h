#pragma once
// The object enabler's services as its load sets them up: a registry of the test's own,
// the imaging session, the outside engine's statics and a hub over them, taken down in
// reverse order after each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "enabler/services/imaging_services.h"
#include "host/drdb/services.h"
#include "host/qr80/qr80.h"
#include "host/testkit/hosttest.h"
#include "imaging/core/session/session.h"
#include "platform/registry.h"
#include "tests/support/fixture_files.h"

namespace enablertest {

inline const std::string kConvert = "/usr/bin/convert";

// The enabler's per-user key.
inline std::string settingsKey()
{
    return std::string(drrxProductKey()) + "\\PXS";
}

inline void setNumber(const char* name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

inline void setText(const char* name, const std::string& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(key);
}

class EnablerTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("VEXI_REGISTRY_ROOT", registry.path().c_str(), 1);
        hosttest::servicesAnswers().tempFolder = temporary.path() + "/";
    }
    void TearDown() override
    {
        stopHub();
        hosttest::resetServicesAnswers();
        unsetenv("VEXI_REGISTRY_ROOT");
    }

    // The enabler's load: the session in the temporary folder, the engine's statics, the
    // hub.
    void startHub()
    {
        ASSERT_NE(Pixa::createSession(temporary.path().c_str()), nullptr);
        csInit();
        qrEnter(8388608, 0, 0);
        hub = std::make_unique<ImagingServices>();
        ASSERT_EQ(hub->initialize(), Drft::eOk);
        ASSERT_NE(hub->session(), nullptr);
    }
    void stopHub()
    {
        hub.reset();
        if (qrRep)
            qrRep->release();
        csExit();
        Pixa::destroySession();
    }

    PixaTest::TemporaryFolder registry;
    PixaTest::TemporaryFolder temporary;
    std::unique_ptr<ImagingServices> hub;
};

}  // namespace enablertest
