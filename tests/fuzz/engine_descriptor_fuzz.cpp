// The raster engine's file descriptors over any bytes, as the host opens an image file:
// identified by the readers, described, and read whole (at full size and at a reduced
// width) row by row through the tiles the reader serves.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/qr80/qr80.h"

namespace {

void readRows(Qrf* filter)
{
    std::unique_ptr<Qrf> rows(filter);
    if (!rows || !rows->isValid())
        return;
    // Rows of three bands, without reading huge pictures to the end.
    const std::int32_t height = rows->size().height;
    for (std::int32_t y = 0; y < height && y < 300; ++y)
        if (!rows->getNextRow())
            return;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = ::memfd_create("engine-input", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::unique_ptr<QrFileDesc> desc(qrFileDescConstructor2(path.c_str(), 0, 0));
    if (desc && desc->isValid()) {
        readRows(desc->newReader());
        readRows(desc->newReader(desc->size().width / 3));
    }
    ::close(fd);
    return 0;
}
