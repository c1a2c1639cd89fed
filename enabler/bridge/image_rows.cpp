/*
 * Hands out readers over an image's rows and fits their model to one the rest of the program
 * handles. A caller that may lose its image gets a reader bound to a private copy, built on the
 * same in-place reader that other callers use directly and must keep an image alive for.
 * Exceptions of the imaging library stop here: a failed read comes back as null, a failed
 * conversion as the rows unchanged.
 */
#include "enabler/bridge/image_rows.h"

#include <new>

#include "imaging/core/image/image_rep.h"
#include "imaging/core/models/color_model.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/values/exceptions.h"

namespace enabler {

OwnedImageRows::OwnedImageRows(std::unique_ptr<Pixa::Image> image, std::unique_ptr<Pixa::RowProviderInterface> rows)
    : image_(std::move(image)), rows_(std::move(rows))
{
}

OwnedImageRows::~OwnedImageRows()
{
    rows_.reset();
    image_.reset();
}

OwnedImageRows* OwnedImageRows::of(const Pixa::Image& image, int firstRow)
{
    Pixa::ImageRep* source = Pixa::Image::rep(image);
    if (!source || !source->isValid())
        return nullptr;
    // Declared before rows, so on an early return or a failed allocation the reader is destroyed
    // before the copy it reads.
    std::unique_ptr<Pixa::Image> copy;
    std::unique_ptr<Pixa::RowProviderInterface> rows;
    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] {
        copy = std::make_unique<Pixa::Image>(image);
        rows.reset(readFrom(*copy, firstRow));
    });
    // Both tests are needed: readFrom swallows its own exceptions and reports them as null, so
    // failure alone would miss them.
    if (failure || !rows)
        return nullptr;
    return new (std::nothrow) OwnedImageRows(std::move(copy), std::move(rows));
}

Pixa::RowProviderInterface* OwnedImageRows::readFrom(const Pixa::Image& image, int firstRow)
{
    Pixa::ImageRep* rep = Pixa::Image::rep(image);
    if (!rep || !rep->isValid())
        return nullptr;
    const Pixa::Size size = rep->size();
    if (firstRow < 0 || firstRow >= size.height)
        return nullptr;
    // Stays null if read throws. For a height of 100 and firstRow 30, the read asks for 70 rows at
    // offset 30.
    Pixa::RowProviderInterface* rows = nullptr;
    Pixa::catchPixa(
        [&] { rows = rep->read(Pixa::Size(size.width, size.height - firstRow), Pixa::Offset(0, firstRow)); });
    return rows;
}

Pixa::RowProviderInterface* OwnedImageRows::inStandardModel(Pixa::RowProviderInterface* rows)
{
    const Pixa::DataModel* model = rows ? rows->dataModel() : nullptr;
    const auto* own = dynamic_cast<const Pixa::ColorModelInterface*>(model);
    if (!own || model->dataModelType() != Pixa::DataModelAttributes::kGeneric)
        return rows;
    const Pixa::BitonalModel bitonal;
    const Pixa::RgbGrayModel gray;
    const Pixa::RgbPaletteModel palette(256);
    const Pixa::RgbModel rgb(32);
    // The order decides, since the first accepted target wins: a model that takes both gray and
    // RGB ends up as gray.
    for (const Pixa::ColorModelInterface* target : {static_cast<const Pixa::ColorModelInterface*>(&bitonal),
                                                    static_cast<const Pixa::ColorModelInterface*>(&gray),
                                                    static_cast<const Pixa::ColorModelInterface*>(&palette),
                                                    static_cast<const Pixa::ColorModelInterface*>(&rgb)})
        if (own->canConvertTo(target)) {
            Pixa::RowProviderInterface* converted = nullptr;
            // A conversion that could not be made leaves the rows as they were.
            Pixa::catchPixa([&] { converted = own->getModelConversionTo(target, rows); });
            return converted ? converted : rows;
        }
    return rows;
}

}  // namespace enabler
