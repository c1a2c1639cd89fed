#pragma once
// What the generation 3 kernel does with whole kernel streams: create, copy, compare,
// measure and save them. Streams handed back are the caller's; nothing here throws.

#include "mrsid/kit/kernel_stream.h"

#include <cstdint>

namespace Nimbrel {

// Up to count bytes from the source's position, in pieces of at most 64 KiB: 0 when the
// count was copied or the source ended, 1 when a write fell short.
int32_t copyKernelStreamRange(KernelStream& destination, KernelStream& source, uint64_t count);

// A growable memory stream, open, with room for 4096 bytes; null when it cannot be had.
KernelStream* newKernelMemoryStream();
// Opened on the name with the mode; null when opening fails.
KernelStream* openKernelFileStream(const char* name, const char* mode);
KernelStream* openKernelFileStreamForReading(const char* name);
KernelStream* openKernelFileStreamForWriting(const char* name);
KernelStream* openKernelWin32Stream(const char* name, const char* mode);
KernelStream* openKernelWin32StreamForReading(const char* name);
KernelStream* openKernelWin32StreamForWriting(const char* name);
// Closes and deletes the stream and clears the pointer: the close status, 0 for null.
int32_t deleteKernelStream(KernelStream*& stream);
// The stream's length with its position kept; -1 when it cannot be had.
int64_t kernelStreamLength(KernelStream& stream);
// The stream's duplicate at the stream's position, or null.
KernelStream* duplicateKernelStream(KernelStream& stream);
// 0 when both hold the same bytes from their starts, 1 when not or when a position
// cannot be had; both positions are kept.
int32_t compareKernelStreams(KernelStream& a, KernelStream& b);
// The whole stream into a new file; the stream's position is kept.
int32_t saveKernelStreamToFile(KernelStream& stream, const char* name);

}  // namespace Nimbrel
