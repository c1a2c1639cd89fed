#pragma once
// Image lock files: a file beside the image (or in a lock directory) named like the image
// with the extension "l_k", holding the claiming user's logon name and a NUL byte. Every
// program that shares images honours them, so the name and the content are a contract.
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "hostext/export.h"
#include "hostext/framework/vexi/vexi.h"
#include "strings/vexi_rm_cstring.h"

// What a definition keeps while it holds a lock. The file handle is -1 when the last
// attempt failed, 0 when no descriptor is held, else the lock file's descriptor (still
// open in mode 2, only a marker in mode 1).
class VEXI_IB_API VexiFileLockHandle {
public:
    VexiFileLockHandle() = default;

    bool isValid() const { return m_mode == Vexi::kNoFileLock || m_fileHandle != -1; }
    VexiRmCString name() const { return m_name; }
    Vexi::FileLockMode lockMode() const { return m_mode; }
    void setLockMode(Vexi::FileLockMode mode) { m_mode = mode; }
    int fileHandle() const { return m_fileHandle; }

private:
    friend class VexiFileLock;
    void setName(const char* name) { m_name = name; }
    void setFileHandle(int handle) { m_fileHandle = handle; }

    VexiRmCString m_name;
    Vexi::FileLockMode m_mode = Vexi::kNoFileLock;
    int m_fileHandle = -1;
};

class DrDbDatabase;

class VEXI_IB_API VexiFileLock {
public:
    enum Status : int {
        kLocked = 0,               // or nothing to lock
        kCannotCreate = 2,         // for another reason than an existing lock
        kCannotWriteName = 5,      // the lock file was deleted again
        kLockerUnknown = 20,       // an empty name in the file, or no user name here
        kLockedByCurrentUser = 21,
        kInvalidMode = 112,
        kLockedByOtherUser = 246,
    };

    static const char* const kLockFileExtenstion;
    static constexpr int kNumRetries = 10;
    // What the original read of the locker's name took; names are read to their NUL now
    // (at most kLockerNameCapacity bytes), so a long user name still knows its own lock.
    static constexpr int kLockerNameLength = 20;
    static constexpr int kLockerNameCapacity = 257;
    static constexpr int kFileExist = 0;

    VexiFileLock();
    explicit VexiFileLock(const char* fileName);
    // With the lock handle the definition's implementation keeps (empty when it has none)
    // and the definition's active file name, or the name given.
    explicit VexiFileLock(DrDbObjectId imageDefId);
    VexiFileLock(DrDbObjectId imageDefId, const char* fileName);
    // The destructor releases nothing: a held lock lives on in the caller's handle.
    ~VexiFileLock() = default;

    DrDbObjectId imageDefId() const { return m_imageDefId; }
    VexErrorCode setImageDefId(DrDbObjectId id);
    VexiRmCString fileName() const { return m_fileName; }
    VexErrorCode setFileName(const char* name);
    VexiRmCString lockDirectory() const { return m_lockDirectory; }
    VexErrorCode setLockDirectory(const char* directory);
    VexiFileLockHandle lockHandle() const { return m_handle; }
    VexErrorCode setLockHandle(const VexiFileLockHandle& handle);

    VexiRmCString generateLockFileName() const;
    Status lock(Vexi::FileLockMode mode, VexiFileLockHandle& handle, bool notify);
    void unlock(VexiFileLockHandle& handle);
    // Releases the lock the definition's handle names; the handle it keeps is unchanged.
    void unlock();
    VexiRmCString lockedBy() const;
    // The definitions of the open drawings that use this object's image file, the given
    // one counted; the last valid handle among the others is copied into handle.
    int defsPerFileLock(DrDbObjectId imageDefId, VexiFileLockHandle& handle);

private:
    Status lockSemaphore(const char* lockDirectory, const char* imageFileName, Vexi::FileLockMode mode);
    Status updateLock(Vexi::FileLockMode mode, VexiFileLockHandle& handle);
    static VexiRmCString queryLocker(const char* lockFilePath);
    static VexiRmCString machineName();
    static void sleep(int seconds);
    void setLockRetries(int attempts, int seconds);
    int findLockHandle(DrDbObjectId imageDefId, VexiFileLockHandle& handle);
    int countFileNameOccurence(DrArray<DrDbObjectId>& ids, DrDbObjectId imageDefId, VexiFileLockHandle& handle);
    static void scanDatabaseForDefs(DrDbDatabase* database, DrArray<DrDbObjectId>& ids);

    DrDbObjectId m_imageDefId;
    int m_retryDelay = 1;
    int m_attempts = kNumRetries;
    VexiRmCString m_fileName;
    VexiRmCString m_lockDirectory;
    VexiFileLockHandle m_handle;
};
