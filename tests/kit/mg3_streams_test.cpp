// The kernel stream functions of the generation 3 code and the copies between compat and
// kernel streams.

#include "mrsid/kit/compat_buffered_file_stream.h"
#include "mrsid/kit/kernel_memory_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_compat_copy.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_kernel_streams.h"
#include "tests/support/fixture_files.h"
#include "tests/support/mrsid/mg3_forge.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Nimbrel;
using PixaTest::Bytes;
using PixaTest::MemoryKernelStream;

namespace {

// Byte i is i * 31 + i / 256 modulo 256. The second term gives neighbouring 256-byte blocks
// different starts (byte 0 is 0, byte 256 is 1, byte 512 is 2), so a copy that drops one such
// block fails the comparison.
Bytes pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 31 + i / 256);
    return bytes;
}

// Remembers the size of every write it takes.
class RecordingStream : public MemoryKernelStream {
public:
    uint32_t write(const void* buffer, uint32_t count) override
    {
        // Records the size asked for before the base class writes, so a write cut short by a limit
        // still appears with its full size.
        writes.push_back(count);
        return MemoryKernelStream::write(buffer, count);
    }
    std::vector<uint32_t> writes;
};

// Endless bytes that are never stored, and a sink that only counts: enough to copy more
// than 4 GiB in a test.
class EndlessSource : public MemoryKernelStream {
public:
    // Reports the full count and leaves the buffer untouched. The end is never reached, so a copy
    // from here has nothing but its own count to stop it.
    uint32_t read(void*, uint32_t count) override { return count; }
};

class CountingSink : public MemoryKernelStream {
public:
    uint32_t write(const void*, uint32_t count) override
    {
        total += count;
        return count;
    }
    // Sixty-four bits wide, because a 32-bit sum would wrap in a copy of more than 4 GiB.
    uint64_t total = 0;
};

}  // namespace

TEST(Mg3KernelStreams, CopiesWholeStreamsAndRanges)
{
    MemoryKernelStream empty;
    MemoryKernelStream sink;
    EXPECT_EQ(copyKernelStream(sink, empty), 0);
    EXPECT_TRUE(sink.bytes().empty());

    const Bytes megabyte = pattern(1 << 20);
    MemoryKernelStream source(megabyte);
    RecordingStream ranged;
    EXPECT_EQ(copyKernelStreamRange(ranged, source, 100000), 0);
    // 100000 bytes go out as one full chunk of 65536 and a last one cut to the 34464 that remain.
    EXPECT_EQ(ranged.writes, (std::vector<uint32_t>{65536, 34464}));
    EXPECT_EQ(ranged.bytes(), Bytes(megabyte.begin(), megabyte.begin() + 100000));
    EXPECT_EQ(source.tell(), 100000);

    RecordingStream rest;
    // 5 MiB are asked for, but 1048576 - 100000 = 948576 bytes are left. Running out of source
    // counts as success, whereas a sink that refuses bytes, as below, gives 1.
    EXPECT_EQ(copyKernelStreamRange(rest, source, 5u << 20), 0) << "the source ends first";
    EXPECT_EQ(rest.bytes().size(), megabyte.size() - 100000);

    MemoryKernelStream again(megabyte);
    MemoryKernelStream partial;
    partial.setWriteLimit(1000);
    EXPECT_EQ(copyKernelStream(partial, again), 1);
    EXPECT_EQ(partial.bytes().size(), 1000u) << "what was written stays";
    // The failed copy has already read from this source, so it is rewound before it serves again.
    again.seek(0, kSeekFromStart);
    MemoryKernelStream partialRange;
    // The limit lies in the second chunk: 65536 bytes fit, then 4464 of the next 34464, so the
    // failure has to be noticed after a chunk that succeeded.
    partialRange.setWriteLimit(70000);
    EXPECT_EQ(copyKernelStreamRange(partialRange, again, 100000), 1);
}

TEST(Mg3KernelStreams, RangesOfFourGibibytesAndMoreStopAtTheirCount)
{
    EndlessSource source;
    CountingSink sink;
    // Cut to 32 bits this count would be 12345, so the total shows whether the copy keeps the
    // upper half of it.
    const uint64_t count = (uint64_t(1) << 32) + 12345;
    EXPECT_EQ(copyKernelStreamRange(sink, source, count), 0);
    EXPECT_EQ(sink.total, count);
}

TEST(Mg3KernelStreams, LengthDuplicateAndCompareKeepPositions)
{
    KernelStream* stream = newKernelMemoryStream();
    ASSERT_NE(stream, nullptr);
    const Bytes bytes = pattern(70000);
    ASSERT_EQ(stream->write(bytes.data(), uint32_t(bytes.size())), bytes.size());
    stream->seek(1234, kSeekFromStart);
    EXPECT_EQ(kernelStreamLength(*stream), 70000);
    EXPECT_EQ(stream->tell(), 1234);

    KernelStream* copy = duplicateKernelStream(*stream);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tell(), 1234);
    stream->seek(10, kSeekFromStart);
    copy->seek(20, kSeekFromStart);
    // Equality at positions 10 and 20 means that the comparison covers the whole streams from
    // their starts; both positions are then put back.
    EXPECT_EQ(compareKernelStreams(*stream, *copy), 0);
    EXPECT_EQ(stream->tell(), 10);
    EXPECT_EQ(copy->tell(), 20);

    copy->seek(0, kSeekFromEnd);
    const uint8_t extra = 1;
    copy->write(&extra, 1);
    EXPECT_EQ(compareKernelStreams(*stream, *copy), 1) << "one byte longer";
    MemoryKernelStream differing(bytes);
    Bytes changed = bytes;
    // The lengths agree and the last byte differs, so a comparison that stopped early would report
    // 0.
    changed[69999] ^= 1;
    MemoryKernelStream other(changed);
    EXPECT_EQ(compareKernelStreams(differing, other), 1);

    EXPECT_EQ(deleteKernelStream(copy), 0);
    // The delete clears the caller's pointer, which is what lets the second call see null.
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(deleteKernelStream(copy), 0) << "null is nothing to do";
    deleteKernelStream(stream);
}

TEST(Mg3KernelStreams, FilesOpenSaveAndReadBack)
{
    PixaTest::TemporaryFolder folder;
    const std::string name = folder.file("saved.sid");
    const Bytes bytes = pattern(100000);
    MemoryKernelStream source(bytes);
    source.seek(777, kSeekFromStart);
    // Saving starts at byte 0 whatever the position; from 777 on, the file would be 777 bytes
    // short.
    ASSERT_EQ(saveKernelStreamToFile(source, name.c_str()), 0);
    EXPECT_EQ(source.tell(), 777);
    EXPECT_EQ(PixaTest::readFileBytes(name), bytes);

    for (KernelStream* stream : {openKernelFileStreamForReading(name.c_str()),
                                 openKernelWin32StreamForReading(name.c_str())}) {
        ASSERT_NE(stream, nullptr);
        MemoryKernelStream back;
        EXPECT_EQ(copyKernelStream(back, *stream), 0);
        EXPECT_EQ(back.bytes(), bytes);
        EXPECT_EQ(kernelStreamLength(*stream), 100000);
        deleteKernelStream(stream);
    }
    EXPECT_EQ(openKernelFileStreamForReading(folder.file("missing").c_str()), nullptr);
    EXPECT_EQ(openKernelWin32Stream(folder.file("missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(saveKernelStreamToFile(source, folder.file("no/such/folder").c_str()), 1);
    KernelStream* written = openKernelWin32StreamForWriting(folder.file("new.sid").c_str());
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->write("msid", 4), 4u);
    // Deleted before the file is read back, so that no written byte is still held by the open
    // stream.
    deleteKernelStream(written);
    EXPECT_EQ(PixaTest::readFileBytes(folder.file("new.sid")), (Bytes{'m', 's', 'i', 'd'}));
}

TEST(Mg3CompatCopies, CopyBetweenTheTwoKindsAndKeepCompatStreamsOpen)
{
    // A scratch stream reads as long as its block, which grows ahead of what was written.
    auto positionOf = [](CompatStream& stream) {
        uint32_t position = 0;
        stream.tell(position);
        return position;
    };
    CompatStream* scratch = openScratchCompatStream();
    ASSERT_NE(scratch, nullptr);
    MemoryKernelStream empty;
    EXPECT_EQ(copyKernelToCompat(*scratch, empty), 0);
    EXPECT_EQ(positionOf(*scratch), 0u) << "nothing written";

    const Bytes bytes = pattern(150000);
    MemoryKernelStream source(bytes);
    EXPECT_EQ(copyKernelToCompatRange(*scratch, source, 100000), 0);
    // The range took 100000 bytes and left the source there, so this copy adds the remaining 50000
    // behind them.
    EXPECT_EQ(copyKernelToCompat(*scratch, source), 0);
    EXPECT_TRUE(scratch->isOpen());
    EXPECT_EQ(positionOf(*scratch), 150000u);

    CompatStream* second = openScratchCompatStream();
    ASSERT_NE(second, nullptr);
    // Copies read from the current position, which is at the end of the data after writing.
    scratch->seek(0, kSeekFromStart);
    EXPECT_EQ(copyCompatStreamRange(*second, *scratch, 150000), 0);
    EXPECT_EQ(positionOf(*second), 150000u);
    second->seek(0, kSeekFromStart);
    MemoryKernelStream back;
    EXPECT_EQ(copyCompatToKernelRange(back, *second, 150000), 0);
    EXPECT_EQ(back.bytes(), bytes);

    CompatStream* third = openScratchCompatStream();
    ASSERT_NE(third, nullptr);
    scratch->seek(5, kSeekFromStart);
    EXPECT_EQ(copyCompatStreamRange(*third, *scratch, 10u << 20), 0) << "past the source's end";
    const uint32_t extent = static_cast<CompatBufferedFileStream*>(scratch)->getSize();
    // The copy began at byte 5, so it takes extent - 5 bytes. The full copy from byte 0 that
    // follows adds extent more, which gives 2 * extent - 5.
    EXPECT_EQ(positionOf(*third), extent - 5);
    scratch->seek(0, kSeekFromStart);
    EXPECT_EQ(copyCompatStreams(*third, *scratch), 0);
    EXPECT_EQ(positionOf(*third), 2 * extent - 5);
    EXPECT_TRUE(scratch->isOpen());
    EXPECT_TRUE(third->isOpen());

    third->seek(0, kSeekFromStart);
    MemoryKernelStream tail;
    EXPECT_EQ(copyCompatToKernel(tail, *third), 0);
    ASSERT_GE(tail.bytes().size(), bytes.size() - 5);
    // The comparison stops after 149995 bytes, because the rest of the scratch block and the
    // second copy come behind them.
    EXPECT_EQ(Bytes(tail.bytes().begin(), tail.bytes().begin() + long(bytes.size() - 5)),
              Bytes(bytes.begin() + 5, bytes.end()));

    MemoryKernelStream full;
    full.setWriteLimit(10);
    second->seek(0, kSeekFromStart);
    EXPECT_EQ(copyCompatToKernel(full, *second), 1);

    EXPECT_EQ(closeScratchCompatStream(scratch), 0);
    EXPECT_EQ(scratch, nullptr);
    EXPECT_EQ(closeScratchCompatStream(scratch), 0);
    EXPECT_EQ(closeScratchCompatStream(second), 0);
    EXPECT_EQ(closeScratchCompatStream(third), 0);
}
