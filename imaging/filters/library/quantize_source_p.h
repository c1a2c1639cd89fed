#pragma once
// What the quantisers read: the source's rows as 32-bit RGB words.

#include "imaging/core/pipeline/row_provider.h"

#include <memory>

namespace PixaFilters {

// The source itself when its rows are 32-bit RGB; otherwise the source behind the
// conversion to that model, or, when there is none, rows of no pixels. Takes the source
// over; null for a null source.
std::unique_ptr<Pixa::RowProviderInterface> rgbRowsOf(Pixa::RowProviderInterface* source);

// Every row of rows, each handed to eachRow(pixels, width) as RGB words; alpha included.
template <class EachRow>
void readRgbRows(Pixa::RowProviderInterface& rows, EachRow eachRow);

}  // namespace PixaFilters

#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/values/data_model.h"

#include <algorithm>

namespace PixaFilters {

template <class EachRow>
void readRgbRows(Pixa::RowProviderInterface& rows, EachRow eachRow)
{
    const Pixa::Size size = rows.size();
    if (size.width <= 0 || size.height <= 0)
        return;
    const int wordsBytes = Pixa::DataModelAttributes::bytesPerRow(size.width, Pixa::DataModelAttributes::kThirtyTwoBit);
    Pixa::DataBuffer row(std::max(rows.bytesPerRow(), wordsBytes));
    for (int y = 0; y < size.height && rows.rowsRemaining() > 0; ++y) {
        rows.getNextRow(row);
        eachRow(row.data(), size.width);
    }
}

}  // namespace PixaFilters
