/*
 * Claims an image file for one user by creating a lock file that holds the user's name, and finds
 * out who has it when that fails. lock() drives the work: lockSemaphore builds the path and tries
 * to create the file, and updateLock deletes and recreates one that already names this user. Each
 * attempt leaves its path, mode and descriptor in m_handle, from where lock() copies them to the
 * caller's handle, which unlock() later needs to remove the file. A separate path counts the
 * definitions in the open drawings that share the image file.
 */
#include "hostext/raster/objects/file_lock.h"

#include "host/drdb/database.h"
#include "host/drdb/symbol_tables.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/app/hooks.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/bus/base_reactor_manager.h"
#include "hostext/framework/utils/open_object_p.h"
#include "hostext/framework/utils/sentinel.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "hostext/raster/objects/locker_name_p.h"
#include "kernel/draw/error_code.h"
#include "platform/shared_open.h"
#include "platform/user.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <strings.h>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

const char* const VexiFileLock::kLockFileExtenstion = "l_k";

namespace {

// Receives the length of each wait while it is set. The vector belongs to whoever passed it to
// traceLockWaits and must outlive its use here; passing null ends the trace.
std::vector<int>* g_lockWaitTrace = nullptr;

// Read and write for owner, group and others, 0666: other users must be able to read the file to
// learn whose lock it is.
constexpr mode_t kReadWrite = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// The folder part of a path with its separator, as the original path splitter gives it.
std::string_view folderOf(std::string_view path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}

// The base name: after the folder, up to the last dot.
std::string_view baseNameOf(std::string_view path)
{
    // The folder goes first, so a dot in a folder name is not taken for the extension: "/a.b/plan"
    // gives "plan", and "plan.v2.tif" gives "plan.v2".
    std::string_view name = path.substr(folderOf(path).size());
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool exists(const char* path) { return ::access(path, VexiFileLock::kFileExist) == 0; }

}  // namespace

// Cuts at the first NUL, or at size when there is none, then drops trailing white space: "ann
// \0xyz" gives "ann". A name of blanks alone becomes empty, which lockSemaphore reports as
// kLockerUnknown.
std::string vexiLockerNameFrom(const char* bytes, size_t size)
{
    const char* end = static_cast<const char*>(std::memchr(bytes, '\0', size));
    std::string name(bytes, end ? end : bytes + size);
    const size_t last = name.find_last_not_of(" \t\n\v\f\r");
    name.resize(last == std::string::npos ? 0 : last + 1);
    return name;
}

VexiFileLock::VexiFileLock() = default;

VexiFileLock::VexiFileLock(const char* fileName) : m_fileName(fileName) {}

// The handle and name are copied so that the definition can be closed at once. If it cannot be
// opened the file name stays empty, and lock() then reports kLocked without making a file.
VexiFileLock::VexiFileLock(DrDbObjectId imageDefId) : m_imageDefId(imageDefId)
{
    VexiUtils* utils = VexiUtils::instance();
    if (VexiImpRasterImageDef* imp = utils ? utils->openVexiImpRasterImageDef(imageDefId, DrDb::kForRead, true) : nullptr) {
        m_handle = *imp->lockHandle();
        m_fileName = imp->activeFileName();
        imp->close();
    }
}

VexiFileLock::VexiFileLock(DrDbObjectId imageDefId, const char* fileName)
    : m_imageDefId(imageDefId), m_fileName(fileName)
{
    VexiUtils* utils = VexiUtils::instance();
    if (VexiImpRasterImageDef* imp = utils ? utils->openVexiImpRasterImageDef(imageDefId, DrDb::kForRead, true) : nullptr) {
        m_handle = *imp->lockHandle();
        imp->close();
    }
}

VexErrorCode VexiFileLock::setImageDefId(DrDbObjectId id)
{
    m_imageDefId = id;
    return eOk;
}

VexErrorCode VexiFileLock::setFileName(const char* name)
{
    m_fileName = name;
    return eOk;
}

VexErrorCode VexiFileLock::setLockDirectory(const char* directory)
{
    m_lockDirectory = directory;
    return eOk;
}

VexErrorCode VexiFileLock::setLockHandle(const VexiFileLockHandle& handle)
{
    m_handle = handle;
    return eOk;
}

// With no lock directory, "/img/plan.v2.tif" gives "/img/plan.v2.l_k". The image's extension is
// dropped, so "plan.tif" and "plan.png" in one folder share a lock file.
VexiRmCString VexiFileLock::generateLockFileName() const
{
    const std::string_view image(m_fileName, m_fileName.GetLength());
    // The lock directory goes through folderOf too and must end in a separator: "/srv/locks/"
    // stays whole, but "/srv/locks" is cut to "/srv/".
    const std::string_view folder =
        m_lockDirectory.IsEmpty() ? folderOf(image)
                                  : folderOf(std::string_view(m_lockDirectory, m_lockDirectory.GetLength()));
    std::string name(folder);
    name += baseNameOf(image);
    name += '.';
    name += kLockFileExtenstion;
    return VexiRmCString(name.c_str());
}

// Opens the lock file up to m_attempts times; only a marker lock held by another user leads to
// another try. The path and mode go into m_handle before the first try, so lockedBy() can read the
// other user's name after a failure.
VexiFileLock::Status VexiFileLock::lockSemaphore(const char* lockDirectory, const char* imageFileName,
                                                 Vexi::FileLockMode mode)
{
    VexiFileLock naming(imageFileName);
    naming.setLockDirectory(lockDirectory);
    const VexiRmCString path = naming.generateLockFileName();
    m_handle.setName(path);
    m_handle.setLockMode(mode);
    if (m_attempts == 0)
        return kLockedByOtherUser;
    const VexiRmCString user = machineName();
    for (int attempt = 0; attempt < m_attempts; ++attempt) {
        int flags = O_RDWR | O_CREAT;
        switch (mode) {
        case Vexi::kNoFileLock:
            m_handle.setFileHandle(0);
            return kLocked;
        case Vexi::kMarkerFileLock:
            // O_EXCL makes the open fail when the file exists, so in marker mode the file's
            // presence is the lock. Held mode leaves it out, and an existing file does not by
            // itself fail the open.
            flags |= O_EXCL;
            break;
        case Vexi::kHeldFileLock:
            break;
        default:
            return kInvalidMode;
        }
        const int fd = platform::openDenyWriters(path, flags, kReadWrite);
        // Saved at once, because queryLocker's own calls can overwrite errno before it is tested
        // below.
        const int openError = errno;
        m_handle.setFileHandle(fd);
        if (fd >= 0) {
            // The extra byte is the NUL that ends the name for readers. Without a user name the
            // file stays empty, and whoever meets it gets kLockerUnknown.
            if (!user.IsEmpty() && platform::writeFile(fd, static_cast<const char*>(user), user.GetLength() + 1) < 0) {
                ::close(fd);
                ::unlink(path);
                // The descriptor is gone: the handle must not pass for a held lock.
                m_handle.setFileHandle(-1);
                return kCannotWriteName;
            }
            ::close(fd);
            // Held mode opens the file again and keeps the new descriptor until unlock(). In
            // marker mode m_handle keeps only the number of the closed descriptor, as a sign that
            // there is a lock to remove.
            if (mode == Vexi::kHeldFileLock)
                m_handle.setFileHandle(platform::openDenyWriters(path, O_RDWR | O_CREAT, kReadWrite));
            return kLocked;
        }
        // The name in the file is judged before the error code. A file that cannot be opened also
        // gives an empty name.
        const VexiRmCString locker = queryLocker(path);
        if (locker.IsEmpty() || user.IsEmpty())
            return kLockerUnknown;
        if (locker.Compare(user) == 0)
            return kLockedByCurrentUser;
        // The other user may release the lock during the wait, and the next open then succeeds.
        // The wait also follows the last try, so two attempts with a delay of 1 wait twice.
        if (mode == Vexi::kMarkerFileLock && openError == EEXIST) {
            sleep(m_retryDelay);
            continue;
        }
        // Access denied or "exists" with the file in place means another user's lock, reported
        // below without a retry; a different error is kCannotCreate.
        if ((openError == EACCES || openError == EEXIST) && exists(path))
            break;
        return kCannotCreate;
    }
    return kLockedByOtherUser;
}

VexiFileLock::Status VexiFileLock::lock(Vexi::FileLockMode mode, VexiFileLockHandle& handle, bool notify)
{
    handle.setLockMode(mode);
    Status result = kLocked;
    // Nothing to lock counts as success. The 0 in the handle makes a later unlock() do nothing.
    if (mode == Vexi::kNoFileLock || m_fileName.IsEmpty()) {
        handle.setFileHandle(0);
    } else {
        // Replaces the default of 10 attempts with two, one second apart, and also governs the
        // attempts updateLock makes.
        setLockRetries(2, 1);
        result = lockSemaphore(m_lockDirectory, m_fileName, mode);
        // A lock file already naming this user (left by an earlier run, or made for
        // another drawing of the same user) is taken over: the failed open left no
        // descriptor, so it is always renewed.
        if (result == kLockedByCurrentUser) {
            result = updateLock(mode, handle);
            if (result == kLocked)
                handle = m_handle;
        } else {
            // Copied after a failure too: a failed open leaves -1 in it, so isValid() tells the
            // caller that no lock is held.
            handle = m_handle;
        }
    }
    if (notify) {
        // lockedBy() reads the file again through the path in m_handle, so after a refusal the
        // reactors get the other user's name.
        if (VexiBaseReactorManager* bus = VexiBaseReactorManager::instance())
            bus->imageFileLockStatus(m_fileName, lockedBy(), result);
    }
    return result;
}

// The old file must go first, or O_EXCL would fail on it again in marker mode. Another program may
// create the file in between, so the new result counts, not the earlier one.
VexiFileLock::Status VexiFileLock::updateLock(Vexi::FileLockMode mode, VexiFileLockHandle&)
{
    ::unlink(generateLockFileName());
    return lockSemaphore(m_lockDirectory, m_fileName, mode);
}

void VexiFileLock::unlock(VexiFileLockHandle& handle)
{
    // A handle holding no descriptor (0: never locked, or unlocked already) names a file
    // that may be another user's lock by now; it is left alone.
    if (!handle.isValid() || handle.lockMode() == Vexi::kNoFileLock || handle.fileHandle() <= 0)
        return;
    // Only held mode has an open descriptor. In marker mode the number was closed long ago and may
    // by now belong to an unrelated file, so it must not be closed here.
    if (handle.lockMode() == Vexi::kHeldFileLock)
        ::close(handle.fileHandle());
    ::unlink(handle.name());
    // A second unlock with the same handle now returns early and cannot delete a lock made since.
    handle.setFileHandle(0);
}

void VexiFileLock::unlock()
{
    VexiUtils* utils = VexiUtils::instance();
    VexiImpRasterImageDef* imp = utils ? utils->openVexiImpRasterImageDef(m_imageDefId, DrDb::kForRead, false) : nullptr;
    if (!imp)
        return;
    VexiFileLockHandle handle = *imp->lockHandle();
    unlock(handle);
    imp->close();
}

int VexiFileLock::defsPerFileLock(DrDbObjectId imageDefId, VexiFileLockHandle& handle)
{
    return findLockHandle(imageDefId, handle);
}

int VexiFileLock::findLockHandle(DrDbObjectId imageDefId, VexiFileLockHandle& handle)
{
    // Starts at 1 for the given definition, which is taken out of each list below so that it is
    // not counted twice. Two other users of the file make 3.
    int count = 1;
    VexiHostApplicationServices* services = VexiHostApplicationServices::service();
    if (!services)
        return count;
    DrArray<DrDbDatabase*> databases;
    services->getDatabaseArray(databases);
    for (int i = 0; i < databases.length(); ++i) {
        DrArray<DrDbObjectId> ids;
        scanDatabaseForDefs(databases[i], ids);
        ids.remove(imageDefId);
        count += countFileNameOccurence(ids, imageDefId, handle);
    }
    return count;
}

int VexiFileLock::countFileNameOccurence(DrArray<DrDbObjectId>& ids, DrDbObjectId, VexiFileLockHandle& handle)
{
    int count = 0;
    for (int i = 0; i < ids.length(); ++i) {
        auto* definition = hostext::openObjectAs<DrDbRasterImageDef>(ids[i], DrDb::kForRead, false);
        if (!definition)
            continue;
        const char* active = definition->activeFileName();
        // Case is ignored, so "Plan.TIF" and "plan.tif" count as one file.
        if (active && ::strcasecmp(active, m_fileName) == 0) {
            ++count;
            if (auto* imp = VexiUtils::getVexiImpRasterImageDef(definition))
                if (imp->lockHandle()->isValid())
                    handle = *imp->lockHandle();
        }
        definition->close();
    }
    return count;
}

// Gathers ids from two places: the sentinel's list for the drawing itself, and the image
// dictionary of each external reference found in its block table.
void VexiFileLock::scanDatabaseForDefs(DrDbDatabase* database, DrArray<DrDbObjectId>& ids)
{
    VexiHostApplicationServices* services = VexiHostApplicationServices::service();
    if (!database || !services)
        return;
    if (VexiSentinel* sentinel = services->getSentinel(database))
        ids.append(sentinel->objects(DrDbRasterImageDef::desc()));
    DrDbBlockTable* blocks = nullptr;
    if (database->getSymbolTable(blocks, DrDb::kForRead) != Drft::eOk)
        return;
    DrDbSymbolTableIterator* iterator = nullptr;
    if (blocks->newIterator(iterator) == Drft::eOk) {
        // The iterator is this function's to delete; it goes at the end of this block, before the
        // table is closed.
        std::unique_ptr<DrDbSymbolTableIterator> owned(iterator);
        for (; !iterator->done(); iterator->step()) {
            DrDbSymbolTableRecord* record = nullptr;
            if (iterator->getRecord(record, DrDb::kForRead) != Drft::eOk)
                continue;
            auto* block = dynamic_cast<DrDbBlockTableRecord*>(record);
            // Taken while the record is open; a block without an external database gives null and
            // is passed over.
            DrDbDatabase* xref = block && block->isFromExternalReference() ? block->xrefDatabase() : nullptr;
            record->close();
            if (xref)
                services->traverseDictionaryFor(DrDbRasterImageDef::desc(), DrDbRasterImageDef::imageDictionary(xref),
                                                ids);
        }
    }
    blocks->close();
}

VexiRmCString VexiFileLock::lockedBy() const { return queryLocker(m_handle.name()); }

VexiRmCString VexiFileLock::queryLocker(const char* lockFilePath)
{
    const int fd = ::open(lockFilePath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return VexiRmCString();
    char bytes[kLockerNameCapacity];
    size_t size = 0;
    // A read may return fewer bytes than asked for, so it repeats until the end of the file, an
    // error or a full buffer. An interrupted read is tried again.
    while (size < sizeof bytes) {
        const ssize_t got = ::read(fd, bytes + size, sizeof bytes - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += static_cast<size_t>(got);
    }
    ::close(fd);
    return VexiRmCString(vexiLockerNameFrom(bytes, size).c_str());
}

// Gives the logon name of the current user, not the computer's name; lockSemaphore writes it and
// compares it with the name in a lock file. Empty when the system gives none.
VexiRmCString VexiFileLock::machineName()
{
    char name[UNLEN + 1];
    DWORD size = sizeof name;
    if (!GetUserNameA(name, &size))
        return VexiRmCString();
    return VexiRmCString(name);
}

void VexiFileLock::sleep(int seconds)
{
    // Waits for the calendar second to advance, as every program sharing these locks does;
    // the short naps only spare the processor.
    if (g_lockWaitTrace)
        g_lockWaitTrace->push_back(seconds);
    // Whole seconds are compared, so the real wait can be shorter: a wait of 1 begun at 10.9 ends
    // at 11.0.
    const std::time_t until = std::time(nullptr) + seconds;
    while (std::time(nullptr) < until)
        ::usleep(20000);
}

void hostext::traceLockWaits(std::vector<int>* waits) { g_lockWaitTrace = waits; }

// The first number is the total of tries, not of repeats after the first.
void VexiFileLock::setLockRetries(int attempts, int seconds)
{
    m_attempts = attempts;
    m_retryDelay = seconds;
}
