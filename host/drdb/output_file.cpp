#include "host/drdb/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "host/drdb/database_p.h"
#include "host/drdb/drawing_file_p.h"

namespace drdb {

namespace {

constexpr std::chrono::milliseconds kLockPoll{50};
constexpr int kLockAttempts = 8;

thread_local std::string t_lastWriteFailure;
thread_local WrittenFile t_lastWritten;

// The files this thread's living locks were taken on, by the names they were locked under.
struct Turn {
    std::string name;
    dev_t device;
    ino_t inode;
};
thread_local std::vector<Turn> t_turns;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// What stands at an existing path, or why it may not be replaced.
void describe(OutputTarget& target, const struct stat& info)
{
    target.exists = true;
    // Set-id bits are not carried over to contents we wrote.
    target.mode = info.st_mode & 0777;
    target.owner = info.st_uid;
    target.group = info.st_gid;
    target.device = info.st_dev;
    target.inode = info.st_ino;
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

bool giveTo(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group) == 0;
}

// A write of a name whose lock this thread holds goes to the file locked, or nowhere (a
// target not there has no device or inode).
std::string turnRefusal(const std::string& name, const OutputTarget& target)
{
    for (const Turn& turn : t_turns)
        if (turn.name == name && (target.device != turn.device || target.inode != turn.inode))
            return "it was replaced while the save waited for its turn";
    return {};
}

std::string syncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return std::strerror(errno);
    const bool synced = ::fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    return synced ? std::string() : std::strerror(why);
}

// The process that holds a lock of the file, as the kernel lists the locks of this machine;
// 0 when none is listed (one taken on another machine, say).
pid_t lockHolder(dev_t device, ino_t inode)
{
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks)
        return 0;
    pid_t holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131073 0 EOF"; a waiter's line has "->"
        // where the kind stands.
        char kind[16] = "";
        int pid = 0;
        unsigned high = 0, low = 0;
        unsigned long long node = 0;
        if (std::sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%llu", kind, &pid, &high, &low, &node) == 5 &&
            std::strcmp(kind, "FLOCK") == 0 && high == major(device) && low == minor(device) && node == inode)
            holder = pid;
    }
    std::fclose(locks);
    return holder;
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

std::string partialPattern(const std::string& beside)
{
    return beside.substr(0, beside.rfind('/') + 1) + ".partial-XXXXXX";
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
    if (std::string replaced = turnRefusal(name, target_); !replaced.empty())
        return replaced;
    // Beside the target, so the rename stays on one file system.
    std::string partial = partialPattern(target_.path);
    const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    fd_ = fd;
    partial_ = std::move(partial);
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
    struct stat whole {};
    if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0 || ::fstat(fd_, &whole) != 0)
        return failure(std::strerror(errno));
    // Looked at again just before: the target may have been replaced meanwhile, by another
    // program that wrote the name while this one did.
    const OutputTarget now = outputTarget(target_.path);
    if (!now.refusal.empty())
        return failure(now.refusal);
    if (now.path != target_.path || now.exists != target_.exists ||
        (now.exists && (now.device != target_.device || now.inode != target_.inode)))
        return failure("it was replaced while it was written");
    if (std::rename(partial_.c_str(), target_.path.c_str()) != 0)
        return failure(std::strerror(errno));
    partial_.clear();
    // The rename itself changes the file's change time: the file as it now stands is known.
    struct stat placed = whole;
    (void)::fstat(fd_, &placed);
    t_lastWritten = {true, whole.st_dev, whole.st_ino, whole.st_size, whole.st_mtim, placed.st_ctim};
    // The contents are on disk already: a close cannot change what the file holds.
    ::close(fd_);
    fd_ = -1;
    // The new name survives a power cut once its folder is on disk. Should that fail, the
    // old file may come back after one, whole, as may the images it names: the file is saved.
    (void)syncFolderOf(target_.path);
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

std::string syncFile(const std::string& path)
{
    return syncPath(path, O_NOFOLLOW);
}

std::string syncFolderOf(const std::string& path)
{
    return syncPath(folderOf(path), O_DIRECTORY);
}

FileLock::FileLock(const std::string& name, std::chrono::milliseconds patience,
                   const std::function<void(pid_t)>& waiting)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + patience;
    bool told = false;
    // A file replaced again and again is left unlocked, as one no file system locks.
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const OutputTarget target = outputTarget(name);
        if (!target.refusal.empty() || !target.exists)
            return;
        // Opened for writing, as network file systems lock only such descriptors, and never
        // through a link swapped in since the name was looked at.
        const int fd = ::open(target.path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno != ELOOP)
            return;  // the write meets the same and says why
        struct stat held {};
        if (fd < 0 || ::fstat(fd, &held) != 0 || held.st_dev != target.device || held.st_ino != target.inode) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        int locked = 0;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK) {
            if (!told && waiting)
                waiting(lockHolder(held.st_dev, held.st_ino));
            told = true;
            const Clock::duration left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                holder_ = lockHolder(held.st_dev, held.st_ino);
                state_ = State::timedOut;
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(left, kLockPoll));
        }
        // The writer we waited for put a new file in the old one's place, or a link was put
        // there: whatever the name leads to now is what the next writer waits for.
        const OutputTarget now = locked == 0 ? outputTarget(name) : target;
        if (!now.exists || now.device != held.st_dev || now.inode != held.st_ino) {
            ::close(fd);
            continue;
        }
        // A file system that keeps no locks (EBADF, ENOLCK, EOPNOTSUPP, EINVAL) has the
        // write go on without.
        if (locked == 0) {
            fd_ = fd;
            state_ = State::locked;
        } else {
            ::close(fd);
        }
        t_turns.push_back({name, held.st_dev, held.st_ino});
        turn_ = true;
        return;
    }
}

FileLock::~FileLock()
{
    if (turn_)
        t_turns.pop_back();
    if (fd_ >= 0)
        ::close(fd_);
}

WrittenFile lastWrittenFile() { return t_lastWritten; }

std::string takeWriteFailure()
{
    return std::exchange(t_lastWriteFailure, {});
}

Drft::ErrorStatus writeFileAtomically(const char* fileName, const void* data, size_t size)
{
    return writeFileAtomically(fileName, [&](const WritePieces& put) { return put(data, size); });
}

Drft::ErrorStatus writeFileAtomically(const char* fileName, const std::function<Drft::ErrorStatus(const WritePieces&)>& write)
{
    t_lastWriteFailure.clear();
    t_lastWritten = {};
    if (Drft::ErrorStatus fault = takeFault(FaultSite::fileSave))
        return fault;
    if (!fileName || !*fileName)
        return Drft::eInvalidInput;
    PartialOutput output;
    t_lastWriteFailure = output.open(fileName);
    if (!t_lastWriteFailure.empty())
        return Drft::eFileAccessRefused;
    // A piece the file refuses ends the write; what write answers for it is the file's.
    const Drft::ErrorStatus made = write([&](const void* data, size_t size) {
        t_lastWriteFailure = output.write(data, size);
        return t_lastWriteFailure.empty() ? Drft::eOk : Drft::eFileAccessRefused;
    });
    if (made != Drft::eOk)
        return made;
    t_lastWriteFailure = output.commit();
    return t_lastWriteFailure.empty() ? Drft::eOk : Drft::eFileAccessRefused;
}

}  // namespace drdb
