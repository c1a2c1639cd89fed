#pragma once
// What an image is behind its handle. ImageRep is the interface the handle speaks to;
// ImageImp adds what the library's own parts (session, contexts) need. The stores below
// ImageImp are TiledImage, whose pixels lie in tiles in a paging system, and the static
// image over a caller's buffer.

#include "imaging/core/export.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/image_pixel.h"
#include "imaging/core/values/region.h"

#include <cstdint>

namespace Pixa {

class FileReadDescriptor;
class ImageReactorInterface;
class RowProviderInterface;

class TEV_IMAGING_API ImageRep {
public:
    using TileSize = DataModelAttributes::TileSize;

    virtual ~ImageRep();

    // An image over the descriptor's file, whose tiles the file delivers as they are
    // needed where its frame allows; callers pass code 5, the model's default.
    virtual ImageRep* construct(FileReadDescriptor& descriptor, TileSize code) = 0;

    // Filled from rows given in a frame's stored orientation (bit 0 rows run right to
    // left, bit 1 rows run bottom to top, bit 2 rows are columns); takes source over.
    // Each construct returns the image, or null when the store does not build that way.
    virtual ImageRep* construct(RowProviderInterface* source, int orientation, TileSize code) = 0;

    // Construction over a caller's pixel buffer comes here, with the static image.

    // A blank image of the clear colour; model stays the caller's (the image clones it).
    virtual ImageRep* construct(const Size& size, DataModel* model, ImagePixel clearColor, TileSize code) = 0;
    // A copy that shares other's pixels until either writes them.
    virtual ImageRep* construct(const ImageRep& other) = 0;
    virtual bool isSameImage(const ImageRep& other) const = 0;
    virtual const Size& size() const = 0;
    virtual int tileGrid(int& tilesDown, int& tilesAcross) const = 0;
    virtual void tileDimensions(Size& size) const = 0;
    virtual DataModel* dataModel() const = 0;

    // The copy of the read descriptor an image over a file keeps, or null; the image
    // owns it.
    virtual FileReadDescriptor* readDescriptor() const = 0;

    virtual const ImagePixel& clearColor() const = 0;
    virtual void setClearColor(ImagePixel pixel) = 0;
    virtual bool isValid() const = 0;
    virtual bool isModified() const = 0;
    virtual bool isStatic() const = 0;
    virtual void setDataModel(const DataModel& model) = 0;

    // Creating a context over a region comes here, with the contexts' pixel access.

    // The region's rows in a read orientation 0..7 (4 unchanged); the caller owns them.
    // Null for an orientation outside 0..7.
    virtual RowProviderInterface* read(const Size& size, const Offset& origin, int orientation) = 0;
    virtual RowProviderInterface* read(const Size& size, const Offset& origin) = 0;
    virtual void clear() = 0;

    // Paste and blend of rows come here, with the tile decomposers.

    // The image owns the reactors it holds and frees them when it goes.
    virtual void addReactor(ImageReactorInterface* reactor) = 0;
    virtual void removeReactor(ImageReactorInterface* reactor) = 0;
    // Returns whether the image now goes without tile locks.
    virtual bool setSingleThreaded(bool single) = 0;
};

class TEV_IMAGING_API ImageImp : public ImageRep {
public:
    ~ImageImp() override;

    // The image's id in the session's live-image registry.
    virtual int32_t sessionRegistration() const = 0;
    virtual void setSessionRegistration(int32_t registration) = 0;
    virtual void unregisterContext(int32_t registration) = 0;

    // Pasting rows as columns comes here, with the tile decomposers.
};

}  // namespace Pixa
