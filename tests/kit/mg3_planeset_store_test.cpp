// Planeset chunk streams: headers, the index built over forged Planesets in every order,
// style and header form, the file plane store that reads each subblock once, and whole
// subblocks from a container through the store into the bit-plane decoder.

#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_imagePacket_lib/mg3_planeset_packet.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_info.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet_database.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_store_setup.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_planeset_index.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_subblock_decoder.h"
#include "tests/support/mrsid/mg3_forge.h"
#include "tests/support/mrsid/mg3_plane_forge.h"

#include <gtest/gtest.h>

#include <random>

using namespace Nimbrel;
using PixaTest::Bytes;
using PixaTest::ForgedChunks;
using PixaTest::MemoryKernelStream;
using PixaTest::PlanesetLayout;

namespace {

// Wildcard for the descriptor search below, which passes it in three fields, so that the search
// goes by element type and finds a Planeset whatever those fields hold.
constexpr uint32_t kAny = Mg3ElementDescriptor::kAnyValue;

// Sizes and levels go to the forge, with image number 0; the other fields are set here. hasMSEs
// and reservedWidth are copied from the layout because open() hands the reader the image's values,
// not the layout's: if the two differed, the reader would take the side values of each chunk for
// something else.
Mg3ImageInfo imageOf(uint32_t width, uint32_t height, uint8_t levels, uint16_t size,
                     uint16_t components, uint8_t planes, const PlanesetLayout& layout)
{
    Mg3ImageInfo info = PixaTest::forgeImageInfo(0, width, height, levels, size);
    info.numComponents = components;
    info.numPlanes = planes;
    info.kernelType = Mg3KernelType::k53HV;
    info.hasMSEs = layout.hasMSEs;
    info.reservedWidth = layout.reservedWidth;
    return info;
}

// A container holding the Planeset, read back; the store over its Planeset element.
struct StoreOverContainer {
    // Failures are recorded with EXPECT because the ASSERT macros return from a void function and
    // can't stand in a constructor. If the container can't be read or doesn't hold exactly one
    // Planeset, packet stays null, and open() must not be called then, as it dereferences it.
    StoreOverContainer(const Mg3ImageInfo& imageInfo, const PlanesetLayout& layout, Bytes body)
        : info(imageInfo)
    {
        stream = std::make_unique<MemoryKernelStream>(
            PixaTest::Mg3Forge().planeset(0, layout.versionMinor, std::move(body)).bytes());
        database = PixaTest::forgeReadingDatabase();
        EXPECT_EQ(database->read(*stream), 0);
        std::vector<Mg3DbObject*> found;
        EXPECT_EQ(database->findAllObjects(Mg3ElementDescriptor(Mg3ElementType::kPlaneset, kAny, kAny, kAny, 255, 255),
                                           nullptr, found),
                  0);
        packet = found.size() == 1 ? dynamic_cast<Mg3PlanesetPacket*>(found[0]) : nullptr;
        EXPECT_NE(packet, nullptr);
    }

    // The index walked whole, or (band by band orders) as far as reads ask.
    int32_t open(bool walkWhole = true)
    {
        // The reader takes the stream as a bare pointer, so the stream must outlive the client
        // that ends up owning the reader.
        auto reader = std::make_unique<Mg3PlanesetReader>(info, *packet, stream.get(), false,
                                                          info.hasMSEs, info.reservedWidth);
        index = std::make_unique<Mg3PlanesetIndex>(info);
        // build() needs the reader before it is moved into the client. With begin() the rest of
        // the index is left to later calls on the client, which therefore gets the same index and
        // the same reader.
        const int32_t status = walkWhole ? index->build(*reader) : index->begin(*reader);
        // Made whatever the status is, so that a test can still ask for planes after a failed
        // walk.
        client = std::make_unique<Mg3FilePlaneStoreClient>(*index, info, std::move(reader));
        return status;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // client goes before the index it was given, and the database and the stream, which the packet
    // and the reader depend on, go after both.
    Mg3ImageInfo info;
    std::unique_ptr<MemoryKernelStream> stream;
    std::unique_ptr<Mg3PacketDatabase> database;
    Mg3PlanesetPacket* packet = nullptr;
    std::unique_ptr<Mg3PlanesetIndex> index;
    std::unique_ptr<Mg3FilePlaneStoreClient> client;
};

// For every subblock and component of the image a run of present planes (or none), of
// random bytes, raw flags and side values.
ForgedChunks randomChunks(std::mt19937& random, const Mg3ImageInfo& info, const PlanesetLayout& layout)
{
    // Keys left out of this map are the absent planes: the forge writes no chunk for them, and the
    // checks expect an absent record.
    ForgedChunks chunks;
    // The bits that fit in the reserved bytes: width 2 gives 0xFFFF and width 0 gives 0, so that a
    // value that can't be stored is never expected back. Width 4 is taken apart because shifting a
    // 32-bit value by 32 is undefined.
    const uint32_t reservedMask =
        layout.reservedWidth >= 4 ? 0xFFFFFFFFu : (uint32_t(1) << (8 * layout.reservedWidth)) - 1;
    for (uint8_t subband = 0; subband < info.numSubbands; ++subband) {
        const auto& band = info.subbands()[subband];
        for (uint32_t subblock = 0; subblock < uint32_t(band.blocksAcross) * band.blocksDown; ++subblock) {
            for (uint16_t component = 0; component < info.numComponents; ++component) {
                // About one component in four gets no chunk at all, which leaves gaps in the
                // stream and now and then a subblock with nothing in it.
                if (random() % 4 == 0)
                    continue;
                // The run is never empty and stays inside the image's planes. With 6 planes and
                // first at 4, the random part is 0 or 1, so last is 4 or 5.
                const uint8_t first = uint8_t(random() % info.numPlanes);
                const uint8_t last = uint8_t(first + random() % (info.numPlanes - first));
                for (uint8_t plane = first; plane <= last; ++plane) {
                    PixaTest::ForgedChunk chunk;
                    // Lengths run from 0 to 39. A length of 0 is wanted too: a present plane
                    // without bytes must not come back as an absent one.
                    chunk.data.resize(random() % 40);
                    for (uint8_t& byte : chunk.data)
                        byte = uint8_t(random());
                    chunk.raw = random() % 3 == 0;
                    // Without MSEs there is nowhere to store the value, so it stays 0, which is
                    // also what the record is expected to give.
                    chunk.value16 = layout.hasMSEs ? uint16_t(random()) : 0;
                    chunk.reserved = uint32_t(random()) & reservedMask;
                    chunks[Mg3PlaneKey{subblock, component, subband, plane}] = chunk;
                }
            }
        }
    }
    return chunks;
}

// The subblock is kept outside the components and planes, so that all keys of one subblock follow
// each other. The test that watches when bytes are read depends on this order.
std::vector<Mg3PlaneKey> allKeysBySubblock(const Mg3ImageInfo& info)
{
    std::vector<Mg3PlaneKey> keys;
    for (uint8_t subband = 0; subband < info.numSubbands; ++subband) {
        const auto& band = info.subbands()[subband];
        for (uint32_t subblock = 0; subblock < uint32_t(band.blocksAcross) * band.blocksDown; ++subblock)
            for (uint16_t component = 0; component < info.numComponents; ++component)
                for (uint8_t plane = 0; plane < info.numPlanes; ++plane)
                    keys.push_back({subblock, component, subband, plane});
    }
    return keys;
}

struct LayoutCase {
    const char* name;
    PlanesetLayout layout;
};

// The record holds the forged chunk of the key, or nothing where none was forged.
void expectChunkOf(const ForgedChunks& chunks, const Mg3PlaneKey& key, const Mg3PlaneRecord& record)
{
    // A missing key is a valid case, not an error: the record must then be absent, and nothing
    // else in it is looked at.
    const auto found = chunks.find(key);
    if (found == chunks.end()) {
        EXPECT_FALSE(record.isPresent());
        return;
    }
    // ASSERT leaves this helper only, and the calling test goes on. It keeps the comparisons below
    // from touching the bytes of an absent record.
    ASSERT_TRUE(record.isPresent());
    ASSERT_TRUE(record.ownsData());
    EXPECT_EQ(record.isRaw(), found->second.raw);
    // The bytes are copied into a vector so that length and content are compared in one step, and
    // a mismatch prints both.
    EXPECT_EQ(Bytes(record.data(), record.data() + record.length()), found->second.data);
    EXPECT_EQ(record.value16(), found->second.value16);
    EXPECT_EQ(record.reserved(), found->second.reserved);
}

// Reads every plane of the subblock and checks each against the forge.
void readSubblock(StoreOverContainer& store, const ForgedChunks& chunks, uint8_t subband, uint32_t subblock)
{
    // Absent planes are asked for as well. Each call must return 0, since a plane that isn't there
    // is an empty record and not a failure.
    for (uint16_t component = 0; component < store.info.numComponents; ++component)
        for (uint8_t plane = 0; plane < store.info.numPlanes; ++plane) {
            const Mg3PlaneKey key{subblock, component, subband, plane};
            Mg3PlaneRecord record;
            EXPECT_EQ(store.client->readPlane(key, record), 0);
            expectChunkOf(chunks, key, record);
        }
}

// Announces the subblocks first .. last of the subband and reads them: the reads it took.
uint64_t readsOfRun(StoreOverContainer& store, const ForgedChunks& chunks, uint8_t subband, uint32_t first,
                    uint32_t last)
{
    // The count is taken before the announcement, so reads that expect() itself makes are part of
    // the result.
    const uint64_t before = store.stream->reads();
    // The announcement has to come before the first plane is asked for, and last is included in
    // the run. A single subblock is announced with first equal to last.
    store.client->expect(subband, first, last);
    for (uint32_t subblock = first; subblock <= last; ++subblock)
        readSubblock(store, chunks, subband, subblock);
    return store.stream->reads() - before;
}

}  // namespace

// Parses single headers, good and bad, in both forms, and forges each good one again. In 0xA5 0x01
// the first byte says present, not raw, more to come, and holds 5 in its low five bits; the second
// adds 1 << 5, which makes 37. Later bytes add seven bits each, so the short form reaches 5 + 7 +
// 7 + 8 = 27 bits and the long one 5 + 7 * 7 = 54.
TEST(Mg3Planeset, ChunkHeaders)
{
    struct Case {
        Bytes bytes;
        bool longForm;
        int32_t status;
        bool present;
        bool raw;
        uint64_t value;
        uint32_t size;
    };
    // The columns after the status count only where it is 0. The refused headers are an absent
    // chunk of value 0, a raw mark without the present one, a long form that doesn't end by its
    // eighth byte, and a header that promises a byte the buffer doesn't have.
    const std::vector<Case> cases = {
        {{0xA5, 0x01}, true, 0, true, false, 37, 2},
        {{0xA5, 0x01}, false, 0, true, false, 37, 2},
        {{0x03}, true, 0, false, false, 3, 1},
        {{0xC4}, true, 0, true, true, 4, 1},
        {{0x00}, true, 2001, false, false, 0, 0},
        {{0x43}, true, 2001, false, false, 0, 0},
        // The short form's fourth byte gives all its bits.
        {{0xA0, 0x80, 0x80, 0xFF}, false, 0, true, false, uint64_t(255) << 19, 4},
        {{0xBF, 0xFF, 0xFF, 0xFF}, false, 0, true, false, (uint64_t(1) << 27) - 1, 4},
        // The long form's eighth byte must end it.
        {{0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, true, 0, true, false, (uint64_t(1) << 54) - 1, 8},
        {{0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, 2001, false, false, 0, 0},
        {{0xA1}, true, 2001, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        Mg3ChunkHeader header;
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        // The buffer is exactly as long as the header, so the parser has to stop at the given size
        // and can't lean on bytes behind it.
        ASSERT_EQ(mg3ParseChunkHeader(c.bytes.data(), c.bytes.size(), c.longForm, header), c.status);
        if (c.status != 0)
            continue;
        EXPECT_EQ(header.present, c.present);
        EXPECT_EQ(header.raw, c.raw);
        EXPECT_EQ(header.value, c.value);
        EXPECT_EQ(header.size, c.size);
        // The way back: the forge must produce the same bytes. This ties the forge to the parser,
        // which the tests on whole Planesets depend on.
        EXPECT_EQ(PixaTest::forgeChunkHeader(c.present, c.raw, c.value, c.longForm), c.bytes);
    }
}

// Forges a Planeset for each layout, walks its index whole and reads every plane of the image in
// subblock order, checking both the records and the moments at which bytes are taken from the
// stream.
TEST(Mg3Planeset, ForgedPlanesetsReadBackRecordExact)
{
    const auto layoutOf = [](Mg3PipelineOrder order, Mg3OrderStyle style, uint8_t minor, bool mses,
                             uint8_t reserved, uint64_t run) {
        PlanesetLayout layout;
        layout.order = order;
        layout.style = style;
        layout.versionMinor = minor;
        layout.hasMSEs = mses;
        layout.reservedWidth = reserved;
        layout.longestAbsentRun = run;
        // The body is forged before its element header exists, so the size of that header is
        // worked out here from a descriptor of the same minor version.
        layout.elementHeaderSize = Mg3ElementDescriptor(Mg3ElementType::kPlaneset, 0, 0, 0, 0, minor).encodedSize();
        return layout;
    };
    using O = Mg3PipelineOrder;
    using S = Mg3OrderStyle;
    // Each of the three orders is paired with both styles. Long and short in the names go with
    // minor version 1 and 0, and the reserved widths 0, 1, 2 and 4 all occur, with and without
    // MSEs.
    const std::vector<LayoutCase> cases = {
        {"sbcp interleaved long", layoutOf(O::kSbcp, S::kInterleaved, 1, false, 0, UINT64_MAX)},
        {"sbcp datafirst short", layoutOf(O::kSbcp, S::kDataFirst, 0, true, 2, UINT64_MAX)},
        {"nopipe interleaved short", layoutOf(O::kNopipe, S::kInterleaved, 0, true, 4, 3)},
        {"nopipe datafirst long", layoutOf(O::kNopipe, S::kDataFirst, 1, false, 1, 2)},
        {"pipelined interleaved", layoutOf(O::kPipelined, S::kInterleaved, 1, true, 1, UINT64_MAX)},
        {"pipelined datafirst short", layoutOf(O::kPipelined, S::kDataFirst, 0, false, 4, 1)},
        {"pipelined datafirst long", layoutOf(O::kPipelined, S::kDataFirst, 1, true, 0, 5)},
    };
    // The seed is fixed, so a failure can be repeated. One generator serves all the cases, so each
    // gets chunks of its own, and adding a case in the middle changes the data of those after it.
    std::mt19937 random(164);
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Mg3ImageInfo info = imageOf(100, 70, 2, 16, 2, 6, c.layout);
        const ForgedChunks chunks = randomChunks(random, info, c.layout);
        StoreOverContainer store(info, c.layout, PixaTest::forgePlaneset(info, c.layout, chunks));
        ASSERT_NE(store.packet, nullptr);
        ASSERT_EQ(store.open(), 0);

        // Starting values that no subblock of the image has, so the first key counts as a change
        // of subblock.
        uint32_t currentSubblock = UINT32_MAX;
        uint8_t currentSubband = 255;
        bool chunkSeen = false;
        for (const Mg3PlaneKey& key : allKeysBySubblock(info)) {
            if (key.subblock != currentSubblock || key.subband != currentSubband) {
                currentSubblock = key.subblock;
                currentSubband = key.subband;
                chunkSeen = false;
            }
            // Taken anew for each key, so anything hasPlane() may read further down isn't charged
            // to the next key.
            const uint64_t before = store.stream->bytesRead();
            Mg3PlaneRecord record;
            ASSERT_EQ(store.client->readPlane(key, record), 0);
            const auto found = chunks.find(key);
            // Each subblock is read once, when its first chunk is asked for; nothing is
            // read for a key before it, nor for any after it.
            const bool first = !chunkSeen && found != chunks.end();
            // Say a subblock has only planes 2 and 3 of component 0. Planes 0 and 1 must leave the
            // byte count alone, plane 2 must raise it, and plane 3 and all of component 1 must be
            // served from what was read then.
            ASSERT_EQ(store.stream->bytesRead() != before, first);
            chunkSeen = chunkSeen || found != chunks.end();
            expectChunkOf(chunks, key, record);
            if (found == chunks.end())
                continue;
            bool present = false;
            EXPECT_EQ(store.client->hasPlane(present, key), 0);
            EXPECT_TRUE(present);
        }
        Mg3PlaneRecord record;
        // The first plane past the 6 of the image, the first component past its 2, and a subband
        // it doesn't have. Unlike an absent plane, a key outside the image is an error.
        EXPECT_EQ(store.client->readPlane(Mg3PlaneKey{0, 0, 0, 6}, record), 2009);
        EXPECT_EQ(store.client->readPlane(Mg3PlaneKey{0, 2, 0, 0}, record), 2009);
        EXPECT_EQ(store.client->readPlane(Mg3PlaneKey{0, 0, 9, 0}, record), 2009);
    }
}

// Announces each row of subblocks before reading it and counts the reads, then checks that an
// announcement doesn't change what a subblock outside it costs.
TEST(Mg3Planeset, AnnouncedRowsOfSubblocksAreReadInOnePiece)
{
    using O = Mg3PipelineOrder;
    using S = Mg3OrderStyle;
    std::mt19937 random(141);
    for (const auto& [order, style] : {std::pair{O::kSbcp, S::kInterleaved}, std::pair{O::kNopipe, S::kDataFirst},
                                       std::pair{O::kPipelined, S::kInterleaved},
                                       std::pair{O::kPipelined, S::kDataFirst}}) {
        SCOPED_TRACE(std::to_string(int(order)) + "/" + std::to_string(int(style)));
        PlanesetLayout layout;
        layout.order = order;
        layout.style = style;
        const Mg3ImageInfo info = imageOf(100, 70, 2, 16, 2, 6, layout);
        const ForgedChunks chunks = randomChunks(random, info, layout);
        StoreOverContainer store(info, layout, PixaTest::forgePlaneset(info, layout, chunks));
        ASSERT_EQ(store.open(), 0);
        // A piece of headers, and one of bytes where the bytes come first.
        const uint64_t pieces = style == S::kDataFirst ? 2 : 1;
        for (uint8_t subband = 0; subband < info.numSubbands; ++subband) {
            const Mg3SubbandInfo& band = info.subbands()[subband];
            for (uint32_t row = 0; row < band.blocksDown; ++row) {
                // Subblocks are numbered row by row. With 7 across, row 2 would run from 14 to 20.
                const uint32_t first = row * band.blocksAcross;
                // At most, not exactly: chunks are left out at random, and a row without any may
                // need no read.
                EXPECT_LE(readsOfRun(store, chunks, subband, first, first + band.blocksAcross - 1), pieces);
            }
        }

        // A subblock outside the run announced, in another subband or before it, is read
        // alone, as it is without an announcement.
        const auto bytesOfFirstSubblock = [&](uint8_t subband, uint32_t first) {
            // A new store for each measurement, since bytes held from an earlier one would lower
            // the count. The bytes read by open() are in all three totals alike, so the totals can
            // be compared.
            StoreOverContainer fresh(info, layout, PixaTest::forgePlaneset(info, layout, chunks));
            EXPECT_EQ(fresh.open(), 0);
            // Subband 1 with first 0 stands for no announcement and gives the figure to compare
            // with. The other calls announce a run in subband 2, or one in subband 1 that starts
            // just after subblock 0.
            if (first > 0 || subband != 1)
                fresh.client->expect(subband, first, info.subbands()[subband].blocksAcross - 1);
            // Whatever was announced, the subblock read is number 0 of subband 1.
            readSubblock(fresh, chunks, 1, 0);
            return fresh.stream->bytesRead();
        };
        const uint64_t alone = bytesOfFirstSubblock(1, 0);
        EXPECT_EQ(bytesOfFirstSubblock(2, 0), alone);
        EXPECT_EQ(bytesOfFirstSubblock(1, 1), alone);
    }
}

// Opens the index without walking it and looks at the reads that announcements alone cause: none
// for a run outside the image, and for a valid run only where the lengths stand together in a
// table.
TEST(Mg3Planeset, AnnouncingARunWalksTheTableOfLengthsOnlyAndNothingOutsideTheImage)
{
    std::mt19937 random(1412);
    for (const Mg3OrderStyle style : {Mg3OrderStyle::kDataFirst, Mg3OrderStyle::kInterleaved}) {
        SCOPED_TRACE(int(style));
        PlanesetLayout layout;
        layout.style = style;
        const Mg3ImageInfo info = imageOf(256, 256, 1, 16, 1, 6, layout);
        StoreOverContainer store(info, layout,
                                 PixaTest::forgePlaneset(info, layout, randomChunks(random, info, layout)));
        // The index must not be walked whole here. After a full walk no lengths would be left for
        // the announcement to read, and the last check could not tell the styles apart.
        ASSERT_EQ(store.open(false), 0);
        const uint64_t opened = store.stream->reads();
        const uint32_t subblocks = uint32_t(info.subbands()[0].blocksAcross) * info.subbands()[0].blocksDown;
        // Subblocks count from 0, so this run ends one past the last. A run that is only partly
        // inside must start no read either, and the same goes for the subband one past the last in
        // the next call.
        store.client->expect(0, 0, subblocks);
        store.client->expect(uint8_t(info.numSubbands), 0, 0);
        EXPECT_EQ(store.stream->reads(), opened);
        // A run of the image: the walk reads the table of lengths up to its end; where each
        // length is before its chunk, the walk waits for the reads.
        store.client->expect(0, 0, subblocks - 1);
        // Both sides are truth values: new reads for data first, none for interleaved.
        EXPECT_EQ(store.stream->reads() > opened, style == Mg3OrderStyle::kDataFirst);
    }
}

// Chunks of random bytes of the sizes given, by plane, in every subblock of a row.
ForgedChunks chunksOfSizes(std::mt19937& random, uint32_t subblocks, const std::vector<std::vector<uint32_t>>& sizes)
{
    ForgedChunks chunks;
    for (uint32_t subblock = 0; subblock < subblocks; ++subblock) {
        // The last list of sizes serves all remaining subblocks. One list gives every subblock the
        // same planes, while three lists give subblocks 0, 1 and 2 one each. There must be at
        // least one list, as the index is taken from the size less one.
        const std::vector<uint32_t>& planes = sizes[std::min<std::size_t>(subblock, sizes.size() - 1)];
        // The counter is 8 bits wide, so a list may hold at most 255 sizes for the loop to end.
        for (uint8_t plane = 0; plane < planes.size(); ++plane) {
            PixaTest::ForgedChunk chunk;
            chunk.data.resize(planes[plane]);
            for (uint8_t& byte : chunk.data)
                byte = uint8_t(random());
            chunks[Mg3PlaneKey{subblock, 0, 0, plane}] = chunk;
        }
    }
    return chunks;
}

TEST(Mg3Planeset, ARunLongerThanAReadAheadIsReadInWholeSubblocksOfBoundedPieces)
{
    // Rows of subblocks of one plane each. Where the bytes come first, the pieces of
    // bytes hold as many subblocks as fit in a read-ahead; where each follows a header
    // of 3 bytes, the pieces leave room for the longest header the last could have.
    struct Case {
        uint32_t subblocks;
        uint32_t size;
        uint64_t dataFirstReads;
        uint64_t interleavedReads;
    };
    // Every subblock has a chunk, which is why the read counts can be exact here. Ten chunks of
    // 104854 bytes make 1048540 and fit in the 1048576 that eight of 131072 fill, while eleven
    // don't.
    std::mt19937 random(1411);
    // Data first takes 40 / 10 = 4 pieces of bytes and as many of headers. Interleaved, nine to a
    // piece, needs 40 / 9 rounded up, which is 5. In the second case 16 / 8 gives 2 and 16 / 7
    // rounded up gives 3.
    for (const Case c : {// Ten to a piece of bytes, nine to a piece of both (ten would be
                         // 7 bytes short).
                         Case{40, 104854, 2 * 4, 5},
                         // Eight filling a piece of bytes to the byte, seven to a piece of both.
                         Case{16, 131072, 2 * 2, 3},
                         // Three to a piece of either, the piece of both 7 bytes short.
                         Case{6, 349520, 2 * 2, 2}}) {
        const ForgedChunks chunks = chunksOfSizes(random, c.subblocks, {{c.size}});
        for (const Mg3OrderStyle style : {Mg3OrderStyle::kInterleaved, Mg3OrderStyle::kDataFirst}) {
            SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(int(style)));
            PlanesetLayout layout;
            layout.style = style;
            // With no levels and one subblock of height, the image is a single row in subband 0.
            // For 40 subblocks it is 640 wide.
            const Mg3ImageInfo info = imageOf(16 * c.subblocks, 16, 0, 16, 1, 1, layout);
            StoreOverContainer store(info, layout, PixaTest::forgePlaneset(info, layout, chunks));
            ASSERT_EQ(store.open(), 0);
            EXPECT_EQ(readsOfRun(store, chunks, 0, 0, c.subblocks - 1),
                      style == Mg3OrderStyle::kDataFirst ? c.dataFirstReads : c.interleavedReads);
            // The count alone would also hold if one piece were too large and another small, so
            // the largest read is checked as well.
            EXPECT_LE(store.stream->largestRead(), Mg3PlanesetReader::kLargestReadAhead);
        }
    }
}

TEST(Mg3Planeset, ASubblockLargerThanAReadAheadIsReadChunkByChunk)
{
    // Between two small subblocks one of two planes of 600000 bytes each.
    std::mt19937 random(1413);
    // Each plane of the middle subblock would fit in a read-ahead, but the two together make
    // 1200000 bytes and don't.
    const ForgedChunks chunks = chunksOfSizes(random, 3, {{1000, 1000}, {600000, 600000}, {1000, 1000}});
    for (const Mg3OrderStyle style : {Mg3OrderStyle::kInterleaved, Mg3OrderStyle::kDataFirst}) {
        SCOPED_TRACE(int(style));
        PlanesetLayout layout;
        layout.style = style;
        const Mg3ImageInfo info = imageOf(48, 16, 0, 16, 1, 2, layout);
        StoreOverContainer store(info, layout, PixaTest::forgePlaneset(info, layout, chunks));
        ASSERT_EQ(store.open(), 0);
        // The count isn't used. The call is made for its checks of the chunks and for the state it
        // leaves, with the large subblock read last.
        readsOfRun(store, chunks, 0, 0, 1);
        // Each large chunk went into its record alone, nothing into a window.
        EXPECT_LE(store.stream->largestRead(), 600000u);
        // The first subblock again: its headers are read anew, and where its bytes came
        // first they are still held.
        EXPECT_EQ(readsOfRun(store, chunks, 0, 0, 0), 1u);
    }
}

// Layouts the index must refuse, then streams that break off or lie about a length in their first
// chunk.
TEST(Mg3Planeset, UnsupportedLayoutsAndDamagedChunks)
{
    PlanesetLayout layout;
    const Mg3ImageInfo info = imageOf(64, 64, 1, 32, 1, 4, layout);
    std::mt19937 random(2014);
    const ForgedChunks chunks = randomChunks(random, info, layout);

    PlanesetLayout lengthFirst = layout;
    lengthFirst.style = Mg3OrderStyle::kLengthFirst;
    StoreOverContainer refused(info, lengthFirst, PixaTest::forgePlaneset(info, lengthFirst, chunks));
    EXPECT_EQ(refused.open(), 2014);

    // Only the image info is changed and the body is a sound one, so the refusal comes from the
    // width of 3 the reader is told, before any chunk matters.
    Mg3ImageInfo oddWidth = info;
    oddWidth.reservedWidth = 3;
    StoreOverContainer reserved(oddWidth, layout, PixaTest::forgePlaneset(info, layout, chunks));
    EXPECT_EQ(reserved.open(), 2014);

    // A first chunk whose length runs past the element, one beyond 32 bits, and a stream
    // cut inside a header: 2001, no entry.
    const auto fixedFields = [] {
        // What a body holds before its first chunk. The bad chunk is put right behind it, so the
        // walk meets it first and no good entry comes before it.
        return Bytes{5, 0, 0, 0, 0, 0, 0, 0, 0, 4};
    };
    // The first header gives 31 + (127 << 5) + (1 << 12) = 8191 with three bytes behind it. The
    // second puts a 1 above 5 + 4 * 7 = 33 bits, which is 1 << 33. The third promises another byte
    // and ends.
    for (const Bytes& chunk : {Bytes{0xBF, 0xFF, 0x01, 1, 2, 3}, Bytes{0xA0, 0x80, 0x80, 0x80, 0x80, 0x01},
                               Bytes{0xA0}}) {
        Bytes body = fixedFields();
        body.insert(body.end(), chunk.begin(), chunk.end());
        StoreOverContainer damaged(info, layout, body);
        EXPECT_EQ(damaged.open(), 2001);
        EXPECT_EQ(damaged.index->entryCount(), 0u);
        Mg3PlaneRecord record;
        // After a failed walk the store still answers: a plane without an entry is absent, with
        // status 0.
        EXPECT_EQ(damaged.client->readPlane(Mg3PlaneKey{0, 0, 0, 0}, record), 0);
        EXPECT_FALSE(record.isPresent());
    }
}

// Builds the element by hand, with a header longer than the shortest one, and reads all planes
// back. Positions worked out from the shortest form would be off by the difference, and the chunks
// would not match.
TEST(Mg3Planeset, ChunkPositionsUseTheElementHeaderAsRead)
{
    // An element header that spells out an image number of 0: 16 bytes where the shortest
    // form of the same descriptor takes 12.
    PlanesetLayout layout;
    layout.style = Mg3OrderStyle::kDataFirst;
    layout.versionMinor = 0;
    // The forge has to be told the size, as the header it goes with is written by hand further
    // down.
    layout.elementHeaderSize = 16;
    const Mg3ImageInfo info = imageOf(64, 32, 1, 16, 1, 3, layout);
    std::mt19937 random(118);
    const ForgedChunks chunks = randomChunks(random, info, layout);
    const Bytes body = PixaTest::forgePlaneset(info, layout, chunks);
    Bytes element = {0x04, 0x07, 0, 0, 0, 0};
    // The length is written with the highest byte first: a body of 291 bytes ends in 1, 35. It
    // counts the body only, without the header.
    for (int shift = 56; shift >= 0; shift -= 8)
        element.push_back(uint8_t(uint64_t(body.size()) >> shift));
    ASSERT_EQ(element.size(), 14u);
    // With the version bytes, the header is 16 bytes long.
    element[0] = 0x44;
    // The two bytes go in ahead of the length, which moves back to offset 8 and ends the header at
    // 16.
    element.insert(element.begin() + 6, {0, 0});
    // Bytes ahead of the element, so that it starts at 3 and positions counted from the start of
    // the stream would miss.
    Bytes bytes = {9, 9, 9};
    bytes.insert(bytes.end(), element.begin(), element.end());
    bytes.insert(bytes.end(), body.begin(), body.end());

    MemoryKernelStream stream(bytes);
    ASSERT_EQ(stream.seek(3, 1), 0);
    Mg3ElementDescriptor descriptor;
    int64_t length = 0;
    ASSERT_EQ(descriptor.read(stream, length), 0);
    ASSERT_EQ(descriptor.headerLength, 16);
    // Guards the test itself: if both sizes were the same, it would pass whichever one the
    // positions used.
    ASSERT_LT(descriptor.encodedSize(), 16u);
    Mg3PlanesetPacket packet(descriptor);
    // Goes on where the descriptor stopped reading, so nothing may move the stream between the
    // two.
    ASSERT_EQ(Mg3PlanesetPacketReader(packet).read(stream, length), 0);

    Mg3PlanesetIndex index(info);
    // The last argument is the length of the whole element, the 16 bytes of its header included.
    auto reader = std::make_unique<Mg3PlanesetReader>(info, packet, &stream, false, false, 0,
                                                      int64_t(16 + body.size()));
    // Has to come before the move below, after which reader is null.
    ASSERT_EQ(index.build(*reader), 0);
    Mg3FilePlaneStoreClient client(index, info, std::move(reader));
    for (const Mg3PlaneKey& key : allKeysBySubblock(info)) {
        Mg3PlaneRecord record;
        ASSERT_EQ(client.readPlane(key, record), 0);
        const auto found = chunks.find(key);
        ASSERT_EQ(record.isPresent(), found != chunks.end());
        if (found != chunks.end()) {
            EXPECT_EQ(Bytes(record.data(), record.data() + record.length()), found->second.data);
        }
    }
}

namespace {

// Counts the store's questions and hands out its bytes, recording where they were.
class CountingStore : public Mg3PlaneStoreClient {
public:
    explicit CountingStore(uint8_t planes) : m_planes(planes) {}
    // Keyed by plane alone: component, subband and subblock of a key are ignored, which is enough
    // for a decoder of one component.
    std::map<uint8_t, Bytes> present;
    std::vector<uint8_t> asked;
    std::vector<const uint8_t*> handedOut;

    int32_t hasPlane(bool& isPresent, const Mg3PlaneKey& key) override
    {
        // Noted before the range check, so a question beyond the last plane is seen in the list
        // even though it is refused.
        asked.push_back(key.plane);
        if (key.plane >= m_planes)
            return 2009;
        isPresent = present.count(key.plane) != 0;
        return 0;
    }
    int32_t readPlane(const Mg3PlaneKey& key, Mg3PlaneRecord& record) override
    {
        if (key.plane >= m_planes)
            return 2009;
        // An absent plane returns right after this, so without it a record used twice would still
        // show the plane it held before.
        record.clear();
        const auto found = present.find(key.plane);
        if (found == present.end())
            return 0;
        auto bytes = std::make_unique<uint8_t[]>(found->second.size() + 1);
        // The address is noted while the pointer is still owned here. Handing the ownership on
        // doesn't move the bytes, so the address can be compared later.
        handedOut.push_back(bytes.get());
        record.adopt(std::move(bytes), uint32_t(found->second.size()), false);
        return 0;
    }

private:
    uint8_t m_planes;
};

}  // namespace

// Checks which planes readPlanes() takes: one unbroken run, found by asking the store, with no
// question beyond the image's last plane.
TEST(Mg3Planeset, ReadPlanesGathersOneRunBelowThePlaneCount)
{
    PlanesetLayout layout;
    const Mg3ImageInfo info = imageOf(32, 32, 1, 16, 1, 8, layout);
    Mg3SubblockGeometry geometry(info, 1, 0);
    Mg3SubblockDecoder decoder(geometry, nullptr, 1);
    struct Case {
        std::vector<uint8_t> present;
        int8_t lastIndex;
        int8_t first;
        uint8_t lastAsked;
    };
    // For planes 3 and 5 the run starts at 3, the question for 4 finds a gap, and 5 is left out
    // although it is there. With nothing present, all planes up to 7 are asked for, and -1 stands
    // for no plane at both ends.
    const std::vector<Case> cases = {
        {{3, 4, 5, 6, 7}, 7, 3, 7},  // the last valid plane present: nothing beyond is asked
        {{3, 4, 5, 6}, 6, 3, 7},
        {{3, 5}, 3, 3, 4},           // the probe stops at the first gap
        {{}, -1, -1, 7},
    };
    for (const Case& c : cases) {
        CountingStore store(info.numPlanes);
        for (const uint8_t plane : c.present)
            store.present[plane] = Bytes(5, plane);
        Mg3PlaneSet set(1, info.numPlanes);
        ASSERT_EQ(decoder.readPlanes(store, set), 0);
        const Mg3PlaneList* list = set.get(0);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->lastIndex(), c.lastIndex);
        EXPECT_EQ(list->firstPresent(), c.first);
        EXPECT_EQ(store.asked.back(), c.lastAsked);
        // The bytes the store handed out are the list's, not copies.
        for (std::size_t i = 0; i < store.handedOut.size(); ++i)
            EXPECT_EQ(list->record(uint8_t(c.first + i))->data(), store.handedOut[i]);
    }
    // A store failure passes through.
    CountingStore failing(2);
    failing.present[1] = Bytes(1, 0);
    Mg3PlaneSet set(1, 8);
    EXPECT_EQ(decoder.readPlanes(failing, set), 2009);
}

// The whole way from coefficients to coefficients: code them into planes, store these in a
// container, find them through the index, decode, and compare.
TEST(Mg3Planeset, SubblocksDecodeFromAContainerThroughTheStore)
{
    // Two components with 12 planes, pipelined and "datafirst": every subblock forged,
    // stored, read back through the index and decoded.
    PlanesetLayout layout;
    layout.order = Mg3PipelineOrder::kPipelined;
    layout.style = Mg3OrderStyle::kDataFirst;
    layout.versionMinor = 1;
    layout.hasMSEs = true;
    layout.reservedWidth = 2;
    const Mg3ImageInfo info = imageOf(90, 50, 2, 16, 2, 12, layout);
    std::mt19937 random(57);
    ForgedChunks chunks;
    // The coefficients by subband and subblock, one vector for each component in rising order,
    // which is how they are told apart when compared.
    std::map<std::pair<uint8_t, uint32_t>, std::vector<std::vector<int32_t>>> values;
    for (uint8_t subband = 0; subband < info.numSubbands; ++subband) {
        const auto& band = info.subbands()[subband];
        for (uint32_t subblock = 0; subblock < uint32_t(band.blocksAcross) * band.blocksDown; ++subblock) {
            Mg3SubblockGeometry geometry(info, subband, subblock);
            const auto r = geometry.codedRectangle();
            for (uint16_t component = 0; component < 2; ++component) {
                std::vector<int32_t> coefficients(std::size_t(geometry.width) * geometry.height, 0);
                // Magnitudes in planes 3..11 at most.
                for (int32_t& value : coefficients)
                    if (random() % 3)
                        value = int32_t(random() % (1u << 28)) * (random() % 2 ? -1 : 1) >> (random() % 20);
                const uint8_t first = 3;
                const auto planes = PixaTest::forgeComponentPlanes(
                    coefficients, geometry.width, geometry.height, subband, r.x0, r.x1, r.y0, r.y1,
                    PixaTest::PlaneCoding{first, 11, {5}});
                for (uint8_t p = 0; p < planes.size(); ++p) {
                    PixaTest::ForgedChunk chunk;
                    chunk.data = planes[p].bytes;
                    chunk.raw = planes[p].raw;
                    // The forge numbers its planes from 0, while the first of them is plane 3 of
                    // the image, so the third one is stored as plane 5.
                    chunks[Mg3PlaneKey{subblock, component, subband, uint8_t(first + p)}] = chunk;
                }
                values[{subband, subblock}].push_back(coefficients);
            }
        }
    }
    StoreOverContainer store(info, layout, PixaTest::forgePlaneset(info, layout, chunks));
    ASSERT_EQ(store.open(), 0);
    for (const auto& [place, components] : values) {
        Mg3SubblockGeometry geometry(info, place.first, place.second);
        Mg3SubblockDecoder decoder(geometry, nullptr, 2);
        Mg3PlaneSet set(2, info.numPlanes);
        // Reads both components into one set. It has to be filled before decodeInto(), which takes
        // all its planes from there.
        ASSERT_EQ(decoder.readPlanes(*store.client, set), 0);
        std::vector<int32_t> a(components[0].size()), b(components[1].size());
        // One buffer for each component, in component order, each with room for width times height
        // values.
        int32_t* destination[2] = {a.data(), b.data()};
        decoder.decodeInto(set, destination);
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Coding stops at plane 11, so what comes back is the value rebuilt from the planes up
            // to there and not always the coefficient that went in. The helper works out that
            // value.
            ASSERT_EQ(a[i], PixaTest::expectedReconstruction(components[0][i], 11, uint32_t(i)));
            ASSERT_EQ(b[i], PixaTest::expectedReconstruction(components[1][i], 11, uint32_t(i)));
        }
    }
}

// Goes through container and image as a reader of a real stream would, and lets the setup find the
// Planeset, read its order and style, and make the client.
TEST(Mg3PlaneStoreSetup, FindsTheImagesPlanesetAndServesItsPlanes)
{
    // The image number is 2, so that finding the Planeset depends on its number and not on a
    // default of 0.
    Mg3ImageInfo info = PixaTest::forgeImageInfo(2, 64, 48, 1, 32);
    PlanesetLayout layout;
    layout.order = Mg3PipelineOrder::kNopipe;
    layout.style = Mg3OrderStyle::kDataFirst;
    std::mt19937 random(2010);
    const ForgedChunks chunks = randomChunks(random, info, layout);
    // A Planeset of another image first: only image 2's is taken.
    const Bytes bytes = PixaTest::Mg3Forge()
                            .header(info)
                            .planeset(7, 1, Bytes{5, 0, 0, 0, 0, 0, 0, 0, 0, 1})
                            .planeset(2, 1, PixaTest::forgePlaneset(info, layout, chunks))
                            .bytes();
    MemoryKernelStream stream(bytes);
    Mg3StreamContainer container(stream);
    ASSERT_EQ(container.open(), 0);
    Mg3ContainerImage image(container, 2, false);
    ASSERT_EQ(image.init(), 0);

    Mg3PlaneStoreSetup setup(image);
    std::unique_ptr<Mg3PlaneStoreClient> client;
    // Before init() there is no Planeset to serve, and the call gives the same status as an image
    // that has none.
    EXPECT_EQ(setup.newPlaneStoreClient(client), 2010);
    ASSERT_EQ(setup.init(), 0);
    ASSERT_NE(setup.imageInfo(), nullptr);
    // The test sets order and style on the layout only, so they must have been taken from the
    // Planeset itself.
    EXPECT_EQ(setup.imageInfo()->planesetOrder, Mg3PipelineOrder::kNopipe);
    EXPECT_EQ(setup.imageInfo()->planesetOrderStyle, Mg3OrderStyle::kDataFirst);
    ASSERT_EQ(setup.newPlaneStoreClient(client), 0);
    // Goes by the setup's own info, the one the client was made from, so a wrong size or count
    // there would show up as missing planes.
    for (const Mg3PlaneKey& key : allKeysBySubblock(*setup.imageInfo())) {
        Mg3PlaneRecord record;
        ASSERT_EQ(client->readPlane(key, record), 0);
        const auto found = chunks.find(key);
        ASSERT_EQ(record.isPresent(), found != chunks.end());
        if (found != chunks.end()) {
            EXPECT_EQ(Bytes(record.data(), record.data() + record.length()), found->second.data);
        }
    }

    // An image without a Planeset.
    Mg3ImageInfo alone = PixaTest::forgeImageInfo(4, 16, 16, 1, 32);
    MemoryKernelStream other(PixaTest::Mg3Forge().header(alone).bytes());
    Mg3StreamContainer otherContainer(other);
    ASSERT_EQ(otherContainer.open(), 0);
    Mg3ContainerImage otherImage(otherContainer, 4, false);
    ASSERT_EQ(otherImage.init(), 0);
    Mg3PlaneStoreSetup missing(otherImage);
    EXPECT_EQ(missing.init(), 2010);
}
