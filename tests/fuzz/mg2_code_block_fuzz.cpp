// Huffman tables and code blocks of generation 2 streams from the input: the table
// (16 counts and the symbols they announce), a code-block size and a region, then the
// code block's bytes, decoded whole and as two regions, the second resumed.

#include "mrsid/kit/exceptions.h"
#include "mrsid/mg2/mg2_entropy_decoder.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Nimbrel;
    if (size < 16 + 6)
        return 0;
    const uint8_t* counts = data;
    uint32_t symbolCount = 0;
    for (int l = 0; l < 16; ++l)
        symbolCount += counts[l];
    symbolCount = std::min<uint32_t>(symbolCount, 256);
    size_t at = 16;
    if (size - at < symbolCount + 6)
        return 0;
    const std::vector<uint8_t> symbols(data + at, data + at + symbolCount);
    // The symbols may be fewer than the counts announce: the builder must notice.
    const uint32_t given = data[at + symbolCount] % 2 ? symbolCount : symbolCount / 2;
    at += symbolCount + 1;
    const int32_t width = 1 + data[at] % 64, height = 1 + data[at + 1] % 64;
    const int32_t split = data[at + 2] % height;
    const int32_t x0 = data[at + 3] % width, x1 = x0 + data[at + 4] % (width - x0);
    at += 5;
    const std::vector<uint8_t> block(data + at, data + size);
    try {
        const Mg2HuffmanDecoder huffman(counts, symbols.data(), given);
        const Rectangle whole(Point(0, 0), Point(width - 1, height - 1));
        std::vector<int32_t> out(size_t(width) * height);
        decodeCodeBlock(huffman, block.data(), uint32_t(block.size()), out.data(), whole, whole, nullptr);
        const Rectangle upper(Point(x0, 0), Point(x1, split));
        auto state = decodeCodeBlock(huffman, block.data(), uint32_t(block.size()), out.data(), whole, upper, nullptr);
        if (state && split + 1 < height) {
            const Rectangle lower(Point(x0, split + 1), Point(x1, height - 1));
            decodeCodeBlock(huffman, block.data(), uint32_t(block.size()), out.data(), whole, lower, state.get());
        }
    } catch (const Exception&) {
    }
    return 0;
}
