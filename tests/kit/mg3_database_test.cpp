// Forged containers read through the object and packet databases, queried, loaded and
// written back; damaged containers give statuses only.

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/kernel_memory_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_header_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_planeset_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_basic_packets.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet_database.h"
#include "tests/support/mrsid/mg3_forge.h"

#include <gtest/gtest.h>

#include <set>

using namespace Nimbrel;
using PixaTest::Bytes;
using PixaTest::forgeImageInfo;
using PixaTest::forgeReadingDatabase;
using PixaTest::MemoryKernelStream;
using PixaTest::Mg3Forge;

namespace {

// Exercises a packet database end to end on containers built in memory. A typical test forges
// bytes, wraps them in a MemoryKernelStream, lets a database read them into proxies and then
// queries, loads or writes those proxies. Loading changes state: a proxy begins as a stream
// reference and becomes an object holder, which alters the bytes read, the writer used and the
// outcome of equals. Several tests therefore depend on checking before loading and loading before
// writing. Streams are declared ahead of the databases that refer to them, since payloads are
// fetched from the stream later.
constexpr uint32_t kAny = Mg3ElementDescriptor::kAnyValue;

// Leaves subType and subSubType as wildcards, so a query narrows by type and, when given, by image
// number. Without an image number pattern(kHeader) matches both headers of fullContainer, while
// pattern(kHeader, 1) matches one.
Mg3ElementDescriptor pattern(Mg3ElementType type, uint32_t imageNumber = kAny)
{
    return Mg3ElementDescriptor(type, kAny, kAny, imageNumber, 255, 255);
}

// The values run 1, 8, 15 and so on, and the cast wraps them modulo 256: index 36 gives 253 and
// index 37 gives 4. Neighbouring bytes differ, so a payload shifted by one byte fails a
// comparison.
Bytes counting(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + 1);
    return bytes;
}

Mg3GeoInfo someGeo()
{
    // The corners agree with the 640 x 480 image at one unit per pixel: 500000 + 640 = 500640 and
    // 4000000 - 480 = 3999520. The y resolution is negative because y falls from the upper to the
    // lower row.
    Mg3GeoInfo geo;
    geo.setExtent(500000.0, 4000000.0, 500640.0, 3999520.0, 1.0, -1.0);
    geo.setZNumber(33);
    return geo;
}

// Two images, georeference, keyed metadata, planesets, an embedded image, an Index
// element and a raw element.
Bytes fullContainer()
{
    Mg3ElementDescriptor indexElement(Mg3ElementType::kIndex, 1, 0, 0, 0, 0);
    Mg3ElementDescriptor rawElement(Mg3ElementType::kRaw, 0, 0, 0, 0, 0);
    // A nonzero sequence number, which the constructor does not take, so that a test can look for
    // it after reading.
    rawElement.sequenceNumber = 9;
    return Mg3Forge()
        .header(forgeImageInfo(0, 640, 480, 2))
        .geoInfo(0, someGeo())
        .metadata(1, 0, 0, {'a', 'b', 'c'})
        .planeset(0, 0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0xAA, 0xBB})
        .planeset(0, 1, {2, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 9, 9})
        .mg2Image(0, counting(3000))
        .element(indexElement, {1, 2, 3, 4})
        .element(rawElement, counting(70000))
        .header(forgeImageInfo(1, 100, 80, 1, 32), 0x8006)
        .bytes();
}

// Everything but what cannot be loaded (Index) or written once loaded (Planesets).
Bytes loadableContainer()
{
    // The key 4, 5, 6 differs from the 1, 1, 1 of the child that the tree test adds, so that
    // test's exact query finds the child alone.
    Mg3ElementDescriptor rawElement(Mg3ElementType::kRaw, 4, 5, 6, 0, 0);
    return Mg3Forge()
        .header(forgeImageInfo(0, 640, 480, 2))
        .geoInfo(0, someGeo())
        .metadata(1, 0, 0, {})
        .mg2Image(0, counting(5000))
        .element(rawElement, counting(300))
        .bytes();
}

// Stands in for a caller that supplies payload bytes on demand. It records the key it was asked
// for and how much old payload it was offered, so a test can check what the keyed sources pass on.
class PayloadProducer : public Mg3PayloadProducer {
public:
    explicit PayloadProducer(Bytes bytes, bool prefixed = true)
        : m_bytes(std::move(bytes)), m_prefixed(prefixed)
    {
    }
    int32_t writeTo(const Mg3PacketKey& key, KernelStream& destination) override
    {
        // Stored before the write, so the key is known even when the destination refuses the bytes
        // and 2002 is returned.
        lastKey = key;
        const auto count = uint32_t(m_bytes.size());
        return destination.write(m_bytes.data(), count) == count ? 0 : 2002;
    }
    int32_t writeTo(const Mg3PacketKey& key, KernelStream& input, KernelStream& destination) override
    {
        uint8_t old[16];
        // Reads at most 16 bytes of the old payload and keeps only the count. The bytes are
        // dropped, and the overload without an input then writes the new payload.
        inputBytes = input.read(old, sizeof old);
        return writeTo(key, destination);
    }
    // Tells the source whether to put a four-byte count before the payload; the producer itself
    // writes only its bare bytes.
    bool needsLengthPrefix() const override { return m_prefixed; }

    Mg3PacketKey lastKey;
    uint32_t inputBytes = 0;

private:
    Bytes m_bytes;
    bool m_prefixed;
};

// Makes the lifetime of a source visible: the constructor raises the caller's counter and the
// destructor lowers it. The counter is held by reference, so it must outlive the source.
class CountingSource : public Mg3ObjectSource {
public:
    explicit CountingSource(int& alive) : m_alive(alive) { ++m_alive; }
    ~CountingSource() override { --m_alive; }
    int32_t produce(const Mg3ElementDescriptor& descriptor,
                    std::unique_ptr<Mg3DbObject>& object) override
    {
        // Each call builds a fresh packet with a two-byte payload and hands ownership to the
        // caller through the unique_ptr. The length 2 identifies this source's output after a
        // round trip.
        auto packet = std::make_unique<Mg3MetadataPacket>(descriptor);
        packet->setData({7, 7});
        object = std::move(packet);
        return 0;
    }

private:
    int& m_alive;
};

}  // namespace

TEST(Mg3PacketDatabase, OpeningAContainerReadsOnlyTheElementHeaders)
{
    MemoryKernelStream stream(fullContainer());
    auto database = forgeReadingDatabase();
    ASSERT_EQ(database->read(stream), 0);
    EXPECT_EQ(database->countObjects(), 9u);
    // Starts with the four signature bytes and four version bytes; the header length of each
    // element is then added to give the expected number of bytes read.
    uint64_t headerBytes = 8;
    for (const DBObjectProxy* proxy : database->roots()) {
        EXPECT_STREQ(proxy->imp().kindName(), "DBObjectProxyImpStream");
        headerBytes += uint64_t(proxy->descriptor().headerLength);
    }
    // Holds only because the stream counts bytes actually read, so skipping a payload by seeking
    // costs nothing. It must be checked before the first getObject.
    EXPECT_EQ(stream.bytesRead(), headerBytes) << "no payload byte was read";
    EXPECT_EQ(database->version(), Mg3FileVersion());

    // A proxy loads once and keeps its packet.
    DBObjectProxy* header = nullptr;
    database->findUnique(pattern(Mg3ElementType::kHeader, 0), header);
    ASSERT_NE(header, nullptr);
    Mg3DbObject* first = nullptr;
    Mg3DbObject* second = nullptr;
    ASSERT_EQ(header->getObject(first, false), 0);
    const uint64_t afterLoad = stream.bytesRead();
    // The image information is a 40-byte payload, and loading it reads exactly that much without
    // going over the element header again.
    EXPECT_EQ(afterLoad, headerBytes + 40);
    ASSERT_EQ(header->getObject(second, false), 0);
    // The same pointer and an unchanged byte count show that the second call is served from the
    // proxy, which has by now switched from the stream kind to the object kind.
    EXPECT_EQ(first, second);
    EXPECT_EQ(stream.bytesRead(), afterLoad);
    EXPECT_STREQ(header->imp().kindName(), "DBObjectProxyImpObject");
    auto* packet = dynamic_cast<Mg3HeaderPacket*>(first);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->imageInfo()->width, 640u);
}

TEST(Mg3PacketDatabase, QueriesFindObjectsByKey)
{
    MemoryKernelStream stream(fullContainer());
    auto database = forgeReadingDatabase();
    ASSERT_EQ(database->read(stream), 0);

    // Starts as a deliberately wrong, non-null pointer that is never dereferenced. The null seen
    // after the query must therefore have been written by getUniqueObject.
    Mg3DbObject* object = reinterpret_cast<Mg3DbObject*>(&stream);
    // An ambiguous match is not an error: the status is 0 and only the null object tells the
    // caller that there was no unique answer.
    EXPECT_EQ(database->getUniqueObject(pattern(Mg3ElementType::kHeader), nullptr, object), 0);
    EXPECT_EQ(object, nullptr) << "two Header elements match";

    ASSERT_EQ(database->getUniqueObject(pattern(Mg3ElementType::kHeader, 1), nullptr, object), 0);
    auto* second = dynamic_cast<Mg3HeaderPacket*>(object);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->imageInfo()->imageNumber, 1u);
    // The support holds inclusive corners, so an image of 100 x 80 ends at 99, 79.
    EXPECT_EQ(second->imageInfo()->virtualSupport, (Mg3Support{0, 0, 99, 79}));

    std::vector<Mg3DbObject*> planesets;
    ASSERT_EQ(database->findAllObjects(pattern(Mg3ElementType::kPlaneset), nullptr, planesets), 0);
    ASSERT_EQ(planesets.size(), 2u);
    EXPECT_EQ(dynamic_cast<Mg3PlanesetPacket*>(planesets[0])->numPlanes(), 5u);
    EXPECT_EQ(dynamic_cast<Mg3PlanesetPacket*>(planesets[1])->lengthOffset(), 4);

    // Georeference is stored as a Metadata element with subType 3, so it comes back as a plain
    // metadata packet whose data must be parsed separately by Mg3GeoInfo.
    ASSERT_EQ(database->getUniqueObject(Mg3ElementDescriptor(Mg3ElementType::kMetadata, 3, 0, 0, 0, 0),
                                        nullptr, object), 0);
    auto* geoPacket = dynamic_cast<Mg3MetadataPacket*>(object);
    ASSERT_NE(geoPacket, nullptr);
    KernelBufferStream record;
    // The const_cast only satisfies the signature of setBuffer; the record is read from and not
    // written to. The buffer belongs to the packet, which must stay alive while the record is
    // parsed.
    record.setBuffer(const_cast<uint8_t*>(geoPacket->data()), geoPacket->length());
    Mg3GeoInfo geo;
    ASSERT_EQ(geo.read(record), 0);
    EXPECT_EQ(geo.zNumber(), 33u);
    EXPECT_EQ(geo.xLR(), 500640.0);

    ASSERT_EQ(database->getUniqueObject(pattern(Mg3ElementType::kMg2Image), nullptr, object), 0);
    auto* image = dynamic_cast<Mg3Mg2ImagePacket*>(object);
    ASSERT_NE(image, nullptr);
    // The packet describes the embedded image by its range of offsets, and the difference is the
    // 3000 bytes that were forged.
    EXPECT_EQ(image->endOffset() - image->startOffset(), 3000);

    // The Index element has no handler.
    EXPECT_EQ(database->getUniqueObject(pattern(Mg3ElementType::kIndex), nullptr, object), 2010);
    std::vector<Mg3DbObject*> everything;
    EXPECT_EQ(database->findAllObjects(pattern(Mg3ElementType::kAny), nullptr, everything), 2010);
    // The search runs in file order: Header, georeference, metadata, two Planesets and the
    // embedded image load, then the Index element stops it with 2010. A caller must not take a
    // failure status to mean an empty vector.
    EXPECT_EQ(everything.size(), 6u) << "the objects before the failure stay";

    // A predicate of the caller's own.
    std::vector<DBObjectProxy*> late;
    // The predicate replaces the usual match and ignores the pattern. The 3000-byte image payload
    // pushes the Index, the raw element and the second Header past offset 1000, while the elements
    // up to the image begin before it.
    database->findAll(pattern(Mg3ElementType::kAny), late,
                      [](const Mg3ElementDescriptor&, const Mg3ElementDescriptor& candidate) {
                          return candidate.headerOffset > 1000;
                      });
    EXPECT_EQ(late.size(), 3u);
}

TEST(Mg3PacketDatabase, HandlerOrderDecidesThePacketClass)
{
    const Bytes bytes = Mg3Forge().metadata(1, 0, 0, {5}).bytes();
    MemoryKernelStream stream(bytes);
    Mg3PacketDatabase database;
    EXPECT_EQ(database.handlers(), nullptr);
    // Handlers have nowhere to go until init has run: handlers() is still null and addHandler
    // reports 2010.
    ASSERT_EQ(database.addHandler(std::make_unique<Mg3RawHandler>()), 2010) << "init first";
    ASSERT_EQ(database.init(), 0);
    // Registered after the Metadata handler of init, so it never serves.
    using RawAsMetadata = Mg3PacketHandler<Mg3ElementType::kMetadata, Mg3RawPacket,
                                           Mg3RawPacketReader, Mg3RawPacketWriter>;
    ASSERT_EQ(database.addHandler(std::make_unique<RawAsMetadata>()), 0);
    ASSERT_EQ(database.read(stream), 0);
    Mg3DbObject* object = nullptr;
    ASSERT_EQ(database.getUniqueObject(pattern(Mg3ElementType::kMetadata), nullptr, object), 0);
    // Both handlers accept Metadata elements, and the packet class shows that the one registered
    // first wins. Adding a handler later does not override an existing one.
    EXPECT_NE(dynamic_cast<Mg3MetadataPacket*>(object), nullptr);
}

TEST(Mg3PacketDatabase, VersionsAndSignatures)
{
    struct Row {
        Mg3FileVersion version;
        int32_t status;
    };
    // A higher major number alone is accepted, but a letter after 'q' or a third number above 26
    // is refused with 2006.
    const Row rows[] = {{{3, 0, 26, 'p'}, 0},    {{4, 0, 26, 'q'}, 0},
                        {{3, 0, 26, 'r'}, 2006}, {{3, 0, 27, 'a'}, 2006}};
    for (const Row& row : rows) {
        MemoryKernelStream stream(Mg3Forge().version(row.version).metadata(1, 0, 0, {1}).bytes());
        auto database = forgeReadingDatabase();
        EXPECT_EQ(database->read(stream), row.status) << row.version.toString();
        if (row.status == 0) {
            EXPECT_EQ(database->version(), row.version);
        }
    }
    MemoryKernelStream wrong(Bytes{'m', 's', 'i', 'x', 3, 0, 26, 'q'});
    EXPECT_EQ(forgeReadingDatabase()->read(wrong), 2006);
    // Seven bytes, one short of signature plus version. Running out of data is 2001, unlike the
    // 2006 for a signature that is complete but wrong.
    MemoryKernelStream shortHeader(Bytes{'m', 's', 'i', 'd', 3, 0, 26});
    EXPECT_EQ(forgeReadingDatabase()->read(shortHeader), 2001);
    // Eight bytes with no element after them form a valid, empty container.
    MemoryKernelStream onlySignature(Bytes{'m', 's', 'i', 'd', 3, 0, 26, 'q'});
    auto empty = forgeReadingDatabase();
    EXPECT_EQ(empty->read(onlySignature), 0);
    EXPECT_EQ(empty->countObjects(), 0u);
}

TEST(Mg3PacketDatabase, ReadObjectsHonoursTheRemainingCount)
{
    const Bytes bytes = Mg3Forge().metadata(1, 0, 0, {1}).metadata(2, 0, 0, {2}).metadata(3, 0, 0, {3}).bytes();
    // Each element: 2 + 1 + 8 header bytes, 4 + 1 payload bytes.
    struct Row {
        int64_t remaining;
        uint32_t elements;
    };
    // A new element is begun while the count is still positive, even if it then overruns it. Each
    // element takes 16 bytes, so 1 and 16 give one element, 17 begins a second, and 32 ends
    // exactly after two. The value -1 sets no limit and reads to the end of the stream.
    for (const Row row : {Row{0, 0}, Row{1, 1}, Row{16, 1}, Row{17, 2}, Row{32, 2}, Row{-1, 3}}) {
        MemoryKernelStream stream(bytes);
        // readObjects expects to stand on the first element header, so the eight bytes of
        // signature and version, which read would consume, are skipped by hand.
        stream.seek(8, kSeekFromStart);
        auto database = forgeReadingDatabase();
        EXPECT_EQ(database->readObjects(nullptr, stream, row.remaining), 0);
        EXPECT_EQ(database->countObjects(), row.elements) << row.remaining;
    }

    // A last element of length -1 takes the rest of the stream.
    Bytes open = Mg3Forge().metadata(1, 0, 0, {1}).bytes();
    // Type 0 and flags 0x03, meaning an eight-byte length and no optional fields, followed by a
    // length of -1 and four payload bytes.
    const Bytes tail = {0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
    open.insert(open.end(), tail.begin(), tail.end());
    MemoryKernelStream stream(open);
    auto database = forgeReadingDatabase();
    ASSERT_EQ(database->read(stream), 0);
    ASSERT_EQ(database->countObjects(), 2u);
    auto* last = dynamic_cast<DBObjectProxyImpStream*>(&database->roots().back()->imp());
    ASSERT_NE(last, nullptr);
    // The proxy keeps -1 as read; the real size of 4 is worked out only when the payload is
    // loaded.
    EXPECT_EQ(last->length(), -1);
    Mg3DbObject* object = nullptr;
    ASSERT_EQ(database->roots().back()->getObject(object, false), 0);
    const uint8_t* data;
    uint32_t length;
    dynamic_cast<Mg3RawPacket*>(object)->getData(data, length);
    EXPECT_EQ(length, 4u);
}

TEST(Mg3PacketDatabase, AContainerWrittenBackIsByteIdentical)
{
    // Nothing is loaded here, so even the Index element, which has no handler, and the Planesets,
    // which have no usable writer, can be written back.
    for (const Bytes& original : {fullContainer(), loadableContainer()}) {
        MemoryKernelStream stream(original);
        auto database = forgeReadingDatabase();
        ASSERT_EQ(database->read(stream), 0);
        MemoryKernelStream out;
        ASSERT_EQ(database->write(out), 0);
        EXPECT_EQ(out.bytes(), original);
        EXPECT_EQ(out.bytes().size(), original.size());
    }

    // Loaded, every packet goes through its own writer, the embedded image included.
    const Bytes original = loadableContainer();
    MemoryKernelStream stream(original);
    auto database = forgeReadingDatabase();
    ASSERT_EQ(database->read(stream), 0);
    ASSERT_EQ(database->loadAll(), 0);
    for (const DBObjectProxy* proxy : database->roots())
        EXPECT_STREQ(proxy->imp().kindName(), "DBObjectProxyImpObject");
    MemoryKernelStream out;
    ASSERT_EQ(database->write(out), 0);
    EXPECT_EQ(out.bytes(), original);

    // The sequence number of an element survives the rewrite.
    MemoryKernelStream full(fullContainer());
    auto withSequence = forgeReadingDatabase();
    ASSERT_EQ(withSequence->read(full), 0);
    std::vector<DBObjectProxy*> raw;
    // The sequence number in this pattern is 0, yet the element numbered 9 is found, so the number
    // takes no part in matching.
    withSequence->findAll(Mg3ElementDescriptor(Mg3ElementType::kRaw, 0, 0, 0, 0, 0), raw);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0]->descriptor().sequenceNumber, 9u);

    // A loaded Planeset cannot be written.
    std::vector<Mg3DbObject*> planesets;
    // Run for its side effect: the query loads both Planesets, so their proxies can no longer be
    // written as stream references. The write then throws instead of returning a status.
    ASSERT_EQ(withSequence->findAllObjects(pattern(Mg3ElementType::kPlaneset), nullptr, planesets), 0);
    MemoryKernelStream sink;
    EXPECT_THROW(withSequence->write(sink), UnimplementedException);
}

TEST(Mg3PacketDatabase, CopiesShareSourcesAndStreams)
{
    int alive = 0;
    MemoryKernelStream stream(loadableContainer());
    // Declared outside the block so that it outlives the database it is filled from. Its elements
    // still refer to the stream, which is declared earlier and so is destroyed later.
    auto copy = std::make_unique<Mg3PacketDatabase>();
    {
        auto database = forgeReadingDatabase();
        ASSERT_EQ(database->read(stream), 0);
        database->addIndirectObject(nullptr, Mg3ElementDescriptor(Mg3ElementType::kMetadata, 8, 0, 0, 0, 0),
                                    std::make_unique<CountingSource>(alive));
        database->addIndirectStream(
            nullptr, Mg3ElementDescriptor(Mg3ElementType::kMetadata, 9, 0, 0, 0, 0),
            std::make_unique<Mg3KeyedPayloadSource>(Mg3PacketKey{9, 0, 0},
                                                    new PayloadProducer({4, 5, 6}), true));
        Mg3PacketDatabase copied(*database);
        EXPECT_EQ(copied.countObjects(), database->countObjects());
        copy->copyFrom(nullptr, *database);
        // Three databases hold the indirect element at this point, yet only one source exists:
        // neither the copy constructor nor copyFrom clones it.
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 1) << "the copy still holds the source";
    // The elements were copied in before init was called. The handlers needed for loading are set
    // up afterwards: init brings the one for Metadata, and those for Header and the embedded image
    // are added here.
    ASSERT_EQ(copy->init(), 0);
    copy->addHandler(std::make_unique<Mg3HeaderHandler>());
    copy->addHandler(std::make_unique<Mg3Mg2ImageHandler>());
    MemoryKernelStream out;
    ASSERT_EQ(copy->write(out), 0);
    MemoryKernelStream reread(out.bytes());
    auto database = forgeReadingDatabase();
    ASSERT_EQ(database->read(reread), 0);
    Mg3DbObject* object = nullptr;
    ASSERT_EQ(database->getUniqueObject(Mg3ElementDescriptor(Mg3ElementType::kMetadata, 8, 0, 0, 0, 0),
                                        nullptr, object), 0);
    // The two bytes 7, 7 made by CountingSource, now read from a real file element rather than
    // from the source.
    EXPECT_EQ(dynamic_cast<Mg3MetadataPacket*>(object)->length(), 2u);
    ASSERT_EQ(database->getUniqueObject(Mg3ElementDescriptor(Mg3ElementType::kMetadata, 9, 0, 0, 0, 0),
                                        nullptr, object), 0);
    auto* keyed = dynamic_cast<Mg3MetadataPacket*>(object);
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(Bytes(keyed->data(), keyed->data() + keyed->length()), (Bytes{4, 5, 6}));

    // The indirect kinds load through their sources.
    ASSERT_EQ(copy->getUniqueObject(Mg3ElementDescriptor(Mg3ElementType::kMetadata, 9, 0, 0, 0, 0),
                                    nullptr, object), 0);
    // Counts the payload 4, 5, 6 without its four-byte length prefix, here loaded directly from
    // the producer and not from the rewritten file.
    EXPECT_EQ(dynamic_cast<Mg3MetadataPacket*>(object)->length(), 3u);
    copy.reset();
    EXPECT_EQ(alive, 0) << "released once, by the last holder";
}

TEST(Mg3PacketDatabase, KeyedSourcesWriteWithAndWithoutTheLengthPrefix)
{
    PayloadProducer prefixed({1, 2, 3});
    Mg3KeyedPayloadSource source(Mg3PacketKey{3, 0, 2}, &prefixed);
    MemoryKernelStream out;
    ASSERT_EQ(source.writeTo(out), 0);
    // The prefix is the payload size as a big-endian 32-bit number, followed by the three bytes of
    // the producer.
    EXPECT_EQ(out.bytes(), (Bytes{0, 0, 0, 3, 1, 2, 3}));
    EXPECT_EQ(prefixed.lastKey, (Mg3PacketKey{3, 0, 2}));

    PayloadProducer bare({1, 2, 3}, false);
    MemoryKernelStream input(Bytes{8, 8, 8});
    // This source also hands the producer the old payload as an input stream. The producer lives
    // on the stack, as does the input, so both must outlive the source.
    Mg3KeyedStreamPayloadSource replacing(Mg3PacketKey{1, 0, 0}, &bare, &input);
    MemoryKernelStream plain;
    ASSERT_EQ(replacing.writeTo(plain), 0);
    EXPECT_EQ(plain.bytes(), (Bytes{1, 2, 3}));
    EXPECT_EQ(bare.inputBytes, 3u) << "the old payload was at hand";

    MemoryKernelStream full;
    // Room for two bytes does not even hold the four-byte prefix, so the failed write must surface
    // as 2002.
    full.setWriteLimit(2);
    EXPECT_EQ(source.writeTo(full), 2002);
}

TEST(Mg3PacketDatabase, TreeQueriesRemoveCountAndDump)
{
    MemoryKernelStream stream(loadableContainer());
    auto database = forgeReadingDatabase();
    ASSERT_EQ(database->read(stream), 0);
    DBObjectProxy* root = database->roots().front();
    // The new packet becomes a child of the first root and not a root itself, which raises the
    // count from 5 to 6 and gives the searches a second level.
    database->addPacket(root, std::make_unique<Mg3RawPacket>(Mg3ElementDescriptor(Mg3ElementType::kRaw, 1, 1, 1, 0, 0)));
    EXPECT_EQ(database->countObjects(), 6u);
    std::vector<DBObjectProxy*> found;
    database->findAll(Mg3ElementDescriptor(Mg3ElementType::kRaw, 1, 1, 1, 0, 0), found);
    ASSERT_EQ(found.size(), 1u) << "children are searched too";
    EXPECT_TRUE(database->remove(found[0]));
    // A repeated remove must come before the delete below, while the pointer is still valid.
    // remove only detaches the proxy and leaves its deletion to the caller.
    EXPECT_FALSE(database->remove(found[0]));
    delete found[0];
    EXPECT_EQ(database->countObjects(), 5u);

    const std::string dump = database->dump();
    // Depends on the steps around it: the child has been removed, so the first root has no
    // children, and loadAll has not run, so the root still prints its stream data.
    EXPECT_EQ(dump.find("hasParent:\tF\nnumChildren:\t0\nImp data:\nStream:\t...\nOffset:\t"), 0u);

    auto other = forgeReadingDatabase();
    MemoryKernelStream again(loadableContainer());
    ASSERT_EQ(other->read(again), 0);
    // The two containers hold identical bytes, but equals does not load anything to find that out.
    // Callers must load both sides first.
    EXPECT_FALSE(database->equals(*other)) << "nothing loaded yet";
    ASSERT_EQ(database->loadAll(), 0);
    ASSERT_EQ(other->loadAll(), 0);
    EXPECT_TRUE(database->equals(*other));
}

TEST(Mg3PacketDatabase, DamagedContainersGiveStatusesOnly)
{
    const Bytes original = fullContainer();
    const std::set<int32_t> statuses = {0, 1, 2001, 2002, 2004, 2006, 2010};
    // Takes one damaged input through reading, loading and writing. The elements found before a
    // failed read are still loaded and written, since a partly filled database must remain usable.
    auto exercise = [&](const Bytes& bytes) {
        MemoryKernelStream stream(bytes);
        auto database = forgeReadingDatabase();
        const int32_t read = database->read(stream);
        EXPECT_TRUE(statuses.count(read)) << read;
        for (DBObjectProxy* proxy : database->roots()) {
            Mg3DbObject* object = nullptr;
            EXPECT_TRUE(statuses.count(proxy->getObject(object, true)));
        }
        MemoryKernelStream out;
        // Only the exception of a loaded Planeset is tolerated, because the loop above has tried
        // to load each root. Another exception type would escape and fail the test.
        try {
            EXPECT_TRUE(statuses.count(database->write(out)));
        } catch (const UnimplementedException&) {
            // a loaded Planeset
        }
    };
    // Tries each length up to 400, where the small elements and their headers lie, then strides of
    // 97 through the large payloads to keep the number of runs down.
    for (std::size_t cut = 0; cut < original.size(); cut += cut < 400 ? 1 : 97)
        exercise(Bytes(original.begin(), original.begin() + long(cut)));
    // The masks flip the lowest bit, the highest bit and the whole byte. The first 600 bytes take
    // in the signature, the small elements and the start of the embedded image.
    for (std::size_t at = 0; at < 600; ++at)
        for (const uint8_t mask : {0x01, 0x80, 0xFF}) {
            Bytes flipped = original;
            flipped[at] ^= mask;
            exercise(flipped);
        }
}

TEST(Mg3PacketDatabase, LengthsTheStreamCannotHoldAreRefused)
{
    const Bytes base = Mg3Forge().metadata(1, 0, 0, {1}).bytes();
    struct Row {
        const char* what;
        uint64_t length;
    };
    // The value -12 must not pass as an open length, which is -1 only. The largest signed 64-bit
    // value would overflow if added to the current offset, so a check on the plain sum could miss
    // it.
    for (const Row row : {Row{"negative", uint64_t(-12)}, Row{"past the end", 100},
                          Row{"64 bits", 0x7FFFFFFFFFFFFFFFull}}) {
        Bytes bytes = base;
        // The length field of the only element: 8 bytes after its two header bytes and
        // one subType byte.
        for (int i = 0; i < 8; ++i)
            bytes[8 + 3 + std::size_t(i)] = uint8_t(row.length >> (56 - 8 * i));
        MemoryKernelStream stream(bytes);
        auto database = forgeReadingDatabase();
        EXPECT_EQ(database->read(stream), 2001) << row.what;
    }
}
