#pragma once
// The module's forwarding bases in the host's implementation chains. Everything the host's
// chain offers goes on to the next implementation (the object enabler's, then the host's);
// what the module adds is declared here and in the implementations built on these bases.
#include "enabler/override/pixa_raster_image_def_imp.h"
#include "host/drge/vector2d.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/export.h"

class VexiDbRasterImageImp;

class VEXI_IB_API VexiImpBaseRasterImage : public RasterImageImp {
public:
    using RasterImageImp::RasterImageImp;
    ~VexiImpBaseRasterImage() override;

    const char* rasterImageImpID() const override = 0;

    // The next implementation is the object enabler's custom image ("VexiPixaDefImp").
    virtual bool isCustomImageImp() const;
    virtual VexiDbRasterImageImp* getCustomImageImp() const;
    // The pixel size of the entity's image: from the custom image's band-assignment colour
    // map where there is one, else from its definition; (0, 0) when the definition does not
    // open.
    virtual DrGeVector2d resolutionMMPerPixel() const;
    virtual DrDbRasterImageDef::Units resolutionUnits() const;

    Drft::ErrorStatus close();
    // Takes this implementation out of its chain, mending the neighbours' links or the
    // owner's chain head, and deletes it.
    void deleteAndPatch();
};

class VEXI_IB_API VexiImpBaseRasterImageDef : public VexiPixaRasterImageDefImp {
public:
    // Linked as given: the module's creator builds the chain behind it.
    VexiImpBaseRasterImageDef(DrDbRasterImageDef* definition, RasterImageDefImp* previous, RasterImageDefImp* next);
    ~VexiImpBaseRasterImageDef() override;

    const char* rasterImageDefImpID() const override = 0;

    // Forwarded to the next implementation when it works on imaging-library images;
    // otherwise the answers of a chain that has none (null, host status 1, false).
    const char* fileTypeA() const override;
    Pixa::Image* imageCopyA(int load) const override;
    Pixa::FileReadDescriptor* fileDescCopyA() const override;
    Drft::ErrorStatus openImageA(Pixa::Image*& image) override;
    Drft::ErrorStatus closeImageA() override;
    Drft::ErrorStatus setImageA(const Pixa::Image* image, const Pixa::FileReadDescriptor* descriptor,
                                int modified) override;
    Pixa::Image* imageA() const override;
    const Pixa::DataModel* imageDataModelA() const override;
    Pixa::FileReadDescriptor* imageReadDescriptorA() const override;
    Pixa::FormatCodecPropertySetIterator* readProperties() const override;
    void setPlotMode(int mode) override;
    void getReferenceName(VexiRmCString& name) const override;
    bool isDataFloat() const override;
    const Pixa::ImageFormatCodec* imageLoadedCodec() const override;

    Drft::ErrorStatus close();
    void deleteAndPatch();
    // The owner's chain head when it works on imaging-library images, else null.
    VexiPixaRasterImageDefImp* selfImp() const;

private:
    VexiPixaRasterImageDefImp* nextPixa() const;
};
