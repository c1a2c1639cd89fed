#pragma once
// The enabler's implementation of the host's standard raster image definitions. It stands
// in front of the host's own implementation and reads the definition's file through the
// imaging library: it keeps the file's read descriptor and a tiled image over it (made on
// first demand), records what the file says about itself, hands the image out as an
// imaging-library or an engine image, and tells the drawing's reactors about every file it
// attaches, opens, closes or lets go.
#include <cstdint>
#include <memory>
#include <string>

#include "enabler/components/image_georeference.h"
#include "enabler/override/file_identity_p.h"
#include "enabler/override/pixa_raster_image_def_imp.h"
#include "host/drge/vector2d.h"
#include "imaging/core/codec/format_codec_property_sets.h"

class DibImage;
class QrImg;
class UndoImageStore;
class VexiPixaDefImpImpRasterImageDef;
namespace Pixa {
class RgbPaletteModel;
class RowProviderInterface;
struct Size;
}  // namespace Pixa
namespace PixaFilters {
class InverseColormap;
}

// The enabler's implementation in the definition's chain; null when there is none.
VEXI_ENABLER_API VexiPixaDefImpImpRasterImageDef* enablerImplementationOf(const DrDbRasterImageDef* definition);

// A property list made and freed by this module.
class VEXI_ENABLER_API VexiPixaDefImpPropertySetIterator : public Pixa::FormatCodecPropertySetIterator {
public:
    VexiPixaDefImpPropertySetIterator();
    // Every property of other cloned.
    explicit VexiPixaDefImpPropertySetIterator(const Pixa::FormatCodecPropertySetIterator& other);
    ~VexiPixaDefImpPropertySetIterator() override;
};

class VEXI_ENABLER_API VexiPixaDefImpImpRasterImageDef : public VexiPixaRasterImageDefImp {
public:
    // With a next implementation given, the definition exists already: its names, its file
    // and its image are taken over from that implementation.
    VexiPixaDefImpImpRasterImageDef(DrDbRasterImageDef* definition, RasterImageDefImp* previous,
                                    RasterImageDefImp* next);
    ~VexiPixaDefImpImpRasterImageDef() override;

    const char* rasterImageDefImpID() const override;
    Drft::ErrorStatus subErase(int erasing) override;
    Drft::ErrorStatus subClose() override;
    // The definition's own record; the host's definition has filed the common object data
    // before it asks the chain.
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;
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
    // A thumbnail of the box (which receives its size); with the host's palette of
    // paletteCount colours, bitmaps are made on that palette.
    Drft::ErrorStatus loadThumbnail(std::uint16_t& width, std::uint16_t& height, std::uint8_t* palette,
                                    int paletteCount) override;
    Drft::ErrorStatus unloadThumbnail() override;
    // The thumbnail as a bitmap, adjusted (0 to 100 each), owned by the implementation
    // until the next call.
    void* createThumbnailBitmap(BITMAPINFO*& info, std::uint8_t brightness, std::uint8_t contrast,
                                std::uint8_t fade) override;
    QrImg* imageCopy(int load) const override;
    QrFileDesc* fileDescCopy() const override;
    Drft::ErrorStatus openImage(QrImg*& image) override;
    Drft::ErrorStatus closeImage() override;
    Drft::ErrorStatus setImage(const QrImg* image, const QrFileDesc* descriptor, int modified) override;
    Drft::ErrorStatus setUndoStoreSize(unsigned size) override;
    unsigned undoStoreSize() const override;
    int imageModified() const override;
    Drft::ErrorStatus setImageModified(int modified) override;
    // The pixels of one screen or plot region, drawn by the own renderers.
    DrGiSentScanLines* makeScanLines(const DrGiRequestScanLines* request, const DrGeMatrix2d& pixelToScreen,
                                     DrArray<DrGePoint2d>* clipBoundary, int quickDraw, int transparent,
                                     double brightness, double contrast, double fade) const override;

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

    // The part of the record that only filers in memory carry: copies (1) or the image
    // itself (5) by address, or the image's key in the undo store (2).
    Drft::ErrorStatus subDwgOutFields(DrDbDwgFiler* filer) const;
    Drft::ErrorStatus subDwgInFields(DrDbDwgFiler* filer);

    // Where the image's pixels lie in the world, for the files it is saved to.
    const ImageGeoreference& georeference() const { return georeference_; }
    // An edit of the image made a new pixel grid whose pixel n shows the old grid's point
    // newToOld(n); null when no affine map says where the new pixels lie. Taken back with
    // the edit.
    void followEdit(const DrGeMatrix2d* newToOld);

    // Whether the image's pixels can all still be had from the file it first read: they
    // are all in memory, or every one still read from the file comes from that file as it
    // was (kept open, or still under its name unchanged). Fills what happened to the file
    // when not: the name and what stands under it now.
    bool pixelsOfFirstFile(std::string* what = nullptr) const;
    void releaseFileOfWholeImage();

    // Why the last open or build of the file failed (a VexiPixaLoadFailure), with the
    // codec's words for a damaged file.
    int loadFailure(std::string& message) const
    {
        message = loadFailureMessage_;
        return loadFailure_;
    }

private:
    // What a record's in-memory part holds, read whole before any of it is used.
    struct InMemoryRecord;
    void readInMemoryRecord(DrDbDwgFiler* filer, InMemoryRecord& record) const;
    void applyInMemoryRecord(DrDbDwgFiler* filer, InMemoryRecord& record);

    // The active name becomes the file the image file search finds for the source name
    // and accepts; unchanged when it finds none.
    void search(const std::string& source);

    // Loading (files, images, reactors).
    Drft::ErrorStatus openImageFile(const char* name);
    void closeImageFile();
    Drft::ErrorStatus loadQrImage();
    // Keeps why the file failed, and returns the status the host gets for it.
    Drft::ErrorStatus failedLoad(Drft::ErrorStatus status, int failure, std::string message = {});
    int isLoadedIeImage() const;
    // What the descriptor and the image keep of the file (its frame's handles and
    // decoders, the tiles read, its size and layout) is the file's as it was read: when
    // the path it was read by leads to another file now, or the file changed, both are let
    // go and the file is opened again (a failure is kept for the display). An image with
    // changes of its own stays, the user's work being in it, and so does an image whose
    // file is gone while its pixels are still to be had (a save then rescues them): its
    // pixels still come from the file first read. False when they cannot (an edited image
    // whose file was changed in place, or not kept), and a display says why. A definition
    // given another path since keeps what it holds for that path's file, as it is now.
    bool readsCurrentFile();
    // The file a descriptor was just opened on, as it was before the open: the image made
    // from the descriptor is its picture. An image held already stays the picture of the
    // file it was read from, and so does what is known of that file.
    void openedFile(const enabler::FileIdentity& opened)
    {
        if (!image_)
            readFrom_ = opened;
    }
    // The file the descriptor reads, as it is now.
    void rememberDescriptorsFile();
    int notifyOnDeleteImage(DrDbRasterImageDefReactor::DeleteImageEvent event, int vetoAllowed) const;
    void applyFileTransparency();
    void takeOver(RasterImageDefImp* next);
    // A new palette model of count entries, entry i the red, green, blue bytes 3i to 3i + 2
    // of rgb, opaque; null without memory.
    static Pixa::RgbPaletteModel* makeRgbPaletteModel(int count, char* rgb);

    // Thumbnails: the rows to fill one from, drawn from the display image or read from
    // the file (through descriptor, which must outlive them); a status of the file's open.
    Drft::ErrorStatus thumbnailSource(const Pixa::Size& box, std::unique_ptr<Pixa::FileReadDescriptor>& descriptor,
                                      std::unique_ptr<Pixa::RowProviderInterface>& source);

    // File attributes.
    void recordImageFileAttributes();
    void takeoverImageFileAttributes();
    // The codec's texts, the file-type code and the format properties of the open file.
    void recordCodecAttributes(bool recording);

    // File-access notifications of the drawing's image dictionary.
    void notifyOnAttach(const char* name) const;
    void notifyOnDetach(const char* name) const;
    int notifyOnOpen(const char* name, const char* secondName, int& found, std::string& replacement) const;
    int notifyOnPathChange(const char* oldName, const char* newName, int& found, std::string& replacement) const;
    void notifyOnClose(const char* name) const;

    // Trace of an operation while "PXSIMPTESTER" is registered; true when it is.
    static bool traced(const char* operation);
    void updateBlockGraphicsOfXrefs() const;

    std::string sourceName_;
    DrDbRasterImageDef::Units resolutionUnits_ = DrDbRasterImageDef::kNone;
    DrGeVector2d resolutionMMPerPixel_{0, 0};
    std::int32_t loaded_ = 0;
    // While a definition read as loaded is given its name: the file the name's setting
    // opens stays open for the load that follows, which then opens nothing again.
    bool keepOpenedForLoad_ = false;
    DrGeVector2d imageSize_{1, 1};
    std::int32_t imageOpened_ = 0;
    // The display image. A display running may keep an engine image that reads it in place:
    // it goes before the image does, whenever the image goes or is made anew.
    struct DisplayImageDelete {
        DisplayImageDelete() = default;
        DisplayImageDelete(std::default_delete<Pixa::Image>) {}
        void operator()(Pixa::Image* image) const;
    };
    std::unique_ptr<Pixa::Image, DisplayImageDelete> image_;
    std::unique_ptr<Pixa::FileReadDescriptor> readDescriptor_;
    // Of image_: what the file it was read from carries, moved by the edits since.
    ImageGeoreference georeference_;
    // The file the image was read from (or will be, from the descriptor), as it was then.
    enabler::FileIdentity readFrom_;
    std::unique_ptr<Pixa::Image> thumbnailImage_;
    std::unique_ptr<DibImage> thumbnailBitmap_;
    std::unique_ptr<PixaFilters::InverseColormap> thumbnailColourMap_;
    // The last key handed to the undo store by the filing.
    std::int32_t undoCounter_ = 0;
    std::unique_ptr<UndoImageStore> undoStore_;
    DrGiImageOrg recordedOrganization_ = kDrGiRGB;
    std::int16_t recordedColorDepth_ = 32;
    std::string activeName_;
    std::string fileTypeText_;
    std::int32_t imageModified_ = 0;
    const Pixa::ImageFormatCodec* loadedCodec_ = nullptr;
    std::unique_ptr<VexiPixaDefImpPropertySetIterator> properties_;
    // Handed out by openImage and kept until the next one or the implementation's end.
    std::unique_ptr<QrImg> qrImage_;
    std::int32_t plotMode_ = 0;
    char fileTypeCode_[40] = "";
    int loadFailure_ = 0;
    std::string loadFailureMessage_;
};
