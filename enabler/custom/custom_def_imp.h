#pragma once
// The implementation behind every custom image definition: an image made of one file or
// of the band files of one multispectral set, its bands grouped as the set groups them,
// the colour-map records that say how the bands are shown, and the usual definition
// settings. It takes the place of the module's standard override in the definition's
// chain and answers every request itself.
#include <cstdint>
#include <memory>
#include <string>

#include "enabler/components/image_component_array.h"
#include "enabler/override/pixa_raster_image_def_imp.h"
#include "host/drdb/entity.h"
#include "host/drge/point3d.h"
#include "host/drge/vector2d.h"
#include "host/drge/vector3d.h"
#include "strings/vexi_rm_cstring.h"

class ColorMapImp;
class VexiColormapCallBack;
namespace Pixa {
class RgbPaletteModel;
class RowProviderInterface;
struct RgbColor;
}  // namespace Pixa
class MsMultiFileFormatCodec;

// The operations that custom definitions add to the common base.
class VEXI_ENABLER_API VexiDbRasterImageDefImp : public VexiPixaRasterImageDefImp {
public:
    // How a definition shows its bands; the first 48 bytes are filed as they lie in memory.
    struct COLORMAPRECORD {
        std::int32_t type = 0;  // 0 one band as stored, 1 through a colour map, 2 bands to red, green, blue
        std::int32_t id = -1;   // -1 asks setColorMap for a new id
        std::int32_t bandCount = 1;
        std::int32_t reserved1[4] = {};
        std::uint8_t channelFlags[3] = {};
        std::uint8_t reserved2 = 0;
        std::int32_t bandIndex[3] = {};
        std::int32_t reserved3 = 0;
        char name[128] = {};
    };

    using VexiPixaRasterImageDefImp::VexiPixaRasterImageDefImp;

    virtual bool isMultiSpectral() const = 0;
    virtual void setFileNames(const DrArray<VexiRmCString>& names) = 0;
    virtual const DrArray<VexiRmCString>& fileNames() const = 0;
    virtual int numBandGroups() const = 0;
    virtual void getBandGroupNames(DrArray<VexiRmCString>& names) const = 0;
    virtual void setBandGroupNames(const DrArray<VexiRmCString>& names) = 0;
    virtual ImageComponent* getBandFromGroup(int group, int index) const = 0;
    virtual int numBands() const = 0;
    virtual ImageComponent* getBand(int index) const = 0;
    virtual COLORMAPRECORD colorMap(int id) const = 0;
    virtual int setColorMap(COLORMAPRECORD& record) = 0;
    virtual int numColorMaps() const = 0;
    virtual COLORMAPRECORD getColorMapAt(int index) const = 0;
    virtual void removeColorMap(int id) = 0;
    virtual std::int32_t defaultColorMapType() const = 0;
    virtual Pixa::Image* colorMapImage(int id) = 0;
    virtual ColorMapImp* colorMapImp(int id) = 0;
    virtual Pixa::Size colorMapSize(int id) = 0;
    virtual int setColorMapDefault(int id) = 0;
    virtual int hasDefaultOrientation() const = 0;
    virtual void setDefaultOrientation(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v) = 0;
    virtual int getDefaultOrientation(DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v) const = 0;
    // Scan lines of the image that the record's colour map shows; null when there is none.
    virtual DrGiSentScanLines* makeScanLinesA(const DrGiRequestScanLines* request, const DrGeMatrix2d& pixelToScreen,
                                              DrArray<DrGePoint2d>* clipBoundary, int quickDraw, int transparent,
                                              const double& brightness, const double& contrast, const double& fade,
                                              COLORMAPRECORD record) = 0;
};

class VEXI_ENABLER_API VexiCustomRasterImageDefImp : public VexiDbRasterImageDefImp {
public:
    // A named group of bands; entry p of the indices is the band at position p of the group.
    struct BANDGROUP {
        VexiRmCString name;
        std::int32_t count = 0;
        std::int32_t* indices = nullptr;
        BANDGROUP() = default;
        BANDGROUP(const BANDGROUP&) = delete;
        BANDGROUP& operator=(const BANDGROUP&) = delete;
        ~BANDGROUP() { delete[] indices; }
    };

    // Watches the colour maps that the records name, so that a change shows at once.
    class ColorMapReactor : public DrDbEntityReactor {
    public:
        explicit ColorMapReactor(VexiCustomRasterImageDefImp* owner) : owner_(owner) {}
        ~ColorMapReactor() override;
        void modified(const DrDbObject* object) override;

        void attachTo(DrDbObjectId id);
        void detachFrom(DrDbObjectId id);
        const DrArray<DrDbObjectId>& watched() const { return watched_; }
        // Told after a watched colour map changed; not owned.
        void setColormapCallBack(VexiColormapCallBack* callback) { callback_ = callback; }
        VexiColormapCallBack* colormapCallBack() const { return callback_; }

    private:
        DrArray<DrDbObjectId> watched_{0, 8};
        VexiCustomRasterImageDefImp* owner_;
        VexiColormapCallBack* callback_ = nullptr;
    };

    VexiCustomRasterImageDefImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous, RasterImageDefImp* next);
    ~VexiCustomRasterImageDefImp() override;

    const char* rasterImageDefImpID() const override;
    Drft::ErrorStatus subErase(int erasing) override;
    Drft::ErrorStatus subClose() override;
    Drft::ErrorStatus setSourceFileName(const char* name) override;
    Drft::ErrorStatus setActiveFileName(const char* name) override;
    const char* searchForActivePath() override;
    const char* sourceFileName() const override;
    const char* activeFileName() const override;
    Drft::ErrorStatus embed() override;
    int isEmbedded() const override;
    Drft::ErrorStatus load() override;
    Drft::ErrorStatus unload(int modifyDatabase) override;
    int isLoaded() const override;
    DrGeVector2d size() const override;
    DrGiImageOrg organization() const override;
    int colorDepth() const override;
    Drft::ErrorStatus setResolutionMMPerPixel(const DrGeVector2d& resolution) override;
    DrGeVector2d resolutionMMPerPixel() const override;
    void setResolutionUnits(DrDbRasterImageDef::Units units) override;
    DrDbRasterImageDef::Units resolutionUnits() const override;
    const char* fileType() const override;
    int entityCount(int* activeInLockedLayer) const override;
    void updateEntities() const override;
    Drft::ErrorStatus unloadThumbnail() override;
    QrImg* imageCopy(int load) const override;
    QrFileDesc* fileDescCopy() const override;
    Drft::ErrorStatus openImage(QrImg*& image) override;
    Drft::ErrorStatus closeImage() override;
    Drft::ErrorStatus setImage(const QrImg* image, const QrFileDesc* descriptor, int modified) override;
    Drft::ErrorStatus setUndoStoreSize(unsigned size) override;
    unsigned undoStoreSize() const override;
    int imageModified() const override;
    Drft::ErrorStatus setImageModified(int modified) override;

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

    bool isMultiSpectral() const override;
    void setFileNames(const DrArray<VexiRmCString>& names) override;
    const DrArray<VexiRmCString>& fileNames() const override;
    int numBandGroups() const override;
    void getBandGroupNames(DrArray<VexiRmCString>& names) const override;
    void setBandGroupNames(const DrArray<VexiRmCString>& names) override;
    ImageComponent* getBandFromGroup(int group, int index) const override;
    int numBands() const override;
    ImageComponent* getBand(int index) const override;
    COLORMAPRECORD colorMap(int id) const override;
    int setColorMap(COLORMAPRECORD& record) override;
    int numColorMaps() const override;
    COLORMAPRECORD getColorMapAt(int index) const override;
    void removeColorMap(int id) override;
    std::int32_t defaultColorMapType() const override;
    Pixa::Image* colorMapImage(int id) override;
    ColorMapImp* colorMapImp(int id) override;
    Pixa::Size colorMapSize(int id) override;
    int setColorMapDefault(int id) override;
    int hasDefaultOrientation() const override;
    void setDefaultOrientation(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v) override;
    int getDefaultOrientation(DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v) const override;

    // The callback told when a colour map that a record names has changed; not owned.
    virtual void setColormapCallBack(VexiColormapCallBack* callback);

    DrGiSentScanLines* makeScanLinesA(const DrGiRequestScanLines* request, const DrGeMatrix2d& pixelToScreen,
                                      DrArray<DrGePoint2d>* clipBoundary, int quickDraw, int transparent,
                                      const double& brightness, const double& contrast, const double& fade,
                                      COLORMAPRECORD record) override;

    // A thumbnail of the box from the default colour map's image, or from band 0's file
    // before any colour map is made; its bitmap adjusted for the host.
    Drft::ErrorStatus loadThumbnail(std::uint16_t& width, std::uint16_t& height, std::uint8_t* palette,
                                    int paletteCount) override;
    void* createThumbnailBitmap(BITMAPINFO*& info, std::uint8_t brightness, std::uint8_t contrast,
                                std::uint8_t fade) override;

    // The definition's record; the host's definition files the common object data first.
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;
    // What filers in memory carry beside the record: the bands themselves for copies and
    // paging, the bands' undo for undo.
    Drft::ErrorStatus subDwgOutFields(DrDbDwgFiler* filer) const;
    Drft::ErrorStatus subDwgInFields(DrDbDwgFiler* filer);

    // The name under which the definition stands in the working drawing's image
    // dictionary; empty when it is not there.
    virtual VexiRmCString dictionaryName() const;

    // Default colour-map id.
    int defaultColorMap() const { return defaultColorMap_; }

private:
    struct CachedColorMapImp {
        ColorMapImp* imp;
        std::int32_t id;
    };
    // Deletes the implementation.
    static void releaseColormapImp(CachedColorMapImp& cached);
    // The image a colour map shows, owned by the map; null when there is none.
    Pixa::Image* shownImage(ColorMapImp* imp);

    // The multispectral codec that reads the band file; null when none does.
    static MsMultiFileFormatCodec* getMultispectralCodec(const char* path);
    void setFileType();
    void releaseBandGroups();
    void groupBands();
    int notifyOnDeleteImage(DrDbRasterImageDefReactor::DeleteImageEvent event, int vetoAllowed) const;
    void invalidateColormapImps();
    // The path a name stands for: a web name as it is, a readable file (a bare name in the
    // current folder), else what the search finds; empty when nothing is found.
    VexiRmCString resolveFile(const char* name) const;
    // Every name that resolves is replaced; true when all did.
    bool resolveFileNames(DrArray<VexiRmCString>& names) const;
    // The moved band files of a multispectral definition, in the set's order.
    Drft::ErrorStatus moveBandFiles(const std::string& path);

    ColorMapImp* getColormapImp(const COLORMAPRECORD& record, bool update);
    // Gives a colour-map implementation of a type-1 record its map; false when the
    // drawing's colour-map dictionary can be neither had nor opened.
    bool bindColormap(ColorMapImp* imp, const COLORMAPRECORD& record) const;
    DrDbObjectId findCMap(const char* name) const;
    // The drawing whose colour maps the records name: the definition's own (an external
    // reference's, for one read with it), the working drawing while it belongs to none.
    DrDbDatabase* colormapsDatabase() const;
    void removeColormapImp(const COLORMAPRECORD& record);
    // The thumbnail's brightness, contrast (0 to 100 each, 50 neutral) and fade towards
    // colour over rows; the last filter made (owning those below it), or rows itself when
    // nothing changes.
    static Pixa::RowProviderInterface* adjustColor(Pixa::RowProviderInterface* rows, double brightness,
                                                   double contrast, double fade, const Pixa::RgbColor& colour);
    // A new palette model of count entries from the red, green, blue bytes, opaque; null
    // without memory. The caller owns it.
    static Pixa::RgbPaletteModel* makeRgbPaletteModel(int count, char* bytes);
    friend struct CustomDefImpTestAccess;

    struct InMemoryRecord;
    void readInMemoryRecord(DrDbDwgFiler* filer, InMemoryRecord& record) const;
    void applyInMemoryRecord(DrDbDwgFiler* filer, InMemoryRecord& record);
    // Names as read from a record: found, they load the bands (unless bands kept are
    // theirs); else they are kept without bands.
    void applyFiledNames(const DrArray<VexiRmCString>& asRead, bool keepBands);
    // The source and active file names of names read from a record, the first as read and
    // the first in use: a set is named by its reference name in the first file's folder.
    void nameFiledSource(const std::string& firstAsRead, const std::string& firstInUse, bool found,
                         bool multispectral);
    // Puts bands in the place of those held; the colour-map implementations made over the
    // old ones go with them and are made again on demand.
    void replaceBands(std::unique_ptr<ImageComponentArray> bands);

    // The thumbnail, its last bitmap and the inverse colour map over the host's palette.
    struct ThumbnailState;
    static void releaseThumbnail(ThumbnailState* state);
    std::unique_ptr<ThumbnailState, void (*)(ThumbnailState*)> thumbnail_{nullptr, &releaseThumbnail};

    DrArray<VexiRmCString> fileNames_{0, 8};
    VexiRmCString referenceName_;
    bool dataIsFloat_ = false;
    std::int32_t bandGroupCount_ = 0;
    BANDGROUP* bandGroups_ = nullptr;
    std::unique_ptr<ImageComponentArray> bands_;
    DrArray<CachedColorMapImp> colorMapImps_{0, 8};
    std::int32_t defaultColorMap_ = 0;
    std::unique_ptr<Pixa::FileReadDescriptor> readDescriptor_;
    std::string sourceFileName_;
    std::string activeFileName_;
    std::string fileType_;
    // Chosen so that a definition not yet filed says it has no units.
    DrDbRasterImageDef::Units resolutionUnits_ = DrDbRasterImageDef::kNone;
    DrGeVector2d resolution_{1.0, 1.0};
    DrArray<COLORMAPRECORD> colorMaps_{0, 8};
    std::unique_ptr<ColorMapReactor> colorMapReactor_;
    const Pixa::ImageFormatCodec* loadedCodec_ = nullptr;
    std::int32_t hasDefaultOrientation_ = 0;
    DrGePoint3d defaultOrigin_{0, 0, 0};
    DrGeVector3d defaultU_{1, 0, 0};
    DrGeVector3d defaultV_{0, 1, 0};
    std::int32_t imageModified_ = 0;
    std::int32_t imageOpen_ = 0;
    std::int32_t loaded_ = 0;
};

// Builds the custom implementation of a custom definition and puts it in the place of
// the module's standard override in the chain that starts at head, where it ends the
// chain.
extern "C" VEXI_ENABLER_API RasterImageDefImp* VexiDbRasterImageDefImpConstructor(DrDbRasterImageDef* definition,
                                                                               RasterImageDefImp* previous,
                                                                               RasterImageDefImp* head);

// Text helpers counting characters as the run-time library's multibyte stepping does.
VEXI_ENABLER_API const char* incrementTo(const char* text, int n);
VEXI_ENABLER_API int bytesToEnd(const char* text, int n);
VEXI_ENABLER_API void concatenate(char* destination, const char* first, const char* second);
