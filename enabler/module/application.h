#pragma once
// The object enabler's application: the module-wide state that start-up and shut-down
// manage (the creator saved from the host's creator manager, the imaging services hub,
// the override flags) and the two sequences themselves.
#include "enabler/export.h"
#include "host/drpxsobj/raster_image_def.h"

class VEXI_ENABLER_API VexiPixaDefImpApplication {
public:
    virtual ~VexiPixaDefImpApplication();

    // Creates the imaging session, has the host load its image-support module ("PXS"),
    // then makes the hub and installs the enabler's creators in front of the host's.
    static void loadModule(bool withEntityOverride, bool withDefinitionOverride);
    // Puts the saved creators back, deletes every live implementation (last first),
    // destroys the hub and lets the image-support module go.
    static void unloadModule();

    static bool entityOverrideInstalled();
    static bool definitionOverrideInstalled();
    // The definition creator that stood before the enabler's; null before load.
    static RasterImageDefImpCreator previousDefinitionCreator();
    // The checkpoint folder read from the registry at the last load.
    static const char* checkpointFolder();
};

// The exported creator of entity implementations, installed only when the module is
// loaded with the entity override.
class DrDbRasterImage;
class RasterImageImp;
VEXI_ENABLER_API RasterImageImp* VexiPixaDefImpImpConstructor(DrDbRasterImage* image, RasterImageImp* previous,
                                                              RasterImageImp* next);

// The exported creator of definition implementations.
VEXI_ENABLER_API RasterImageDefImp* VexiPixaDefImpImpDefConstructor(DrDbRasterImageDef* definition,
                                                                    RasterImageDefImp* previous,
                                                                    RasterImageDefImp* next);

// Keeps the saved definition creator valid when the creator it names goes away.
class VEXI_ENABLER_API VexiPixaDefImpDefImpCreateInstanceReactor : public RasterImageDefImpCreateInstanceReactor {
public:
    VexiPixaDefImpDefImpCreateInstanceReactor();
    ~VexiPixaDefImpDefImpCreateInstanceReactor() override;
    void CreateInstanceInvalid(RasterImageDefImpCreator oldCreator, RasterImageDefImpCreator newCreator) override;
};

// The transient definition reactor the extension module derives from: it hears the
// imaging-library image before a definition lets it go, where the host's reactor hears
// an engine image.
namespace Pixa {
class Image;
}
class VEXI_ENABLER_API VexiImpRasterImageDefTransReactor : public DrDbRasterImageDefTransReactor {
public:
    DrRxClass* isA() const override;
    static DrRxClass* desc();
    // Registers the class with the host unless it is; another class under the name aborts.
    static void rxInit();
    // Forgets the cached descriptor (the class was deleted from the host).
    static void forgetDesc();

    using DrDbRasterImageDefTransReactor::onDeleteImage;
    virtual int onDeleteImage(const DrDbRasterImageDef* definition, Pixa::Image* image,
                              DrDbRasterImageDefReactor::DeleteImageEvent event, int vetoAllowed) = 0;
};

// The host's entry point of the module.
extern "C" VEXI_ENABLER_API int drrxEntryPoint(int message, void* moduleHandle);
extern "C" VEXI_ENABLER_API int drrxGetApiVersion();
