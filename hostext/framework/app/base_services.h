#pragma once
// The one service object the product's applications share, registered with the host as
// "VexiBaseServices": it owns the language resource manager, the module's host event
// reactor and the default editor services, and counts the applications registered with
// it. When the last one leaves it shuts down for good: the framework does not start again
// inside the same mapping of the module.
#include "host/drdb/services.h"
#include "hostext/export.h"
#include "hostext/framework/app/hooks.h"
#include "hostext/framework/app/rx_class.h"

class VexiAppDbx;
class VexiAppEditorServices;
class VexiBaseEventReactor;
class VexiRmResourceManager;

class VEXI_IB_API VexiBaseServices : public DrRxService {
public:
    ~VexiBaseServices() override;
    VexiBaseServices(const VexiBaseServices&) = delete;
    VexiBaseServices& operator=(const VexiBaseServices&) = delete;
    VEXI_DECLARE_RX_MEMBERS(VexiBaseServices);

    static const char* const kServiceName;

    // The instance; null before the first registration. Stops the host once shut down.
    static VexiBaseServices* service();
    // The instance's event reactor (null without an instance).
    static VexiBaseEventReactor* getEventReactor();
    // The editor services another module registered under their service name, else the
    // instance's own defaults (null without an instance).
    static VexiAppEditorServices* getEditorServices();
    // The application joins the services (made and registered with the host by the first),
    // which then attach its language resources.
    static void registerService(VexiAppDbx* application);
    // The application's resources go and it leaves; the last one to leave removes the
    // services from the host and shuts them down.
    static void unRegisterService(VexiAppDbx* application);

    VexiRmResourceManager* resourceMgr() const { return m_resourceManager; }
    VexiBaseEventReactor* eventReactor() const { return m_eventReactor; }
    int didDxfIn() const { return m_didDxfIn; }
    void setDidDxfIn(int value) { m_didDxfIn = value; }

private:
    friend void hostext::mapModuleAfresh();
    VexiBaseServices();

    VexiRmResourceManager* m_resourceManager;
    VexiBaseEventReactor* m_eventReactor;
    VexiAppEditorServices* m_editorServices;
    int m_didDxfIn = 0;

    static VexiBaseServices* s_instance;
    static int s_shutDown;
};
