#pragma once
// One pass over the rows of a definition's image, top to bottom.
#include "imaging/core/image/image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/exceptions.h"

#include <cstdint>
#include <memory>

namespace hostext {

// Hands each row's stored bytes to visit(row, y) until it answers false or the rows end;
// false when the rows cannot be read. An image still as its file has it is read from the
// file, bands of tiles at a time, without loading its tiles into the store a context would
// fill (the pass reads each pixel once); others through their tiles. minBytes: what a row
// must hold at least for visit to read it.
template <class Visit>
bool visitImageRows(Pixa::Image& image, int64_t minBytes, Visit visit)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    if (!rep)
        return false;
    const Pixa::Size size = rep->size();
    bool read = false;
    Pixa::catchPixa([&] {
        if (size.width <= 0 || size.height <= 0)
            return;
        std::unique_ptr<Pixa::RowProviderInterface> rows;
        if (auto* tiled = dynamic_cast<Pixa::TiledImage*>(rep))
            rows.reset(tiled->readRegionFromFile(size, Pixa::Offset()));
        if (!rows)
            rows.reset(rep->read(size, Pixa::Offset()));
        if (!rows || int64_t(rows->bytesPerRow()) < minBytes)
            return;
        Pixa::DataBuffer row(rows->bytesPerRow());
        read = true;
        for (int y = 0; y < size.height; ++y) {
            rows->getNextRow(row);
            if (!visit(static_cast<const unsigned char*>(row.data()), y))
                return;
        }
    });
    return read;
}

}  // namespace hostext
