#pragma once
// Which file a name led to when an image was read from it, and which contents: the file's
// device and inode (another file renamed over the name is another inode), its size and its
// modification time to the nanosecond (a file copied over it has another time), and its
// change time, which no program sets back: a file rewritten in place to its old size and
// given back its old time (cp -p, a restore) is another to this too.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace enabler {

struct FileIdentity {
    std::string path;
    bool known = false;  // the name led to a file
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    std::int64_t changedSeconds = 0;
    long changedNanoseconds = 0;

    // What the path leads to now, links followed; not known when it leads to nothing. Asked
    // again within one command of the host, the first answer that found a file stands.
    static FileIdentity of(const std::string& path);
    // What the path leads to this moment, for a record of the file just read: what the
    // command looked at before (a file a save of the same command replaced since) is
    // forgotten.
    static FileIdentity recordOf(const std::string& path);
    bool operator==(const FileIdentity& other) const = default;

private:
    static FileIdentity lookAt(const std::string& path);
};

}  // namespace enabler
