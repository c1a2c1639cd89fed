#pragma once
// An image over one block of memory that its caller owns and keeps alive, laid out as the
// library lays out rows (bytesPerRow: rows padded to 8 bytes, one-bit pixels most
// significant bit first). Other deliverables wrap their display and edit bitmaps in one,
// so that reads, contexts, pastes and blends work on the memory without copying it. It
// has no tiles, no paging, no locks and no reactors: its caller serialises writes.

#include "imaging/core/export.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/paging/id_registry.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace Pixa {

class PixelCopier;

class TEV_IMAGING_API StaticImage : public ImageImp {
public:
    // Empty and invalid until constructed over a buffer.
    StaticImage();
    // Contexts must be gone first; the memory stays the caller's.
    ~StaticImage() override;
    StaticImage(const StaticImage&) = delete;
    StaticImage& operator=(const StaticImage&) = delete;

    // Only the construction over a buffer is supported; the others return null.
    ImageRep* construct(FileReadDescriptor& descriptor, TileSize code) override;
    ImageRep* construct(RowProviderInterface* source, int orientation, TileSize code) override;
    // ImageConstructionException "TiledImage::construct" code 7 for null pixels, code 2
    // for a width or height below 1. The model stays the caller's.
    ImageRep* construct(void* pixels, const Size& size, DataModel* model) override;
    ImageRep* construct(const Size& size, DataModel* model, ImagePixel clearColor, TileSize code) override;
    ImageRep* construct(const ImageRep& other) override;
    // True for an image with the same session registration: the image itself.
    bool isSameImage(const ImageRep& other) const override;
    const Size& size() const override { return m_size; }
    // One tile: the whole image.
    int tileGrid(int& tilesDown, int& tilesAcross) const override;
    void tileDimensions(Size& size) const override;
    DataModel* dataModel() const override { return m_dataModel.get(); }
    // A static image keeps none.
    FileReadDescriptor* readDescriptor() const override { return nullptr; }
    const ImagePixel& clearColor() const override { return m_clearColor; }
    void setClearColor(ImagePixel pixel) override;
    bool isValid() const override { return m_pixels != nullptr; }
    bool isModified() const override { return m_modified; }
    bool isStatic() const override { return true; }
    void setDataModel(const DataModel& model) override;
    ImageContextRep* createContext(AccessMode mode, const Size& size, const Offset& origin,
                                   ThreadingHint hint) override;
    RowProviderInterface* read(const Size& size, const Offset& origin, int orientation) override;
    RowProviderInterface* read(const Size& size, const Offset& origin) override;
    // Every pixel becomes the clear colour.
    void clear() override;
    // Progress goes to the session's callback after every (k + 1)-th row, k being a
    // hundredth of the rows (at least 1), and a paste it stops keeps the rows written.
    void paste(RowProviderInterface* source, const Offset& offset, bool transparent) override;
    void blend(RowProviderInterface* source, const Offset& offset, int level, bool transparent) override;
    // A static image keeps no reactors: ImageException code 2.
    void addReactor(ImageReactorInterface* reactor) override;
    void removeReactor(ImageReactorInterface* reactor) override;
    // Nothing is locked anyway: the answer is always true.
    bool setSingleThreaded(bool single) override;
    int32_t sessionRegistration() const override { return m_sessionRegistration; }
    void setSessionRegistration(int32_t registration) override { m_sessionRegistration = registration; }
    void unregisterContext(int32_t registration) override;
    // Without progress reports; columns start at image row offset.y, as in a tiled image.
    void pasteAsColumns(RowProviderInterface* source, const Offset& offset) override;

    // Like paste, from the bottom up: the first source row goes to image row
    // height - 1 - offset.y, each further one a row higher; no progress reports.
    void pasteBottomUp(RowProviderInterface* source, const Offset& offset, bool transparent);

    unsigned char* pixels() const { return m_pixels; }
    int32_t rowBytes() const { return m_rowBytes; }

private:
    // The copier of a paste, after its transparency is settled (which may wrap source).
    std::unique_ptr<PixelCopier> pasteCopier(std::unique_ptr<RowProviderInterface>& source, bool transparent,
                                             bool& opaque);
    // The rows of source into the memory at offset, through copier; an opaque copy of
    // whole rows may let the source write straight into the memory.
    void writeRows(RowProviderInterface& source, const Offset& offset, PixelCopier& copier, bool direct,
                   bool bottomUp, bool reportProgress);

    unsigned char* m_pixels = nullptr;
    Size m_size;
    ImagePixel m_clearColor;
    std::unique_ptr<DataModel> m_dataModel;
    int32_t m_rowBytes = 0;
    int32_t m_sessionRegistration = 0;
    bool m_modified = false;
    // Contexts of several threads may come and go.
    IdRegistry<ImageContextRep*> m_contexts;
    std::mutex m_contextLock;
};

// A DataBuffer over memory that someone else owns (a row of a static image), through
// which a source writes its row in place; it never frees the memory.
class TEV_IMAGING_API StaticBuffer : public DataBuffer {
public:
    StaticBuffer(unsigned char* data, int numBytes);
    ~StaticBuffer() override;
};

}  // namespace Pixa
