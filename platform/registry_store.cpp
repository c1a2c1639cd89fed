// Where the registry trees live and how one is read and replaced.

#include "platform/registry.h"
#include "platform/registry_store_p.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform::registry {

namespace {

// Far beyond any settings tree; a larger file is not one.
constexpr off_t kMaxStoreBytes = 64 << 20;

struct StoreSettings {
    std::mutex lock;
    std::string root;
    bool machineWritable = false;
    bool failWrites = false;
};

StoreSettings& settings()
{
    static StoreSettings instance;
    return instance;
}

// The folder set by setRegistryRoot wins, then VEXI_REGISTRY_ROOT, then XDG_CONFIG_HOME, then
// .config under HOME or, without HOME, under the current folder. A variable that is set but empty
// counts as unset.
std::string rootFolder()
{
    {
        std::lock_guard guard(settings().lock);
        if (!settings().root.empty())
            return settings().root;
    }
    for (const char* name : {"VEXI_REGISTRY_ROOT", "XDG_CONFIG_HOME"})
        if (const char* value = std::getenv(name); value && *value)
            return value;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}

std::string storeFolder()
{
    return rootFolder() + "/vexi-registry";
}

bool makeFolders(const std::string& path)
{
    // Starts at 1 to step over a leading slash. For "/a/b" it makes "/a", then "/a/b"; at the end
    // slash is npos and substr takes the whole path. EEXIST is no failure, since most calls find
    // the folders there.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool writeAll(int fd, const std::vector<BYTE>& bytes)
{
    // write may take fewer bytes than asked, so each round goes on from where the last one
    // stopped.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string treeFile(Hive hive)
{
    return storeFolder() + (hive == Hive::Machine ? "/machine.vreg" : "/user.vreg");
}

bool hiveWritable(Hive hive)
{
    std::lock_guard guard(settings().lock);
    return hive == Hive::User || settings().machineWritable;
}

LONG readTree(Hive hive, Tree& tree)
{
    tree = Tree();
    const int fd = ::open(treeFile(hive).c_str(), O_RDONLY | O_CLOEXEC);
    // No file yet means an empty tree, not an error. Other failures to open are reported like
    // damage, which keeps change from writing a nearly empty tree over the file.
    if (fd < 0)
        return errno == ENOENT ? ERROR_SUCCESS : ERROR_BADDB;
    struct stat info {};
    std::vector<BYTE> bytes;
    bool whole = ::fstat(fd, &info) == 0 && info.st_size <= kMaxStoreBytes;
    if (whole) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (whole && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A read of 0 means the file ended before the size fstat gave; the tree then counts as
            // damaged.
            whole = n > 0;
            done += whole ? static_cast<size_t>(n) : 0;
        }
    }
    ::close(fd);
    std::optional<Tree> parsed = whole ? Tree::parse(bytes.data(), bytes.size()) : std::nullopt;
    if (!parsed)
        return ERROR_BADDB;
    tree = std::move(*parsed);
    return ERROR_SUCCESS;
}

LONG writeTree(Hive hive, const Tree& tree)
{
    {
        std::lock_guard guard(settings().lock);
        if (settings().failWrites)
            return ERROR_CANTWRITE;
    }
    const std::string file = treeFile(hive);
    if (!makeFolders(storeFolder()))
        return ERROR_CANTWRITE;
    // Written beside the real file because rename replaces a file in one step only within one file
    // system.
    std::string temporary = file + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return ERROR_CANTWRITE;
    // fsync comes before rename, so the real name is not moved to a file whose bytes have yet to
    // reach the disk.
    const bool written = writeAll(fd, tree.serialize()) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write. If a step fails, the temporary
    // file is removed and the old tree stays.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

StoreLock::StoreLock()
{
    if (!makeFolders(storeFolder()))
        return;
    // A file of its own carries the lock: rename replaces the tree file, and a lock on the
    // replaced one would not hold back a program that opens the new one.
    m_fd = ::open((storeFolder() + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
}

StoreLock::~StoreLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace platform::registry

namespace platform {

// Open keys hold paths, not files, so they work on the new folder from their next call. An empty
// folder returns to the environment's choice.
void setRegistryRoot(const std::string& folder)
{
    std::lock_guard guard(registry::settings().lock);
    registry::settings().root = folder;
}

void allowMachineRegistryWrites(bool allow)
{
    std::lock_guard guard(registry::settings().lock);
    registry::settings().machineWritable = allow;
}

void failRegistryWrites(bool fail)
{
    std::lock_guard guard(registry::settings().lock);
    registry::settings().failWrites = fail;
}

}  // namespace platform
