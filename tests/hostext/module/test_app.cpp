// Another application of the product, built on the host extension module's application
// base: named by its build, it registers a class of its own and joins the base services;
// TEST_APP_FAILURE 1 refuses its start in the hook, 2 in initApp.
#include "host/drdb/dynamic_linker.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/base_services.h"
#include "platform/modules.h"

#include <string>

namespace {

const std::string kClassName = std::string(TEST_APP_NAME) + "TestApp";

class TestApp : public VexiAppDbx {
public:
    TestApp() : VexiAppDbx(TEST_APP_NAME, platform::moduleContaining(reinterpret_cast<const void*>(&kClassName)), nullptr)
    {
    }
    DrRx::AppRetCode impInitAppHook() override { return TEST_APP_FAILURE == 1 ? DrRx::kRetError : DrRx::kRetOK; }
    DrRx::AppRetCode initApp() override { return TEST_APP_FAILURE == 2 ? DrRx::kRetError : DrRx::kRetOK; }
    void registerClasses() override { newDrRxClass(kClassName.c_str(), "VexiAppDbx"); }
    void unRegisterClasses() override
    {
        deleteDrRxClass(static_cast<DrRxClass*>(drrxClassDictionary()->at(kClassName.c_str())));
    }
    void registerServices() override { VexiBaseServices::registerService(this); }
    void unRegisterServices() override { VexiBaseServices::unRegisterService(this); }
};

TestApp* g_app = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) int drrxGetApiVersion() { return kDrrxApiVersion; }

extern "C" __attribute__((visibility("default"))) int drrxEntryPoint(int message, void* appPtr)
{
    if (!g_app)
        g_app = new TestApp;
    const int result = g_app->entryPoint(DrRx::AppMsgCode(message), appPtr);
    if (message == DrRx::kUnloadAppMsg) {
        delete g_app;
        g_app = nullptr;
    }
    return result;
}
