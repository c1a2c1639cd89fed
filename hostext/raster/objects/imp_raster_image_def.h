#pragma once
// The module's implementation at the front of every raster image definition's chain
// ("VEXIIB"): the definition's transparency colour (with the transparency the image file
// carries, found at load), its lock file, its undo limit and its cached colour depth.
#include "host/drdb/object_id.h"
#include "hostext/export.h"
#include "hostext/raster/objects/file_lock.h"
#include "hostext/raster/objects/imp_base_raster_image.h"
#include "imaging/core/values/image_pixel.h"
#include "kernel/draw/error_code.h"
#include "strings/vexi_rm_cstring.h"

#include <memory>
#include <vector>

class VEXI_IB_API VexiImpRasterImageDef : public VexiImpBaseRasterImageDef {
public:
    static const char* const kImpId;

    VexiImpRasterImageDef(DrDbRasterImageDef* definition, RasterImageDefImp* previous, RasterImageDefImp* next);
    ~VexiImpRasterImageDef() override;

    const char* rasterImageDefImpID() const override;
    // Takes the lock, loads through the chain and finds the transparency the file carries;
    // always the chain's load status.
    Drft::ErrorStatus load() override;
    // An undo record carries the transparency colour's state after the chain's record: an
    // edit taken back takes back the colour it set, which the drawing would otherwise keep
    // when it is saved. Other filers get the chain's record alone.
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;

    static RasterImageDefImp* create(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                     RasterImageDefImp* next);
    static RasterImageDefImpCreator createNextImpPtr();
    static VexErrorCode setCreateNextImpPtr(RasterImageDefImpCreator creator);
    // A new host definition with the module's undo limit.
    static DrDbRasterImageDef* pseudoConstructor();

    // For a definition that existed before the module saw it: undo limit, colour object,
    // colour depth and transparency colour.
    void init();

    // The transparency colour, converted to the pixel type of the image loaded now.
    Pixa::ImagePixel transColor();
    Pixa::ImagePixel transColor(const Pixa::Image* image) const;
    // The colour the edits paint, fill and pad what they remove with: white, hidden in a
    // place of the image's data model that no pixel the image shows takes (RGB: white
    // with alpha 0; gray: level 255 while no pixel shows it; a palette: an entry of the
    // colour nearest white that no opaque entry has, taken from those no pixel uses or
    // added; 16-bit gray: white with alpha 0; bitonal: paper). A gray or palette image
    // without such a place gets RGB white, which turns it into an RGB image with alpha
    // when applied. It is never the user's transparency colour, which stays the
    // definition's own.
    Pixa::ImagePixel editColor();
    void setTransColor(const DrDbObjectId& imageId, const Pixa::ImagePixel& pixel);
    void unsetTransColor();
    bool isSetTransColor() const { return m_transColorSet; }
    // Whether the image file the definition reads hides what the colour hides by itself:
    // the transparency found in the file at load, or a file the image was written to with
    // its alpha. Such a colour needs no record in the drawing; one set later is no longer
    // the file's.
    bool isTransColorInFile() const { return m_transColorInFile; }
    void setTransColorInFile(bool inFile = true) { m_transColorInFile = inFile; }
    // Whether a colour is set and whether it is the file's own put back as they were asked
    // before a change that is to leave them so; the colour itself stays.
    void setTransColorMarks(bool set, bool inFile)
    {
        m_transColorSet = set;
        m_transColorInFile = inFile;
    }
    DrDbObjectId color() const { return m_colorId; }
    VexErrorCode setColor(const DrDbObjectId& id);
    VexiRmCString dictionaryName() const;
    void getImageObjectId(DrDbObjectId& id) const;
    // The colour as the extension record "RWKV_XRTRSCLR" on the definition's first entity,
    // which a save carries.
    void saveTransColorAsXrecord();
    // The colour the drawing recorded for the loaded image when it was written, made the
    // image's own and applied to its pixels; whether the entity shows it transparent is the
    // drawing's own setting. The record stays.
    void applyRecordedColor();
    // The same for every definition of the drawing (null: the working drawing), or for
    // those of the ids that are loaded definitions.
    static void applyRecordedColors(DrDbDatabase* database);
    static void applyRecordedColors(const std::vector<DrDbObjectId>& definitions);

    void lockIt(bool notify);
    bool isKdxLocked();
    Vexi::FileLockMode lockMode() const { return m_lockHandle->lockMode(); }
    VexErrorCode setLockMode(Vexi::FileLockMode mode);
    const VexiFileLockHandle* lockHandle() const { return m_lockHandle.get(); }
    VexErrorCode setLockHandle(const VexiFileLockHandle& handle);
    VexiRmCString lockFileDirectory() const { return m_lockFileDirectory; }
    VexErrorCode setLockFileDirectory(const VexiRmCString& directory);

    int colorDepthCache() const { return m_colorDepthCache; }
    int nextEntityInstance() const { return m_nextEntityInstance; }
    void incrementNextEntityInstance() { ++m_nextEntityInstance; }

    // The 24-bit colour (red in the low byte) as a pixel of the image's data model.
    static Pixa::ImagePixel convertColor(const Pixa::Image& image, uint32_t rgb);
    // The transparency the image file carries, made the image's and reported through
    // pixel; true when there is one.
    bool applyImageFileTransparency(Pixa::Image& image, Pixa::ImagePixel& pixel);

private:
    void cacheColorDepth();

    int m_colorDepthCache = 0;
    int m_convertedPixelType = -1;
    DrDbObjectId m_colorId;
    VexiRmCString m_lockFileDirectory;
    std::unique_ptr<VexiFileLockHandle> m_lockHandle;
    int m_nextEntityInstance = 0;
    bool m_transColorSet = false;
    bool m_transColorInFile = false;
    Pixa::ImagePixel m_transColor;

    static RasterImageDefImpCreator mpfnCreateNextImp;
};
