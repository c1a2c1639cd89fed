#pragma once
// A reactor that other modules attach to drawing objects: it passes every object
// notification on to the client reactors registered with it. One per process.
#include "hostext/framework/app/rx_class.h"
#include "hostext/framework/reactors/object_reactor_fan_out.h"

class VexiDefObjectReactorManager;
extern template class hostext::ObjectReactorFanOut<VexiDefObjectReactorManager, DrDbObjectReactor, DrDbObjectReactor>;

class VEXI_IB_API VexiDefObjectReactorManager
    : public hostext::ObjectReactorFanOut<VexiDefObjectReactorManager, DrDbObjectReactor, DrDbObjectReactor> {
public:
    VexiDefObjectReactorManager();
    ~VexiDefObjectReactorManager() override;
    VexiDefObjectReactorManager(const VexiDefObjectReactorManager&) = delete;
    VexiDefObjectReactorManager& operator=(const VexiDefObjectReactorManager&) = delete;
    VEXI_DECLARE_RX_MEMBERS(VexiDefObjectReactorManager);

    // Appends the client unless it is registered; null is ignored. Clients are not owned.
    void registerReactor(DrDbObjectReactor* client);
    // Removes the client's entry; one not registered is ignored.
    void unregisterReactor(DrDbObjectReactor* client);

    static void create();
    static void destroy();
    static VexiDefObjectReactorManager* instance();
    static VexiDefObjectReactorManager* mpThis;

private:
    friend class hostext::ObjectReactorFanOut<VexiDefObjectReactorManager, DrDbObjectReactor, DrDbObjectReactor>;
    static bool passesOn() { return true; }
};
