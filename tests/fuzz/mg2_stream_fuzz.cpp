// Generation 2 streams from the input, opened by both data decoders (with and without
// cached blocks, as the first byte chooses), every block set and code block read.

#include "mrsid/kit/exceptions.h"
#include "mrsid/mg2/mg2_block_grid.h"
#include "tests/support/mrsid/memory_compat_stream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace Nimbrel;

// Walks subbands, block sets, bands and code blocks in that order. An exception leaves at once and
// skips endAccess, so the caller drops the decoder instead of using it again.
void readEverything(Mg2StreamDataDecoder& decoder)
{
    decoder.beginAccess();
    // Corners are inclusive, so ending at INT32_MAX - 1 makes each side INT32_MAX long, the most
    // an int32_t holds.
    const Rectangle all(Point(0, 0), Point(INT32_MAX - 1, INT32_MAX - 1));
    for (uint32_t i = 0; i < decoder.getSubbandCount(); ++i) {
        for (auto it = decoder.createIterator(i, all); it->current(); it->next()) {
            for (uint32_t k = 0; k < it->current()->getNumBands(); ++k) {
                Mg2BandBlock* block = it->current()->getBandBlock(k);
                for (uint32_t n = 0; n < block->getCodeBlockCount(); ++n)
                    block->readCodeBlock(n);
            }
        }
    }
    decoder.getBlockSize(0);
    decoder.getBlockSize(1);
    decoder.endAccess();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool cache = data[0] & 1;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    for (int indexed = 0; indexed < 2; ++indexed) {
        // The try is inside the loop, so a stream the plain decoder rejects is still given to the
        // indexed one.
        try {
            auto* stream = new PixaTest::MemoryCompatStream(bytes);
            std::unique_ptr<Mg2StreamDataDecoder> decoder(
                indexed ? new Mg2IndexedDataDecoder(stream, true, false, cache)
                        : new Mg2StreamDataDecoder(stream, true, false, cache));
            readEverything(*decoder);
            // Cloned after a full read and used while the original is alive; the clone is
            // destroyed first. The cast below relies on clone() returning a stream decoder.
            std::unique_ptr<Mg2DataDecoder> clone(decoder->clone());
            readEverything(static_cast<Mg2StreamDataDecoder&>(*clone));
        } catch (const Exception&) {
        }
    }
    return 0;
}
