#pragma once
// The enabler's implementation of the host's standard raster image entities, made only
// when a caller loads the module with the entity override. It changes nothing of how an
// entity is stored, edited or measured: every operation goes on to the next implementation
// of the chain (the forwarding base does that), except the viewport drawing, which first
// labels the entity with where the enabler serves it and its definition, and the release of
// scan lines, which this module's definitions allocate.
#include "enabler/export.h"
#include "host/base/dr_array.h"
#include "host/drpxsobj/raster_image.h"

class VEXI_ENABLER_API VexiPixaDefImpImpRasterImage : public RasterImageImp {
public:
    // Without a next implementation the creator saved at the module's load makes it, so the
    // override stands in front of what that creator builds.
    VexiPixaDefImpImpRasterImage(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next);
    ~VexiPixaDefImpImpRasterImage() override;

    const char* rasterImageImpID() const override;
    void viewportDraw(DrGiViewportDraw* draw) override;
    bool freeScanLines(DrGiSentScanLines* lines) const override;

    // The entity creator that stood before the enabler's; null until it is installed.
    static RasterImageImpCreator previousCreator();
    static void setPreviousCreator(RasterImageImpCreator creator);
    // The module's live entity implementations, oldest first.
    static DrArray<VexiPixaDefImpImpRasterImage*>& liveImplementations();
    // Takes an implementation out of its chain, its neighbours (or the entity) joined, and
    // deletes it.
    static void unlinkAndDelete(VexiPixaDefImpImpRasterImage* imp);
};

// Keeps the saved entity creator valid when the creator it names goes away.
class VEXI_ENABLER_API VexiPixaDefImpImageImpCreateInstanceReactor : public RasterImageImpCreateInstanceReactor {
public:
    VexiPixaDefImpImageImpCreateInstanceReactor();
    ~VexiPixaDefImpImageImpCreateInstanceReactor() override;
    void CreateInstanceInvalid(RasterImageImpCreator oldCreator, RasterImageImpCreator newCreator) override;
};
