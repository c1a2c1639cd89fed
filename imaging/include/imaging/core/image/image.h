#pragma once
// The handle through which every deliverable holds an image. It owns one representation,
// registered with the session's live-image registry for exactly as long as the handle
// holds it. Copies are new images that share the tiles of their source until either
// writes them.

#include "imaging/core/export.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"

#include <memory>

namespace Pixa {

class FileReadDescriptor;
class ImageContext;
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

    // A static image over the caller's pixels, laid out as the library lays out rows;
    // pixels and model stay the caller's, and the pixels must outlive the image.
    Image(void* pixels, const Size& size, DataModel* model);

    // A tiled image over the descriptor's file, whose tiles are read from the file when
    // first needed where its frame allows; callers pass code 5, the model's default.
    Image(FileReadDescriptor& descriptor, TileSize code);

    // A copy sharing other's tiles; ImageConstructionException code 3 "Image::Image" when
    // other is not tiled (a static image cannot be copied).
    Image(const Image& other);
    ~Image();

    // Replaces the image by a copy of other (an empty handle when other is empty);
    // ImageConstructionException code 3 "Image::operator=" when other is not tiled, and
    // the image stays as it was, still registered.
    Image& operator=(const Image& other);
    // Replaces the image by one filled from the rows, at the model's default tile size;
    // the rows may come from this image itself.
    Image& operator=(RowProviderInterface* source);

    // Two empty handles are equal; otherwise the representations decide (a tiled image
    // equals no image, itself included; a static image equals itself).
    bool operator==(const Image& other) const;
    bool operator!=(const Image& other) const { return !(*this == other); }

    // A context over the whole image; callers pass mode 0 and hint 4 to read. The caller
    // owns it and deletes it before the image. Null for an empty handle.
    ImageContext* createContext(AccessMode mode, ThreadingHint hint);
    // The same over a region, which must lie inside the image (ImageException code 0).
    ImageContext* createContext(AccessMode mode, const Size& size, const Offset& origin, ThreadingHint hint);

    // The rows of source with their upper-left corner at offset, converted to the
    // image's model; transparent leaves the image where the source is transparent. The
    // image takes source over, except when the region does not fit the image or source
    // is null or not valid: ImageException code 0 "Image::paste: Region Out Of Bounds".
    void paste(RowProviderInterface* source, const Offset& offset, bool transparent);

    // The two handles exchange their images; nothing is copied or allocated, so that an
    // image can be given back its earlier picture where memory has run out.
    void swap(Image& other) noexcept;

    // For the library's own parts: the handle's representation, null when empty.
    static ImageRep* rep(const Image& image);

    // The region of source at origin, of size, as an image of its own whose pixels come
    // from source's file as source's do, nothing copied, while source's pixels come from
    // its file on demand and were never written; opaque: RGB without alpha becomes RGB
    // with every pixel shown. An empty handle for any other source, or a region not
    // inside it: the caller copies the region then.
    static Image fileRegion(const Image& source, const Offset& origin, const Size& size, bool opaque);

private:
    explicit Image(std::unique_ptr<ImageRep> rep);
    // Takes over a built representation and registers it with the session.
    void adopt(std::unique_ptr<ImageRep> rep);
    void release();

    ImageRep* m_rep = nullptr;
};

}  // namespace Pixa
