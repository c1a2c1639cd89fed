#pragma once
// Physical-memory figures and address space that is reserved first and committed later.

#include "platform/export.h"

#include <cstddef>
#include <cstdint>

namespace platform {

struct MemoryStatus {
    uint64_t totalPhysical = 0;      // bytes of physical memory
    uint64_t availablePhysical = 0;  // bytes that could be used without swapping
};

VEXI_PLATFORM_API MemoryStatus memoryStatus();

// Test hook: memoryStatus() answers these figures until the override is cleared.
VEXI_PLATFORM_API void overrideMemoryStatus(uint64_t totalPhysical, uint64_t availablePhysical);
VEXI_PLATFORM_API void clearMemoryStatusOverride();

// The unit in which address space is committed and given back.
VEXI_PLATFORM_API uint32_t allocationGranularity();

// A range of addresses that no other allocation will take; touching it faults until it
// is committed. Null when the address space cannot be had.
VEXI_PLATFORM_API void* reserveAddressSpace(size_t bytes);
// Makes part of a reserved range readable and writable, its memory present at once (in
// large pages where whole ones fit); false when memory runs out.
VEXI_PLATFORM_API bool commitAddressSpace(void* address, size_t bytes);
// Gives the memory of part of a reserved range back; the addresses stay reserved and
// read as zero once committed again.
VEXI_PLATFORM_API void decommitAddressSpace(void* address, size_t bytes);
VEXI_PLATFORM_API void releaseAddressSpace(void* address, size_t bytes);

}  // namespace platform
