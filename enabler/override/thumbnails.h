#pragma once
// What the definition implementations share for thumbnails: the scale that fits an image
// into the host's box, the box fitted to a source's aspect, the thumbnail filled from its
// source and the bitmap made of it.
#include <cstdint>
#include <memory>

#include "enabler/export.h"
#include "host/base/error_status.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"

struct tagBITMAPINFO;
using BITMAPINFO = tagBITMAPINFO;
class DibImage;
namespace Pixa {
class FileReadDescriptor;
class Image;
class RgbPaletteModel;
class RowProviderInterface;
}  // namespace Pixa
namespace PixaFilters {
class InverseColormap;
}

// The scale of image that fits box: the box's width or height over the image's, the one
// whose other side still fits, or, when both fit, the one nearer to 1 (the height's on a
// tie). 0 for an image without pixels.
VEXI_ENABLER_API void getFittedScale(const Pixa::Size& image, const Pixa::Size& box, double& scale);

// The box (width, height) shrunk to the source's shape, pixels aspect times as high as
// wide: one side keeps the box's, the other becomes at most the box's, and at least 1.
VEXI_ENABLER_API void fitThumbnailBox(const Pixa::Size& source, double aspect, std::uint16_t& width,
                                      std::uint16_t& height);

// Single samples of 16 or 32 bits as 8-bit gray, their high byte (taking rows over); other
// rows as they are, wider pixels (several such samples) included.
VEXI_ENABLER_API Pixa::RowProviderInterface* inEightBits(Pixa::RowProviderInterface* rows);

// The file's rows for a thumbnail of the box: the reduced frame (association 0) nearest
// the box, else frame 0, read at the scale that fits the box, in 8-bit samples. Null when
// the frame cannot be opened or read.
VEXI_ENABLER_API Pixa::RowProviderInterface* readThumbnailRows(Pixa::FileReadDescriptor& descriptor,
                                                               const Pixa::Size& box);

// The thumbnail state of a definition implementation.
struct ThumbnailFields {
    std::unique_ptr<Pixa::Image>& image;
    std::unique_ptr<DibImage>& bitmap;
    std::unique_ptr<PixaFilters::InverseColormap>& colourMap;
};

// Makes the host's palette model of count red, green, blue triples.
using PaletteModelMaker = Pixa::RgbPaletteModel* (*)(int count, char* rgb);

// A palette model of count entries, the first of them (as many as the model holds) the
// colours of rgb, opaque; null when it cannot be made.
VEXI_ENABLER_API Pixa::RgbPaletteModel* makeHostPaletteModel(int count, char* rgb);

// Fills a new thumbnail of the box from source (taken over; null or invalid fails), at the
// box fitted to the source's aspect, which width and height receive; with a palette of
// paletteCount colours (at most 256 are used), the inverse colour map over it. 6 and no
// thumbnail when anything fails; the preview progress handler sits in the imaging
// services' slot only while the thumbnail fills.
VEXI_ENABLER_API Drft::ErrorStatus fillThumbnail(const ThumbnailFields& fields, Pixa::RowProviderInterface* source,
                                                 double aspect, std::uint16_t& width, std::uint16_t& height,
                                                 std::uint8_t* palette, int paletteCount,
                                                 PaletteModelMaker makePaletteModel);

// Adjusts a non-bitonal thumbnail's rows in place; false leaves them as they were.
using ThumbnailAdjuster = bool (*)(const double& brightness, const double& contrast, const double& fade,
                                   Pixa::RgbColor background, Pixa::RowProviderInterface*& rows);

// The bitmap of the thumbnail, adjusted and coloured for the host; its pixel bits, with
// info set to its header, or null (info untouched) when there is no thumbnail or its rows
// cannot be made.
VEXI_ENABLER_API void* makeThumbnailBitmap(const ThumbnailFields& fields, BITMAPINFO*& info,
                                           std::uint8_t brightness, std::uint8_t contrast, std::uint8_t fade,
                                           ThumbnailAdjuster adjust);
