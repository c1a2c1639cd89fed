#include "enabler/override/file_identity_p.h"

#include <sys/stat.h>

namespace enabler {

FileIdentity FileIdentity::of(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return {path};
    return {path, true, info.st_dev, info.st_ino, info.st_size, std::int64_t(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
}

}  // namespace enabler
