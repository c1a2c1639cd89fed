#pragma once
// Rows of a codec's row iterator read the way the imaging library reads them: each row
// into a buffer of the region's row length times the delivered pixel size.

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <string>

namespace formats_test {

// start, every row of the region, finish; the rows one after the other.
inline std::string readRegionRows(Pixa::RowIteratorInterface& rows, int bytesPerPixel)
{
    std::string out;
    rows.start();
    Pixa::DataBuffer row(rows.rowLength() * bytesPerPixel);
    for (int r = 0; r < rows.numRows(); ++r) {
        rows.readRow(row);
        out.append(reinterpret_cast<const char*>(row.data()), size_t(row.numBytes()));
        rows.nextRow();
    }
    rows.finish();
    return out;
}

}  // namespace formats_test
