#pragma once
// The one reactor the module attaches to raster image entities: it passes every entity
// notification on to the client reactors registered with it. One per process.
#include "host/drdb/entity.h"
#include "hostext/framework/app/rx_class.h"
#include "hostext/framework/reactors/object_reactor_fan_out.h"

class DrDbRasterImage;
class VexiImageReactorManager;
extern template class hostext::ObjectReactorFanOut<VexiImageReactorManager, DrDbEntityReactor, DrDbEntityReactor>;

class VEXI_IB_API VexiImageReactorManager
    : public hostext::ObjectReactorFanOut<VexiImageReactorManager, DrDbEntityReactor, DrDbEntityReactor> {
public:
    VexiImageReactorManager();
    ~VexiImageReactorManager() override;
    VexiImageReactorManager(const VexiImageReactorManager&) = delete;
    VexiImageReactorManager& operator=(const VexiImageReactorManager&) = delete;
    VEXI_DECLARE_RX_MEMBERS(VexiImageReactorManager);

    void modifiedGraphics(const DrDbEntity* entity) override;

    // Appends the client unless it is registered; null is ignored. Clients are not owned.
    void registerReactor(DrDbEntityReactor* client);
    // Removes the client's entry; one not registered is ignored.
    void unregisterReactor(DrDbEntityReactor* client);
    // Adds (removes) the manager as a reactor of the image entity: 0, or 15 for a null
    // entity. The caller detaches before the entity or the manager goes.
    Drft::ErrorStatus attach(DrDbRasterImage* image);
    Drft::ErrorStatus detach(DrDbRasterImage* image);
    // The same for the entity of the id, opened for read (erased ones only to detach) and
    // closed again; 15 when it cannot be opened.
    Drft::ErrorStatus attach(const DrDbObjectId& imageId);
    Drft::ErrorStatus detach(const DrDbObjectId& imageId);

    static void create();
    static void destroy();
    static VexiImageReactorManager* instance();
    static VexiImageReactorManager* mpThis;

private:
    friend class hostext::ObjectReactorFanOut<VexiImageReactorManager, DrDbEntityReactor, DrDbEntityReactor>;
    static bool passesOn() { return true; }
};
