/*
 * Lets one kernel copy loop serve both stream families: a compat stream is wrapped in an adapter
 * for the length of the call, and the copy then runs between two kernel streams. Copies out of a
 * compat source pass through copyFromCompat, which trims the count first; copies out of a kernel
 * source go straight to the loop. The last two functions open and close a scratch stream.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_compat_copy.h"

#include "mrsid/kit/compat_buffered_file_stream.h"
#include "mrsid/kit/compat_stream_adapter.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_kernel_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet.h"

#include <algorithm>
#include <memory>

namespace Nimbrel {

namespace {

// A compat stream reads all or nothing, so a piece that runs past its end would come
// back empty and lose the stream's last bytes: the copy asks for no more than is left.
int32_t copyFromCompat(KernelStream& destination, CompatStream& source, uint64_t count)
{
    CompatStreamAdapter from(source, false);
    const int64_t left = mg3BytesLeft(from);
    // A negative answer leaves the count as asked. With 70000 bytes left and a count of
    // UINT64_MAX, the count becomes 70000, so the loop asks for 65536 and then 4464 bytes, both of
    // which the source can fill.
    if (left >= 0)
        count = std::min(count, uint64_t(left));
    return copyKernelStreamRange(destination, from, count);
}

}  // namespace

int32_t copyCompatStreams(CompatStream& destination, CompatStream& source)
{
    CompatStreamAdapter to(destination, false);
    return copyFromCompat(to, source, UINT64_MAX);
}

int32_t copyCompatStreamRange(CompatStream& destination, CompatStream& source, uint64_t count)
{
    CompatStreamAdapter to(destination, false);
    return copyFromCompat(to, source, count);
}

int32_t copyKernelToCompatRange(CompatStream& destination, KernelStream& source, uint64_t count)
{
    CompatStreamAdapter to(destination, false);
    return copyKernelStreamRange(to, source, count);
}

int32_t copyKernelToCompat(CompatStream& destination, KernelStream& source)
{
    CompatStreamAdapter to(destination, false);
    return copyKernelStream(to, source);
}

int32_t copyCompatToKernelRange(KernelStream& destination, CompatStream& source, uint64_t count)
{
    return copyFromCompat(destination, source, count);
}

int32_t copyCompatToKernel(KernelStream& destination, CompatStream& source)
{
    return copyFromCompat(destination, source, UINT64_MAX);
}

CompatStream* openScratchCompatStream()
{
    auto stream = std::make_unique<CompatBufferedFileStream>();
    if (!stream->open(nullptr, "r+b"))
        return nullptr;
    return stream.release();
}

int32_t closeScratchCompatStream(CompatStream*& stream)
{
    if (!stream)
        return 0;
    // The stream is deleted whatever close answers. Since the pointer is cleared, a second call
    // answers 0, which lets a holder's destructor follow an explicit close.
    const bool closed = stream->close();
    delete stream;
    stream = nullptr;
    return closed ? 0 : 1;
}

}  // namespace Nimbrel
