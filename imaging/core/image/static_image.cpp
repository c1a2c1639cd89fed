/*
 * Implements an image over one block of pixels that the caller supplies, seen from outside as a
 * grid of a single tile. construct with a pixel block has to succeed before other calls, because
 * it sets the model, size, row length and pixel pointer they work on. Pastes run through
 * pasteSource for checks and conversion, pasteCopier for the choice of transparency and writeRows
 * for the transfer; pasting as columns has a loop of its own. Reads go through a row composer and
 * contexts work on the pixels directly, so m_contextLock guards the table of contexts and not the
 * pixels.
 */
#include "imaging/core/image/static_image.h"

#include "imaging/core/image/image_transfer_p.h"
#include "imaging/core/image/thread_safe_context_p.h"
#include "imaging/core/image/transfer_selection.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>

namespace Pixa {

StaticImage::StaticImage() = default;

StaticImage::~StaticImage() = default;

// Only the form that is given a pixel block builds a static image; the file, row source, empty and
// copy forms return null and leave the object as it was.
ImageRep* StaticImage::construct(FileReadDescriptor&, TileSize)
{
    return nullptr;
}

ImageRep* StaticImage::construct(RowProviderInterface*, int, TileSize)
{
    return nullptr;
}

// The pixels are used where they lie, so the block must stay valid as long as the image is used
// and hold size.height rows of m_rowBytes each. The model must not be null; it is cloned, so the
// caller keeps its own.
ImageRep* StaticImage::construct(void* pixels, const Size& size, DataModel* model)
{
    if (!pixels)
        throwPixa<ImageConstructionException>("TiledImage::construct", kConstructionNoPixels);
    if (size.width < 1 || size.height < 1)
        throwPixa<ImageConstructionException>("TiledImage::construct", kConstructionEmptySize);
    m_rowBytes = DataModelAttributes::bytesPerRow(size.width, model->basicPixelType());
    m_dataModel.reset(model->clone());
    m_clearColor = ImagePixel(m_dataModel->pixelType(), 0);
    m_size = size;
    m_pixels = static_cast<unsigned char*>(pixels);
    return this;
}

ImageRep* StaticImage::construct(const Size&, DataModel*, ImagePixel, TileSize)
{
    return nullptr;
}

ImageRep* StaticImage::construct(const ImageRep&)
{
    return nullptr;
}

// Sameness is a matter of the session registration, not of the address or the pixels: two objects
// with the same registration count as one image, and a representation that is not an ImageImp
// never matches.
bool StaticImage::isSameImage(const ImageRep& other) const
{
    const auto* image = dynamic_cast<const ImageImp*>(&other);
    return image && image->sessionRegistration() == m_sessionRegistration;
}

int StaticImage::tileGrid(int& tilesDown, int& tilesAcross) const
{
    tilesDown = 1;
    tilesAcross = 1;
    return 1;
}

void StaticImage::tileDimensions(Size& size) const
{
    size = m_size;
}

void StaticImage::setClearColor(ImagePixel pixel)
{
    // The type must match exactly, because clear writes this value into the pixels as it stands
    // and transparent pastes of RGB rows use it as their key.
    if (pixel.type != m_dataModel->pixelType())
        throwPixa<ImageException>("StaticImage::setClearColor", kImageClearColorType);
    m_clearColor = pixel;
}

void StaticImage::setDataModel(const DataModel& model)
{
    // Only the description changes here: pixels and m_rowBytes stay as they are, so the new model
    // has to accept the basic pixel type the block is stored in.
    if (!model.isCompatiblePixelType(m_dataModel->basicPixelType()))
        throwPixa<ImageException>("StaticImage::setDataModel", kImageNoConversion);
    m_dataModel.reset(model.clone());
}

ImageContextRep* StaticImage::createContext(AccessMode mode, const Size& size, const Offset& origin,
                                            ThreadingHint hint)
{
    if (!regionInside(m_size, size, origin))
        throwPixa<ImageException>("Image::createContext: Region Out Of Bounds", kImageRegionOutOfBounds);
    auto context = std::make_unique<ThreadSafeContextImp>(this, size, origin, mode, hint);
    int32_t registration;
    {
        // Contexts can be created and destroyed on different threads, so the table is locked, but
        // only while the entry is added.
        std::lock_guard guard(m_contextLock);
        registration = m_contexts.add(context.get());
    }
    // The context's destructor hands this number to unregisterContext, so it has to be set before
    // the caller, who owns the context from here on, can destroy it.
    context->setRegistration(registration);
    return context.release();
}

void StaticImage::unregisterContext(int32_t registration)
{
    std::lock_guard guard(m_contextLock);
    m_contexts.remove(registration);
}

RowProviderInterface* StaticImage::read(const Size& size, const Offset& origin, int orientation)
{
    if (!regionInside(m_size, size, origin))
        throwPixa<ImageException>("Image::read: Region Out Of Bounds", kImageRegionOutOfBounds);
    return readComposer(this, size, origin, orientation);
}

RowProviderInterface* StaticImage::read(const Size& size, const Offset& origin)
{
    // Orientation 4 is the plain order: image rows from the top, each from left to right.
    return read(size, origin, 4);
}

void StaticImage::clear()
{
    const std::unique_ptr<PixelCopier> copier = PixelCopier::construct(m_dataModel->basicPixelType(), false, nullptr);
    // The row offset is computed in size_t, since y times m_rowBytes can pass the int range in a
    // large image.
    for (int y = 0; y < m_size.height; ++y)
        copier->fill(m_pixels + size_t(y) * size_t(m_rowBytes), 0, m_clearColor, m_size.width);
}

void StaticImage::addReactor(ImageReactorInterface*)
{
    throwPixa<ImageException>("StaticImage::addReactor", kImageNoReactors);
}

void StaticImage::removeReactor(ImageReactorInterface*)
{
    throwPixa<ImageException>("StaticImage::removeReactor", kImageNoReactors);
}

bool StaticImage::setSingleThreaded(bool)
{
    return true;
}

// ---- pasting -----------------------------------------------------------------------------

std::unique_ptr<PixelCopier> StaticImage::pasteCopier(PasteSource& source, bool transparent, bool& opaque)
{
    // The order matters: keyTransparency may replace source by a mapper and set a new key, so the
    // copier is built after it and callers read rows only once this method is done. For a paste
    // that is not transparent the && skips the call, and source stays unwrapped.
    ImagePixel key = m_clearColor;
    opaque = !(transparent && keyTransparency(source, *m_dataModel, m_clearColor, key));
    return PixelCopier::construct(m_dataModel->basicPixelType(), !opaque, &key);
}

void StaticImage::paste(RowProviderInterface* source, const Offset& offset, bool transparent)
{
    PasteSource rows = pasteSource(source, m_size, *m_dataModel, offset, false, "StaticImage::paste");
    bool opaque = true;
    const std::unique_ptr<PixelCopier> copier = pasteCopier(rows, transparent, opaque);
    writeRows(*rows, offset, *copier, opaque, false, true);
}

// Source row 0 lands at the bottom: offset.y counts upwards from the image's last row. No progress
// is reported on this path.
void StaticImage::pasteBottomUp(RowProviderInterface* source, const Offset& offset, bool transparent)
{
    PasteSource rows = pasteSource(source, m_size, *m_dataModel, offset, false, "StaticImage::paste");
    bool opaque = true;
    const std::unique_ptr<PixelCopier> copier = pasteCopier(rows, transparent, opaque);
    writeRows(*rows, offset, *copier, opaque, true, false);
}

void StaticImage::blend(RowProviderInterface* source, const Offset& offset, int level, bool transparent)
{
    // Takes the source over before the model test, so that it is destroyed when the exception is
    // thrown; pasteSource then receives it through release.
    PasteSource rows(source);
    if (m_dataModel->dataModelType() != DataModelAttributes::kRgbModel)
        throwPixa<ImageException>("StaticImage:blend", kImageNotRgb);
    rows = pasteSource(rows.release(), m_size, *m_dataModel, offset, false, "StaticImage::blend");
    ImagePixel key = m_clearColor;
    transparent = transparent && keyTransparency(rows, *m_dataModel, m_clearColor, key);
    const std::unique_ptr<PixelCopier> blender = PixelCopier::createBlender(level, transparent, key);
    // Never direct: blending needs the image's old pixels, which reading a row in place would
    // overwrite first.
    writeRows(*rows, offset, *blender, false, false, true);
}

void StaticImage::writeRows(RowProviderInterface& source, const Offset& offset, PixelCopier& copier, bool direct,
                            bool bottomUp, bool reportProgress)
{
    const int width = source.size().width;
    // The smaller number counts, so a source that has already delivered some of its rows is not
    // asked for more than it has left.
    const int rows = std::min(source.rowsRemaining(), source.size().height);
    // Sets how often progress is reported, every step + 1 rows: 1000 rows give step 10 and calls
    // after rows 11, 22 and so on, while up to 100 rows give a call after every second row.
    const int step = rows <= 100 ? 1 : rows / 100;
    ProgressCallbackInterface* progress = reportProgress ? requiredImagingServices().progressCallback() : nullptr;
    const bool spans = source.hasSpans();
    // Only rows as wide as the image are read in place: a narrower source would write
    // its row padding over the image's pixels beside it.
    direct = direct && !spans && offset.x == 0 && width == m_size.width && source.bytesPerRow() <= m_rowBytes;
    // Large enough for both the source's own row length and a row of this width in the image's
    // pixel type, whichever is longer.
    DataBuffer row(std::max(source.bytesPerRow(), DataModelAttributes::bytesPerRow(width, m_dataModel->basicPixelType())));
    for (int r = 0; r < rows; ++r) {
        // With an image height of 100 and offset.y 10, bottom-up rows go to image rows 89, 88, 87
        // and so on; otherwise to 10, 11, 12.
        const int y = bottomUp ? m_size.height - 1 - offset.y - r : offset.y + r;
        unsigned char* destination = m_pixels + size_t(y) * size_t(m_rowBytes);
        if (direct) {
            StaticBuffer inPlace(destination, m_rowBytes);
            source.getNextRow(inPlace);
        } else {
            source.getNextRow(row);
            // Pixels outside the spans are not copied, so the image keeps what it had there.
            // Source and destination positions differ by offset.x alone.
            forEachSpan(source, spans, width, [&](int first, int count) {
                copier.copy(destination, offset.x + first, row.data(), first, count);
            });
        }
        // A false answer ends the paste at once: the rows written so far stay in the image and the
        // final call below is not made.
        if (progress && (r + 1) % (step + 1) == 0 && !progress->onProcessRow(r, rows))
            return;
    }
    if (progress)
        progress->onProcessRow(rows, rows);
}

void StaticImage::pasteAsColumns(RowProviderInterface* source, const Offset& offset)
{
    PasteSource rows = pasteSource(source, m_size, *m_dataModel, offset, true, "StaticImage::paste");
    const DataModelAttributes::PixelType basic = m_dataModel->basicPixelType();
    // Eight bits with 400 bytes per row give a stride of 400, and 32 bits with 1600 bytes give 400
    // as well. One bit is treated apart because bits / 8 would be 0 and the division would fail.
    const int bits = DataModelAttributes::bitsPerPixel(basic);
    const std::unique_ptr<PixelColumnCopier> copier = PixelColumnCopier::create(basic, kMirroredColumnOrder);
    // The copier steps down a column by the stored row: in bytes for one bit, else pixels.
    const int stride = bits == 1 ? m_rowBytes : m_rowBytes / (bits / 8);
    const int width = rows->size().width;
    const int columns = std::min(rows->rowsRemaining(), rows->size().height);
    const bool spans = rows->hasSpans();
    DataBuffer row(std::max(rows->bytesPerRow(), DataModelAttributes::bytesPerRow(width, basic)));
    for (int i = 0; i < columns; ++i) {
        rows->getNextRow(row);
        copier->setColumn(stride, offset.x + i);
        // The row's last pixel lands highest: pixel j goes to image row offset.y + width - 1 - j.
        forEachSpan(*rows, spans, width, [&](int first, int count) {
            // The start passed is the topmost image row of the span: with offset.y 10 and width
            // 50, a span of 5 pixels from 0 fills rows 55 to 59, pixel 0 in row 59.
            copier->copy(m_pixels, offset.y + width - first - count, row.data(), first, count);
        });
    }
}

StaticBuffer::StaticBuffer(unsigned char* data, int numBytes)
{
    setView(data, numBytes);
}

StaticBuffer::~StaticBuffer() = default;

}  // namespace Pixa
