/*
 * Answers which file system an open descriptor lives on and how much space is left there, using
 * fstatfs and a table from type numbers to names. An override, shared by the process and guarded
 * by a mutex, takes precedence over the real query while it is set.
 */
#include "platform/file_system.h"

#include <limits>
#include <mutex>
#include <optional>
#include <sys/vfs.h>

namespace platform {
namespace {

std::mutex g_fileSystemOverrideMutex;
std::optional<FileSystemInfo> g_fileSystemOverride;

// FAT12 and FAT16 hold fewer clusters than this; FAT32 at least as many.
constexpr uint64_t kFat32MinimumClusters = 65525;

std::string nameOf(const struct statfs& fs)
{
    switch (static_cast<uint64_t>(fs.f_type)) {
    case 0x4d44:  // vfat and msdos; statfs counts clusters in f_blocks
        // A volume of 65524 clusters is FAT, one of 65525 is FAT32.
        return fs.f_blocks >= kFat32MinimumClusters ? "FAT32" : "FAT";
    case 0x2011bab0: return "exFAT";
    case 0x5346544e:
    case 0x7366746e: return "NTFS";
    case 0xef53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683e: return "btrfs";
    case 0x01021994: return "tmpfs";
    case 0x794c7630: return "overlay";
    case 0x6969: return "nfs";
    case 0xff534d42:
    case 0xfe534d42: return "cifs";
    case 0x65735546: return "fuse";
    default: return "unknown";
    }
}

}  // namespace

FileSystemInfo fileSystemOf(int fd)
{
    {
        std::lock_guard guard(g_fileSystemOverrideMutex);
        if (g_fileSystemOverride)
            return *g_fileSystemOverride;
    }
    FileSystemInfo info;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) {
        info.freeBytes = std::numeric_limits<uint64_t>::max();
        return info;
    }
    info.name = nameOf(fs);
    // f_bavail counts the blocks open to unprivileged users; both factors are widened first so the
    // product is computed in 64 bits, 1000 blocks of 4096 bytes giving 4096000.
    info.freeBytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_bsize);
    return info;
}

void overrideFileSystem(const char* name, uint64_t freeBytes)
{
    std::lock_guard guard(g_fileSystemOverrideMutex);
    g_fileSystemOverride = FileSystemInfo{name, freeBytes};
}

void clearFileSystemOverride()
{
    std::lock_guard guard(g_fileSystemOverrideMutex);
    g_fileSystemOverride.reset();
}

}  // namespace platform
