#pragma once
// The enabler's own image definition: a host image definition whose chain ends in the
// custom definition implementation, which keeps and files everything. The host's
// definition operations and filing reach the head of the chain as they do for any
// definition; the imaging-library operations reach the head as the enabler's common base,
// and the operations of images made of bands go straight to the custom implementation.
#include <cstdint>

#include "enabler/custom/custom_def_imp.h"
#include "enabler/export.h"
#include "host/drpxsobj/raster_image_def.h"

class VEXI_ENABLER_API VexiDbRasterImageDef : public DrDbRasterImageDef {
public:
    using COLORMAPRECORD = VexiDbRasterImageDefImp::COLORMAPRECORD;
    enum ClassVersion : int { kVersion0 = 0 };
    // What the definition's records carry.
    static constexpr ClassVersion mVersion = kVersion0;

    VexiDbRasterImageDef();
    ~VexiDbRasterImageDef() override;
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

    VexiDbRasterImageDefImp* ptrCustomImp() const { return mpCustomImp; }

    // The imaging library's side of the chain's head.
    virtual const char* fileTypeA() const;
    virtual Pixa::Image* imageCopyA(int load) const;
    virtual Pixa::FileReadDescriptor* fileDescCopyA() const;
    virtual Drft::ErrorStatus openImageA(Pixa::Image*& image);
    virtual Drft::ErrorStatus closeImageA();
    virtual Drft::ErrorStatus setImageA(const Pixa::Image* image, const Pixa::FileReadDescriptor* descriptor,
                                        int modified);
    virtual Pixa::Image* imageA() const;
    virtual const Pixa::DataModel* imageDataModelA() const;
    virtual Pixa::FileReadDescriptor* imageReadDescriptorA() const;
    virtual Pixa::FormatCodecPropertySetIterator* readProperties() const;
    virtual void setPlotMode(int mode);

    // Images made of bands, answered by the custom implementation.
    virtual DrGiSentScanLines* makeScanLinesA(const DrGiRequestScanLines* request, const DrGeMatrix2d& pixelToScreen,
                                              DrArray<DrGePoint2d>* clipBoundary, int quickDraw, int transparent,
                                              const double& brightness, const double& contrast, const double& fade,
                                              int colormapId);
    virtual bool isMultiSpectral() const;
    virtual void getReferenceName(VexiRmCString& name) const;
    virtual void setFileNames(const DrArray<VexiRmCString>& names);
    virtual const DrArray<VexiRmCString>& fileNames() const;
    virtual int numBands() const;
    virtual int numBandGroups() const;
    // Both leave their outputs as they were for a band the definition does not have.
    virtual void getBandName(int band, VexiRmCString& name, VexiRmCString& fileName) const;
    virtual void getBandOrder(int band, int& groupNumber, int& nameNumber) const;
    virtual void getGroupNames(DrArray<VexiRmCString>& names) const;
    virtual void setGroupNames(const DrArray<VexiRmCString>& names);
    // The band's file read descriptor; null for a band the definition does not have.
    virtual const Pixa::FileReadDescriptor* getBand(int band) const;
    virtual const Pixa::FileReadDescriptor* getBandFromGroup(int group, int band) const;
    virtual const ImageComponent* component(int band) const;
    virtual ImageComponent* getComponent(int band);
    virtual std::int32_t defaultColorMapType() const;
    virtual const Pixa::Image* colorMapImage(int id) const;
    virtual const ColorMapImp* colorMapImp(int id) const;
    virtual Pixa::Size colorMapSize(int id) const;
    virtual int setColorMapDefault(int id);
    virtual int hasDefaultOrientation() const;
    virtual void setDefaultOrientation(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v);
    virtual int getDefaultOrientation(DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v) const;

    COLORMAPRECORD colorMap(int id) const;
    int setColorMap(COLORMAPRECORD& record);
    int numColorMaps() const;
    COLORMAPRECORD getColorMapAt(int index) const;
    void removeColorMap(int id);

private:
    // The chain's head as the enabler's common base; every implementation the system puts
    // into a chain is one.
    VexiPixaRasterImageDefImp* head() const;

    VexiDbRasterImageDefImp* mpCustomImp = nullptr;
};
