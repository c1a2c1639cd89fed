// The generation 2 data decoders: access, caching, clones, iterators, and the failures
// of damaged streams with their texts.

#include "mg2_fixtures.h"
#include "mrsid/kit/exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <set>
#include <string>

using namespace Nimbrel;
using namespace Mg2Test;

namespace {

using PixaTest::MemoryCompatStream;
using PixaTest::MemoryStreamOptions;

// Runs the sequential and the indexed decoder through the same tests, on forged streams that are
// sound or damaged at known offsets. The layout returned by Forge::write tells where each subband,
// record and band block lies; patchU32 or a single byte write damages a copy there, and messageOf
// turns the resulting exception into text to compare. Some damage shows as soon as the stream is
// opened, other damage only when a record is read, so readEverything goes through both stages.
// Reads belong between beginAccess and endAccess.
const std::string kMarkerProblem = "[4][2010]Marker problem encountered.  Possible file corruption.";

// Writes the value in place with its high byte first: 0x0A0B0C0D becomes 0A 0B 0C 0D. The position
// is not checked, so the caller must leave room for four bytes.
void patchU32(Forge::Bytes& bytes, uint32_t at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = uint8_t(value >> (24 - 8 * k));
}

// Opens the stream and reads every record and code block, as a decode would.
void readEverything(Kind kind, const Forge::Bytes& bytes, bool cache = false)
{
    auto decoder = open(kind, bytes, false, cache);
    decoder->beginAccess();
    for (uint32_t i = 0; i < decoder->getSubbandCount(); ++i) {
        // Reaches far beyond the 64 by 48 image, so records are not skipped for lying outside the
        // request.
        const Rectangle all(Point(0, 0), Point(1 << 20, 1 << 20));
        for (auto it = decoder->createIterator(i, all); it->current(); it->next()) {
            Mg2BlockSet* set = it->current();
            for (uint32_t k = 0; k < set->getNumBands(); ++k)
                for (uint32_t n = 0; n < set->getBandBlock(k)->getCodeBlockCount(); ++n)
                    set->getBandBlock(k)->readCodeBlock(n);
        }
    }
    decoder->endAccess();
}

// Catches only E and the types derived from it; another exception passes through and fails the
// test. A null message becomes an empty string, which stays distinct from the text returned when
// nothing was thrown.
template <typename E>
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& e) {
        return e.getMessage() ? e.getMessage() : "";
    }
    return "(nothing thrown)";
}

class Mg2Decoder : public testing::TestWithParam<Kind> {};

TEST_P(Mg2Decoder, SequentialAndGridIteratorsVisitEveryRecordOfTheWholeSubband)
{
    const Forge::Image image = layoutImage(true);
    auto decoder = open(GetParam(), Forge::write(image).bytes);
    decoder->beginAccess();
    for (uint32_t i = 0; i < 10; ++i) {
        std::vector<uint32_t> seen;
        for (auto it = decoder->createIterator(i, Rectangle(Point(0, 0), Point(63, 47))); it->current(); it->next())
            seen.push_back(it->current()->getBlockIndex());
        // Sorting leaves the visiting order out of the comparison, as the two kinds may differ in
        // it. A record visited twice or missed still fails, because duplicates are kept.
        std::sort(seen.begin(), seen.end());
        std::vector<uint32_t> all(image.subbands[i].records.size());
        std::iota(all.begin(), all.end(), 0u);
        EXPECT_EQ(seen, all) << "subband " << i;
    }
    decoder->endAccess();
}

TEST_P(Mg2Decoder, CachedRecordsAreReadOnceAndUncachedOnesShareTheWorkingSet)
{
    const Forge::Image image = layoutImage(true);
    const Forge::Layout layout = Forge::write(image);
    for (bool cache : {false, true}) {
        auto* stream = new MemoryCompatStream(layout.bytes);
        // The log is fetched before the stream goes to the decoder, so that reads can be counted
        // from outside.
        const auto log = stream->log();
        std::unique_ptr<Mg2StreamDataDecoder> decoder(open(GetParam(), stream, false, cache));
        decoder->beginAccess();
        // Drops the reads made by opening and beginAccess, so that only those of the two passes
        // count.
        log->reads.clear();
        std::set<Mg2BlockSet*> sets;
        for (int pass = 0; pass < 2; ++pass)
            for (uint32_t i = 0; i < 10; ++i)
                for (uint32_t j = 0; j < image.subbands[i].records.size(); ++j)
                    sets.insert(decoder->getBlockSet(i, j));
        // The record's first x is stored 8 bytes into it, so a read there marks one reading of the
        // record. Two passes give 2 reads without the cache and 1 with it.
        for (uint32_t i = 0; i < 10; ++i)
            for (uint32_t j = 0; j < image.subbands[i].records.size(); ++j)
                EXPECT_EQ(log->readsAt(layout.recordPositions[i][j] + 8), cache ? 1 : 2)
                    << "cache " << cache << " subband " << i << " record " << j;
        // With the cache each of the 18 records keeps a set of its own; without it every call
        // returns the same one.
        EXPECT_EQ(sets.size(), cache ? 18u : 1u);
        decoder->endAccess();
    }
}

TEST_P(Mg2Decoder, WorkingSetHoldsTheLastRecordRead)
{
    auto decoder = open(GetParam(), Forge::write(layoutImage(true)).bytes);
    decoder->beginAccess();
    Mg2BlockSet* first = decoder->getBlockSet(0, 0);
    Mg2BlockSet* second = decoder->getBlockSet(1, 1);
    // The pointer from the first call now describes record 1 of subband 1, so without the cache a
    // set must not be used after the next getBlockSet.
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->getRectangle(), Rectangle(Point(4, 0), Point(7, 5)));
    EXPECT_TRUE(second->getBandBlock(0)->isEmpty());
    EXPECT_FALSE(second->getBandBlock(1)->isEmpty());
    decoder->endAccess();
}

TEST_P(Mg2Decoder, BlockSizeComesFromTheFirstSubbandOfTheResolutionWithRecords)
{
    Forge::Image image = layoutImage(true);
    auto decoder = open(GetParam(), Forge::write(image).bytes);
    decoder->beginAccess();
    EXPECT_EQ(decoder->getBlockSize(0), Dimensions(3, 4));
    EXPECT_EQ(decoder->getBlockSize(1), Dimensions(5, 2));
    EXPECT_EQ(decoder->getBlockSize(2), Dimensions(4, 3));
    // A resolution beyond either end gives an empty size and does not throw.
    EXPECT_EQ(decoder->getBlockSize(4), Dimensions(0, 0));
    EXPECT_EQ(decoder->getBlockSize(-1), Dimensions(0, 0));
    decoder->endAccess();

    // With subband 3 emptied, the answer for resolution 1 changes from (5, 2) to (4, 4): the first
    // came from subband 3, the second from another subband of that resolution.
    image.subbands[3].records.clear();
    decoder = open(GetParam(), Forge::write(image).bytes);
    decoder->beginAccess();
    EXPECT_EQ(decoder->getBlockSize(1), Dimensions(4, 4));
    decoder->endAccess();
}

TEST_P(Mg2Decoder, ClonesReadTheSameHeaderOnAStreamOfTheirOwn)
{
    const Forge::Layout layout = Forge::write(layoutImage(true));
    auto decoder = open(GetParam(), layout.bytes, true, false);
    std::unique_ptr<Mg2DataDecoder> copy(decoder->clone());
    // This pointer does not own the clone; copy does, and must outlive it.
    auto* clone = dynamic_cast<Mg2StreamDataDecoder*>(copy.get());
    ASSERT_NE(clone, nullptr);
    // The clone must be of the same kind as its source: indexed from indexed, sequential from
    // sequential.
    EXPECT_EQ(GetParam() == Kind::Indexed, dynamic_cast<Mg2IndexedDataDecoder*>(clone) != nullptr);
    EXPECT_EQ(clone->getWidth(), 64u);
    EXPECT_EQ(clone->getHeight(), 48u);
    EXPECT_EQ(clone->getNumLevels(), 3u);
    EXPECT_EQ(clone->getNumBands(), 2u);
    EXPECT_EQ(clone->getVersion(), decoder->getVersion());
    EXPECT_TRUE(clone->keepOpen());
    EXPECT_FALSE(clone->cacheBlocks());
    EXPECT_TRUE(clone->getDither());
    EXPECT_FALSE(clone->isShared());
    ASSERT_NE(clone->getStream().get(), decoder->getStream().get());
    EXPECT_STREQ(clone->getStreamName(), "memory.sid");
    EXPECT_STREQ(clone->getStreamProtocol(), "memory");

    // Reads through one leave the other's position where it was.
    decoder->beginAccess();
    clone->beginAccess();
    Mg2BandBlock* mine = decoder->getBlockSet(0, 0)->getBandBlock(0);
    uint32_t before = 0, after = 0;
    ASSERT_TRUE(decoder->getStream()->tell(before));
    Mg2BandBlock* theirs = clone->getBlockSet(9, 0)->getBandBlock(0);
    theirs->readCodeBlock(0);
    ASSERT_TRUE(decoder->getStream()->tell(after));
    EXPECT_EQ(before, after);
    // The block fetched before the clone's reads is still usable, because the clone fills a
    // working set of its own. Code block 1 must still start with its marker bytes.
    const uint8_t* data = mine->readCodeBlock(1);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xA3);
}

TEST_P(Mg2Decoder, EndAccessClosesTheStreamUnlessKeptOpen)
{
    const Forge::Layout layout = Forge::write(layoutImage(true));
    for (bool keepOpen : {false, true}) {
        auto decoder = open(GetParam(), layout.bytes, keepOpen, false);
        // The extra reference lets the test ask about the stream after endAccess.
        const RefPtr<CompatStream> stream = decoder->getStream();
        // Opening has already read the header, so without keepOpen the stream is closed again by
        // now, and beginAccess has to reopen it.
        EXPECT_EQ(stream->isOpen(), keepOpen);
        decoder->beginAccess();
        EXPECT_TRUE(stream->isOpen());
        decoder->getBlockSet(0, 0);
        decoder->endAccess();
        EXPECT_EQ(stream->isOpen(), keepOpen);
        if (keepOpen)
            continue;
        // A closed stream fails reads with the read failure.
        try {
            decoder->getBlockSet(0, 0);
            ADD_FAILURE() << "read from a closed stream";
        } catch (const IOException& e) {
            EXPECT_EQ(e.getKind(), IOException::kRead);
        }
    }
}

TEST_P(Mg2Decoder, HeaderFailuresCarryTheirTexts)
{
    const Forge::Bytes good = Forge::write(layoutImage(true)).bytes;
    Forge::Bytes bytes = good;
    bytes[3] = 'D';
    EXPECT_EQ(messageOf<Exception>([&] { open(GetParam(), bytes); }),
              "[4][2009]Error: Stream does not contain a bonafide MrSID image.");

    const std::string newer = "[4][2207]Unsupported version. [4][2008]Error: This is a newer MrSID image than this "
                              "decompression SDK supports. Please contact Nimbrel (www.example.com) for an update.";
    // The limit lies right after 1.0: that version and the 0.x ones open, while 1.1 and higher
    // majors are refused with their own exception type.
    const struct {
        uint8_t major, minor;
        bool opens;
    } versions[] = {{1, 0, true}, {0, 0, true}, {0, 9, true}, {1, 1, false}, {2, 0, false}, {3, 0, false}};
    for (const auto& v : versions) {
        bytes = good;
        bytes[4] = v.major;
        bytes[5] = v.minor;
        if (v.opens) {
            EXPECT_NO_THROW(open(GetParam(), bytes)) << int(v.major) << "." << int(v.minor);
        } else {
            EXPECT_EQ(messageOf<UnsupportedVersionException>([&] { open(GetParam(), bytes); }), newer)
                << int(v.major) << "." << int(v.minor);
        }
    }
}

TEST_P(Mg2Decoder, MarkerProblemsAtSubbandAndBandBlocks)
{
    const Forge::Layout layout = Forge::write(layoutImage(true));
    Forge::Bytes bytes = layout.bytes;
    // Subband markers are checked while opening, so this damage stops the decoder from being made
    // at all.
    bytes[layout.subbandOffsets[4] + 1] = 0xAB;
    EXPECT_EQ(messageOf<Exception>([&] { open(GetParam(), bytes); }), kMarkerProblem);

    bytes = layout.bytes;
    // Band block markers are checked only when their record is read. Opening succeeds, record 1 of
    // the same subband reads well, and record 2 fails.
    bytes[layout.bandOffsets[1][2][1]] = 0xFE;
    auto decoder = open(GetParam(), bytes);
    decoder->beginAccess();
    EXPECT_NO_THROW(decoder->getBlockSet(1, 1));
    EXPECT_EQ(messageOf<Exception>([&] { decoder->getBlockSet(1, 2); }), kMarkerProblem);
    // The failure leaves the decoder able to read other records.
    EXPECT_EQ(decoder->getBlockSet(0, 0)->getBlockIndex(), 0u);
}

TEST_P(Mg2Decoder, ShortReadsAndFailedSeeksAreReadFailures)
{
    const Forge::Layout layout = Forge::write(layoutImage(true));
    // Gives -1 when nothing is thrown, so a missing failure cannot pass for kRead. Exceptions
    // other than IOException go on to the test.
    const auto kindOf = [&](const std::function<void()>& action) {
        try {
            action();
        } catch (const IOException& e) {
            return int(e.getKind());
        }
        return -1;
    };
    // Cut inside the header and inside the first subband block.
    for (size_t size : {size_t(3), size_t(20), size_t(layout.subbandOffsets[0] + 4)}) {
        const Forge::Bytes cut(layout.bytes.begin(), layout.bytes.begin() + size);
        EXPECT_EQ(kindOf([&] { open(GetParam(), cut); }), IOException::kRead) << size;
    }
    MemoryStreamOptions options;
    // The data is complete here, but seeking is limited to the start of subband block 3. The
    // failed seek must be reported as a read failure too.
    options.seekLimit = layout.subbandOffsets[3];
    // The stream form of open returns a bare pointer, so the delete matters only if opening
    // unexpectedly succeeds.
    EXPECT_EQ(kindOf([&] { delete open(GetParam(), new MemoryCompatStream(layout.bytes, "memory.sid", options)); }),
              IOException::kRead);
}

TEST_P(Mg2Decoder, StreamsWithoutWhatTheDecoderNeedsAreRefused)
{
    const Forge::Bytes bytes = Forge::write(layoutImage(true)).bytes;
    MemoryStreamOptions notSeekable, notReopenable, notDuplicable;
    notSeekable.seekable = false;
    notReopenable.reopenable = false;
    notDuplicable.duplicable = false;
    // Each stream lacks one thing: a name, seeking, reopening or duplication. Access closes and
    // reopens the stream and clones need one of their own, so the lack is refused at opening
    // rather than found later.
    for (auto* stream : {new MemoryCompatStream(bytes, nullptr), new MemoryCompatStream(bytes, "a", notSeekable),
                         new MemoryCompatStream(bytes, "b", notReopenable),
                         new MemoryCompatStream(bytes, "c", notDuplicable)}) {
        try {
            delete open(GetParam(), stream);
            ADD_FAILURE() << "opened";
        } catch (const IOException& e) {
            EXPECT_EQ(e.getKind(), 9);
            EXPECT_STREQ(e.getMessage(), "[4][2210]An I/O problem has occurred. ");
        }
    }
    // The cast selects the overload that takes a stream pointer.
    EXPECT_THROW(open(GetParam(), static_cast<CompatStream*>(nullptr)), NullPointerException);
}

// Sizes, counts and offsets from the stream that would divide by zero, size arrays the
// stream cannot back or make lengths run backwards are refused before use.
TEST_P(Mg2Decoder, ImpossibleSizesCountsAndOffsetsAreMarkerProblems)
{
    const Forge::Image image = layoutImage(true);
    const Forge::Layout layout = Forge::write(image);
    const uint32_t band = layout.bandOffsets[0][1][0];
    const uint32_t symbols = uint32_t(image.subbands[0].records[1].bands[0]->symbols.size());
    // A band block starts with 2 marker bytes and 16 count bytes, followed by the symbols. The
    // code-block width is 4 bytes into the trailer, the height 8, and the four-byte offsets start
    // at 12. With 5 symbols the trailer is at band + 23 and the width at band + 27.
    const uint32_t trailer = band + 18 + symbols;
    const uint32_t record = layout.recordPositions[0][1];
    const auto& blocks = layout.codeBlocks[0][1][0];
    // atOpen marks damage that opening alone must detect; the other cases need the record to be
    // read. Within a record, x0 is at byte 8, x1 at 16 and y1 at 20.
    const struct {
        const char* what;
        std::function<void(Forge::Bytes&)> damage;
        bool atOpen;
    } cases[] = {
        {"numLevels huge", [](Forge::Bytes& b) { patchU32(b, 11, 0x40000000); }, true},
        {"numBands huge", [](Forge::Bytes& b) { patchU32(b, 7, 0x7FFFFFFF); }, true},
        {"blockCount huge", [&](Forge::Bytes& b) { patchU32(b, layout.subbandOffsets[2] + 4, 0x10000000); }, true},
        {"code-block width 0", [&](Forge::Bytes& b) { patchU32(b, trailer + 4, 0); }, false},
        {"code-block height negative", [&](Forge::Bytes& b) { patchU32(b, trailer + 8, uint32_t(-4)); }, false},
        {"code blocks of one coefficient", [&](Forge::Bytes& b) {
             // Blocks of one coefficient in a record over two billion columns wide would need size
             // arrays far larger than the stream could fill, so the count must be refused before
             // memory is set aside for it.
             patchU32(b, trailer + 4, 1);
             patchU32(b, trailer + 8, 1);
             patchU32(b, record + 16, 0x7FFFFFF0);
         }, false},
        {"record inverted in x", [&](Forge::Bytes& b) { patchU32(b, record + 16, 3); }, false},
        {"record inverted in y", [&](Forge::Bytes& b) { patchU32(b, layout.recordPositions[0][3] + 20, 0); }, false},
        {"record at a negative column", [&](Forge::Bytes& b) { patchU32(b, record + 8, uint32_t(-5)); }, false},
        {"more than 256 symbols", [&](Forge::Bytes& b) {
             // Sixteen counts of 17 make 272 symbols, just over the limit; sixteen of 16 would
             // make exactly 256.
             for (int l = 0; l < 16; ++l)
                 b[band + 2 + l] = 17;
         }, false},
        {"counts summing below 0", [&](Forge::Bytes& b) { b[band + 2] = 0x80; }, false},
        {"offset below its predecessor", [&](Forge::Bytes& b) { patchU32(b, trailer + 12 + 4, blocks[0].offset - 1); }, false},
        {"offset past the stream", [&](Forge::Bytes& b) { patchU32(b, trailer + 12 + 4 * 3, 0x7FFFFF00); }, false},
        {"end of data past the stream", [&](Forge::Bytes& b) { patchU32(b, 23 + 40 + 2, 0x7FFFFF00); }, false},
        {"end of data before the last code block", [&](Forge::Bytes& b) { patchU32(b, 23 + 40 + 2, 100); }, false},
    };
    for (const auto& c : cases) {
        // Each case starts from a sound copy, so damage does not add up from one case to the next.
        Forge::Bytes bytes = layout.bytes;
        c.damage(bytes);
        EXPECT_EQ(messageOf<Exception>([&] { readEverything(GetParam(), bytes); }), kMarkerProblem) << c.what;
        if (c.atOpen) {
            EXPECT_EQ(messageOf<Exception>([&] { open(GetParam(), bytes); }), kMarkerProblem) << c.what;
        }
    }
}

// Runs each test above once per decoder kind, and the lambda ends the test's name with Stream or
// Indexed, so a failure tells which decoder it came from.
INSTANTIATE_TEST_SUITE_P(Decoders, Mg2Decoder, testing::Values(Kind::Stream, Kind::Indexed),
                         [](const auto& info) { return info.param == Kind::Stream ? "Stream" : "Indexed"; });

}  // namespace
