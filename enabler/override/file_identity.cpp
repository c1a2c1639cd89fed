#include "enabler/override/file_identity_p.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

#include "host/drdb/host_services.h"

namespace enabler {

namespace {

// What each name led to in the host's command running now: a definition's file is looked
// at once per command, however many entities draw it. A name that led to nothing is looked
// at again each time (a file a save writes under it shows at once). Without a command
// loop every question looks again.
struct LookedAt {
    std::mutex lock;
    std::uint64_t command = 0;
    std::unordered_map<std::string, FileIdentity> files;
};

LookedAt& lookedAt()
{
    static auto* made = new LookedAt;
    return *made;
}

}  // namespace

FileIdentity FileIdentity::of(const std::string& path)
{
    const std::uint64_t command = drdbCommandNumber();
    LookedAt& looked = lookedAt();
    if (command != 0) {
        const std::lock_guard<std::mutex> hold(looked.lock);
        if (looked.command != command) {
            looked.files.clear();
            looked.command = command;
        }
        if (const auto found = looked.files.find(path); found != looked.files.end())
            return found->second;
    }
    const FileIdentity now = lookAt(path);
    if (command != 0 && now.known) {
        const std::lock_guard<std::mutex> hold(looked.lock);
        if (looked.command == command)
            looked.files.emplace(path, now);
    }
    return now;
}

FileIdentity FileIdentity::recordOf(const std::string& path)
{
    const FileIdentity now = lookAt(path);
    const std::uint64_t command = drdbCommandNumber();
    LookedAt& looked = lookedAt();
    const std::lock_guard<std::mutex> hold(looked.lock);
    if (command != 0 && looked.command == command) {
        looked.files.erase(path);
        if (now.known)
            looked.files.emplace(path, now);
    }
    return now;
}

FileIdentity FileIdentity::lookAt(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return {path};
    return {path,
            true,
            info.st_dev,
            info.st_ino,
            info.st_size,
            std::int64_t(info.st_mtim.tv_sec),
            info.st_mtim.tv_nsec,
            std::int64_t(info.st_ctim.tv_sec),
            info.st_ctim.tv_nsec};
}

}  // namespace enabler
