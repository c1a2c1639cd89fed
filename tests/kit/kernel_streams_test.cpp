/*
 * Drives the kernel streams over files, over adapted Compat streams and over memory, together with
 * the conversion of names and the copying of one stream into another. The usual order is to give a
 * stream its name or memory, open it, and then read, write or seek; a buffer stream is usable as
 * soon as its block is set. Status calls return 0 for success and another number for failure,
 * while reads and writes return the bytes moved. The tests also fix what a duplicate starts with,
 * since some kinds come back closed and others ready to read.
 */
#include "mrsid/kit/compat_buffered_file_stream.h"
#include "mrsid/kit/compat_file_streams.h"
#include "mrsid/kit/compat_stream_adapter.h"
#include "mrsid/kit/kernel_file_streams.h"
#include "mrsid/kit/kernel_memory_streams.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Nimbrel;

namespace {

class KernelFiles : public kit_test::ScratchFolder {};

// Shrinks the text to the count that read returned, so a short read shows as a shorter string and
// not as trailing zeros.
std::string readAll(KernelStream& stream, uint32_t count)
{
    std::string bytes(count, '\0');
    bytes.resize(stream.read(bytes.data(), count));
    return bytes;
}

// The product alone repeats after 256 bytes. The slowly growing second term breaks that, so data
// shifted by 256 is noticed: byte 0 is 0 and byte 256 is 1.
std::vector<uint8_t> pattern(std::size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

}  // namespace

TEST_F(KernelFiles, DescriptorStreamOpensReadsAndFlagsTheEnd)
{
    KernelWin32FileStream stream;
    stream.initialize(path("missing.sid").c_str(), "rb");
    EXPECT_EQ(stream.open(), 1);
    EXPECT_FALSE(stream.isOpen());
    // The append mode is refused before anything is created, which the check on the disk confirms.
    stream.initialize(path("append.sid").c_str(), "ab");
    EXPECT_EQ(stream.open(), 1);
    EXPECT_FALSE(std::filesystem::exists(path("append.sid"))) << "the file system is not touched";
    stream.initialize(folder().c_str(), "rb");
    EXPECT_EQ(stream.open(), 1) << "folders do not open";

    const auto bytes = pattern(140);
    writeFile("data.sid", std::string(bytes.begin(), bytes.end()));
    stream.initialize(path("data.sid").c_str(), "r+b");
    ASSERT_EQ(stream.open(), 0);
    // Forty bytes before the end of 140 is position 100, so a request for 100 bytes returns 40 and
    // sets the end flag. A successful seek clears it again.
    EXPECT_EQ(stream.seek(-40, kSeekFromEnd), 0);
    std::vector<uint8_t> buffer(100);
    EXPECT_EQ(stream.read(buffer.data(), 100), 40u);
    EXPECT_TRUE(stream.isEOF());
    EXPECT_EQ(stream.seek(0, kSeekFromStart), 0);
    EXPECT_FALSE(stream.isEOF());
    // An unknown origin and a negative target are both refused without moving, so the write below
    // still lands at position 0.
    EXPECT_EQ(stream.seek(0, 4), 1);
    EXPECT_EQ(stream.seek(-1, kSeekFromStart), 1);
    EXPECT_EQ(stream.write("XY", 2), 2u);
    EXPECT_EQ(readAll(stream, 2), std::string(bytes.begin() + 2, bytes.begin() + 4));
    EXPECT_EQ(stream.tell(), 4);

    // The duplicate takes the name but comes back closed. Once opened it has its own position at
    // the start, and it already sees the "XY" written through the first stream, which is still
    // open.
    std::unique_ptr<KernelStream> copy(stream.duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isOpen());
    ASSERT_EQ(copy->open(), 0);
    EXPECT_EQ(readAll(*copy, 2), "XY");
    EXPECT_EQ(stream.close(), 0);
    // Closing twice is allowed and returns 0.
    EXPECT_EQ(stream.close(), 0);
    EXPECT_EQ(stream.getLastError(), 1);
}

TEST_F(KernelFiles, FileStreamNamesInEveryEncoding)
{
    // These two bytes are the UTF-8 form of U+00E9, so the wide name below has to lead to the same
    // file.
    writeFile("\xC3\xA9", "accent");
    KernelFileStream utf8;
    utf8.initializeUtf8(path("\xC3\xA9").c_str(), "rb");
    ASSERT_EQ(utf8.open(), 0);
    EXPECT_EQ(readAll(utf8, 6), "accent");

    KernelFileStream wide;
    const std::string narrow = folder();
    // Widens the folder byte by byte, which is correct as long as its path is plain ASCII.
    const std::u16string name = std::u16string(narrow.begin(), narrow.end()) + u"/\u00E9";
    wide.initializeWide(name.c_str(), u"rb");
    ASSERT_EQ(wide.open(), 0);
    EXPECT_EQ(readAll(wide, 3), "acc");
    std::unique_ptr<KernelStream> copy(wide.duplicate());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->open(), 0);
    EXPECT_EQ(readAll(*copy, 6), "accent");

    KernelFileStream plain;
    // Without a name there is nothing to reopen, so no duplicate is made.
    EXPECT_EQ(plain.duplicate(), nullptr);
    plain.initialize(path("missing").c_str(), "rb");
    EXPECT_EQ(plain.open(), 145003);
    plain.initialize(path("written").c_str(), "w+b");
    ASSERT_EQ(plain.open(), 0);
    EXPECT_EQ(plain.write("0123456789", 10), 10u);
    // 2147483648 is 2^31, one more than a signed 32-bit offset can hold.
    EXPECT_EQ(plain.seek(2147483648LL, kSeekFromStart), 145011);
    EXPECT_EQ(plain.tell(), 10) << "a refused seek does not move";
    EXPECT_EQ(plain.seek(0, 7), 1);
    EXPECT_EQ(plain.seek(-3, kSeekFromEnd), 0);
    EXPECT_EQ(readAll(plain, 5), "789");
    EXPECT_TRUE(plain.isEOF());
    EXPECT_FALSE(plain.hasError());
    EXPECT_EQ(plain.close(), 0);
    // Closing drops the end flag that the short read had set.
    EXPECT_FALSE(plain.isEOF());
}

TEST(Utf8Names, DecodedAsTheReferenceConverterDoes)
{
    EXPECT_EQ(utf8ToUtf16("a\xC3\xA9"), u"a\u00E9");
    // Four bytes encode one character above U+FFFF, which becomes a surrogate pair of two UTF-16
    // units.
    EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(utf8ToUtf16("ok\xE2\x82"), u"ok") << "a cut sequence ends the text";
    // The five-byte sequence is dropped as a unit, and decoding goes on with the "z" after it.
    EXPECT_EQ(utf8ToUtf16("\xF8\x88\x80\x80\x80z"), u"z") << "beyond U+10FFFF is dropped";
    EXPECT_EQ(utf8ToUtf16(nullptr), u"");
    EXPECT_EQ(utf16ToUtf8(u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST_F(KernelFiles, AdapterPresentsACompatStream)
{
    writeFile("data.sid", "0123456789");
    auto* file = new CompatFileStream;
    file->setByteSwap(true);
    ASSERT_TRUE(file->open(path("data.sid").c_str(), "rb"));
    // Passing true hands the heap-allocated stream to the adapter, and nothing in this test
    // deletes it. The streams below live on the stack and are passed with false.
    CompatStreamAdapter adapter(*file, true);
    EXPECT_FALSE(file->getByteSwap()) << "the kernel orders bytes itself";
    EXPECT_TRUE(adapter.isOpen());
    EXPECT_EQ(adapter.open(), 0);
    EXPECT_EQ(readAll(adapter, 4), "0123");
    EXPECT_FALSE(adapter.isEOF());
    // 4294967296 is 2^32. Cut to 32 bits it would become 0 and rewind silently, so it has to be
    // refused with the position still at 4.
    EXPECT_EQ(adapter.seek(4294967296LL, kSeekFromStart), 1) << "beyond a 32-bit stream";
    EXPECT_EQ(adapter.tell(), 4);
    EXPECT_EQ(adapter.seek(-2, kSeekFromEnd), 0);
    EXPECT_EQ(adapter.read(nullptr, 0), 0u);
    std::string rest(5, '\0');
    // Two bytes are left and five are asked for. The adapter returns none of them, where the file
    // streams above return what remains.
    EXPECT_EQ(adapter.read(rest.data(), 5), 0u) << "all or nothing";
    EXPECT_TRUE(adapter.isEOF()) << "true after a short read, like the other kernel streams";
    EXPECT_EQ(adapter.seek(0, kSeekFromStart), 0);
    EXPECT_FALSE(adapter.isEOF());

    std::unique_ptr<KernelStream> copy(adapter.duplicate());
    ASSERT_NE(copy, nullptr);
    // This duplicate is readable without a call to open(), and it starts at the beginning.
    EXPECT_EQ(readAll(*copy, 3), "012");
    EXPECT_EQ(adapter.close(), 0);
    EXPECT_EQ(adapter.open(), 0) << "reopened by its name";
    EXPECT_EQ(readAll(adapter, 2), "01");

    CompatFileStream never;
    CompatStreamAdapter unopenable(never, false);
    // This stream was never given a name, so there is nothing to open it by.
    EXPECT_EQ(unopenable.open(), -1);
    CompatBufferedFileStream memory;
    CompatStreamAdapter noDuplicates(memory, false);
    EXPECT_EQ(noDuplicates.duplicate(), nullptr);
}

TEST(KernelDynamicMemoryStream, GrowsAndCopies)
{
    KernelDynamicMemoryStream stream;
    // Before it is opened, the stream reports the largest 32-bit value as its position.
    EXPECT_EQ(stream.tell(), int64_t(UINT32_MAX));
    ASSERT_EQ(stream.allocate(4096), 0);
    ASSERT_EQ(stream.open(), 0);
    const auto bytes = pattern(5000);
    EXPECT_EQ(stream.write(bytes.data(), 5000), 5000u);
    // Writing 5000 bytes into 4096 enlarges the block to 8192. The size follows what was written,
    // not the capacity.
    EXPECT_EQ(stream.getCapacity(), 8192u);
    EXPECT_EQ(stream.getSize(), 5000u);
    EXPECT_EQ(stream.seek(0, kSeekFromEnd), 0);
    EXPECT_EQ(stream.tell(), 5000);
    EXPECT_EQ(stream.seek(1, kSeekFromEnd), 1);
    EXPECT_EQ(stream.seek(2147483648LL, kSeekFromStart), 145011);
    // Cut to 32 bits, -2^32 would be 0 and the seek would seem to succeed.
    EXPECT_EQ(stream.seek(-4294967296LL, kSeekFromCurrent), 145011);
    EXPECT_EQ(stream.seek(4995, kSeekFromStart), 0);
    std::vector<uint8_t> buffer(10);
    EXPECT_EQ(stream.read(buffer.data(), 10), 5u);
    EXPECT_TRUE(stream.isEOF());
    // The memory cannot be allocated anew while the stream is open.
    EXPECT_EQ(stream.allocate(16), 145012);
    EXPECT_EQ(stream.getSize(), 5000u) << "the content stays";

    EXPECT_EQ(stream.seek(7, kSeekFromStart), 0);
    std::unique_ptr<KernelStream> copy(stream.duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->tell(), 0);
    EXPECT_EQ(stream.tell(), 7);
    std::vector<uint8_t> copied(6000);
    EXPECT_EQ(copy->read(copied.data(), 6000), 5000u);
    copied.resize(5000);
    EXPECT_EQ(copied, bytes);

    // The position is 7, and 7 + 4294967295 wraps to 6 in 32 bits, which would look as if it
    // fitted into 8192 bytes.
    EXPECT_EQ(stream.write(bytes.data(), UINT32_MAX), 0u) << "no wrap in the growth check";
    EXPECT_EQ(stream.getLastError(), 145013);
    EXPECT_EQ(stream.getSize(), 5000u);
    uint8_t* block = nullptr;
    // Detaching passes the block to the caller, who frees it, and leaves the stream closed.
    EXPECT_EQ(stream.detachBuffer(block), 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[1], bytes[1]);
    std::free(block);
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(stream.read(buffer.data(), 1), 0u);
}

TEST(KernelDynamicMemoryStream, AllocatorFailuresAreStatuses)
{
    KernelDynamicMemoryStream stream;
    // The return type is spelled out because a lambda returning nullptr would otherwise not have
    // type void*. Returning null and throwing bad_alloc must end in the same status.
    stream.setAllocator([](std::size_t) -> void* { return nullptr; }, std::free);
    EXPECT_EQ(stream.allocate(64), 145013);
    stream.setAllocator([](std::size_t) -> void* { throw std::bad_alloc(); }, std::free);
    EXPECT_EQ(stream.allocate(64), 145013);
}

TEST(KernelBufferStream, ReadsAndWritesInsideItsBlock)
{
    uint8_t block[16] = {};
    KernelBufferStream stream;
    ASSERT_EQ(stream.setBuffer(block, 16), 0);
    const auto bytes = pattern(20);
    // The block has a fixed size, so a write of 20 bytes stops at 16 instead of growing the
    // memory.
    EXPECT_EQ(stream.write(bytes.data(), 20), 16u);
    EXPECT_EQ(stream.seek(0, kSeekFromStart), 0);
    std::vector<uint8_t> back(20);
    EXPECT_EQ(stream.read(back.data(), 20), 16u);
    EXPECT_TRUE(stream.isEOF());
    EXPECT_TRUE(std::equal(block, block + 16, bytes.begin()));
    // Seventeen bytes before the end of 16 is position -1, which is refused.
    EXPECT_EQ(stream.seek(-17, kSeekFromEnd), 1);

    std::unique_ptr<KernelStream> copy(stream.duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(readAll(*copy, 2), std::string(bytes.begin(), bytes.begin() + 2));
    EXPECT_EQ(stream.open(), 0);
    // A new block is refused while the stream is open, so the old one stays in use until close().
    EXPECT_EQ(stream.setBuffer(block, 8), 145012);
    EXPECT_EQ(stream.close(), 0);
    EXPECT_EQ(stream.read(back.data(), 1), 0u) << "closed";
    EXPECT_EQ(stream.write(back.data(), 1), 0u);
    EXPECT_EQ(stream.tell(), int64_t(UINT32_MAX));

    KernelBufferStream owned;
    // Given no block, the stream provides four bytes of its own, and the write is cut to fit them.
    ASSERT_EQ(owned.setBuffer(nullptr, 4), 0);
    EXPECT_EQ(owned.write("abcdef", 6), 4u);
    EXPECT_EQ(KernelBufferStream().duplicate(), nullptr);
}

TEST(CopyKernelStream, CopiesInPiecesUntilTheSourceEnds)
{
    const auto bytes = pattern(200000);
    KernelDynamicMemoryStream source, destination, empty;
    for (auto* s : {&source, &destination, &empty}) {
        ASSERT_EQ(s->allocate(4096), 0);
        ASSERT_EQ(s->open(), 0);
    }
    ASSERT_EQ(source.write(bytes.data(), uint32_t(bytes.size())), bytes.size());
    // Copying starts from the current position of the source, not its beginning: 200000 - 100
    // leaves 199900 bytes.
    ASSERT_EQ(source.seek(100, kSeekFromStart), 0);
    EXPECT_EQ(copyKernelStream(destination, source), 0);
    EXPECT_EQ(destination.getSize(), 199900u);
    // A source with nothing to read counts as success.
    EXPECT_EQ(copyKernelStream(destination, empty), 0);

    uint8_t small[10];
    KernelBufferStream full;
    full.setBuffer(small, 10);
    ASSERT_EQ(source.seek(0, kSeekFromStart), 0);
    EXPECT_EQ(copyKernelStream(full, source), 1) << "a write that falls short";
}
