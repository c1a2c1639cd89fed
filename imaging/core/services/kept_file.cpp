#include "imaging/core/services/kept_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace Pixa {
namespace {

std::atomic<int> g_held{0};
thread_local const KeptFile* t_reading = nullptr;

KeptFile::Identity identityOf(const struct stat& info)
{
    return {info.st_dev, info.st_ino, info.st_size,
            std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

// A regular file only: a pipe with no writer neither blocks the open nor is kept.
int openRegular(const std::string& path, struct stat& info)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

bool takeBudget()
{
    int held = g_held.load();
    while (held < KeptFile::descriptorBudget())
        if (g_held.compare_exchange_weak(held, held + 1))
            return true;
    return false;
}

}  // namespace

KeptFile::Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_counted)
        --g_held;
}

KeptFile::KeptFile(std::string path, const Identity& identity, std::shared_ptr<Descriptor> descriptor)
    : m_path(std::move(path)), m_identity(identity), m_descriptor(std::move(descriptor))
{
}

std::shared_ptr<KeptFile> KeptFile::open(const std::string& path)
{
    if (path.empty())
        return nullptr;
    struct stat info {};
    const int fd = openRegular(path, info);
    if (fd < 0)
        return nullptr;
    std::shared_ptr<Descriptor> descriptor;
    if (takeBudget()) {
        descriptor = std::make_shared<Descriptor>(fd, true);
    } else {
        // Past the budget the file is known, not held: it is read by its name while that
        // leads to it.
        ::close(fd);
    }
    return std::shared_ptr<KeptFile>(new KeptFile(path, identityOf(info), std::move(descriptor)));
}

std::shared_ptr<KeptFile::Descriptor> KeptFile::reopen() const
{
    std::shared_ptr<Descriptor> kept;
    {
        std::lock_guard guard(m_lock);
        kept = m_descriptor;
    }
    struct stat info {};
    if (kept) {
        if (::fstat(kept->fd(), &info) != 0)
            return nullptr;
        Identity now = identityOf(info);
        // The last name of the file going (deleted, or another file renamed over it)
        // changes its change time, and nothing of its contents: no program reaches it by
        // a name to change them any more.
        if (info.st_nlink == 0)
            now.changed = m_identity.changed;
        return now == m_identity ? kept : nullptr;
    }
    const int fd = openRegular(m_path, info);
    if (fd < 0)
        return nullptr;
    auto opened = std::make_shared<Descriptor>(fd);
    return identityOf(info) == m_identity ? opened : nullptr;
}

bool KeptFile::unchanged() const
{
    return reopen() != nullptr;
}

bool KeptFile::holdsDescriptor() const
{
    std::lock_guard guard(m_lock);
    return m_descriptor != nullptr;
}

void KeptFile::release()
{
    std::shared_ptr<Descriptor> going;
    std::lock_guard guard(m_lock);
    going.swap(m_descriptor);
}

const KeptFile* KeptFile::readingNow(const std::string& path)
{
    return t_reading && t_reading->m_path == path ? t_reading : nullptr;
}

KeptFile::Reading::Reading(const KeptFile* file) : m_previous(t_reading)
{
    if (file)
        t_reading = file;
}

KeptFile::Reading::~Reading()
{
    t_reading = m_previous;
}

int KeptFile::descriptorsHeld()
{
    return g_held.load();
}

int KeptFile::descriptorBudget()
{
    // A quarter of the limit: the drawing's own files, the codecs' side files, the page
    // files and the outputs of a save take the rest.
    static const int budget = [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return 256;
        return int(std::min<rlim_t>(limit.rlim_cur / 4, 4096));
    }();
    return budget;
}

}  // namespace Pixa
