/*
 * Checks the region that a read or paste touches and turns a source of rows into one whose rows
 * fit the image's model. pasteSource ties the steps together: the region check comes first, then
 * the conversion, with the source held by a unique_ptr throughout. keyTransparency runs on the
 * converted source, as it judges by the image's model alone, and may put a further row provider in
 * the source's place.
 */
#include "imaging/core/image/image_transfer_p.h"

#include "imaging/core/models/color_model.h"
#include "imaging/core/models/key_color_mapper.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/exceptions.h"

namespace Pixa {

bool regionInside(const Size& image, const Size& size, const Offset& origin)
{
    // Worked out in 64 bits, since origin plus size can pass the int range: origin.x 2147483647
    // with width 2 gives lastX 2147483648, which is compared as it is and refused.
    const int64_t lastX = int64_t(origin.x) + size.width - 1;
    const int64_t lastY = int64_t(origin.y) + size.height - 1;
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < image.width && y < image.height; };
    return inside(origin.x, origin.y) && inside(lastX, lastY);
}

void checkPasteRegion(const Size& image, RowProviderInterface* source, const Offset& offset, bool asColumns)
{
    bool inside = source != nullptr;
    if (inside) {
        Size covered = source->size();
        // Each source row becomes one image column, so a source of 30 by 20 pixels covers 20 by 30
        // in the image.
        if (asColumns)
            covered = Size(covered.height, covered.width);
        const int64_t lastX = int64_t(offset.x) + covered.width - 1;
        const int64_t lastY = int64_t(offset.y) + covered.height - 1;
        inside = offset.x >= 0 && offset.y >= 0 && covered.width >= 1 && covered.height >= 1 &&
                 lastX < image.width && lastY < image.height;
    }
    if (!inside)
        throwPixa<ImageException>("Image::paste: Region Out Of Bounds", kImageRegionOutOfBounds);
}

void convertToModel(PasteSource& source, const DataModel& model, const char* failure)
{
    const DataModel* own = source->dataModel();
    // A source without a model skips this test, fails the casts below and ends in the exception.
    if (own && *own == model)
        return;
    const auto* from = dynamic_cast<const ColorModelInterface*>(own);
    const auto* to = dynamic_cast<const ColorModelInterface*>(&model);
    if (!from || !to)
        throwPixa<ImageException>(failure, kImageNoConversion);
    // The conversion takes the source over.
    if (from->canConvertTo(to))
        source.reset(from->getModelConversionTo(to, source.release()));
    else if (to->canConvertFrom(from))
        source.reset(to->getModelConversionFrom(from, source.release()));
    else
        throwPixa<ImageException>(failure, kImageNoConversion);
}

PasteSource pasteSource(RowProviderInterface* source, const Size& image, const DataModel& model,
                        const Offset& offset, bool asColumns, const char* failure)
{
    // Owned before the first check, so a source whose region or model is refused is destroyed as
    // the exception leaves.
    PasteSource rows(source);
    checkPasteRegion(image, source, offset, asColumns);
    convertToModel(rows, model, failure);
    return rows;
}

bool keyTransparency(PasteSource& source, const DataModel& model, const ImagePixel& rgbKey, ImagePixel& key)
{
    if (model.dataModelType() == DataModelAttributes::kRgbModel) {
        key = rgbKey;
        return model.bitsUsed() == 32;
    }
    if (!KeyColorMapper::hasTransparency(model))
        return false;
    auto* mapper = new KeyColorMapper(source.release());
    source.reset(mapper);
    key = mapper->getKeyColor();
    return true;
}

}  // namespace Pixa
