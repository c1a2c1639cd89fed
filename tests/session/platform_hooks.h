/*
 * Fixes the memory and file system figures the platform layer reports; the constructor sets an
 * override and the destructor clears it.
 */
#pragma once
// Scoped test hooks of the platform layer: the figures hold until the scope ends.

#include "platform/file_system.h"
#include "platform/memory.h"

#include <cstdint>

constexpr uint64_t kMegabyte = 1024 * 1024;
constexpr uint64_t kGigabyte = 1024 * kMegabyte;

struct MemoryFigures {
    MemoryFigures(uint64_t total, uint64_t available) { platform::overrideMemoryStatus(total, available); }
    ~MemoryFigures() { platform::clearMemoryStatusOverride(); }
    // A copy would clear the override when destroyed, while the original still relied on it.
    MemoryFigures(const MemoryFigures&) = delete;
    MemoryFigures& operator=(const MemoryFigures&) = delete;
};

struct FileSystemFigures {
    FileSystemFigures(const char* name, uint64_t freeBytes) { platform::overrideFileSystem(name, freeBytes); }
    ~FileSystemFigures() { platform::clearFileSystemOverride(); }
    FileSystemFigures(const FileSystemFigures&) = delete;
    FileSystemFigures& operator=(const FileSystemFigures&) = delete;
};
