#include "host/drdb/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/drdb/database_p.h"
#include "host/drdb/drawing_file_p.h"

namespace drdb {

namespace {

constexpr char kPartialMark[] = ".partial-";
constexpr size_t kPartialMarkLength = sizeof kPartialMark - 1;
constexpr size_t kUniqueLength = 6;  // what mkstemp puts in place of its X's
constexpr int kOpenAttempts = 8;

thread_local std::string t_lastWriteFailure;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What stands at an existing path, or why it may not be replaced.
void describe(OutputTarget& target, const struct stat& info)
{
    target.exists = true;
    // Set-id bits are not carried over to contents we wrote.
    target.mode = info.st_mode & 0777;
    target.owner = info.st_uid;
    target.group = info.st_gid;
    if (S_ISDIR(info.st_mode))
        target.refusal = "a folder, not a file";
    else if (!S_ISREG(info.st_mode))
        target.refusal = "not a regular file";
    // The rename needs only the folder's permission: the file's own is asked here. The
    // superuser may write anything, but a file nobody may write is read-only to it too.
    else if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
        target.refusal = errno == EACCES || errno == EPERM ? "read-only" : std::strerror(errno);
    else if (::geteuid() == 0 && (info.st_mode & 0222) == 0)
        target.refusal = "read-only";
}

// A partial file of the target in the folder that no live writer holds: removed. One that is
// not a regular file of ours, or that changed while it was looked at, stays.
void removeIfStale(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlinkat(folder, name, 0);
    ::close(fd);
}

bool giveTo(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group) == 0;
}

void removeStalePartials(const std::string& targetPath, const std::string& own)
{
    const std::string base = baseOf(targetPath);
    DIR* dir = ::opendir(folderOf(targetPath).c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir))
        if (isPartialOf(entry->d_name, base) && own != entry->d_name)
            removeIfStale(::dirfd(dir), entry->d_name);
    ::closedir(dir);
}

}  // namespace

OutputTarget outputTarget(const std::string& name)
{
    OutputTarget target;
    target.path = name;
    if (name.empty()) {
        target.refusal = "no file named";
        return target;
    }
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) {
        if (errno != ENOENT)
            target.refusal = std::strerror(errno);
        return target;
    }
    if (S_ISLNK(info.st_mode)) {
        // Written through, as editors do: the link stays and names the new contents. A link
        // to nothing is not followed to make a file wherever it points.
        char resolved[PATH_MAX];
        if (!::realpath(name.c_str(), resolved) || ::stat(resolved, &info) != 0) {
            target.refusal = errno == ENOENT ? "a link to a missing file" : std::strerror(errno);
            return target;
        }
        target.path = resolved;
    }
    describe(target, info);
    return target;
}

bool isPartialOf(const std::string& entry, const std::string& targetBase)
{
    if (entry.size() != targetBase.size() + kPartialMarkLength + kUniqueLength ||
        entry.compare(0, targetBase.size(), targetBase) != 0 ||
        entry.compare(targetBase.size(), kPartialMarkLength, kPartialMark) != 0)
        return false;
    for (size_t i = entry.size() - kUniqueLength; i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

PartialOutput::~PartialOutput()
{
    abandon();
}

std::string PartialOutput::failure(const std::string& reason)
{
    abandon();
    return reason;
}

std::string PartialOutput::open(const std::string& name)
{
    abandon();
    target_ = outputTarget(name);
    if (!target_.refusal.empty())
        return target_.refusal;
    // Beside the target, so the rename stays on one file system.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        std::string partial = target_.path + kPartialMark + std::string(kUniqueLength, 'X');
        const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
        if (fd < 0)
            return std::strerror(errno);
        // Locked while we live. A writer cleaning up may have taken the file for a dead
        // one's between its making and the lock: then it is gone, and another is made.
        struct stat info {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            fd_ = fd;
            partial_ = std::move(partial);
            break;
        }
        ::close(fd);
    }
    if (fd_ < 0)
        return "no partial file of its own could be made beside it";
    removeStalePartials(target_.path, baseOf(partial_));
    return {};
}

std::string PartialOutput::write(const void* data, size_t size)
{
    if (fd_ < 0)
        return "not open";
    const auto* p = static_cast<const char*>(data);
    for (size_t left = size; left > 0;) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failure(n < 0 ? std::strerror(errno) : "nothing could be written");
        p += n;
        left -= size_t(n);
    }
    return {};
}

std::string PartialOutput::commit()
{
    if (fd_ < 0)
        return "not open";
    mode_t mode = target_.mode;
    if (!target_.exists) {
        // mkstemp makes the file private; a new file is an ordinary one of the user's.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // Another user's file stays theirs when we may give it back (as the superuser may);
    // otherwise it becomes ours, in its group where we belong to that.
    if (target_.exists && (target_.owner != ::geteuid() || target_.group != ::getegid()))
        giveTo(fd_, target_.owner, target_.group) || giveTo(fd_, ::geteuid(), target_.group);
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0)
        return failure(std::strerror(errno));
    // Looked at again just before: the target may have been replaced meanwhile.
    const OutputTarget now = outputTarget(target_.path);
    if (!now.refusal.empty())
        return failure(now.refusal);
    if (now.path != target_.path || now.exists != target_.exists)
        return failure("it was replaced while it was written");
    if (std::rename(partial_.c_str(), target_.path.c_str()) != 0)
        return failure(std::strerror(errno));
    partial_.clear();
    // The contents are on disk already: a close cannot change what the file holds.
    ::close(fd_);
    fd_ = -1;
    return {};
}

void PartialOutput::abandon()
{
    if (!partial_.empty())
        ::unlink(partial_.c_str());
    partial_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::string moveToNewName(const std::string& from, const std::string& to, bool& taken)
{
    taken = false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    // File systems that cannot rename without replacing still refuse a second link of a name.
    if (errno == EINVAL || errno == ENOSYS) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return {};
        }
    }
    taken = errno == EEXIST;
    return std::strerror(errno);
}

FileLock::FileLock(const std::string& name)
{
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || ::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return;
        }
        // The writer we waited for put a new file in the old one's place: that is the one
        // the next writer waits for.
        if (::stat(name.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string takeWriteFailure()
{
    return std::exchange(t_lastWriteFailure, {});
}

Drft::ErrorStatus writeFileAtomically(const char* fileName, const void* data, size_t size)
{
    t_lastWriteFailure.clear();
    if (Drft::ErrorStatus fault = takeFault(FaultSite::fileSave))
        return fault;
    if (!fileName || !*fileName)
        return Drft::eInvalidInput;
    PartialOutput output;
    t_lastWriteFailure = output.open(fileName);
    if (t_lastWriteFailure.empty())
        t_lastWriteFailure = output.write(data, size);
    if (t_lastWriteFailure.empty())
        t_lastWriteFailure = output.commit();
    return t_lastWriteFailure.empty() ? Drft::eOk : Drft::eFileAccessRefused;
}

}  // namespace drdb
