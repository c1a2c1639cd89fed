#pragma once
// The module's own application: it needs the object enabler, registers the module's
// runtime classes and services, and makes and destroys the module's process singletons in
// a fixed order. The module's MFC application object makes it when the module is mapped,
// and the module globals reach it.
#include "hostext/export.h"
#include "hostext/framework/app/app_dbx.h"

class VEXI_IB_API VexiIbApp : public VexiAppDbx {
public:
    VexiIbApp(HINSTANCE moduleInstance, AFX_EXTENSION_MODULE* extensionModule);
    ~VexiIbApp() override;
    VEXI_DECLARE_RX_MEMBERS(VexiIbApp);

    // Declares the module able to serve several drawings, makes the process singletons in
    // order and installs the module's image and definition creators; 0.
    DrRx::AppRetCode initApp() override;
    // Takes the creators back and destroys the singletons in the reverse order; 0.
    DrRx::AppRetCode exitApp() override;
    // A drawing that came in (opened, read from exchange text): its images take the
    // transparency colours it recorded for them; 0.
    DrRx::AppRetCode initDwg() override;
    // "VexiPixaDefImp", the object enabler.
    void getRequiredModules(DrArray<VexiRmCString>& names) override;
    void registerClasses() override;
    void unRegisterClasses() override;
    void registerServices() override;
    void unRegisterServices() override;
};

// The module's application object; null before the module's application object makes it
// and after it has gone.
VEXI_IB_API VexiAppDbx* vexiIbApp();
// The module's name, under which the language resource manager knows the module and
// every message of the module is loaded: the application's module name, or the
// application name "VexiIb" it starts as while there is no application object.
VEXI_IB_API const char* vexiIbModuleName();

// The host's entry points of the module.
extern "C" VEXI_IB_API int drrxEntryPoint(int message, void* appPtr);
extern "C" VEXI_IB_API int drrxGetApiVersion();
