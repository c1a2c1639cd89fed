#pragma once
// The imaging session: all process-wide state of the library. It owns the run time, the
// job manager that budgets working memory and the paging systems that hold tiles; it
// lists the format codecs registered with it and answers which one reads a file; it
// knows every live image; and it carries the settings that decide how images built
// from files are stored. The object enabler creates it once with createSession(folder)
// and registers the codecs; every other deliverable reaches it through getSession().

#include "imaging/core/export.h"
#include "imaging/core/paging/id_registry.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/file_specifier.h"
#include "platform/volume_file.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Pixa {

class AddPagingVolumeInterface;
class DelayLoadPageSystem;
class DirectReadPagingSystem;
class FindFileInterface;
class FormatCodecApiVersionInterface;
class Image;
class ImageFormatCodec;
class ImageImp;
class ImageRep;
class JobManager;
class MutexLock;
class RunTimeInterface;
class TemporaryFilePagingSystemInterface;

class TEV_IMAGING_API PIXASettingsInterface {
public:
    // Size limit in bytes; false or an exception when the volume cannot be added.
    virtual bool addPagingVolume(const FileSpecifier& file, int sizeLimit) = 0;
    virtual void setMemoryLimit(int kilobytes) = 0;
    virtual int getMemoryLimit() = 0;
    // True for codec interface version 2, the only one the library speaks.
    virtual bool isCompatible(FormatCodecApiVersionInterface* version) = 0;
    virtual bool registerCodec(ImageFormatCodec* codec) = 0;
    virtual int codecCount() = 0;
    virtual ImageFormatCodec* codec(int index) = 0;
    // The session owns the finder it is given; the caller owns the one handed back.
    virtual FindFileInterface* setFindFileInterface(FindFileInterface* finder) = 0;
    virtual AddPagingVolumeInterface* setAddPagingVolumeCallback(AddPagingVolumeInterface* callback) = 0;
    virtual ProgressCallbackInterface* setProgressCallback(ProgressCallbackInterface* callback) = 0;
    // 0 tiles load on demand and are kept in temporary storage, 1 they load on demand
    // and are never kept, 2 images are read whole when built. Frozen while images live.
    virtual void setFileImageMode(int mode) = 0;
    virtual int fileImageMode() = 0;
    virtual bool setDirectTileReadsDisabled(bool disabled) = 0;
    virtual bool directTileReadsAllowed() = 0;
    virtual bool setKeepReadDescriptors(bool keep) = 0;
    virtual bool keepReadDescriptors() = 0;
    // Moves every tile that image, and each image sharing its storage, still reads from
    // its source file into temporary storage, so the file may change or go.
    virtual void detachFromSourceFile(const Image& image) = 0;
    // The library version, five numbers; returns the fifth.
    virtual int getVersion(int* a, int* b, int* c, int* d, int* e) = 0;
    virtual ~PIXASettingsInterface();
};

class TEV_IMAGING_API PIXASession : public PIXASettingsInterface, public ImagingServices {
public:
    // The first paging volume is created at exactly temporaryFile; a limit above 0
    // caps it. Throws FileIOException when the volume cannot be created.
    PIXASession(const FileSpecifier& temporaryFile, int64_t pagingLimit);
    // The first paging volume is a file made already under the name temporaryFile.
    PIXASession(const FileSpecifier& temporaryFile, platform::VolumeFile volumeFile);

    bool addPagingVolume(const FileSpecifier& file, int sizeLimit) override;
    void setMemoryLimit(int kilobytes) override;
    int getMemoryLimit() override;
    bool isCompatible(FormatCodecApiVersionInterface* version) override;
    bool registerCodec(ImageFormatCodec* codec) override;
    int codecCount() override;
    ImageFormatCodec* codec(int index) override;
    FindFileInterface* setFindFileInterface(FindFileInterface* finder) override;
    AddPagingVolumeInterface* setAddPagingVolumeCallback(AddPagingVolumeInterface* callback) override;
    ProgressCallbackInterface* setProgressCallback(ProgressCallbackInterface* callback) override;
    void setFileImageMode(int mode) override;
    int fileImageMode() override;
    bool setDirectTileReadsDisabled(bool disabled) override;
    bool directTileReadsAllowed() override;
    bool setKeepReadDescriptors(bool keep) override;
    bool keepReadDescriptors() override;
    void detachFromSourceFile(const Image& image) override;
    int getVersion(int* a, int* b, int* c, int* d, int* e) override;
    ~PIXASession() override;

    // The session of the process, or null.
    static PIXASession* current();

    // Throws SystemException "Invalid Page Volume" when there is none.
    TemporaryFilePagingSystemInterface* pagingSystem() override;
    // The paging systems of images over files, each made on first use; the delay-load
    // one keeps the tiles it reads in pagingSystem() (and throws as it does).
    DelayLoadPageSystem* delayLoadPagingSystem() override;
    DirectReadPagingSystem* directReadPagingSystem() override;
    RunTimeInterface* runTime() override { return m_runTime.get(); }
    JobManager* jobManager() override { return m_jobManager.get(); }
    FindFileInterface* findFileInterface() override { return m_findFile.get(); }
    ProgressCallbackInterface* progressCallback() override { return m_progressCallback; }

    // The codec that reads the file, asked in registration order: first the ordinary
    // codecs (the first answer other than "not this format" wins), then the late probes
    // that find the file readable, then those that know its variant unsupported. The
    // answer of the codec chosen, or the last answer given when none is chosen (codec
    // is then left as it was).
    int findCodec(const FileSpecifier& file, ImageFormatCodec*& codec) override;
    int codecCapacity() const { return m_codecCapacity; }

    // The live-image registry. The image handle registers each image implementation it
    // makes and hands the id to the image; ids of gone images are reused. Images come
    // and go on their owners' threads, any number at once.
    // registerImage and unregisterImage take representations of any kind and keep those
    // that are image implementations.
    void registerImage(ImageRep* rep) override;
    void unregisterImage(ImageRep* rep) override;
    int32_t addImage(ImageImp* image);
    void removeImage(int32_t registration);
    int imageCount();
    // Position 0 is the image registered last; null outside the registry.
    ImageImp* image(int position);

private:
    PIXASession(std::unique_ptr<TemporaryFilePagingSystemInterface> pagingSystem, int64_t pagingLimit);
    void keepTilesResident();

    std::unique_ptr<TemporaryFilePagingSystemInterface> m_pagingSystem;
    // Images over files may be built on several threads at once.
    std::unique_ptr<DelayLoadPageSystem> m_delayLoadPagingSystem;
    std::unique_ptr<DirectReadPagingSystem> m_directReadPagingSystem;
    std::once_flag m_delayLoadOnce;
    std::once_flag m_directReadOnce;
    std::vector<ImageFormatCodec*> m_codecs;  // not owned
    int32_t m_codecCapacity = 0;
    std::unique_ptr<FindFileInterface> m_findFile;
    AddPagingVolumeInterface* m_addVolumeCallback = nullptr;
    ProgressCallbackInterface* m_progressCallback = nullptr;
    std::unique_ptr<RunTimeInterface> m_runTime;
    std::unique_ptr<JobManager> m_jobManager;
    IdRegistry<ImageImp*> m_images;
    // Held only for the registry's own changes and look-ups, never while an image works.
    mutable std::mutex m_imagesMutex;
    int32_t m_fileImageMode = 0;
    bool m_directTileReadsDisabled = false;
    bool m_keepReadDescriptors = true;
    std::unique_ptr<MutexLock> m_lock;
};

// Builds the session on the first call, with its first paging volume, a file named
// "TevImage..." in folder (in the temporary folder when folder is empty or unusable),
// and a memory budget from the available physical memory; later calls return it.
TEV_IMAGING_API PIXASettingsInterface* createSession(const char* folder);
// The session, or null before createSession and after destroySession.
TEV_IMAGING_API PIXASettingsInterface* getSession();
// Builds the session over temporaryFile when there is none; returns the session.
TEV_IMAGING_API PIXASession* createSession(const FileSpecifier& temporaryFile, int64_t pagingLimit);
// Deletes the session; the next createSession builds a new one. Also run when the
// library leaves the process.
TEV_IMAGING_API void destroySession();

}  // namespace Pixa
