/*
 * Keeps one image representation per handle, registered with the imaging services while it is
 * held. Constructors and assignments build the representation first and pass it to adopt, which
 * registers and stores it; release unregisters and deletes it. Copies and images filled from rows
 * come from two helpers that yield tiled images. Contexts and pasting are passed on to the
 * representation once the handle is known to hold one.
 */
#include "imaging/core/image/image.h"

#include "imaging/core/image/image_context.h"
#include "imaging/core/image/image_transfer_p.h"
#include "imaging/core/image/static_image.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/adopt_or_delete.h"
#include "imaging/core/values/exceptions.h"

#include <memory>
#include <new>
#include <utility>

namespace Pixa {
namespace {

std::unique_ptr<TiledImage> tiledCopyOf(const ImageRep& other, const char* operation)
{
    // The copy shares tiles, so a source of another kind is refused before anything is built. The
    // operation name tells the copy constructor and the assignment apart in the exception.
    if (!dynamic_cast<const TiledImage*>(&other))
        throwPixa<ImageConstructionException>(operation, kConstructionNotTiled);
    auto copy = std::make_unique<TiledImage>();
    copy->construct(other);
    return copy;
}

std::unique_ptr<TiledImage> tiledFromRows(RowProviderInterface* source, int orientation,
                                          DataModelAttributes::TileSize code)
{
    // The rows are the image's from the start, also when no image can be made.
    std::unique_ptr<RowProviderInterface> rows(source);
    auto image = std::make_unique<TiledImage>();
    image->construct(rows.release(), orientation, code);
    return image;
}

}  // namespace

Image::Image() = default;

Image::Image(const Size& size, DataModel* model, ImagePixel clearColor, TileSize code)
{
    auto image = std::make_unique<TiledImage>();
    image->construct(size, model, clearColor, code);
    adopt(std::move(image));
}

Image::Image(RowProviderInterface* source, TileSize code) : Image(source, 0, code) {}

Image::Image(void* pixels, const Size& size, DataModel* model)
{
    auto image = std::make_unique<StaticImage>();
    image->construct(pixels, size, model);
    adopt(std::move(image));
}

Image::Image(RowProviderInterface* source, int orientation, TileSize code)
{
    adopt(tiledFromRows(source, orientation, code));
}

Image::Image(FileReadDescriptor& descriptor, TileSize code)
{
    auto image = std::make_unique<TiledImage>();
    image->construct(descriptor, code);
    adopt(std::move(image));
}

Image::Image(std::unique_ptr<ImageRep> rep)
{
    adopt(std::move(rep));
}

Image Image::fileRegion(const Image& source, const Offset& origin, const Size& size, bool opaque)
{
    const auto* tiled = dynamic_cast<const TiledImage*>(source.m_rep);
    auto region = std::make_unique<TiledImage>();
    // The cast gives null for an empty handle as well as for an image that is not tiled, and the
    // test stops there before tiled is dereferenced. A refused region also ends as an empty
    // handle.
    if (!tiled || !region->constructFileRegion(*tiled, origin, size, opaque))
        return Image();
    return Image(std::move(region));
}

Image::Image(const Image& other)
{
    // Copying an empty handle registers nothing and leaves this one empty.
    if (other.m_rep)
        adopt(tiledCopyOf(*other.m_rep, "Image::Image"));
}

Image::~Image()
{
    release();
}

Image& Image::operator=(const Image& other)
{
    if (!other.m_rep) {
        release();
        return *this;
    }
    // The copy is made before the current image goes, so that a failure leaves the
    // image as it was, still registered, and assigning an image to itself copies it.
    std::unique_ptr<TiledImage> copy = tiledCopyOf(*other.m_rep, "Image::operator=");
    release();
    adopt(std::move(copy));
    return *this;
}

Image& Image::operator=(RowProviderInterface* source)
{
    // Built before the current image goes: the rows may be read from it.
    std::unique_ptr<TiledImage> image = tiledFromRows(source, 0, DataModelAttributes::kTileDefault2);
    release();
    adopt(std::move(image));
    return *this;
}

// Registration belongs to the representation and not to the handle, so exchanging the pointers is
// enough.
void Image::swap(Image& other) noexcept { std::swap(m_rep, other.m_rep); }

bool Image::operator==(const Image& other) const
{
    // With at least one side empty, the result is true only if both are.
    if (!m_rep || !other.m_rep)
        return !m_rep && !other.m_rep;
    return m_rep->isSameImage(*other.m_rep);
}

ImageContext* Image::createContext(AccessMode mode, ThreadingHint hint)
{
    return m_rep ? createContext(mode, m_rep->size(), Offset(0, 0), hint) : nullptr;
}

ImageContext* Image::createContext(AccessMode mode, const Size& size, const Offset& origin, ThreadingHint hint)
{
    if (!m_rep)
        return nullptr;
    return adoptOrDelete<ImageContext>(m_rep->createContext(mode, size, origin, hint));
}

void Image::paste(RowProviderInterface* source, const Offset& offset, bool transparent)
{
    // These tests come before checkPasteRegion because its arguments already use m_rep and the
    // source. A missing image or unusable source is reported as a region out of bounds.
    if (!m_rep || !source || !source->isValid())
        throwPixa<ImageException>("Image::paste: Region Out Of Bounds", kImageRegionOutOfBounds);
    checkPasteRegion(m_rep->size(), source, offset, false);
    m_rep->paste(source, offset, transparent);
}

ImageRep* Image::rep(const Image& image)
{
    return image.m_rep;
}

void Image::adopt(std::unique_ptr<ImageRep> rep)
{
    // If registering throws, rep still owns the representation and deletes it. m_rep must be null
    // on entry, as it is overwritten without a delete; the assignments therefore call release
    // first.
    requiredImagingServices().registerImage(rep.get());
    m_rep = rep.release();
}

void Image::release()
{
    if (!m_rep)
        return;
    // The session may already be gone, and then only the delete is left to do. Otherwise the image
    // is unregistered while it still exists, so the registry is not left with a pointer to a
    // deleted one.
    if (ImagingServices* session = imagingServices())
        session->unregisterImage(m_rep);
    delete m_rep;
    m_rep = nullptr;
}

}  // namespace Pixa
