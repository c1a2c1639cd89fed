#include "enabler/bridge/image_rows.h"

#include <new>

#include "imaging/core/image/image_rep.h"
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

OwnedImageRows* OwnedImageRows::of(const Pixa::Image& image)
{
    Pixa::ImageRep* source = Pixa::Image::rep(image);
    if (!source || !source->isValid())
        return nullptr;
    std::unique_ptr<Pixa::Image> copy;
    std::unique_ptr<Pixa::RowProviderInterface> rows;
    const Pixa::PixaExceptionPtr failure = Pixa::catchPixa([&] {
        copy = std::make_unique<Pixa::Image>(image);
        Pixa::ImageRep* rep = Pixa::Image::rep(*copy);
        rows.reset(rep->read(rep->size(), Pixa::Offset()));
    });
    if (failure || !rows)
        return nullptr;
    return new (std::nothrow) OwnedImageRows(std::move(copy), std::move(rows));
}

}  // namespace enabler
