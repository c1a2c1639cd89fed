#pragma once
// What a file lives on: the file system's name, as the original platform spells it for
// the file systems it knows ("NTFS", "FAT32", "FAT", "exFAT"), and the free space the
// caller may use there.

#include "platform/export.h"

#include <cstdint>
#include <string>

namespace platform {

struct FileSystemInfo {
    std::string name;
    uint64_t freeBytes = 0;
};

// The file system holding an open file. When the system cannot tell, the name is empty
// and the free space unlimited, so that nothing is refused on a guess.
VEXI_PLATFORM_API FileSystemInfo fileSystemOf(int fd);

// Test hook: fileSystemOf() answers these figures until the override is cleared.
VEXI_PLATFORM_API void overrideFileSystem(const char* name, uint64_t freeBytes);
VEXI_PLATFORM_API void clearFileSystemOverride();

}  // namespace platform
