#pragma once
// Rows of a codec's row iterator read the way the imaging library reads them: each row
// into a buffer of the region's row length times the delivered pixel size.

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/exceptions.h"

#include <string>
#include <utility>

namespace formats_test {

// start, every row of the region, finish; the rows one after the other, appended to out
// as they are read.
inline void appendRegionRows(Pixa::RowIteratorInterface& rows, int bytesPerPixel, std::string& out)
{
    rows.start();
    Pixa::DataBuffer row(rows.rowLength() * bytesPerPixel);
    for (int r = 0; r < rows.numRows(); ++r) {
        rows.readRow(row);
        out.append(reinterpret_cast<const char*>(row.data()), size_t(row.numBytes()));
        rows.nextRow();
    }
    rows.finish();
}

inline std::string readRegionRows(Pixa::RowIteratorInterface& rows, int bytesPerPixel)
{
    std::string out;
    appendRegionRows(rows, bytesPerPixel, out);
    return out;
}

// As readRegionRows, up to the first row that fails: the rows before it and the code of
// its failure (-1 when every row is delivered, -2 for a failure not of the codec).
inline std::pair<std::string, int> regionRowsUntilFailure(Pixa::RowIteratorInterface& rows, int bytesPerPixel)
{
    std::string out;
    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] { appendRegionRows(rows, bytesPerPixel, out); });
    if (!failure)
        return {out, -1};
    return {out, dynamic_cast<const Pixa::FormatCodecException*>(failure.get()) ? Pixa::errorOf(*failure) : -2};
}

}  // namespace formats_test
