// Thumbnails of custom definitions: drawn from the image the default colour map makes of
// the bands once a colour map is in use (or the bands need one to be seen), else read from
// band 0's file at the reduced size nearest the host's box. The thumbnail and its bitmap
// are made as the standard definitions make theirs.
#include <algorithm>
#include <memory>
#include <new>

#include "enabler/custom/custom_def_imp.h"
#include "enabler/override/dib_image.h"
#include "enabler/override/thumbnails.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/nearest_color_providers.h"
#include "imaging/painter/image_transform.h"

struct VexiCustomRasterImageDefImp::ThumbnailState {
    std::unique_ptr<Pixa::Image> image;
    std::unique_ptr<DibImage> bitmap;
    std::unique_ptr<PixaFilters::InverseColormap> colourMap;
};

void VexiCustomRasterImageDefImp::releaseThumbnail(ThumbnailState* state) { delete state; }

Drft::ErrorStatus VexiCustomRasterImageDefImp::loadThumbnail(std::uint16_t& width, std::uint16_t& height,
                                                             std::uint8_t* palette, int paletteCount)
{
    self()->assertReadEnabled();
    if (width == 0 || height == 0 || bands_->count() == 0)
        return Drft::eInvalidInput;
    if (!thumbnail_) {
        thumbnail_.reset(new (std::nothrow) ThumbnailState);
        if (!thumbnail_)
            return Drft::eOutOfMemory;
    }
    const Pixa::Size box(width, height);
    // The rows are read through the descriptor: it goes only after them.
    std::unique_ptr<Pixa::FileReadDescriptor> descriptor;
    std::unique_ptr<Pixa::RowProviderInterface> source;
    try {
        if (!colorMapImps_.isEmpty() || bands_->component(0)->hasValidReductionMethod()) {
            Pixa::Image* shown = colorMapImage(defaultColorMap_);
            const Pixa::ImageRep* rep = shown ? Pixa::Image::rep(*shown) : nullptr;
            if (!rep)
                return Drft::eOutOfMemory;
            const Pixa::Size imageSize = rep->size();
            double scale = 0;
            getFittedScale(imageSize, box, scale);
            if (scale > 0) {
                // A side the scale takes below one pixel keeps one.
                const Pixa::Size drawn(std::max(1, int(imageSize.width * scale)),
                                       std::max(1, int(imageSize.height * scale)));
                Pixa::catchPixa([&] {
                    Pixa::ImageTransform painter(shown, drawn);
                    painter.scale(scale);
                    source.reset(painter.draw(0, true, false));
                });
            }
        } else if (const Pixa::FileReadDescriptor* own = bands_->component(0)->readDescriptor()) {
            if (Pixa::catchPixa([&] { descriptor = std::make_unique<Pixa::FileReadDescriptor>(*own); }))
                return Drft::eOutOfMemory;
            Pixa::catchPixa([&] { source.reset(readThumbnailRows(*descriptor, box)); });
        }
    } catch (const std::bad_alloc&) {
        return Drft::eOutOfMemory;
    }
    double aspect = 1.0;
    if (resolutionUnits() != DrDbRasterImageDef::kNone) {
        const DrGeVector2d resolution = self()->resolutionMMPerPixel();
        aspect = resolution.y / resolution.x;
    }
    return fillThumbnail({thumbnail_->image, thumbnail_->bitmap, thumbnail_->colourMap}, source.release(), aspect,
                         width, height, palette, paletteCount, &makeHostPaletteModel);
}

void* VexiCustomRasterImageDefImp::createThumbnailBitmap(BITMAPINFO*& info, std::uint8_t brightness,
                                                         std::uint8_t contrast, std::uint8_t fade)
{
    if (!thumbnail_)
        return nullptr;
    // The custom definition's own adjustment, towards the host's background colour.
    ThumbnailAdjuster adjust = [](const double& b, const double& c, const double& f, Pixa::RgbColor background,
                                  Pixa::RowProviderInterface*& rows) {
        Pixa::RowProviderInterface* adjusted = nullptr;
        if (Pixa::catchPixa([&] { adjusted = adjustColor(rows, b, c, f, background); }) || !adjusted)
            return false;
        rows = adjusted;
        return true;
    };
    return makeThumbnailBitmap({thumbnail_->image, thumbnail_->bitmap, thumbnail_->colourMap}, info, brightness,
                               contrast, fade, adjust);
}
