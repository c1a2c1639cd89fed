// The object tree, element handlers and the Header, Planeset, Metadata, raw and MG2Image
// packets with their readers and writers.

#include "mrsid/kit/exceptions.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_header_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_planeset_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_basic_packets.h"
#include "tests/support/mrsid/mg3_forge.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Nimbrel;
using PixaTest::Bytes;
using PixaTest::MemoryKernelStream;

namespace {

constexpr uint32_t kAny = Mg3ElementDescriptor::kAnyValue;

Mg3ElementDescriptor descriptorOf(Mg3ElementType type, uint8_t major = 0, uint8_t minor = 0)
{
    return Mg3ElementDescriptor(type, 0, 0, 0, major, minor);
}

// Appends the low `width` bytes of the value, highest byte first, so 640 in four bytes becomes 00
// 00 02 80. The shift is a signed int because it has to fall below zero to end the loop. A width
// above 8 would shift a 64-bit value by 64 or more, which C++ leaves undefined.
void append(Bytes& bytes, uint64_t value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

// A Header payload: 640 × 480, 2 levels, 3 components, 8 planes, subblocks of 64.
Bytes headerPayload(uint64_t flags, uint8_t precision = 8, uint16_t subblock = 64,
                    uint8_t levels = 2)
{
    // The widths must add up to 40 bytes, and the rectangle below adds 4 × 4 + 1 = 17 for a total
    // of 57. The tests compare stream positions with these sums and cut payloads one byte short of
    // them.
    Bytes bytes;
    append(bytes, flags, 8);
    append(bytes, 640, 4);
    append(bytes, 480, 4);
    append(bytes, levels, 1);
    append(bytes, 3, 2);
    append(bytes, 8, 1);
    append(bytes, subblock, 2);
    append(bytes, precision, 1);
    // A negative minimum goes out as its 32-bit two's complement, FF FF FF FB, and the reader must
    // give back -5.
    append(bytes, uint32_t(-5), 4);
    append(bytes, 250, 4);
    append(bytes, 10, 1);  // RGB
    append(bytes, 8, 1);   // YIQ
    append(bytes, 10, 1);  // RGB to YIQ
    append(bytes, 0, 4);   // reflective
    append(bytes, 2, 1);   // 9-7 HV
    append(bytes, 4, 1);   // MQ
    // Bit 15 announces the rectangle. The flags are written as given, so a test sets this bit to
    // get both the flag and its fields.
    if (flags & 0x8000) {
        append(bytes, 10, 4);
        append(bytes, 20, 4);
        append(bytes, 309, 4);
        append(bytes, 229, 4);
        append(bytes, 1, 1);
    }
    return bytes;
}

// Reads a payload with its own size as the element length, so a shortened payload ends both the
// element and the stream. `consumed` is the stream position afterwards, which shows how many bytes
// the reader took, and it is set whatever the status.
int32_t readHeader(const Bytes& payload, Mg3HeaderPacket& packet, uint64_t* consumed = nullptr)
{
    MemoryKernelStream stream(payload);
    Mg3HeaderPacketReader reader(packet);
    const int32_t status = reader.read(stream, int64_t(payload.size()));
    if (consumed)
        *consumed = uint64_t(stream.tell());
    return status;
}

// Gives the same answer at each node and counts the calls. The count goes up before the answer is
// returned, so the node that ends a walk is counted too.
class CountingVisitor : public Mg3TreeVisitor {
public:
    explicit CountingVisitor(int32_t answer) : m_answer(answer) {}
    int32_t visit(Mg3ObjectTreeNode&) override
    {
        ++visits;
        return m_answer;
    }
    int visits = 0;

private:
    int32_t m_answer;
};

}  // namespace

TEST(Mg3ObjectTree, ChildrenParentsAndWalks)
{
    // The nodes come from `new` because a parent deletes the children it owns; a node on the stack
    // would be deleted wrongly.
    auto* root = new Mg3ObjectTreeNode;
    auto* child = new Mg3ObjectTreeNode;
    auto* grandchild = new Mg3ObjectTreeNode;
    root->addChild(child);
    child->addChild(grandchild);
    EXPECT_EQ(root->countNodes(), 3u);
    EXPECT_EQ(child->dump(), "hasParent:\tT\nnumChildren:\t1\n");

    // A non-zero answer ends the walk and becomes its result; zero lets it go on to the children.
    CountingVisitor stop(5);
    EXPECT_EQ(root->visit(stop), 5);
    EXPECT_EQ(stop.visits, 1) << "the walk ends before the children";
    CountingVisitor all(0);
    EXPECT_EQ(root->visit(all), 0);
    EXPECT_EQ(all.visits, 3);

    // The search goes below the direct children, as the grandchild hangs under `child` and not
    // under `root`. Removal detaches the node without deleting it, so it can be asked for its
    // parent and added again. The second call finds nothing to remove and returns false.
    EXPECT_TRUE(root->removeDescendant(grandchild));
    EXPECT_EQ(grandchild->parent(), nullptr);
    EXPECT_FALSE(root->removeDescendant(grandchild));
    child->addChild(grandchild);
    delete grandchild;  // leaves its parent's list
    EXPECT_TRUE(child->children().empty());

    auto* kept = new Mg3ObjectTreeNode;
    child->addChild(kept);
    // Ownership is set per node: `root` still owns `child`, but `child` no longer owns `kept`.
    // Deleting `root` therefore leaves `kept` alive with its parent pointer cleared, and the test
    // has to delete it itself.
    child->setOwnsChildren(false);
    delete root;  // deletes child, which lets kept go
    EXPECT_EQ(kept->parent(), nullptr);
    delete kept;
}

TEST(Mg3ElementHandlers, FirstMatchingHandlerServes)
{
    using RawAsMetadata = Mg3PacketHandler<Mg3ElementType::kMetadata, Mg3RawPacket,
                                           Mg3RawPacketReader, Mg3RawPacketWriter>;
    // The order of registration matters here. Two handlers accept the metadata type, and the one
    // that makes raw packets comes before the one that makes metadata packets.
    Mg3ElementHandlerList list;
    list.add(std::make_unique<Mg3RawHandler>());
    list.add(std::make_unique<RawAsMetadata>());
    list.add(std::make_unique<Mg3MetadataHandler>());
    EXPECT_EQ(list.find(descriptorOf(Mg3ElementType::kRaw))->pattern().type, Mg3ElementType::kRaw);
    EXPECT_EQ(list.find(descriptorOf(Mg3ElementType::kAny))->pattern().type, Mg3ElementType::kRaw)
        << "a wildcard type is served by the first handler";
    Mg3ElementHandler* metadata = list.find(descriptorOf(Mg3ElementType::kMetadata));
    ASSERT_NE(metadata, nullptr);
    // The pattern holds wildcards where the descriptor holds zeros, so one handler serves the type
    // whatever its subtype and version.
    EXPECT_EQ(metadata->pattern().subType, kAny);
    EXPECT_EQ(metadata->pattern().versionMajor, 255);
    // A type without a handler gives null from both the lookup and the packet creation, not an
    // exception.
    EXPECT_EQ(list.find(descriptorOf(Mg3ElementType::kIndex)), nullptr);
    EXPECT_EQ(list.createPacket(descriptorOf(Mg3ElementType::kContents)), nullptr);

    auto packet = list.createPacket(descriptorOf(Mg3ElementType::kMetadata));
    ASSERT_NE(dynamic_cast<Mg3RawPacket*>(packet.get()), nullptr) << "registered first";
    EXPECT_NE(list.makeReader(*packet), nullptr);
    // The handler is chosen by descriptor and then checks the packet's class. The raw handler is
    // found first and refuses this class, and the search does not go on to the metadata handler
    // that could have served it.
    Mg3MetadataPacket wrongClass(descriptorOf(Mg3ElementType::kMetadata));
    EXPECT_EQ(list.makeWriter(wrongClass), nullptr) << "a packet of another class gets no writer";
}

TEST(Mg3HeaderPacket, ReadsPayloadsWithAndWithoutTheVirtualRectangle)
{
    Mg3HeaderPacket plain(descriptorOf(Mg3ElementType::kHeader));
    uint64_t consumed = 0;
    // 0x6 sets bits 1 and 2 and leaves bit 15 clear, so the reader must stop after the 40 fixed
    // bytes.
    ASSERT_EQ(readHeader(headerPayload(0x6), plain, &consumed), 0);
    EXPECT_EQ(consumed, 40u);
    const Mg3ImageInfo& info = *plain.imageInfo();
    EXPECT_EQ(info.width, 640u);
    EXPECT_EQ(info.numLevels, 2);
    // The sample type follows from the precision field: 8 gives unsigned bytes here, while 15
    // gives signed 16-bit samples in a later test.
    EXPECT_EQ(info.dataType, Mg3DataType::kUint8);
    EXPECT_EQ(info.dynamicRangeMin, -5);
    EXPECT_EQ(info.kernelType, Mg3KernelType::k97HV);
    EXPECT_EQ(info.numSubblocks, 110u);
    EXPECT_TRUE(info.hasMSEs) << "bit 2";
    EXPECT_FALSE(info.hasVirtualImageProps);

    Mg3HeaderPacket cut(descriptorOf(Mg3ElementType::kHeader));
    ASSERT_EQ(readHeader(headerPayload(0x8006), cut, &consumed), 0);
    EXPECT_EQ(consumed, 57u);
    EXPECT_TRUE(cut.imageInfo()->hasVirtualImageProps);
    EXPECT_EQ(cut.imageInfo()->virtualSupport, (Mg3Support{10, 20, 309, 229}));
    EXPECT_EQ(cut.imageInfo()->levelsRemoved, 1);
    const std::string dump = cut.dump();
    // The flags are printed in hexadecimal without a prefix, so 0x8006 appears as 8006.
    EXPECT_NE(dump.find("bitflags:\t8006\nhas_MSEs:\tT\nuse_rectangular_subblocks:\tF\n"),
              std::string::npos);
    // The virtual level count is derived: 2 levels in the payload less 1 removed leaves 1.
    EXPECT_NE(dump.find("virtual support x right:\t309\nvirtual support y bottom:\t229\n"
                        "virtual number of levels:\t1\nnumber of levels removed:\t1\nshift:\t0\n"),
              std::string::npos);
}

TEST(Mg3HeaderPacket, RefusesWhatNoFileMayCarry)
{
    // Two statuses are told apart: 2006 for flag bits the reader does not accept, 2001 for field
    // values, an unaccepted version or missing bytes. A planeset packet differs, as it answers an
    // unaccepted version with 2006.
    struct Row {
        const char* what;
        Bytes payload;
        Mg3ElementDescriptor descriptor;
        int32_t status;
    };
    const Bytes plain = headerPayload(0x6);
    const Bytes virtualRectangle = headerPayload(0x8006);
    // Each row changes one thing in an otherwise readable payload, so its status can have no other
    // cause. 0x46 is 0x6 with bit 6 added, and 0x20006 adds bit 17, the bit that setShift sets.
    // The short rows stop at 39 of 40 and 56 of 57 bytes.
    const Row rows[] = {
        {"bit 6", headerPayload(0x46), descriptorOf(Mg3ElementType::kHeader), 2006},
        {"bit 0", headerPayload(0x7), descriptorOf(Mg3ElementType::kHeader), 2006},
        {"bit 40", headerPayload(0x6 | (uint64_t(1) << 40)), descriptorOf(Mg3ElementType::kHeader), 2006},
        {"bit 17", headerPayload(0x20006), descriptorOf(Mg3ElementType::kHeader), 2006},
        {"precision 12", headerPayload(0x6, 12), descriptorOf(Mg3ElementType::kHeader), 2001},
        {"version 0.1", headerPayload(0x6), descriptorOf(Mg3ElementType::kHeader, 0, 1), 2001},
        {"subblock size 0", headerPayload(0x6, 8, 0), descriptorOf(Mg3ElementType::kHeader), 2001},
        {"64 levels", headerPayload(0x6, 8, 64, 64), descriptorOf(Mg3ElementType::kHeader), 2001},
        {"short", Bytes(plain.begin(), plain.begin() + 39), descriptorOf(Mg3ElementType::kHeader), 2001},
        {"short rectangle", Bytes(virtualRectangle.begin(), virtualRectangle.begin() + 56),
         descriptorOf(Mg3ElementType::kHeader), 2001},
    };
    for (const Row& row : rows) {
        Mg3HeaderPacket packet(row.descriptor);
        EXPECT_EQ(readHeader(row.payload, packet), row.status) << row.what;
    }
    // The flags are checked before the information block is created, so a caller that goes on
    // after a refusal must expect a null pointer here.
    Mg3HeaderPacket early(descriptorOf(Mg3ElementType::kHeader));
    readHeader(headerPayload(0x46), early);
    EXPECT_EQ(early.imageInfo(), nullptr) << "refused before the information block";

    Mg3HeaderPacket sixteenBit(descriptorOf(Mg3ElementType::kHeader));
    ASSERT_EQ(readHeader(headerPayload(0x6, 15), sixteenBit), 0);
    EXPECT_EQ(sixteenBit.imageInfo()->dataType, Mg3DataType::kSint16);
    EXPECT_EQ(sixteenBit.imageInfo()->domainBits, 15);
    EXPECT_EQ(sixteenBit.imageInfo()->reservedWidth, 0);
}

TEST(Mg3HeaderPacket, WritesBackWhatItRead)
{
    // Besides bits 1 and 2 these values cover bit 15 with its rectangle, bit 3, a payload without
    // bit 2, and bits 7 and 16 (0x10086). The writer has to keep each of these flags and write the
    // rectangle exactly when bit 15 is set, or the bytes differ.
    for (const uint64_t flags : {0x6ull, 0x8006ull, 0x800Eull, 0x2ull, 0x10086ull}) {
        Mg3HeaderPacket packet(descriptorOf(Mg3ElementType::kHeader));
        const Bytes payload = headerPayload(flags);
        ASSERT_EQ(readHeader(payload, packet), 0) << flags;
        MemoryKernelStream out;
        Mg3HeaderPacketWriter writer(packet);
        ASSERT_EQ(writer.write(out), 0);
        EXPECT_EQ(out.bytes(), payload) << std::hex << flags;
        auto clone = packet.clone();
        EXPECT_TRUE(packet.isEqual(*clone));
    }
    Mg3HeaderPacket reserved(descriptorOf(Mg3ElementType::kHeader));
    ASSERT_EQ(readHeader(headerPayload(0xE), reserved), 0);
    EXPECT_EQ(reserved.imageInfo()->reserved, 1) << "bit 3";
    EXPECT_EQ(reserved.imageInfo()->reservedWidth, 1);

    Mg3HeaderPacket made(descriptorOf(Mg3ElementType::kHeader));
    // A new packet starts with bits 1 and 2 set, the same 0x6 the payloads above use.
    EXPECT_EQ(made.bitflags(), 0x6u);
    // The shift and bit 17 move together: a non-zero shift sets the bit and zero clears it.
    made.setShift(3);
    EXPECT_TRUE(made.testBit(17));
    made.setShift(0);
    EXPECT_FALSE(made.testBit(17));
    Mg3ImageInfo info = PixaTest::forgeImageInfo(0, 10, 10, 1);
    // `false` leaves ownership with the caller, as the block is on the stack and must not be
    // deleted by the packet. Further down a block from `new` is handed over with `true`.
    made.setImageInfo(&info, false);
    made.setShift(1);
    MemoryKernelStream out;
    Mg3HeaderPacketWriter writer(made);
    // A shift is refused by an exception, not by a status. The writer looks at the packet when it
    // writes, so the same writer succeeds once the shift is back to zero.
    EXPECT_THROW(writer.write(out), UnimplementedException);
    made.setShift(0);
    EXPECT_EQ(writer.write(out), 0);
    MemoryKernelStream full;
    // Twenty bytes are fewer than the 40 fixed ones, so the write fails part way and gives 2002,
    // the status for writing, where a short read gives 2001.
    full.setWriteLimit(20);
    EXPECT_EQ(writer.write(full), 2002);

    Mg3HeaderPacket other(descriptorOf(Mg3ElementType::kHeader));
    other.setImageInfo(new Mg3ImageInfo(info), true);
    // The two packets hold separate information blocks, so equality goes by content and not by
    // pointer. The flags count as well: bit 7 alone makes the packets differ.
    EXPECT_TRUE(made.isEqual(other));
    other.setBit(7);
    EXPECT_FALSE(made.isEqual(other));
    EXPECT_FALSE(made.isEqual(Mg3RawPacket(descriptorOf(Mg3ElementType::kRaw))));
}

TEST(Mg3PlanesetPacket, ReadsTheFixedFieldsOfEachVersion)
{
    // The payload is an order byte, a style byte and an eight-byte plane count, 10 bytes in all.
    // Data-first order adds a signed length offset of four bytes in version 0.0 and eight in
    // version 0.1, giving 14 or 18.
    struct Row {
        uint8_t minor;
        Bytes payload;
        Mg3PipelineOrder order;
        Mg3OrderStyle style;
        uint64_t planes;
        int64_t lengthOffset;
        uint32_t fixed;
    };
    // In the second row FF FF FF F0 must be sign-extended to -16. In the third row the offset is
    // 2^32, which would become 0 if only its low 32 bits were kept.
    const Row rows[] = {
        {0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 5}, Mg3PipelineOrder::kPipelined,
         Mg3OrderStyle::kInterleaved, 5, 0, 10},
        {0, {2, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xF0}, Mg3PipelineOrder::kNopipe,
         Mg3OrderStyle::kDataFirst, 256, -16, 14},
        {1, {2, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0}, Mg3PipelineOrder::kNopipe,
         Mg3OrderStyle::kDataFirst, 3, int64_t(1) << 32, 18},
    };
    for (const Row& row : rows) {
        // The element header in front is 12 bytes long.
        Mg3ElementDescriptor descriptor = descriptorOf(Mg3ElementType::kPlaneset, 0, row.minor);
        // The reader works back from the payload to the start of the element: it begins at
        // position 12, and 12 less the header length of 12 gives 0.
        descriptor.hasHeaderOffset = true;
        descriptor.headerLength = 12;
        Bytes bytes(12, 0xEE);
        bytes.insert(bytes.end(), row.payload.begin(), row.payload.end());
        MemoryKernelStream stream(bytes);
        stream.seek(12, kSeekFromStart);
        Mg3PlanesetPacket packet(descriptor);
        Mg3PlanesetPacketReader reader(packet);
        // A length of -1 sets no element limit, so the reader must stop by itself after the fixed
        // fields.
        ASSERT_EQ(reader.read(stream, -1), 0);
        EXPECT_EQ(packet.order(), row.order);
        EXPECT_EQ(packet.orderStyle(), row.style);
        EXPECT_EQ(packet.numPlanes(), row.planes);
        EXPECT_EQ(packet.lengthOffset(), row.lengthOffset);
        EXPECT_EQ(packet.fixedFieldsSize(), row.fixed);
        EXPECT_TRUE(packet.hasElementStart());
        EXPECT_EQ(packet.elementStart(), 0);
        EXPECT_EQ(stream.tell(), int64_t(bytes.size()));

        // One byte less than the fixed fields need, in whichever field comes last for that row.
        MemoryKernelStream shortStream(Bytes(row.payload.begin(), row.payload.end() - 1));
        Mg3PlanesetPacket cut(descriptor);
        Mg3PlanesetPacketReader cutReader(cut);
        EXPECT_EQ(cutReader.read(shortStream, -1), 2001);
    }
    for (const auto& [major, minor] : {std::pair{0, 2}, std::pair{1, 0}}) {
        MemoryKernelStream stream({1, 0, 0, 0, 0, 0, 0, 0, 0, 5});
        Mg3PlanesetPacket packet(descriptorOf(Mg3ElementType::kPlaneset, uint8_t(major), uint8_t(minor)));
        Mg3PlanesetPacketReader reader(packet);
        EXPECT_EQ(reader.read(stream, -1), 2006);
        EXPECT_EQ(stream.tell(), 0) << "refused before anything is read";
    }
}

TEST(Mg3PlanesetPacket, NewPacketsClonesDumpsAndTheRefusedWriter)
{
    Mg3PlanesetPacket packet(descriptorOf(Mg3ElementType::kPlaneset, 0, 1));
    EXPECT_EQ(packet.orderStyle(), Mg3OrderStyle::kUnset);
    // The version alone does not add the length offset: with the style unset the size stays at 10,
    // and the data-first style below raises it to 18.
    EXPECT_EQ(packet.fixedFieldsSize(), 10u);
    packet.setOrder(Mg3PipelineOrder::kSbcp);
    packet.setOrderStyle(Mg3OrderStyle::kDataFirst);
    packet.setNumPlanes(9);
    packet.setLengthOffset(77);
    EXPECT_EQ(packet.fixedFieldsSize(), 18u);
    auto clone = packet.clone();
    auto* copy = dynamic_cast<Mg3PlanesetPacket*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The clone starts without the length offset, 0 instead of 77. Comparison leaves the offset
    // out as well, or a packet would not equal its own clone.
    EXPECT_EQ(copy->lengthOffset(), 0);
    EXPECT_TRUE(packet.isEqual(*copy)) << "the length offset is not compared";
    EXPECT_EQ(packet.dump(), "hasParent:\tF\nnumChildren:\t0\norder:\tsbcp\norder_style:\tdatafirst\n"
                             "num_planes:\t9\nlength_offset:\t77\n");
    MemoryKernelStream out;
    Mg3PlanesetPacketWriter writer(packet);
    // Even with all its fields filled in the packet cannot be written, and the refusal is an
    // exception, not a status.
    EXPECT_THROW(writer.write(out), UnimplementedException);
}

TEST(Mg3MetadataPacket, ReadsWritesComparesAndDumps)
{
    // A four-byte length of 3 and then three bytes, so the element is 7 bytes long while the
    // packet's own length is 3.
    MemoryKernelStream stream({0, 0, 0, 3, 0x41, 0x42, 0x43});
    Mg3MetadataPacket packet(Mg3ElementDescriptor(Mg3ElementType::kMetadata, 1, 0, 0, 0, 0));
    Mg3MetadataPacketReader reader(packet);
    ASSERT_EQ(reader.read(stream, 7), 0);
    ASSERT_EQ(packet.length(), 3u);
    EXPECT_EQ(std::memcmp(packet.data(), "ABC", 3), 0);
    char checksum[64];
    // The expected checksum comes from the same class the dump uses, so this checks the text,
    // lower-case hexadecimal without padding. The algorithm itself is pinned by the known
    // checksums further down.
    std::snprintf(checksum, sizeof checksum, "checksum:\t%x\n", Mg3Crc32().compute("ABC", 3));
    EXPECT_EQ(packet.dump(), std::string("hasParent:\tF\nnumChildren:\t0\nlength:\t3\n") + checksum);

    // An empty block is valid: it reads as length 0 and is written back as its four-byte prefix
    // alone.
    MemoryKernelStream empty({0, 0, 0, 0});
    Mg3MetadataPacket none(descriptorOf(Mg3ElementType::kMetadata));
    Mg3MetadataPacketReader emptyReader(none);
    ASSERT_EQ(emptyReader.read(empty, 4), 0);
    EXPECT_EQ(none.length(), 0u);
    MemoryKernelStream out;
    Mg3MetadataPacketWriter writer(none);
    ASSERT_EQ(writer.write(out), 0);
    EXPECT_EQ(out.bytes(), (Bytes{0, 0, 0, 0}));

    Mg3MetadataPacket a(descriptorOf(Mg3ElementType::kMetadata));
    Mg3MetadataPacket b(descriptorOf(Mg3ElementType::kMetadata));
    a.setData({1, 0, 5});
    b.setData({1, 0, 6});
    EXPECT_TRUE(a.isEqual(b)) << "bytes after a shared zero are not compared";
    b.setData({2, 0, 5});
    EXPECT_FALSE(a.isEqual(b));
    // The lengths must agree too. {1, 0} and {1, 0, 5} match up to the shared zero and are still
    // unequal.
    b.setData({1, 0});
    EXPECT_FALSE(a.isEqual(b));
    EXPECT_TRUE(a.isEqual(*a.clone()));

    Mg3GeoInfo geo;
    geo.setZNumber(17);
    MemoryKernelStream record;
    geo.write(record);
    // The second argument decides how the dump shows the bytes: with 3 they are decoded as a geo
    // record, while the packet built with 1 above shows a length and a checksum.
    Mg3MetadataPacket geoPacket(Mg3ElementDescriptor(Mg3ElementType::kMetadata, 3, 0, 0, 0, 0));
    geoPacket.setData(record.bytes());
    EXPECT_NE(geoPacket.dump().find("  hasZNumber:\tT\n    zNumber:\t17\n"), std::string::npos);
}

TEST(Mg3MetadataPacket, ABlockLongerThanItsElementOrStreamIsRefused)
{
    // The prefix claims 1000 bytes; the element holds 4 + 3.
    Bytes bytes = {0, 0, 0x03, 0xE8, 1, 2, 3};
    // The stream is made long enough for the claimed 4 + 1000 bytes, so the element length of 7 is
    // the one limit that can refuse the block.
    bytes.resize(2000, 9);
    MemoryKernelStream stream(bytes);
    Mg3MetadataPacket packet(descriptorOf(Mg3ElementType::kMetadata));
    Mg3MetadataPacketReader reader(packet);
    EXPECT_EQ(reader.read(stream, 7), 2001);
    EXPECT_EQ(packet.length(), 0u);

    // A prefix of 4 GiB - 1 in a stream that runs to its end allocates nothing.
    MemoryKernelStream huge({0xFF, 0xFF, 0xFF, 0xFF, 1, 2});
    Mg3MetadataPacketReader toEnd(packet);
    // With -1 there is no element length to check against, so the prefix has to be held against
    // the two bytes left in the stream.
    EXPECT_EQ(toEnd.read(huge, -1), 2001);
    MemoryKernelStream shortPrefix({0, 0});
    EXPECT_EQ(toEnd.read(shortPrefix, -1), 2001);
}

TEST(Mg3Crc32, KnownChecksums)
{
    const Mg3Crc32 crc;
    // Entry 1 being the polynomial itself shows that the table works from the highest bit down.
    // The sums start from zero and are not inverted at the end, so they differ from zlib's CRC-32,
    // which gives 0xCBF43926 for "123456789".
    EXPECT_EQ(crc.entry(1), 0x04C11DB7u);
    EXPECT_EQ(crc.compute("abc", 3), 0x2C17398Cu);
    EXPECT_EQ(crc.compute("123456789", 9), 0x89A1897Fu);
    EXPECT_EQ(crc.update(0x1234, "x", 0), 0x1234u);
    // A sum can be carried on from an earlier one: the first four characters and then the other
    // five give the same value as all nine at once.
    EXPECT_EQ(crc.update(crc.compute("1234", 4), "56789", 5), 0x89A1897Fu);
}

TEST(Mg3RawPacket, ReadsToTheEndAndRefusesLengthsTheStreamCannotHold)
{
    MemoryKernelStream stream({9, 9, 1, 2, 3, 4, 5});
    stream.seek(2, kSeekFromStart);
    Mg3RawPacket packet(descriptorOf(Mg3ElementType::kRaw));
    Mg3RawPacketReader reader(packet);
    // Reading to the end counts from the current position: 7 bytes less the 2 skipped leaves 5.
    ASSERT_EQ(reader.read(stream, -1), 0);
    const uint8_t* data;
    uint32_t length;
    packet.getData(data, length);
    ASSERT_EQ(length, 5u);
    EXPECT_EQ(data[4], 5);

    MemoryKernelStream out;
    Mg3RawPacketWriter writer(packet);
    ASSERT_EQ(writer.write(out), 0);
    EXPECT_EQ(out.bytes(), (Bytes{1, 2, 3, 4, 5}));

    // Five bytes are left, so 6 is one too many. The two large lengths would become 0 and 3 if cut
    // to 32 bits and would then seem to fit, so the check has to be made on the full 64 bits. -1
    // is the one negative length with a meaning, and -2 is refused.
    for (const int64_t bad : {int64_t(6), int64_t(1) << 32, (int64_t(1) << 32) + 3, int64_t(-2)}) {
        stream.seek(2, kSeekFromStart);
        Mg3RawPacket other(descriptorOf(Mg3ElementType::kRaw));
        Mg3RawPacketReader otherReader(other);
        EXPECT_EQ(otherReader.read(stream, bad), 2001) << bad;
    }

    Mg3RawPacket same(descriptorOf(Mg3ElementType::kRaw));
    same.setData({1, 2, 3, 4, 5});
    EXPECT_TRUE(packet.isEqual(same)) << "raw packets compare with raw packets";
    EXPECT_TRUE(Mg3RawPacket(descriptorOf(Mg3ElementType::kRaw)).clone() != nullptr);
    // The same bytes in a packet of another class are not equal.
    Mg3MetadataPacket metadata(descriptorOf(Mg3ElementType::kMetadata));
    metadata.setData({1, 2, 3, 4, 5});
    EXPECT_FALSE(packet.isEqual(metadata));
}

TEST(Mg3Mg2ImagePacket, RecordsItsWindowAndWritesItsBytesBack)
{
    Bytes bytes(8000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 13);
    MemoryKernelStream stream(bytes);
    stream.seek(100, kSeekFromStart);
    Mg3Mg2ImagePacket packet(descriptorOf(Mg3ElementType::kMg2Image));
    Mg3Mg2ImagePacketReader reader(packet);
    // The window is kept as absolute stream positions, 100 to 100 + 5000 = 5100.
    ASSERT_EQ(reader.read(stream, 5000), 0);
    EXPECT_EQ(packet.startOffset(), 100);
    EXPECT_EQ(packet.endOffset(), 5100);
    EXPECT_EQ(stream.bytesRead(), 0u) << "reads none of the image";
    EXPECT_EQ(packet.dump(), "hasParent:\tF\nnumChildren:\t0\nstartOffset:\t100\nendOffset:\t5100\n");

    stream.seek(100, kSeekFromStart);
    Mg3Mg2ImagePacket toEnd(descriptorOf(Mg3ElementType::kMg2Image));
    Mg3Mg2ImagePacketReader endReader(toEnd);
    ASSERT_EQ(endReader.read(stream, -1), 0);
    EXPECT_EQ(toEnd.endOffset(), 8000);

    stream.seek(77, kSeekFromStart);
    MemoryKernelStream out;
    // The image bytes are fetched from the source stream during the write, so that stream must
    // still exist then. It was moved to 77 beforehand, so the writer has to seek to 100 itself and
    // put the position back.
    Mg3Mg2ImagePacketWriter writer(packet);
    ASSERT_EQ(writer.write(out), 0);
    EXPECT_EQ(out.bytes(), Bytes(bytes.begin() + 100, bytes.begin() + 5100));
    EXPECT_EQ(stream.tell(), 77) << "the source keeps its position";
    auto clone = packet.clone();
    EXPECT_TRUE(packet.isEqual(*clone));

    // A packet that was never read has no source stream. Writing it succeeds and produces no
    // bytes.
    Mg3Mg2ImagePacket made(descriptorOf(Mg3ElementType::kMg2Image));
    Mg3Mg2ImagePacketWriter madeWriter(made);
    MemoryKernelStream nothing;
    EXPECT_EQ(madeWriter.write(nothing), 0);
    EXPECT_TRUE(nothing.bytes().empty()) << "nothing to copy from";
}
