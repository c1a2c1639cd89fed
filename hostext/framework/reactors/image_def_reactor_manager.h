#pragma once
// The one reactor the module attaches to raster image definitions: it passes every
// definition notification, and the imaging-library image a definition is about to let go,
// on to the client reactors registered with it, unless it is switched off. One per process.
#include "enabler/module/application.h"
#include "hostext/framework/app/rx_class.h"
#include "hostext/framework/reactors/object_reactor_fan_out.h"
#include "kernel/draw/error_code.h"

class VexiImageDefReactorManager;
extern template class hostext::ObjectReactorFanOut<VexiImageDefReactorManager, VexiImpRasterImageDefTransReactor,
                                                   VexiImpRasterImageDefTransReactor>;

class VEXI_IB_API VexiImageDefReactorManager
    : public hostext::ObjectReactorFanOut<VexiImageDefReactorManager, VexiImpRasterImageDefTransReactor,
                                          VexiImpRasterImageDefTransReactor> {
public:
    VexiImageDefReactorManager();
    ~VexiImageDefReactorManager() override;
    VexiImageDefReactorManager(const VexiImageDefReactorManager&) = delete;
    VexiImageDefReactorManager& operator=(const VexiImageDefReactorManager&) = delete;
    VEXI_DECLARE_RX_MEMBERS(VexiImageDefReactorManager);

    // The outside engine's image: 0, and no client is asked.
    int onDeleteImage(const DrDbRasterImageDef* definition, const QrImg* image,
                      DrDbRasterImageDefReactor::DeleteImageEvent event, int vetoAllowed) override;
    // The clients in order until one answers non-zero, which makes the answer 1; 0 when
    // none does, and while switched off.
    int onDeleteImage(const DrDbRasterImageDef* definition, Pixa::Image* image,
                      DrDbRasterImageDefReactor::DeleteImageEvent event, int vetoAllowed) override;

    // Appends the client unless it is registered, null too (it is never told anything).
    // Clients are not owned.
    void registerReactor(VexiImpRasterImageDefTransReactor* client);
    // Removes the client's entry; one not registered is ignored.
    void unregisterReactor(VexiImpRasterImageDefTransReactor* client);
    // Adds the manager as a reactor of the definition: 0, or 15 for a null definition.
    VexErrorCode attach(DrDbRasterImageDef* definition);
    // Removes it from a definition that is not null; 0.
    VexErrorCode detach(DrDbRasterImageDef* definition);
    // The same for the definition of the id, opened for read (erased ones too) and closed
    // again; 15 when it cannot be opened.
    VexErrorCode attach(const DrDbObjectId& definitionId);
    VexErrorCode detach(const DrDbObjectId& definitionId);
    // Whether anything is passed on (1, as made) or nothing (0).
    int isEnabled() const { return m_enabled; }
    VexErrorCode setIsEnabled(int enabled);

    static void create();
    static void destroy();
    static VexiImageDefReactorManager* instance();
    static VexiImageDefReactorManager* mpThis;

private:
    friend class hostext::ObjectReactorFanOut<VexiImageDefReactorManager, VexiImpRasterImageDefTransReactor,
                                              VexiImpRasterImageDefTransReactor>;
    bool passesOn() const { return m_enabled != 0; }

    int m_enabled = 1;
};
