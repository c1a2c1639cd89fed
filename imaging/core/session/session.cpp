/*
 * Creates, publishes and tears down the single session that owns the paging systems, job manager,
 * run time and list of live images. An entry point opens the temporary volume, builds the session
 * around it and installs it both as the current session and as the imaging services; later calls
 * return that same object. The temporary paging system and the job manager share one memory budget
 * and point at each other, which dictates the order of teardown. Image bookkeeping has a mutex of
 * its own, separate from the lock that serialises detaching from source files.
 */
#include "imaging/core/session/session.h"

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/image/delay_load_paging_system.h"
#include "imaging/core/image/direct_read_paging_system.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/kernels/processor_features.h"
#include "imaging/core/paging/job_manager.h"
#include "imaging/core/paging/page_file_volume_p.h"
#include "imaging/core/paging/temp_paging_system.h"
#include "imaging/core/services/run_time.h"
#include "imaging/core/values/exceptions.h"
#include "platform/memory.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace Pixa {
namespace {

std::atomic<PIXASession*> g_session{nullptr};

const char kVersionText[] = "2,0,1,1,0510,Pixa,PIXABUILD";
const char kVolumePrefix[] = "TevImage";

// FileIOException codes for the volume failures, by paging code: path not found,
// access denied, write-protected medium, anything else.
int fileIoCode(int pagingCode)
{
    switch (pagingCode) {
    case kPagingPathNotFound: return kFileIOPathNotFound;
    case kPagingAccessDenied: return kFileIOAccessDenied;
    case kPagingWriteProtected: return kFileIOWriteProtected;
    default: return kFileIOOtherFailure;
    }
}

[[noreturn]] void throwUnableToCreate(int pagingCode)
{
    throwPixa<FileIOException>("Unable to create temporary file", fileIoCode(pagingCode));
}

// Paging failures are thrown as pointers, so the handler must take ownership to free the
// exception. It survives until its code has been read, and the caller sees a FileIOException
// instead.
template <class Make>
std::unique_ptr<TemporaryFilePagingSystemInterface> openPagingSystem(Make make)
{
    try {
        return make();
    } catch (TemporaryFilePagingSystemException* e) {
        const PixaExceptionPtr owned(e);
        throwUnableToCreate(errorOf(*e));
    }
}

// The budget tiers by available physical memory in whole megabytes.
int memoryBudgetKilobytes()
{
    // The division drops fractions, so a little over 512 megabytes still counts as 512 and gives
    // 20480, while 513 gives 51200.
    const uint64_t megabytes = platform::memoryStatus().availablePhysical / 1024 / 1024;
    if (megabytes <= 256)
        return 10240;
    if (megabytes <= 512)
        return 20480;
    return 51200;
}

// Ownership moves from the smart pointer to g_session, and destroySession() is what deletes the
// object.
PIXASession* install(std::unique_ptr<PIXASession> session)
{
    g_session.store(session.get());
    installImagingServices(session.get());
    return session.release();
}

// Unloading the library from the process ends the session.
struct SessionUnload {
    // Harmless after an explicit destroySession(), because the pointer is null by then and
    // deleting null does nothing.
    ~SessionUnload() { destroySession(); }
} g_sessionUnload;

}  // namespace

PIXASettingsInterface::~PIXASettingsInterface() = default;

// ---- entry points ----------------------------------------------------------------------

PIXASettingsInterface* createSession(const char* folder)
{
    // With a session already running the folder is ignored and no second volume is created.
    if (PIXASession* session = g_session.load())
        return session;
    platform::VolumeFile file;
    std::string path;
    // Starting with an error sends a null or empty folder straight to the temporary folder below.
    int error = ENOENT;
    if (folder && *folder)
        error = platform::VolumeFile::createUnique(folder, kVolumePrefix, file, path);
    // A folder that was given but cannot be used also ends up here. If this attempt fails too, its
    // error is the one reported, not the first.
    if (error)
        error = platform::VolumeFile::createUnique(platform::temporaryFolder(), kVolumePrefix, file, path);
    if (error)
        throwUnableToCreate(PageFileVolume::errorCode(error));

    // The extra byte is the terminating zero: a path of 20 characters is passed with a length of
    // 21.
    const StringBuffer name(static_cast<int>(path.size() + 1), path.c_str(), StringBuffer::kMultiByte);
    auto session = std::make_unique<PIXASession>(FileSpecifier(name, FileSpecifier::kPath), std::move(file));
    session->setMemoryLimit(memoryBudgetKilobytes());
    session->setKeepReadDescriptors(true);
    return install(std::move(session));
}

PIXASettingsInterface* getSession()
{
    return g_session.load();
}

// Unlike the folder variant, this one leaves the job manager's own memory limit and the descriptor
// setting as constructed.
PIXASession* createSession(const FileSpecifier& temporaryFile, int64_t pagingLimit)
{
    if (PIXASession* session = g_session.load())
        return session;
    return install(std::make_unique<PIXASession>(temporaryFile, pagingLimit));
}

void destroySession()
{
    // The services pointer goes first, so that nobody can fetch a session that is being destroyed.
    // The exchange likewise clears g_session before the destructor starts, which makes a second
    // call a no-op.
    installImagingServices(nullptr);
    delete g_session.exchange(nullptr);
}

PIXASession* PIXASession::current()
{
    return g_session.load();
}

// ---- construction ----------------------------------------------------------------------

PIXASession::PIXASession(const FileSpecifier& temporaryFile, int64_t pagingLimit)
    : PIXASession(openPagingSystem([&] { return std::make_unique<WindowsTempPagingSystem>(temporaryFile); }),
                  pagingLimit)
{
}

PIXASession::PIXASession(const FileSpecifier& temporaryFile, platform::VolumeFile volumeFile)
    : PIXASession(openPagingSystem([&] {
                      return std::make_unique<WindowsTempPagingSystem>(temporaryFile, std::move(volumeFile));
                  }),
                  0)
{
}

// Both public ways of construction end here with an open paging system. A paging limit of 0 or
// less leaves the volume's limit untouched.
PIXASession::PIXASession(std::unique_ptr<TemporaryFilePagingSystemInterface> pagingSystem, int64_t pagingLimit)
    : m_pagingSystem(std::move(pagingSystem)),
      m_runTime(std::make_unique<WindowsRunTime>()),
      m_jobManager(std::make_unique<WindowsJobManager>())
{
    if (pagingLimit > 0)
        m_pagingSystem->setVolumeSizeLimit(0, pagingLimit);
    m_lock.reset(m_runTime->createMutexLock());
    // createMutexLock() reports lack of memory as null, which has to become an exception before
    // the lock is used.
    if (!m_lock)
        throw std::bad_alloc();
    detectProcessorFeatures();
    keepTilesResident();
}

// Tiles that contexts fetch and store one by one stay in memory, so that a tile visited
// again costs no volume transfer: in the same budget as the jobs' bands, which hold what
// the bands leave and give it back when a job wants it.
void PIXASession::keepTilesResident()
{
    // Other kinds of paging system have no resident tiles to configure and are left alone.
    auto* temporary = dynamic_cast<WindowsTempPagingSystem*>(m_pagingSystem.get());
    if (!temporary)
        return;
    if (auto* manager = dynamic_cast<WindowsJobManager*>(m_jobManager.get())) {
        manager->shareBudget(temporary);
        // The callback holds a plain pointer to the job manager, so the manager must outlive the
        // temporary paging system.
        temporary->setResidentRoom([manager] { return manager->bytesLeftToShare(); });
    }
    // Kilobytes become bytes, widened first: 2097152 kilobytes is 2147483648 bytes, one more than
    // a 32-bit int can hold.
    temporary->setResidentLimit(int64_t(m_jobManager->getMemoryLimit()) * 1024);
}

PIXASession::~PIXASession()
{
    // The manager outlives the paging system below, so its pointer to that system is cut before
    // anything is destroyed. The system in turn goes before the manager, because its room callback
    // calls into it.
    if (auto* manager = dynamic_cast<WindowsJobManager*>(m_jobManager.get()))
        manager->shareBudget(nullptr);
    // The file-backed paging systems keep tiles in the temporary one: they go first.
    m_delayLoadPagingSystem.reset();
    m_directReadPagingSystem.reset();
    m_pagingSystem.reset();
    m_findFile.reset();
    m_runTime.reset();
    m_jobManager.reset();
    m_lock.reset();
}

// ---- settings --------------------------------------------------------------------------

bool PIXASession::addPagingVolume(const FileSpecifier& file, int sizeLimit)
{
    int volumeCount = 0;
    return pagingSystem()->addVolume(file, sizeLimit, volumeCount);
}

void PIXASession::setMemoryLimit(int kilobytes)
{
    m_jobManager->setMemoryLimit(kilobytes);
    // The resident tiles keep a limit of their own, so a new budget must be passed on to them as
    // well.
    keepTilesResident();
}

int PIXASession::getMemoryLimit()
{
    return m_jobManager->getMemoryLimit();
}

// The session owns the finder it is given. The previous one is released, not deleted, so the
// caller becomes responsible for it; null simply clears the setting.
FindFileInterface* PIXASession::setFindFileInterface(FindFileInterface* finder)
{
    FindFileInterface* previous = m_findFile.release();
    m_findFile.reset(finder);
    return previous;
}

AddPagingVolumeInterface* PIXASession::setAddPagingVolumeCallback(AddPagingVolumeInterface* callback)
{
    // This comes first because pagingSystem() may throw, and then the remembered callback stays as
    // it was. The session only swaps this pointer and does not delete the callback.
    pagingSystem()->setAddPagingVolumeCallback(callback);
    return std::exchange(m_addVolumeCallback, callback);
}

ProgressCallbackInterface* PIXASession::setProgressCallback(ProgressCallbackInterface* callback)
{
    return std::exchange(m_progressCallback, callback);
}

void PIXASession::setFileImageMode(int mode)
{
    // Held across both the test and the assignment, so no image can register between them and be
    // loaded under the old mode.
    std::lock_guard images(m_imagesMutex);
    if (m_images.count() > 0)
        throwPixa<PIXASettingsException>("Must be called before loading any images", kSettingsImagesLoaded);
    m_fileImageMode = mode;
}

int PIXASession::fileImageMode()
{
    return m_fileImageMode;
}

// Returns the value just set, not the previous one as the callback setters do.
bool PIXASession::setDirectTileReadsDisabled(bool disabled)
{
    m_directTileReadsDisabled = disabled;
    return disabled;
}

bool PIXASession::directTileReadsAllowed()
{
    return !m_directTileReadsDisabled;
}

bool PIXASession::setKeepReadDescriptors(bool keep)
{
    m_keepReadDescriptors = keep;
    return keep;
}

bool PIXASession::keepReadDescriptors()
{
    return m_keepReadDescriptors;
}

// Images sharing the storage share tiles too: they all leave the file together.
void PIXASession::detachFromSourceFile(const Image& image)
{
    auto* tiled = dynamic_cast<TiledImage*>(Image::rep(image));
    if (!tiled)
        return;
    // Detaches run one at a time. This lock is taken before m_imagesMutex, and code that needs
    // both must keep that order to avoid a deadlock.
    std::lock_guard guard(*m_lock);
    PagingSystemInterface* system = nullptr;
    PageHandle handle = 0;
    tiled->storage(system, handle);
    // Gathered first: moving the tiles waits for tile locks and reports progress, and
    // meanwhile other threads must stay free to make and drop images.
    std::vector<TiledImage*> sharing;
    {
        std::lock_guard images(m_imagesMutex);
        for (int i = 0; i < m_images.count(); ++i) {
            auto* other = dynamic_cast<TiledImage*>(*m_images.at(i));
            PagingSystemInterface* otherSystem = nullptr;
            PageHandle otherHandle = 0;
            if (other)
                other->storage(otherSystem, otherHandle);
            // Both parts must match: handle 7 in one paging system is not the same storage as
            // handle 7 in another.
            if (other && otherSystem == system && otherHandle == handle)
                sharing.push_back(other);
        }
    }
    for (TiledImage* other : sharing)
        other->detachFromSource();
}

// Reads the first five numbers of the version text, giving 2, 0, 1, 1 and 510, and also returns
// the last. All five pointers are written, so none may be null.
int PIXASession::getVersion(int* a, int* b, int* c, int* d, int* e)
{
    int* fields[] = {a, b, c, d, e};
    const char* text = kVersionText;
    for (int* field : fields) {
        char* end = nullptr;
        *field = static_cast<int>(std::strtol(text, &end, 10));
        // Stepping over the comma puts the next round on a digit; strtol would stop at the comma
        // and yield 0.
        text = *end == ',' ? end + 1 : end;
    }
    return *e;
}

TemporaryFilePagingSystemInterface* PIXASession::pagingSystem()
{
    if (!m_pagingSystem)
        throwPixa<SystemException>("Invalid Page Volume", kSystemInvalidPageVolume);
    return m_pagingSystem.get();
}

DelayLoadPageSystem* PIXASession::delayLoadPagingSystem()
{
    TemporaryFilePagingSystemInterface* backing = pagingSystem();
    // Built on first use, and once only even when several threads ask together. If construction
    // throws, the next caller tries again. The new system keeps tiles in the backing one, which
    // therefore has to exist first.
    std::call_once(m_delayLoadOnce,
                   [&] { m_delayLoadPagingSystem = std::make_unique<DelayLoadPageSystem>(backing); });
    return m_delayLoadPagingSystem.get();
}

DirectReadPagingSystem* PIXASession::directReadPagingSystem()
{
    std::call_once(m_directReadOnce, [&] { m_directReadPagingSystem = std::make_unique<DirectReadPagingSystem>(); });
    return m_directReadPagingSystem.get();
}

// ---- live images -----------------------------------------------------------------------

void PIXASession::registerImage(ImageRep* rep)
{
    // Only ImageImp objects enter the list; other representations are ignored and so do not block
    // setFileImageMode(). The registration is stored in the image, where unregisterImage() finds
    // it again.
    if (auto* image = dynamic_cast<ImageImp*>(rep))
        image->setSessionRegistration(addImage(image));
}

void PIXASession::unregisterImage(ImageRep* rep)
{
    if (auto* image = dynamic_cast<ImageImp*>(rep))
        removeImage(image->sessionRegistration());
}

int32_t PIXASession::addImage(ImageImp* image)
{
    std::lock_guard images(m_imagesMutex);
    return m_images.add(image);
}

void PIXASession::removeImage(int32_t registration)
{
    std::lock_guard images(m_imagesMutex);
    m_images.remove(registration);
}

int PIXASession::imageCount()
{
    std::lock_guard images(m_imagesMutex);
    return m_images.count();
}

// Positions run from 0 to imageCount() - 1. The mutex covers only the lookup: it does not keep the
// image alive, and positions may shift once other threads add or remove images.
ImageImp* PIXASession::image(int position)
{
    std::lock_guard images(m_imagesMutex);
    ImageImp** entry = m_images.at(position);
    return entry ? *entry : nullptr;
}

}  // namespace Pixa
