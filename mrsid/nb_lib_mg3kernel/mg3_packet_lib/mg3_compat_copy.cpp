#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_compat_copy.h"

#include "mrsid/kit/compat_buffered_file_stream.h"
#include "mrsid/kit/compat_stream_adapter.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_kernel_streams.h"

#include <memory>

namespace Nimbrel {

int32_t copyCompatStreams(CompatStream& destination, CompatStream& source)
{
    CompatStreamAdapter to(destination, false);
    CompatStreamAdapter from(source, false);
    return copyKernelStream(to, from);
}

int32_t copyCompatStreamRange(CompatStream& destination, CompatStream& source, uint64_t count)
{
    CompatStreamAdapter to(destination, false);
    CompatStreamAdapter from(source, false);
    return copyKernelStreamRange(to, from, count);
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
    CompatStreamAdapter from(source, false);
    return copyKernelStreamRange(destination, from, count);
}

int32_t copyCompatToKernel(KernelStream& destination, CompatStream& source)
{
    CompatStreamAdapter from(source, false);
    return copyKernelStream(destination, from);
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
    const bool closed = stream->close();
    delete stream;
    stream = nullptr;
    return closed ? 0 : 1;
}

}  // namespace Nimbrel
