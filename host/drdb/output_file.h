#pragma once
// How the host and its program replace a file they write (drawings, exchange text,
// pictures): only a regular file or a new name, never a device, pipe or folder; a link to a
// regular file is written through to that file; a file replaced keeps its mode and owner;
// a file the user may not write stays as it is. The new contents go to a partial file of
// our own beside the target, renamed over it once complete, so a failed or killed write
// leaves the old file whole. A write removes only what it made itself: a partial file a
// killed writer left stays, as nothing tells it apart from a file of the user's.
#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <functional>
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
    dev_t device = 0;  // which file it is
    ino_t inode = 0;
};
DRDB_API OutputTarget outputTarget(const std::string& name);

// The name, mkstemp's X's in place of its unique part, of a partial file or folder beside
// the path: hidden, and short, so that it fits beside any name the folder takes.
DRDB_API std::string partialPattern(const std::string& beside);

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

// What a power cut may not take back: the file's data, or the names in the folder that
// holds the path, on disk. Empty, or why not.
DRDB_API std::string syncFile(const std::string& path);
DRDB_API std::string syncFolderOf(const std::string& path);

// While it lives, the regular file at the name (or the one its link names) is locked for
// the writers of that file, who take turns: one replaced while we waited for it is locked in
// turn. Nothing is locked when no file is there yet, and where the file system keeps no
// locks the write goes on without. A write of the name on this thread, while the lock
// lives, goes to the very file that was locked or fails: a link swapped in for the name
// cannot lead it to another file.
class DRDB_API FileLock {
public:
    enum class State { locked, unlocked, timedOut };
    // Waits at most patience for another writer's lock; waiting hears once that the lock was
    // not free, and the process id of its holder (0 when it cannot be learnt).
    FileLock(const std::string& name, std::chrono::milliseconds patience,
             const std::function<void(pid_t holder)>& waiting = {});
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    State state() const { return state_; }
    // Who held the lock when the wait gave up (0 when unknown).
    pid_t holder() const { return holder_; }

private:
    int fd_ = -1;
    State state_ = State::unlocked;
    pid_t holder_ = 0;
    bool turn_ = false;  // whether the file's identity was kept for this thread's writes
};

// Why the last drawing or exchange file write of this thread failed, once: the text is
// cleared as it is taken, and by the next write.
DRDB_API std::string takeWriteFailure();

// The file the last write of this thread put in place, as it stood once whole: which file
// it is, its size, when its contents were last changed and when the file was (the change
// time, which no program sets back: a copy in place that keeps size and time changes it).
// Whoever writes the name after it makes another file, or changes these.
struct WrittenFile {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
};
DRDB_API WrittenFile lastWrittenFile();

}  // namespace drdb
