#pragma once
// Image lock files: the results of a lock attempt, which the notification bus reports.
#include "hostext/export.h"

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
};
