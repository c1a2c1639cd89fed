/*
 * Delivers the input's rows in a given read orientation. Code 4 connects the input directly; any
 * other code first stores the whole input in an image and connects a reader of that image. The
 * image, and the pixel block under a small one, are members because rows are still read after
 * construction. A missing reader or failed connection leaves an empty filter.
 */
#include "imaging/filters/transform/orient.h"

#include "imaging/core/image/static_image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>

namespace Pixa {

Orient::Orient(RowProviderInterface* input, int readOrientation)
{
    RowProviderInterface* reader = readOrientation == 4 ? input : readThroughImage(input, readOrientation);
    if (!reader || !connect(reader)) {
        initEmpty();
        return;
    }
    m_rowsRemaining = reader->rowsRemaining();
    init(reader->size());
}

Orient::~Orient() = default;

RowProviderInterface* Orient::readThroughImage(RowProviderInterface* input, int readOrientation)
{
    std::unique_ptr<RowProviderInterface> rows(input);
    RowProviderInterface* reader = nullptr;
    const PixaExceptionPtr failure = catchPixa([&] {
        const DataModel* own = rows ? rows->dataModel() : nullptr;
        if (!own)
            return;
        const std::unique_ptr<DataModel> model(own->clone());
        const Size size = rows->size();
        int edge = 0;
        int unused = 0;
        DataModelAttributes::tileSize(model->defaultTileSize(), edge, unused);
        // The division is done in double so that fractions count: with an edge of 128, a width of
        // 256 stays in one flat block while 257 goes to tiles.
        if (double(size.width) / edge > 2.0 || double(size.height) / edge > 2.0) {
            auto tiled = std::make_unique<TiledImage>();
            tiled->constructSingleThreaded(size, model.get(), ImagePixel(model->pixelType(), 0),
                                           DataModelAttributes::kTileDefault);
            image = std::move(tiled);
        } else {
            const int rowBytes = DataModelAttributes::bytesPerRow(size.width, model->basicPixelType());
            pixels = std::make_unique<unsigned char[]>(size_t(std::max(size.height, 0)) * size_t(rowBytes));
            auto memory = std::make_unique<StaticImage>();
            memory->construct(pixels.get(), size, model.get());
            image = std::move(memory);
        }
        image->paste(rows.release(), Offset(0, 0), false);
        reader = image->read(size, Offset(0, 0), readOrientation);
    });
    // An exception caught above becomes null, which the constructor turns into the empty state.
    return failure ? nullptr : reader;
}

void Orient::getNextRow(DataBuffer& row)
{
    if (m_rowsRemaining <= 0)
        return;
    input(0)->getNextRow(row);
    --m_rowsRemaining;
}

int Orient::rowsRemaining()
{
    return m_rowsRemaining;
}

}  // namespace Pixa
