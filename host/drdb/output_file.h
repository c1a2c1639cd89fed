#pragma once
// How the host and its program replace a file they write (drawings, exchange text,
// pictures): only a regular file or a new name, never a device, pipe or folder; a link to a
// regular file is written through to that file; a file replaced keeps its mode and owner;
// a file the user may not write stays as it is. The new contents go to a partial file of
// our own beside the target, renamed over it once complete, so a failed or killed write
// leaves the old file whole. A partial file stays locked while its writer lives: one left
// by a writer that died is removed by the next write of the same target.
#include <sys/types.h>

#include <string>

#include "host/base/export.h"

namespace drdb {

// Where a write of a name lands: the name itself, or the regular file a link names.
struct OutputTarget {
    std::string path;     // the file replaced or made
    std::string refusal;  // why the name may not be written; empty when it may
    bool exists = false;
    mode_t mode = 0;  // the existing file's permissions, owner and group
    uid_t owner = 0;
    gid_t group = 0;
};
DRDB_API OutputTarget outputTarget(const std::string& name);

// The partial files of a target are named "<target>.partial-" and six letters or digits.
DRDB_API bool isPartialOf(const std::string& entry, const std::string& targetBase);

// One write of a target through a partial file. Each step answers an error text, empty when
// it went well; a write not committed is removed.
class DRDB_API PartialOutput {
public:
    PartialOutput() = default;
    PartialOutput(const PartialOutput&) = delete;
    PartialOutput& operator=(const PartialOutput&) = delete;
    ~PartialOutput();

    std::string open(const std::string& name);
    // The partial file's descriptor, -1 when none is open; the object keeps it.
    int fd() const { return fd_; }
    // Writes all of the bytes, going on after interrupted writes.
    std::string write(const void* data, size_t size);
    // The partial file flushed to disk with the target's permissions, owner and group as far
    // as we may give them (the user's default for a new file), then renamed over the target.
    std::string commit();
    void abandon();

private:
    std::string failure(const std::string& reason);

    OutputTarget target_;
    std::string partial_;
    int fd_ = -1;
};

// Moves a complete file of ours to a name no file has, never over one: empty when it went,
// else why not, with taken set when the name was another's (another may be tried).
DRDB_API std::string moveToNewName(const std::string& from, const std::string& to, bool& taken);

// While it lives, the regular file at the name (or the one its link names) is locked for
// the writers of that file, who take turns: one replaced while we waited for it is locked in
// turn. Nothing is locked when no file is there yet.
class DRDB_API FileLock {
public:
    explicit FileLock(const std::string& name);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// Why the last drawing or exchange file write of this thread failed, once: the text is
// cleared as it is taken, and by the next write.
DRDB_API std::string takeWriteFailure();

}  // namespace drdb
