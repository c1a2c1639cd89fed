#include "enabler/override/file_identity_p.h"

#include <sys/stat.h>

namespace enabler {

namespace {

FileIdentity identityOf(const std::string& path, const struct stat& info)
{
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

}  // namespace

FileIdentity FileIdentity::of(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return {path};
    return identityOf(path, info);
}

}  // namespace enabler
