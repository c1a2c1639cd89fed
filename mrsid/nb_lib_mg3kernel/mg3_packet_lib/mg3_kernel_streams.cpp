/*
 * Opens, copies, measures, duplicates and compares streams through the KernelStream interface,
 * reporting failure by a status or a null pointer. The openers keep a new stream in a unique_ptr
 * and release it to the caller once every step has succeeded, so a failed one is destroyed on the
 * way out. Copying and comparing work in pieces of kPiece bytes. The functions that look at a
 * whole stream note its position first and seek back to it afterwards.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_kernel_streams.h"

#include "mrsid/kit/kernel_file_streams.h"
#include "mrsid/kit/kernel_memory_streams.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Nimbrel {

namespace {

constexpr uint32_t kPiece = 65536;

// Reads until the piece is full or the stream ends, so that compared pieces line up
// whatever sizes the two streams hand out.
uint32_t fill(KernelStream& stream, uint8_t* piece)
{
    uint32_t got = 0;
    while (got < kPiece) {
        // A short read does not mean the end, so the loop goes on from where the last read
        // stopped; a read of 0 bytes ends it.
        const uint32_t now = stream.read(piece + got, kPiece - got);
        if (now == 0)
            break;
        got += now;
    }
    return got;
}

// The kit's streams answer 1 from their last-status query while nothing went wrong; any
// other non-zero status reports an error.
bool reportsError(KernelStream& stream)
{
    const int32_t status = stream.getLastError();
    return status != 0 && status != KernelStatus::kFailure;
}

template <typename Stream>
KernelStream* opened(std::unique_ptr<Stream> stream, const char* name, const char* mode)
{
    // The steps run in this order and stop at the first failure; the stream is then destroyed with
    // the unique_ptr. A null name or mode is turned away before the stream sees it.
    if (!name || !mode || stream->initialize(name, mode) != 0 || stream->open() != 0 ||
        reportsError(*stream))
        return nullptr;
    return stream.release();
}

}  // namespace

int32_t copyKernelStreamRange(KernelStream& destination, KernelStream& source, uint64_t count)
{
    const auto piece = std::make_unique_for_overwrite<uint8_t[]>(kPiece);
    uint64_t copied = 0;
    while (copied < count) {
        // The minimum is taken in 64 bits and is at most 65536, so the cast loses nothing even for
        // a count of UINT64_MAX.
        const uint32_t want = uint32_t(std::min<uint64_t>(kPiece, count - copied));
        const uint32_t got = source.read(piece.get(), want);
        // A source that ends early still counts as success. A caller that needs the exact count
        // has to compare positions itself.
        if (got == 0)
            return 0;
        if (destination.write(piece.get(), got) != got)
            return 1;
        copied += got;
    }
    return 0;
}

KernelStream* newKernelMemoryStream()
{
    auto stream = std::make_unique<KernelDynamicMemoryStream>();
    if (stream->allocate(4096) != 0 || stream->open() != 0 || reportsError(*stream))
        return nullptr;
    return stream.release();
}

KernelStream* openKernelFileStream(const char* name, const char* mode)
{
    return opened(std::make_unique<KernelFileStream>(), name, mode);
}

KernelStream* openKernelFileStreamForReading(const char* name)
{
    return openKernelFileStream(name, "rb");
}

KernelStream* openKernelFileStreamForWriting(const char* name)
{
    return openKernelFileStream(name, "wb");
}

KernelStream* openKernelWin32Stream(const char* name, const char* mode)
{
    return opened(std::make_unique<KernelWin32FileStream>(), name, mode);
}

KernelStream* openKernelWin32StreamForReading(const char* name)
{
    return openKernelWin32Stream(name, "rb");
}

KernelStream* openKernelWin32StreamForWriting(const char* name)
{
    return openKernelWin32Stream(name, "wb");
}

int32_t deleteKernelStream(KernelStream*& stream)
{
    if (!stream)
        return 0;
    const int32_t status = stream->close();
    delete stream;
    stream = nullptr;
    return status;
}

int64_t kernelStreamLength(KernelStream& stream)
{
    const int64_t position = stream.tell();
    if (position < 0 || stream.seek(0, kSeekFromEnd) != 0)
        return -1;
    const int64_t length = stream.tell();
    // The position is put back before the length is judged, so a failed tell at the end does not
    // leave the stream there.
    if (stream.seek(position, kSeekFromStart) != 0 || length < 0)
        return -1;
    return length;
}

KernelStream* duplicateKernelStream(KernelStream& stream)
{
    const int64_t position = stream.tell();
    if (position < 0)
        return nullptr;
    std::unique_ptr<KernelStream> copy(stream.duplicate());
    if (!copy || reportsError(*copy))
        return nullptr;
    // A duplicate may arrive closed, and it has to be open before the seek below can place it.
    if (!copy->isOpen() && copy->open() != 0)
        return nullptr;
    if (copy->seek(position, kSeekFromStart) != 0)
        return nullptr;
    return copy.release();
}

int32_t compareKernelStreams(KernelStream& a, KernelStream& b)
{
    const int64_t positionA = a.tell();
    const int64_t positionB = b.tell();
    if (positionA < 0 || positionB < 0)
        return 1;
    if (a.seek(0, kSeekFromStart) != 0 || b.seek(0, kSeekFromStart) != 0)
        return 1;
    const auto pieceA = std::make_unique_for_overwrite<uint8_t[]>(kPiece);
    const auto pieceB = std::make_unique_for_overwrite<uint8_t[]>(kPiece);
    int32_t result = 0;
    for (;;) {
        const uint32_t gotA = fill(a, pieceA.get());
        const uint32_t gotB = fill(b, pieceB.get());
        // The counts are compared first, so memcmp sees bytes that both pieces really hold. For
        // streams of 70000 and 65536 bytes the first pieces may match, but the second round gets
        // 4464 against 0 and answers 1. Two equal streams of 65536 bytes match twice, the second
        // time with 0 bytes, which ends the loop.
        if (gotA != gotB || std::memcmp(pieceA.get(), pieceB.get(), gotA) != 0) {
            result = 1;
            break;
        }
        if (gotA == 0)
            break;
    }
    // A position that cannot be restored outweighs the comparison: its status is returned even if
    // the bytes were equal.
    if (const int32_t status = a.seek(positionA, kSeekFromStart))
        return status;
    if (const int32_t status = b.seek(positionB, kSeekFromStart))
        return status;
    return result;
}

int32_t saveKernelStreamToFile(KernelStream& stream, const char* name)
{
    const int64_t position = stream.tell();
    if (position < 0)
        return 1;
    if (const int32_t status = stream.seek(0, kSeekFromStart))
        return status;
    KernelStream* file = openKernelFileStreamForWriting(name);
    if (!file) {
        stream.seek(position, kSeekFromStart);
        return 1;
    }
    const int32_t copied = copyKernelStream(*file, stream);
    // The file is closed and the position restored even after a failed copy. The first failure in
    // the order copy, close, restore is the one reported, so an error that shows up at closing is
    // not lost.
    const int32_t closed = deleteKernelStream(file);
    const int32_t restored = stream.seek(position, kSeekFromStart);
    if (copied)
        return copied;
    if (closed)
        return closed;
    return restored;
}

}  // namespace Nimbrel
