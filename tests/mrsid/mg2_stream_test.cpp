// The generation 2 stream layout as the data decoders read it: the header, the subband
// descriptors, every band block and the length of every code block.

#include "mg2_fixtures.h"
#include "mrsid/kit/exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace Nimbrel;
using namespace Mg2Test;

namespace {

// One level, one band: a record of 4 x 2 coefficients with one code block, three
// subbands without records, and the end-of-data record.
const Forge::Bytes kSpelledOut = {
    'm', 's', 'i', 'd', 1, 0, 7,      // magic, version 1.0.7
    0, 0, 0, 1,                       // numBands
    0, 0, 0, 1,                       // numLevels
    0, 0, 0, 8,                       // width
    0, 0, 0, 4,                       // height
    0, 0, 0, 45, 0, 0, 0, 111,        // subband offsets
    0, 0, 0, 119, 0, 0, 0, 127,
    0xFF, 0xD0, 0, 0, 0, 135,         // end of data
    0xFF, 0xAC, 0xFF, 0x05,           // subband 0 at 45: ditherX -1, ditherY 5
    0, 0, 0, 1,                       // blockCount
    0, 0, 0, 73,                      // record 0: band offset
    0, 0, 0, 0, 0, 0, 0, 0,           // x0, y0
    0, 0, 0, 3, 0, 0, 0, 1,           // x1, y1
    0xFF, 0xAA,                       // band block at 73
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0,                                // symbols
    0x40, 0, 0, 0,                    // step 2.0
    0, 0, 0, 4, 0, 0, 0, 4,           // code-block width, height
    0, 0, 0, 108,                     // code-block offset
    0xFF, 0xA3, 0x00,                 // code block at 108
    0xFF, 0xAC, 0, 0, 0, 0, 0, 0,     // subband 1 at 111
    0xFF, 0xAC, 1, 2, 0, 0, 0, 0,     // subband 2 at 119
    0xFF, 0xAC, 0x7F, 0x80, 0, 0, 0, 0,  // subband 3 at 127
    0, 0,                             // trailer at 135
};

Forge::Image spelledOutImage()
{
    Forge::Image image;
    image.version = {1, 0, 7};
    image.numLevels = 1;
    image.width = 8;
    image.height = 4;
    image.subbands.resize(4);
    image.subbands[0].ditherX = -1;
    image.subbands[0].ditherY = 5;
    Forge::Record r = record(0, 0, 3, 1);
    Forge::BandBlock b;
    b.counts[0] = 1;
    b.symbols = {0};
    b.step = 2.0f;
    b.codeBlockWidth = b.codeBlockHeight = 4;
    b.codeBlocks = {{0x00}};
    r.bands = {b};
    image.subbands[0].records = {r};
    image.subbands[2].ditherX = 1;
    image.subbands[2].ditherY = 2;
    image.subbands[3].ditherX = 127;
    image.subbands[3].ditherY = -128;
    return image;
}

class Mg2Stream : public testing::TestWithParam<Kind> {};

TEST_P(Mg2Stream, SpelledOutStreamOpensAndTheForgeWritesItByteForByte)
{
    EXPECT_EQ(Forge::write(spelledOutImage()).bytes, kSpelledOut);

    auto decoder = open(GetParam(), kSpelledOut);
    EXPECT_EQ(decoder->getNumBands(), 1u);
    EXPECT_EQ(decoder->getNumLevels(), 1u);
    EXPECT_EQ(decoder->getWidth(), 8u);
    EXPECT_EQ(decoder->getHeight(), 4u);
    EXPECT_EQ(decoder->getVersion(), (std::array<uint8_t, 3>{1, 0, 7}));
    ASSERT_EQ(decoder->getSubbandCount(), 4u);
    const struct {
        uint32_t offset;
        int32_t ditherX, ditherY;
        uint32_t blockCount;
    } expected[] = {{45, -1, 5, 1}, {111, 0, 0, 0}, {119, 1, 2, 0}, {127, 127, -128, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        const Mg2SubbandDescriptor* d = decoder->getSubbandDescriptor(i);
        EXPECT_EQ(d->getOffset(), expected[i].offset) << i;
        EXPECT_EQ(d->getDitherX(), expected[i].ditherX) << i;
        EXPECT_EQ(d->getDitherY(), expected[i].ditherY) << i;
        EXPECT_EQ(d->getBlockCount(), expected[i].blockCount) << i;
    }

    decoder->beginAccess();
    Mg2BlockSet* set = decoder->getBlockSet(0, 0);
    EXPECT_EQ(set->getRectangle(), Rectangle(Point(0, 0), Point(3, 1)));
    Mg2BandBlock* b = set->getBandBlock(0);
    EXPECT_EQ(b->getStep(), 2.0f);
    EXPECT_EQ(b->getCodeBlockSize(), Dimensions(4, 4));
    ASSERT_EQ(b->getCodeBlockCount(), 1u);
    EXPECT_EQ(b->getCodeBlockLength(0), 3u);  // up to subband 1's block
    const uint8_t* data = b->readCodeBlock(0);
    EXPECT_EQ(Forge::Bytes(data, data + 5), (Forge::Bytes{0xFF, 0xA3, 0x00, 0xFF, 0xAC}));
    decoder->endAccess();
}

// Every band block and code block as the forge laid it out, through both decoders, with
// and without cached blocks, with and without the end-of-data record.
TEST_P(Mg2Stream, EveryCodeBlockHasTheLengthTheForgeWrote)
{
    for (bool endOfData : {true, false}) {
        const Forge::Image image = layoutImage(endOfData);
        const Forge::Layout layout = Forge::write(image);
        for (bool cache : {false, true}) {
            SCOPED_TRACE(testing::Message() << "end of data " << endOfData << ", cache " << cache);
            auto decoder = open(GetParam(), layout.bytes, false, cache);
            decoder->beginAccess();
            ASSERT_EQ(decoder->getSubbandCount(), 10u);
            for (uint32_t i = 0; i < 10; ++i) {
                const auto& records = image.subbands[i].records;
                ASSERT_EQ(decoder->getSubbandDescriptor(i)->getBlockCount(), records.size());
                EXPECT_EQ(decoder->getSubbandDescriptor(i)->getOffset(), layout.subbandOffsets[i]);
                for (uint32_t j = 0; j < records.size(); ++j) {
                    Mg2BlockSet* set = decoder->getBlockSet(i, j);
                    EXPECT_EQ(set->getBlockIndex(), j);
                    const Forge::Record& r = records[j];
                    EXPECT_EQ(set->getRectangle(), Rectangle(Point(r.x0, r.y0), Point(r.x1, r.y1)));
                    for (uint32_t k = 0; k < 2; ++k) {
                        SCOPED_TRACE(testing::Message() << "subband " << i << " record " << j << " band " << k);
                        Mg2BandBlock* block = set->getBandBlock(k);
                        ASSERT_EQ(block->isEmpty(), !r.bands[k].has_value());
                        if (!r.bands[k])
                            continue;
                        const Forge::BandBlock& forged = *r.bands[k];
                        EXPECT_EQ(0, std::memcmp(block->getCounts(), forged.counts.data(), 16));
                        ASSERT_EQ(block->getSymbolCount(), forged.symbols.size());
                        EXPECT_TRUE(std::equal(forged.symbols.begin(), forged.symbols.end(), block->getSymbols()));
                        EXPECT_EQ(block->getStep(), forged.step);
                        EXPECT_EQ(block->getCodeBlockSize(), Dimensions(forged.codeBlockWidth, forged.codeBlockHeight));
                        const auto& places = layout.codeBlocks[i][j][k];
                        ASSERT_EQ(block->getCodeBlockCount(), places.size());
                        for (uint32_t n = 0; n < places.size(); ++n) {
                            EXPECT_EQ(block->getCodeBlockOffset(n), places[n].offset) << n;
                            ASSERT_EQ(block->getCodeBlockLength(n), places[n].length) << n;
                            const uint8_t* data = block->readCodeBlock(n);
                            const auto* from = layout.bytes.data() + places[n].offset;
                            EXPECT_EQ(Forge::Bytes(data, data + places[n].length + 2),
                                      Forge::Bytes(from, from + places[n].length + 2)) << n;
                        }
                    }
                }
            }
            decoder->endAccess();
        }
    }
}

// A record with three columns of code blocks of which the last is narrower: the count
// covers it, and the code blocks run in raster order.
TEST_P(Mg2Stream, CodeBlockCountCoversNarrowLastColumnAndRow)
{
    const Forge::Layout layout = Forge::write(layoutImage(true));
    auto decoder = open(GetParam(), layout.bytes);
    decoder->beginAccess();
    // 8 x 6 at 3 x 4: three columns, two rows; 5 x 3 at 3 x 4: two columns, one row.
    EXPECT_EQ(decoder->getBlockSet(0, 0)->getBandBlock(0)->getCodeBlockCount(), 6u);
    EXPECT_EQ(decoder->getBlockSet(0, 3)->getBandBlock(1)->getCodeBlockCount(), 2u);
    decoder->endAccess();
}

INSTANTIATE_TEST_SUITE_P(Decoders, Mg2Stream, testing::Values(Kind::Stream, Kind::Indexed),
                         [](const auto& info) { return info.param == Kind::Stream ? "Stream" : "Indexed"; });

}  // namespace
