#pragma once
// Rows read the way a careful caller reads them, with a check of what the reader says:
// a row it reports delivered (readRow returned without an exception) must hold the
// reader's pixels, every byte of them. Each row is read twice, into a buffer filled with
// zeros and then into one filled with ones; a byte the reader did not write keeps the
// fill and the two reads differ. A row the reader cannot deliver must fail the read with
// the library's exception, which ends the pass.

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fuzz {

using Row = std::vector<uint8_t>;

// The delivered bits of every row read until the first that fails; bits past the row's
// pixels are cleared.
inline std::vector<Row> readPass(Pixa::RowIteratorInterface& rows, size_t bits, uint8_t fill)
{
    std::vector<Row> out;
    const int count = rows.numRows();
    const size_t pixels = size_t(std::max(rows.rowLength(), 0));
    const size_t bytes = (pixels * bits + 7) / 8;
    Pixa::DataBuffer row(int(std::max<size_t>(size_t(std::max(rows.bytesPerRow(), 1)), bytes)));
    (void)Pixa::catchPixa([&] {
        rows.start();
        for (int i = 0; i < count; ++i) {
            std::fill(row.data(), row.data() + row.numBytes(), fill);
            rows.readRow(row);
            Row delivered(row.data(), row.data() + bytes);
            if (const size_t used = (pixels * bits) % 8; used != 0 && bytes > 0)
                delivered.back() &= uint8_t(0xFF00 >> used);
            out.push_back(std::move(delivered));
            rows.nextRow();
        }
    });
    (void)Pixa::catchPixa([&] { rows.finish(); });
    return out;
}

// Reads every row of the iterator (its region) twice and stops the process when a row
// reported delivered was not written whole.
inline void readDelivered(Pixa::RowIteratorInterface& rows, Pixa::DataModelAttributes::PixelType type)
{
    const int bits = Pixa::DataModelAttributes::bitsPerPixel(type);
    if (bits < 1)
        return;
    const std::vector<Row> zeros = readPass(rows, size_t(bits), 0x00);
    const std::vector<Row> ones = readPass(rows, size_t(bits), 0xFF);
    for (size_t i = 0; i < std::min(zeros.size(), ones.size()); ++i)
        if (zeros[i] != ones[i])
            __builtin_trap();
}

}  // namespace fuzz
