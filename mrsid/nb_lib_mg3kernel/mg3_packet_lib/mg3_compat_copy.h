#pragma once
// Copies between the compat streams of the image support code and the kernel streams of
// the generation 3 code. Compat streams are lent to the copy through adapters that do not
// own them, so they stay open and alive; each function answers 0, or 1 when a write fell
// short. Every copy starts at each stream's position. A seekable compat source is copied
// to its very end although it reads all or nothing.

#include "mrsid/kit/compat_stream.h"
#include "mrsid/kit/kernel_stream.h"

#include <cstdint>

namespace Nimbrel {

int32_t copyCompatStreams(CompatStream& destination, CompatStream& source);
int32_t copyCompatStreamRange(CompatStream& destination, CompatStream& source, uint64_t count);
int32_t copyKernelToCompatRange(CompatStream& destination, KernelStream& source, uint64_t count);
int32_t copyKernelToCompat(CompatStream& destination, KernelStream& source);
int32_t copyCompatToKernelRange(KernelStream& destination, CompatStream& source, uint64_t count);
int32_t copyCompatToKernel(KernelStream& destination, CompatStream& source);

// A buffered stream that keeps its bytes in its own memory, open for reading and
// writing; null when it cannot be opened.
CompatStream* openScratchCompatStream();
// Closes and deletes the stream and clears the pointer: 1 when the close failed, else 0.
int32_t closeScratchCompatStream(CompatStream*& stream);

}  // namespace Nimbrel
