#pragma once
// The enabler's own image entity: a host image entity whose chain holds the enabler's
// entity implementation just in front of the host's, which keeps and files everything.
#include "enabler/export.h"
#include "host/drpxsobj/raster_image.h"

class VexiDbRasterImageImp;

class VEXI_ENABLER_API VexiDbRasterImage : public DrDbRasterImage {
public:
    enum ClassVersion : int { kVersion0 = 0 };
    // What the entity's records carry; a newer one is refused when read.
    static constexpr ClassVersion mVersion = kVersion0;

    VexiDbRasterImage();
    ~VexiDbRasterImage() override;
    DrRxClass* isA() const override;
    static DrRxClass* desc();
    // Registers the class once per load; another class under the name ends the process
    // ("Class mismatch"). The second form hands the host a callback for renamed
    // applications.
    static void rxInit();
    static void rxInit(DrRxAppNameChangeFunction appNameChange);
    // Forgets the class kept by desc and rxInit once the host has deleted it.
    static void forgetDesc();
    static DrRxObject* pseudoConstructor();

    // Drawing objects live on the host's heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory);

    void setColormap(int id);
    int colormap() const;
    // The head of the chain, which may stand in front of the custom implementation.
    RasterImageImp* ptrImp() const;
    // Puts the implementation at the head and hands back the one that was there; links nothing.
    RasterImageImp* setPtrImp(RasterImageImp* imp);

private:
    VexiDbRasterImageImp* mpCustomImp = nullptr;
};

// Makes the custom implementation and links it just in front of the last implementation of
// the chain that begins with next (the host's own).
VEXI_ENABLER_API RasterImageImp* VexiDbRasterImageImpConstructor(DrDbRasterImage* image, RasterImageImp* previous,
                                                                 RasterImageImp* next);
