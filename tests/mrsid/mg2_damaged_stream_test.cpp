// Damaged forged streams, cut short or with one bit flipped, through both decoders:
// every outcome is a kit exception or a clean read, never a crash or a runaway.

#include "mg2_fixtures.h"
#include "mrsid/kit/exceptions.h"

#include <gtest/gtest.h>

using namespace Nimbrel;
using namespace Mg2Test;

namespace {

// Opens, visits every record through the decoder's own iterator and reads every code
// block; answers false only for a failure outside the kit's exceptions.
bool readsOrThrowsKitException(Kind kind, const Forge::Bytes& bytes, bool cache)
{
    try {
        auto decoder = open(kind, bytes, false, cache);
        decoder->beginAccess();
        const Rectangle all(Point(0, 0), Point(INT32_MAX - 1, INT32_MAX - 1));
        for (uint32_t i = 0; i < decoder->getSubbandCount(); ++i)
            for (auto it = decoder->createIterator(i, all); it->current(); it->next())
                for (uint32_t k = 0; k < it->current()->getNumBands(); ++k) {
                    Mg2BandBlock* block = it->current()->getBandBlock(k);
                    for (uint32_t n = 0; n < block->getCodeBlockCount(); ++n)
                        block->readCodeBlock(n);
                }
        decoder->getBlockSize(1);
        decoder->endAccess();
    } catch (const Nimbrel::Exception&) {
    } catch (...) {
        return false;
    }
    return true;
}

TEST(Mg2DamagedStream, EveryTruncationEndsInAKitExceptionOrAFullRead)
{
    for (bool endOfData : {true, false}) {
        const Forge::Bytes bytes = Forge::write(layoutImage(endOfData)).bytes;
        for (size_t size = 0; size < bytes.size(); ++size) {
            const Forge::Bytes cut(bytes.begin(), bytes.begin() + size);
            for (Kind kind : {Kind::Stream, Kind::Indexed})
                ASSERT_TRUE(readsOrThrowsKitException(kind, cut, size % 2 == 0)) << "size " << size;
        }
    }
}

TEST(Mg2DamagedStream, EverySingleBitFlipEndsInAKitExceptionOrAFullRead)
{
    for (bool endOfData : {true, false}) {
        const Forge::Bytes bytes = Forge::write(layoutImage(endOfData)).bytes;
        for (size_t bit = 0; bit < 8 * bytes.size(); ++bit) {
            Forge::Bytes flipped = bytes;
            flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
            // Each flip through one decoder kind and caching choice, in turn.
            const Kind kind = bit % 2 ? Kind::Indexed : Kind::Stream;
            ASSERT_TRUE(readsOrThrowsKitException(kind, flipped, bit / 2 % 2 == 0)) << "bit " << bit;
        }
    }
}

}  // namespace
