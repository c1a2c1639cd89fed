// The fax decoder over any bytes: a header of four bytes picks the mode, the fill order,
// the width and the number of rows; the rest is the compressed data, decoded as a block
// and row by row from a stream. Rows reported decoded must have been written whole.

#include "formats/framework/ccitt_coder.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int32_t mode = data[0] % 3;
    const int32_t fillOrder = (data[0] >> 2) & 1;
    const int32_t width = 1 + ((data[1] << 8 | data[2]) % 3000);
    const int32_t rows = 1 + data[3] % 64;
    const int32_t rowBytes = (width + 7) / 8;
    const uint8_t* block = data + 4;
    const int32_t length = int32_t(size - 4);

    // The rows sit between guard bytes that must come back as they were.
    std::vector<uint8_t> out(size_t(rowBytes) * size_t(rows) + 2, 0xA5);
    std::unique_ptr<CCITTDecoder> decoder(newCCITTDecoder());
    decoder->init(mode, fillOrder, width);
    decoder->decodeBlock(block, length, out.data() + 1, rowBytes * rows);

    // Row by row, twice, into rows filled with white and then with black: a row the decoder
    // reports decoded must have been written whole, every bit of the width, so both reads
    // agree; once it reports a row not decoded, the rows after it are not looked at.
    std::vector<std::vector<uint8_t>> decoded[2];
    for (const int pass : {0, 1}) {
        DecodeBlockStream stream(block, length);
        stream.open(Pixa::DataStreamInterface::kRead);
        decoder->attachStream(&stream);
        for (int32_t row = 0; row < rows; ++row) {
            std::fill(out.begin() + 1, out.end() - 1, pass == 0 ? 0x00 : 0xFF);
            if (!decoder->decodeRows(out.data() + 1, rowBytes))
                break;
            decoded[pass].emplace_back(out.begin() + 1, out.begin() + 1 + rowBytes);
            if (width % 8)
                decoded[pass].back().back() &= uint8_t(0xFF00 >> (width % 8));
        }
    }
    if (decoded[0] != decoded[1])
        __builtin_trap();
    if (out.front() != 0xA5 || out.back() != 0xA5)
        __builtin_trap();
    return 0;
}
