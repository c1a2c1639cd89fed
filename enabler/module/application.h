#pragma once
// The object enabler's application: the module-wide state that start-up and shut-down
// manage (the creator saved from the host's creator manager, the imaging services hub,
// the override flags) and the two sequences themselves.
#include "enabler/export.h"
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "host/drpxsobj/raster_image_def.h"

class DrDbBlockTable;
class DrDbBlockTableRecord;
class DrDbDatabase;
class DrDbEntity;
class DrRxClass;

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

    // For objects made before the module came (a null drawing: the working one): the
    // overrides the module was loaded with put in front of the host's implementations,
    // never into custom definitions; a definition's override stands just before the
    // host's own implementation. An object that cannot be opened is skipped after a
    // warning box.
    static void addImpToExistingEntities(DrDbDatabase* db);
    // Every standard definition tells its entities to draw again.
    static void updateExistingEntities(DrDbDatabase* db);
    static void addImpToEntity(DrDbObjectId image);
    static void addImpToDef(DrDbObjectId definition);
    // Collects the ids of objects of the class (and classes derived from it): entities of
    // paper space (scope bit 2), model space (4) and the other blocks (8), or all (1);
    // other objects from the named-objects dictionary and the dictionaries below it.
    // 1 when the scan ran, 0 when it could not start.
    static int scanDatabase(DrDbDatabase* db, unsigned long scope, DrRxClass* cls, DrArray<DrDbObjectId>& ids,
                            int withErased);
    static void scanBlockTable(DrDbBlockTableRecord* block, DrRxClass* cls, DrArray<DrDbObjectId>& ids,
                               int withErased);
    static void traverseDictionaryFor(DrRxClass* cls, const DrDbObjectId& dictionary, DrArray<DrDbObjectId>& ids);
    // The block table in the mode, or null; the caller closes it.
    static DrDbBlockTable* openBlockTable(DrDb::OpenMode mode, DrDbDatabase* db);
    // 3 without a block table, else the look-up's status (erased records left out).
    static Drft::ErrorStatus openBlockDef(const char* name, DrDbBlockTableRecord*& block, DrDb::OpenMode mode,
                                          DrDbDatabase* db);
    static DrDbBlockTableRecord* openModelSpaceBlock(DrDb::OpenMode mode, DrDbDatabase* db);
    static DrDbBlockTableRecord* openPaperSpaceBlock(DrDb::OpenMode mode, DrDbDatabase* db);

    // A sample: the definition "atoll" of "c:\\temp\\atoll.gif" with two images and their
    // reactors; image ends with the second image's id.
    virtual Drft::ErrorStatus newImageAttach(DrDbObjectId& image);
    // A sample: the image placed and clipped by a fixed polygon.
    virtual Drft::ErrorStatus manipulate(DrDbObjectId image);
    // A new image of the definition in model space (20 without memory).
    virtual Drft::ErrorStatus createDrDbRasterImage(DrDbObjectId& image, DrDbObjectId definition);
    // A new definition of the file, loaded and put in the working drawing's image
    // dictionary under the name (14 when the name is taken, 15 without memory).
    virtual Drft::ErrorStatus createDrDbRasterImageDef(DrDbObjectId& definition, char* name, char* path);
    // The persistent reactor that ties the image to its definition, made while the
    // definitions' reactors are switched off (15 without memory).
    virtual Drft::ErrorStatus createDrDbRasterImageDefReactor(DrDbObjectId& reactor, DrDbObjectId definition,
                                                              DrDbObjectId image);
    // 124 without a working drawing.
    virtual Drft::ErrorStatus appendToPaperOrModelSpace(DrDbEntity* entity, int paperSpace);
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
