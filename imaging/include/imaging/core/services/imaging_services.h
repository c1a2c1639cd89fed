#pragma once
// What the images, codec adapters and descriptors need from the session, and no more:
// where tiles are paged, the memory budget, locks, progress, the codec list and the
// live-image registry. The session implements it and installs itself while it lives,
// so the layers below the session never include it. The types handed out belong to
// higher layers and are only named here.

#include "imaging/core/export.h"

namespace Pixa {

class DelayLoadPageSystem;
class DirectReadPagingSystem;
class FileSpecifier;
class FindFileInterface;
class ImageFormatCodec;
class ImageRep;
class JobManager;
class ProgressCallbackInterface;
class RunTimeInterface;
class TemporaryFilePagingSystemInterface;

class TEV_IMAGING_API ImagingServices {
public:
    // Throws SystemException "Invalid Page Volume" when there is no paging volume.
    virtual TemporaryFilePagingSystemInterface* pagingSystem() = 0;
    virtual DelayLoadPageSystem* delayLoadPagingSystem() = 0;
    virtual DirectReadPagingSystem* directReadPagingSystem() = 0;
    virtual RunTimeInterface* runTime() = 0;
    virtual JobManager* jobManager() = 0;
    virtual ProgressCallbackInterface* progressCallback() = 0;
    virtual FindFileInterface* findFileInterface() = 0;
    virtual int fileImageMode() = 0;
    virtual bool directTileReadsAllowed() = 0;
    virtual bool keepReadDescriptors() = 0;
    virtual int codecCount() = 0;
    virtual ImageFormatCodec* codec(int index) = 0;
    virtual int findCodec(const FileSpecifier& file, ImageFormatCodec*& codec) = 0;
    virtual void registerImage(ImageRep* rep) = 0;
    virtual void unregisterImage(ImageRep* rep) = 0;

protected:
    ~ImagingServices() = default;
};

// The services of the live session, or null when there is none.
TEV_IMAGING_API ImagingServices* imagingServices();
// The session installs itself on creation and removes itself (null) before it goes.
TEV_IMAGING_API void installImagingServices(ImagingServices* services);

// The services, for code that cannot work without a session: throws SystemException
// "Invalid Page Volume" when there is none.
TEV_IMAGING_API ImagingServices& requiredImagingServices();

}  // namespace Pixa
