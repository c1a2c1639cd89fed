/*
 * Turns the shared object fan-out into a single concrete manager whose inherited overrides tell
 * the clients registered here, with no switch to silence them. It has no attach of its own:
 * whoever wants an object heard adds instance() to that object as a reactor.
 */
#include "hostext/framework/reactors/def_object_reactor_manager.h"

#include "hostext/framework/app/replaceable_p.h"
#include "hostext/framework/app/rx_class_p.h"
#include "hostext/framework/reactors/object_reactor_fan_out_p.h"

// The header declares this instantiation extern, so the inherited notifications are emitted here;
// without this line, sources that use them would not link.
template class hostext::ObjectReactorFanOut<VexiDefObjectReactorManager, DrDbObjectReactor, DrDbObjectReactor>;

VexiDefObjectReactorManager* VexiDefObjectReactorManager::mpThis = nullptr;

VEXI_DEFINE_RX_MEMBERS(VexiDefObjectReactorManager, "DrDbObjectReactor")

VexiDefObjectReactorManager::VexiDefObjectReactorManager() = default;
VexiDefObjectReactorManager::~VexiDefObjectReactorManager() = default;

void VexiDefObjectReactorManager::registerReactor(DrDbObjectReactor* client)
{
    // addClient does not refuse null, so the check has to stand before it.
    if (client)
        hostext::addClient(m_clients, client);
}

void VexiDefObjectReactorManager::unregisterReactor(DrDbObjectReactor* client) { m_clients.remove(client); }

void VexiDefObjectReactorManager::create() { hostext::createDefault(mpThis); }
void VexiDefObjectReactorManager::destroy() { hostext::destroyCurrent(mpThis); }
VexiDefObjectReactorManager* VexiDefObjectReactorManager::instance() { return mpThis; }
