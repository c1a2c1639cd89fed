#pragma once
// Raster image definitions: the drawing object that names an image file, the chain of
// implementations it hands its work to, the creators that build those chains, and the
// reactors that hear about images being unloaded, erased, attached or opened.
#include <cstdint>

#include "host/base/dr_array.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/object.h"
#include "host/drge/matrix2d.h"
#include "host/drge/point2d.h"
#include "host/drge/vector2d.h"
#include "host/drpxsobj/scan_lines.h"

class QrImg;
class QrFileDesc;
class RasterImageDefImp;
class DrDbRasterImageDef;
struct tagBITMAPINFO;
using BITMAPINFO = tagBITMAPINFO;

// A definition reactor: the persistent object that ties an image entity (its owner) to
// its definition.
class DRPXS_API DrDbRasterImageDefReactor : public DrDbObject {
public:
    enum DeleteImageEvent : int { kUnload = 1, kErase = 2 };
    DrDbRasterImageDefReactor();
    ~DrDbRasterImageDefReactor() override;
    DRRX_DECLARE_MEMBERS(DrDbRasterImageDefReactor);
    // Switches the reaction of every definition reactor on (1) or off (0).
    static void setEnable(int enable);
    static int isEnabled();
    // Answered before the definition's image goes away; non-zero vetoes where allowed.
    virtual int onDeleteImage(const DrDbRasterImageDef* definition, const QrImg* image, DeleteImageEvent event,
                              int vetoAllowed);
    // An erased definition erases nothing here; a modified one marks the image's graphics.
    void erased(const DrDbObject* object, bool erasing = true) override;
    void modified(const DrDbObject* object) override;
};

// A transient reactor of definitions: the object notifications and onDeleteImage.
class DRPXS_API DrDbRasterImageDefTransReactor : public DrDbObjectReactor {
public:
    DRRX_DECLARE_MEMBERS(DrDbRasterImageDefTransReactor);
    virtual int onDeleteImage(const DrDbRasterImageDef* definition, const QrImg* image,
                              DrDbRasterImageDefReactor::DeleteImageEvent event, int vetoAllowed);
};

// A transient reactor of the image dictionary: told of files attached, detached, opened,
// closed and renamed. A non-zero answer refuses; an open or rename may hand back another
// path (a host string, which the caller releases with drutDelString).
class DRPXS_API DrDbRasterImageDefFileAccessReactor : public DrDbObjectReactor {
public:
    DRRX_DECLARE_MEMBERS(DrDbRasterImageDefFileAccessReactor);
    virtual void onAttach(const DrDbRasterImageDef* definition, const char* path);
    virtual void onDetach(const DrDbRasterImageDef* definition, const char* path);
    virtual int onOpen(const DrDbRasterImageDef* definition, const char* path, const char* activePath,
                       int& replacePath, char*& replacementPath);
    virtual void onClose(const DrDbRasterImageDef* definition, const char* path);
    virtual int onPathChange(const DrDbRasterImageDef* definition, const char* path, const char* activePath,
                             int& replacePath, char*& replacementPath);
};

class DRPXS_API DrDbRasterImageDef : public DrDbObject {
public:
    enum Units : int {
        kNone = 0, kMillimeter = 1, kCentimeter = 2, kMeter = 3, kKilometer = 4, kInch = 5, kFoot = 6,
        kYard = 7, kMile = 8, kMicroinches = 9, kMils = 10, kAngstroms = 11, kNanometers = 12,
        kMicrons = 13, kDecimeters = 14, kDekameters = 15, kHectometers = 16, kGigameters = 17,
        kAstronomical = 18, kLightYears = 19, kParsecs = 20,
    };

    // Calls the installed creator with (this, null, null) for its chain.
    DrDbRasterImageDef();
    ~DrDbRasterImageDef() override;
    DRRX_DECLARE_MEMBERS(DrDbRasterImageDef);

    // The drawing's image dictionary ("DR_IMAGE_DICT" among the named objects); null when
    // it has none.
    static DrDbObjectId imageDictionary(DrDbDatabase* db);
    // Makes the dictionary unless there is one; its id either way.
    static Drft::ErrorStatus createImageDictionary(DrDbDatabase* db, DrDbObjectId& id);
    // A name for the key not yet in the dictionary: the key's base name without folders
    // and extension, then with "_2", "_3", ... appended; "BADFILENAME" when nothing usable
    // is left. Written within length bytes, terminated; 3 when it does not fit (the buffer
    // then holds an empty text).
    static Drft::ErrorStatus suggestName(const DrDbDictionary* dictionary, const char* key, char* name,
                                         int length = 260);

    // How many times, in the process, definitions were made, read in, loaded or unloaded,
    // or given another file or image: what is known of the files definitions read holds
    // while the count stands.
    static std::uint64_t changeCount();

    // The first implementation of the chain, or null.
    RasterImageDefImp* imageImp() const { return imp_; }
    void setImageImp(RasterImageDefImp* imp) { imp_ = imp; }

    // The implementation chain's operations, asked of its first implementation.
    DrGiSentScanLines* makeScanLines(const DrGiRequestScanLines* request, const DrGeMatrix2d& pixelToScreen,
                                     DrArray<DrGePoint2d>* clipBoundary, int quickDraw, int transparent,
                                     double brightness, double contrast, double fade) const;
    Drft::ErrorStatus setSourceFileName(const char* name);
    Drft::ErrorStatus setActiveFileName(const char* name);
    const char* searchForActivePath();
    const char* sourceFileName() const;
    const char* activeFileName() const;
    Drft::ErrorStatus embed();
    int isEmbedded() const;
    Drft::ErrorStatus load();
    Drft::ErrorStatus unload(int modifyDatabase = 1);
    int isLoaded() const;
    DrGeVector2d size() const;
    DrGiImageOrg organization() const;
    int colorDepth() const;
    Drft::ErrorStatus setResolutionMMPerPixel(const DrGeVector2d& resolution);
    DrGeVector2d resolutionMMPerPixel() const;
    void setResolutionUnits(Units units);
    Units resolutionUnits() const;
    const char* fileType() const;
    int entityCount(int* activeInLockedLayer = nullptr) const;
    void updateEntities() const;
    Drft::ErrorStatus loadThumbnail(std::uint16_t& width, std::uint16_t& height, std::uint8_t* palette,
                                    int paletteCount);
    Drft::ErrorStatus unloadThumbnail();
    void* createThumbnailBitmap(BITMAPINFO*& info, std::uint8_t brightness, std::uint8_t contrast,
                                std::uint8_t fade);
    QrImg* imageCopy(int load = 1) const;
    QrFileDesc* fileDescCopy() const;
    Drft::ErrorStatus openImage(QrImg*& image);
    Drft::ErrorStatus closeImage();
    Drft::ErrorStatus setImage(const QrImg* image, const QrFileDesc* descriptor, int modified = 0);
    Drft::ErrorStatus setUndoStoreSize(unsigned size);
    unsigned undoStoreSize() const;
    int imageModified() const;
    Drft::ErrorStatus setImageModified(int modified);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;
    Drft::ErrorStatus subErase(bool erasing) override;
    Drft::ErrorStatus subClose() override;

private:
    RasterImageDefImp* imp_ = nullptr;
};

// What the host's reactor factory makes: definition reactors for new image entities.
class DRPXS_API DrDbRasterImageDefReactorFactory {
public:
    virtual ~DrDbRasterImageDefReactorFactory();
    virtual DrDbRasterImageDefReactor* createReactor() const;
};

// An implementation of a definition: every operation it does not take over goes to the
// next implementation of the chain; the last one, the host's own, does the work.
class DRPXS_API RasterImageDefImp {
public:
    RasterImageDefImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous, RasterImageDefImp* next);
    virtual ~RasterImageDefImp();
    // Deletes this implementation and every one after it.
    virtual void chainDelete();
    virtual const char* rasterImageDefImpID() const;
    virtual Drft::ErrorStatus subErase(int erasing);
    virtual Drft::ErrorStatus subClose();
    virtual Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer);
    virtual Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const;
    virtual Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer);
    virtual Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const;
    virtual DrGiSentScanLines* makeScanLines(const DrGiRequestScanLines* request, const DrGeMatrix2d& pixelToScreen,
                                             DrArray<DrGePoint2d>* clipBoundary, int quickDraw, int transparent,
                                             double brightness, double contrast, double fade) const;
    virtual Drft::ErrorStatus setSourceFileName(const char* name);
    virtual Drft::ErrorStatus setActiveFileName(const char* name);
    virtual const char* searchForActivePath();
    virtual const char* sourceFileName() const;
    virtual const char* activeFileName() const;
    virtual Drft::ErrorStatus embed();
    virtual int isEmbedded() const;
    virtual Drft::ErrorStatus load();
    virtual Drft::ErrorStatus unload(int modifyDatabase);
    virtual int isLoaded() const;
    virtual DrGeVector2d size() const;
    virtual DrGiImageOrg organization() const;
    virtual int colorDepth() const;
    virtual Drft::ErrorStatus setResolutionMMPerPixel(const DrGeVector2d& resolution);
    virtual DrGeVector2d resolutionMMPerPixel() const;
    virtual void setResolutionUnits(DrDbRasterImageDef::Units units);
    virtual DrDbRasterImageDef::Units resolutionUnits() const;
    virtual const char* fileType() const;
    virtual int entityCount(int* activeInLockedLayer) const;
    virtual void updateEntities() const;
    virtual Drft::ErrorStatus loadThumbnail(std::uint16_t& width, std::uint16_t& height, std::uint8_t* palette,
                                            int paletteCount);
    virtual Drft::ErrorStatus unloadThumbnail();
    virtual void* createThumbnailBitmap(BITMAPINFO*& info, std::uint8_t brightness, std::uint8_t contrast,
                                        std::uint8_t fade);
    virtual QrImg* imageCopy(int load) const;
    virtual QrFileDesc* fileDescCopy() const;
    virtual Drft::ErrorStatus openImage(QrImg*& image);
    virtual Drft::ErrorStatus closeImage();
    virtual Drft::ErrorStatus setImage(const QrImg* image, const QrFileDesc* descriptor, int modified);
    virtual Drft::ErrorStatus setUndoStoreSize(unsigned size);
    virtual unsigned undoStoreSize() const;
    virtual int imageModified() const;
    virtual Drft::ErrorStatus setImageModified(int modified);

    DrDbRasterImageDef* self() const { return self_; }
    RasterImageDefImp* nextImageImp() const { return next_; }
    RasterImageDefImp* prevImageImp() const { return prev_; }
    void setNextImageImp(RasterImageDefImp* next) { next_ = next; }
    void setPrevImageImp(RasterImageDefImp* previous) { prev_ = previous; }

    static DrDbRasterImageDefReactorFactory* getCreateReactor();
    // The host's imaging services: progress reporting and the user's interruption.
    class ImagingServices {
    public:
        using ProgressFunction = int (*)(int percent);
        virtual ~ImagingServices();
        virtual ProgressFunction setProgressFunction(ProgressFunction function);
        virtual int userInterrupted();
    };
    static ImagingServices* getImagingServices();

    RasterImageDefImp(const RasterImageDefImp&) = delete;
    RasterImageDefImp& operator=(const RasterImageDefImp&) = delete;

private:
    DrDbRasterImageDef* self_;
    RasterImageDefImp* prev_;
    RasterImageDefImp* next_;
};

using RasterImageDefImpCreator = RasterImageDefImp* (*)(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                                       RasterImageDefImp* next);

// Told when an installed creator goes away, with the one that takes its place.
class DRPXS_API RasterImageDefImpCreateInstanceReactor {
public:
    virtual ~RasterImageDefImpCreateInstanceReactor();
    virtual void CreateInstanceInvalid(RasterImageDefImpCreator going, RasterImageDefImpCreator replacement);
};

// The creator every new or read definition is built with. The host's own creator is
// installed at first.
class DRPXS_API RasterImageDefImpCreatorMgr {
public:
    static RasterImageDefImpCreator getCreateInstance();
    static void setCreateInstance(RasterImageDefImpCreator creator);
    static void registerReactor(RasterImageDefImpCreateInstanceReactor* reactor);
    static void unregisterReactor(RasterImageDefImpCreateInstanceReactor* reactor);
    // Puts the replacement in place when the installed creator is going, then tells every
    // registered reactor.
    static void createInstanceGoingInvalid(RasterImageDefImpCreator going, RasterImageDefImpCreator replacement);
    // The host's own creator.
    static RasterImageDefImp* hostCreateInstance(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                                 RasterImageDefImp* next);
};
