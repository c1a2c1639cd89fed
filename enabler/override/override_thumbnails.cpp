// Thumbnails of standard definitions: drawn from the display image when it is made, else
// read from the file at the reduced size nearest the host's box.
#include <algorithm>
#include <memory>
#include <new>

#include "enabler/override/def_imp_override.h"
#include "enabler/override/dib_image.h"
#include "enabler/override/file_names_p.h"
#include "enabler/override/override_p.h"
#include "enabler/override/thumbnails.h"
#include "enabler/render/color_adjustment.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/painter/image_transform.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/library/nearest_color_providers.h"

Pixa::RgbPaletteModel* VexiPixaDefImpImpRasterImageDef::makeRgbPaletteModel(int count, char* rgb)
{
    return makeHostPaletteModel(count, rgb);
}

// Fills source with rows no larger than needed for box, from the image in memory if one is loaded,
// otherwise from a file. A result of eOk does not promise rows: a scale that is not positive, or a
// failure stopped by catchPixa while the rows are built, leaves source null, and loadThumbnail
// passes that null on to fillThumbnail.
Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::thumbnailSource(
    const Pixa::Size& box, std::unique_ptr<Pixa::FileReadDescriptor>& descriptor,
    std::unique_ptr<Pixa::RowProviderInterface>& source)
{
    if (isLoadedIeImage()) {
        const DrGeVector2d extent = self()->size();
        const Pixa::Size imageSize(int(extent.x), int(extent.y));
        // A scale of 0.03125 takes 3200 by 16 pixels to 100 by 0.5; the cast cuts the height to 0
        // and std::max raises it to 1.
        double scale = 0;
        getFittedScale(imageSize, box, scale);
        // Written as a negation so that a NaN scale ends here too, along with zero and negative
        // ones.
        if (!(scale > 0))
            return Drft::eOk;
        // A side the scale takes below one pixel keeps one.
        const Pixa::Size drawn(std::max(1, int(imageSize.width * scale)), std::max(1, int(imageSize.height * scale)));
        // Wide samples are reduced as from the file, which the display image's own model
        // would not do for the thumbnail.
        Pixa::catchPixa([&] {
            Pixa::ImageTransform painter(image_.get(), drawn);
            painter.scale(scale);
            source.reset(inEightBits(painter.draw(0, true, false)));
        });
        return Drft::eOk;
    }
    // A null active name becomes an empty one, which then goes through the same tests and the same
    // fallback as a real name.
    const char* active = self()->activeFileName();
    const std::string name = active ? active : "";
    if (enabler::fitsPathBuffer(name.c_str())) {
        const Pixa::FileSpecifier file = enabler::fileSpecifierOf(name.c_str());
        // The descriptor is made only once a codec has accepted the file. catchPixa answers true
        // when it stopped an exception, so reset() clears the way for the fallback below.
        if (enabler::isReadableImage(file) &&
            Pixa::catchPixa([&] { descriptor = std::make_unique<Pixa::FileReadDescriptor>(file); }))
            descriptor.reset();
    }
    if (!descriptor) {
        if (const Drft::ErrorStatus opened = openImageFile(name.c_str()); opened != Drft::eOk)
            return opened;
        // The thumbnail gets its own copy of the descriptor openImageFile leaves in
        // readDescriptor_, so the member stays untouched. A copy that fails is reported as lack of
        // memory.
        if (!readDescriptor_ ||
            Pixa::catchPixa([&] { descriptor = std::make_unique<Pixa::FileReadDescriptor>(*readDescriptor_); }))
            return Drft::eOutOfMemory;
    }
    Pixa::catchPixa([&] { source.reset(readThumbnailRows(*descriptor, box)); });
    return Drft::eOk;
}

Drft::ErrorStatus VexiPixaDefImpImpRasterImageDef::loadThumbnail(std::uint16_t& width, std::uint16_t& height,
                                                                 std::uint8_t* palette, int paletteCount)
{
    traced("loadThumbnail");
    if (width == 0 || height == 0)
        return Drft::eInvalidInput;
    // The rows are read through the descriptor: it goes only after them.
    std::unique_ptr<Pixa::FileReadDescriptor> descriptor;
    // Locals are destroyed in reverse order, so source has to be declared after descriptor.
    std::unique_ptr<Pixa::RowProviderInterface> source;
    try {
        if (const Drft::ErrorStatus status = thumbnailSource(Pixa::Size(width, height), descriptor, source);
            status != Drft::eOk)
            return status;
    } catch (const std::bad_alloc&) {
        return Drft::eOutOfMemory;
    }
    // Height of a pixel over its width: 0.2 mm by 0.4 mm gives 2.0. Without resolution units,
    // pixels count as square.
    double aspect = 1.0;
    if (resolutionUnits() != DrDbRasterImageDef::kNone) {
        const DrGeVector2d resolution = self()->resolutionMMPerPixel();
        aspect = resolution.y / resolution.x;
    }
    // After release() nothing here deletes the rows, while descriptor stays alive until
    // fillThumbnail returns.
    return fillThumbnail({thumbnailImage_, thumbnailBitmap_, thumbnailColourMap_}, source.release(), aspect, width,
                         height, palette, paletteCount, &makeRgbPaletteModel);
}

// Works on the same three members that loadThumbnail hands to fillThumbnail, which is how the two
// calls share one thumbnail.
void* VexiPixaDefImpImpRasterImageDef::createThumbnailBitmap(BITMAPINFO*& info, std::uint8_t brightness,
                                                             std::uint8_t contrast, std::uint8_t fade)
{
    traced("createThumbnailBitmap");
    return makeThumbnailBitmap({thumbnailImage_, thumbnailBitmap_, thumbnailColourMap_}, info, brightness, contrast,
                               fade, &appendColorAdjustment);
}
