#pragma once
// The common base of every definition implementation the enabler (and the extension
// module built on it) puts into a host chain: the host's definition interface plus the
// operations that trade imaging-library images instead of engine images. Constructing
// one places it in its chain, in front of whatever the creator saved at module load
// builds, and enters it in the module's list of live implementations.
#include "enabler/export.h"
#include "host/base/dr_array.h"
#include "host/drpxsobj/raster_image_def.h"
#include "host/drpxsobj/scan_lines.h"

namespace Pixa {
class DataModel;
class FileReadDescriptor;
class FormatCodecPropertySetIterator;
class Image;
class ImageFormatCodec;
}  // namespace Pixa
class ImagingServices;
class VexiRmCString;

class VEXI_ENABLER_API VexiPixaRasterImageDefImp : public RasterImageDefImp {
public:
    VexiPixaRasterImageDefImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous, RasterImageDefImp* next);
    ~VexiPixaRasterImageDefImp() override;

    virtual const char* fileTypeA() const = 0;
    // A new copy of the image, owned by the caller; load asks for the file to be read
    // when the image is not made yet.
    virtual Pixa::Image* imageCopyA(int load) const = 0;
    virtual Pixa::FileReadDescriptor* fileDescCopyA() const = 0;
    virtual Drft::ErrorStatus openImageA(Pixa::Image*& image) = 0;
    virtual Drft::ErrorStatus closeImageA() = 0;
    virtual Drft::ErrorStatus setImageA(const Pixa::Image* image, const Pixa::FileReadDescriptor* descriptor,
                                        int modified) = 0;
    virtual Pixa::Image* imageA() const = 0;
    virtual const Pixa::DataModel* imageDataModelA() const = 0;
    virtual Pixa::FileReadDescriptor* imageReadDescriptorA() const = 0;
    virtual Pixa::FormatCodecPropertySetIterator* readProperties() const = 0;
    virtual void setPlotMode(int mode) = 0;
    virtual void getReferenceName(VexiRmCString& name) const = 0;
    virtual bool isDataFloat() const = 0;
    virtual const Pixa::ImageFormatCodec* imageLoadedCodec() const = 0;

    // The module's imaging services hub, null before the module made it.
    static ::ImagingServices* imagingServices();
    static void setImagingServices(::ImagingServices* hub);
    // Switches progress reporting on for long work (begin true, with the amount of work)
    // or back off; answers whether progress is shown.
    static bool processingProgressHandler(bool begin, double amount);

    // The module's live definition implementations, oldest first.
    static DrArray<VexiPixaRasterImageDefImp*>& liveImplementations();
    // Takes an implementation out of its chain and deletes it.
    static void deleteVexiPixaRasterImageDefImp(VexiPixaRasterImageDefImp* imp);

protected:
    // For implementations of modules whose own creator builds and links the rest of the
    // chain: the neighbours are taken as given and nothing is built behind this one.
    struct LinkedByCreator {};
    VexiPixaRasterImageDefImp(DrDbRasterImageDef* definition, RasterImageDefImp* previous, RasterImageDefImp* next,
                              LinkedByCreator);
};

// Host status 0 when a codec of the imaging session reads the named file, else 22: the
// test every file search applies to its candidates.
VEXI_ENABLER_API Drft::ErrorStatus checkForValidImageFile(const char* name);

// Quarter turns and flip of an image orientation code; other codes change nothing.
VEXI_ENABLER_API void convertToOrientFlip(DrGiImageOrient orient, int& rotation, int& flip);

// Web names filed with '/' come back with '\': every '/' of a name that carries a scheme
// ("http:", "https:", "ftp:", "file:") becomes '\'; other names are left alone.
VEXI_ENABLER_API void convertUrlSeparators(char* name);
