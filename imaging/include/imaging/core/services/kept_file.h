#pragma once
// The file a read descriptor first read, kept for every read after it: the descriptor, its
// copies, the images built over it and their paging systems all open the file again by its
// name, and a name may lead to another file by then (renamed over, deleted, copied onto).
//
// A kept file holds one open descriptor of the file, shared by every reader of it, while the
// process has descriptors to spare: a file renamed over or deleted is still read through it
// as it was. It always knows what the file was (device, inode, size, modification and change
// times), and a reader of it gets nothing from a file that is not that one any more: not
// through the descriptor once the file was changed in place, and not by the name, where the
// descriptor was let go or could not be had, once the name leads to another file.

#include "imaging/core/export.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Pixa {

class TEV_IMAGING_API KeptFile {
public:
    // An open descriptor, closed when its last holder lets it go.
    class TEV_IMAGING_API Descriptor {
    public:
        explicit Descriptor(int fd, bool counted = false) : m_fd(fd), m_counted(counted) {}
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();
        int fd() const { return m_fd; }

    private:
        int m_fd;
        bool m_counted;  // one of the kept files' own, within their budget
    };

    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modified = 0;  // nanoseconds
        std::int64_t changed = 0;   // nanoseconds, the file's change time
        bool operator==(const Identity& other) const = default;
    };

    // The regular file path leads to now, opened; null when it leads to none.
    static std::shared_ptr<KeptFile> open(const std::string& path);
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    const std::string& path() const { return m_path; }
    const Identity& identity() const { return m_identity; }

    // A descriptor of the file as it was first read: the kept one, else one opened by the
    // name when the name still leads to that file. Null when the file is not to be had.
    std::shared_ptr<Descriptor> reopen() const;
    // Whether the file as it was first read is still to be had (reopen would give it).
    bool unchanged() const;
    // Whether the kept descriptor is still held.
    bool holdsDescriptor() const;
    // The reads need the file no more (its pixels are all in memory): the kept descriptor
    // goes, once every reader that shares it has let it go too.
    void release();

    // The kept file that openings of path on this thread read while a Reading of it lives;
    // null for any other path, or with none.
    static const KeptFile* readingNow(const std::string& path);
    class TEV_IMAGING_API Reading {
    public:
        explicit Reading(const KeptFile* file);
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        ~Reading();

    private:
        const KeptFile* m_previous;
    };

    // The descriptors the kept files of the process hold now, and the most they may hold:
    // a part of the process's limit of open descriptors, the rest left to everything else.
    static int descriptorsHeld();
    static int descriptorBudget();

private:
    KeptFile(std::string path, const Identity& identity, std::shared_ptr<Descriptor> descriptor);

    std::string m_path;
    Identity m_identity;
    mutable std::mutex m_lock;
    std::shared_ptr<Descriptor> m_descriptor;
};

}  // namespace Pixa
