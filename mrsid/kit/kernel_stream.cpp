/*
 * Pumps bytes through one heap buffer, handing each write exactly the bytes that the read before
 * it returned.
 */
#include "mrsid/kit/kernel_stream.h"

#include <memory>

namespace Nimbrel {

KernelStream::~KernelStream() = default;

int32_t copyKernelStream(KernelStream& destination, KernelStream& source)
{
    constexpr uint32_t kPiece = 65536;
    const auto piece = std::make_unique<uint8_t[]>(kPiece);
    for (;;) {
        const uint32_t got = source.read(piece.get(), kPiece);
        // A failed read also returns 0, so it too ends the copy with status 0.
        if (got == 0)
            return 0;
        if (destination.write(piece.get(), got) != got)
            return 1;
    }
}

}  // namespace Nimbrel
