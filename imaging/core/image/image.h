#pragma once
// The handle through which every deliverable holds an image. It owns one representation,
// registered with the session's live-image registry for exactly as long as the handle
// holds it. Copies are new images that share the tiles of their source until either
// writes them.

#include "imaging/core/export.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"

#include <memory>

namespace Pixa {

class FileReadDescriptor;
class ImageRep;
class RowProviderInterface;

class TEV_IMAGING_API Image {
public:
    using TileSize = DataModelAttributes::TileSize;

    // An empty handle.
    Image();
    // A blank tiled image of the clear colour; model stays the caller's.
    Image(const Size& size, DataModel* model, ImagePixel clearColor, TileSize code);
    // A tiled image filled from the rows, which the image takes over and deletes.
    Image(RowProviderInterface* source, TileSize code);
    // The same for rows in a frame's stored orientation (the image is upright).
    Image(RowProviderInterface* source, int orientation, TileSize code);

    // Images over a caller's pixel buffer come here, with the static image.

    // A tiled image over the descriptor's file, whose tiles are read from the file when
    // first needed where its frame allows; callers pass code 5, the model's default.
    Image(FileReadDescriptor& descriptor, TileSize code);

    // A copy sharing other's tiles; ImageConstructionException code 3 "Image::Image" when
    // other is not tiled.
    Image(const Image& other);
    ~Image();

    // Replaces the image by a copy of other (an empty handle when other is empty);
    // ImageConstructionException code 3 "Image::operator=" when other is not tiled, and
    // the image stays as it was.
    Image& operator=(const Image& other);
    // Replaces the image by one filled from the rows, at the model's default tile size;
    // the rows may come from this image itself.
    Image& operator=(RowProviderInterface* source);

    // Two empty handles are equal; otherwise the representations decide (a tiled image
    // equals no image, itself included).
    bool operator==(const Image& other) const;
    bool operator!=(const Image& other) const { return !(*this == other); }

    // Contexts over regions (createContext) come here, with the contexts' pixel access,
    // and pasting rows (paste) with the tile decomposers.

    // For the library's own parts: the handle's representation, null when empty.
    static ImageRep* rep(const Image& image);

private:
    // Takes over a built representation and registers it with the session.
    void adopt(std::unique_ptr<ImageRep> rep);
    void release();

    ImageRep* m_rep = nullptr;
};

}  // namespace Pixa
