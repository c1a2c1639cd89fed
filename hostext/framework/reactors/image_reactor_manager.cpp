/*
 * Passes the notifications of raster image entities on to registered clients. The object
 * notifications come through the inherited fan-out, and the graphics notification is added here
 * over the same tell() and the same client list. Attaching by id opens the entity and then goes
 * through the pointer form, so both ways end in the same reactor calls.
 */
#include "hostext/framework/reactors/image_reactor_manager.h"

#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/app/replaceable_p.h"
#include "hostext/framework/app/rx_class_p.h"
#include "hostext/framework/reactors/object_reactor_fan_out_p.h"
#include "hostext/framework/utils/open_object_p.h"

// Emits the inherited notifications that the header only declares as extern; the fan-out's
// definitions must be included above for this to work.
template class hostext::ObjectReactorFanOut<VexiImageReactorManager, DrDbEntityReactor, DrDbEntityReactor>;

VexiImageReactorManager* VexiImageReactorManager::mpThis = nullptr;

VEXI_DEFINE_RX_MEMBERS(VexiImageReactorManager, "DrDbEntityReactor")

VexiImageReactorManager::VexiImageReactorManager() = default;
VexiImageReactorManager::~VexiImageReactorManager() = default;

// Needs its own override because the fan-out covers object notifications only, and this one
// belongs to entities.
void VexiImageReactorManager::modifiedGraphics(const DrDbEntity* entity)
{
    tell([&](DrDbEntityReactor* client) { client->modifiedGraphics(entity); });
}

void VexiImageReactorManager::registerReactor(DrDbEntityReactor* client)
{
    // Keeps null out, as addClient would list it like any other pointer.
    if (client)
        hostext::addClient(m_clients, client);
}

void VexiImageReactorManager::unregisterReactor(DrDbEntityReactor* client) { m_clients.remove(client); }

Drft::ErrorStatus VexiImageReactorManager::attach(DrDbRasterImage* image)
{
    if (!image)
        return Drft::eNullObjectPointer;
    image->addReactor(this);
    return Drft::eOk;
}

Drft::ErrorStatus VexiImageReactorManager::detach(DrDbRasterImage* image)
{
    if (!image)
        return Drft::eNullObjectPointer;
    image->removeReactor(this);
    return Drft::eOk;
}

Drft::ErrorStatus VexiImageReactorManager::attach(const DrDbObjectId& imageId)
{
    // The false keeps erased entities from being opened, so attaching to one gives
    // eNullObjectPointer.
    return hostext::withOpenedForRead<DrDbRasterImage>(imageId, false, Drft::eNullObjectPointer,
                                                       [&](DrDbRasterImage* image) { return attach(image); });
}

Drft::ErrorStatus VexiImageReactorManager::detach(const DrDbObjectId& imageId)
{
    // The true lets an entity that was erased after attaching still be opened, so that the manager
    // can be taken off it.
    return hostext::withOpenedForRead<DrDbRasterImage>(imageId, true, Drft::eNullObjectPointer,
                                                       [&](DrDbRasterImage* image) { return detach(image); });
}

void VexiImageReactorManager::create() { hostext::createDefault(mpThis); }
void VexiImageReactorManager::destroy() { hostext::destroyCurrent(mpThis); }
VexiImageReactorManager* VexiImageReactorManager::instance() { return mpThis; }
