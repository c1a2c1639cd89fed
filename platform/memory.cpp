#include "platform/memory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex g_memoryOverrideMutex;
std::optional<MemoryStatus> g_memoryOverride;

// MemAvailable is the kernel's own estimate of what can be allocated without swapping;
// kernels before 3.14 lack it and get free plus buffer memory instead.
uint64_t availableFromProcfs()
{
    std::FILE* meminfo = std::fopen("/proc/meminfo", "re");
    if (!meminfo)
        return 0;
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, meminfo))
        if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1)
            break;
    std::fclose(meminfo);
    return static_cast<uint64_t>(kilobytes) * 1024;
}

}  // namespace

MemoryStatus memoryStatus()
{
    {
        std::lock_guard guard(g_memoryOverrideMutex);
        if (g_memoryOverride)
            return *g_memoryOverride;
    }
    MemoryStatus status;
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        status.totalPhysical = static_cast<uint64_t>(info.totalram) * info.mem_unit;
        status.availablePhysical = static_cast<uint64_t>(info.freeram + info.bufferram) * info.mem_unit;
    }
    if (const uint64_t available = availableFromProcfs())
        status.availablePhysical = available;
    return status;
}

void overrideMemoryStatus(uint64_t totalPhysical, uint64_t availablePhysical)
{
    std::lock_guard guard(g_memoryOverrideMutex);
    g_memoryOverride = MemoryStatus{totalPhysical, availablePhysical};
}

void clearMemoryStatusOverride()
{
    std::lock_guard guard(g_memoryOverrideMutex);
    g_memoryOverride.reset();
}

uint32_t allocationGranularity()
{
    return static_cast<uint32_t>(::sysconf(_SC_PAGESIZE));
}

void* reserveAddressSpace(size_t bytes)
{
    void* address = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

bool commitAddressSpace(void* address, size_t bytes)
{
    if (::mprotect(address, bytes, PROT_READ | PROT_WRITE) != 0)
        return false;
    // Large pages where whole ones fit: fewer translation misses for code that streams
    // through megabytes of bands, and fewer pages to make present.
    ::madvise(address, bytes, MADV_HUGEPAGE);
    // The pages are made present now, in one call, rather than one fault at a time as
    // they are first written: where faults are dear (virtual machines) a fresh grant
    // would otherwise cost more than filling it. Memory that is not there shows here,
    // not as a fault later. Kernels without these requests fault as before.
#ifdef MADV_POPULATE_WRITE
    if (::madvise(address, bytes, MADV_POPULATE_WRITE) != 0 && errno != EINVAL) {
        decommitAddressSpace(address, bytes);
        return false;
    }
#endif
    return true;
}

void decommitAddressSpace(void* address, size_t bytes)
{
    // A fresh inaccessible mapping over the range drops its pages at once.
    ::mmap(address, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
}

void releaseAddressSpace(void* address, size_t bytes)
{
    if (address)
        ::munmap(address, bytes);
}

}  // namespace platform
