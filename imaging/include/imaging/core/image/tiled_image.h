#pragma once
// An image whose pixels lie as square tiles in a paging system; in memory it holds only
// the tile table. Reads go through row composers, writes through tile decomposers and
// contexts, which all reach the tiles through the operations below. Copies share tiles
// until either image writes them.

#include "imaging/core/export.h"
#include "imaging/core/image/image_rep.h"
#include "imaging/core/image/tile_table.h"
#include "imaging/core/paging/id_registry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Pixa {

class DataBuffer;
class FileReadDescriptorImp;
class ImageContextRep;
class MutexLock;
class PixelCopier;
class ReadManyWriteOneLock;

class TEV_IMAGING_API TiledImage : public ImageImp {
public:
    // An empty, invalid image; one construct makes it valid.
    TiledImage();
    ~TiledImage() override;
    TiledImage(const TiledImage&) = delete;
    TiledImage& operator=(const TiledImage&) = delete;

    // Tiles come straight from the file's own tiles when the session allows direct tile
    // reads and the frame's tile edge fits; large files whose frames read regions load
    // tiles on demand (file-image modes 0 and 1); the rest is read whole at once (and
    // everything in mode 2). Frames stored in another orientation are read whole and
    // turned upright. ImageConstructionException code 5 when the file-backed pages
    // cannot be had.
    ImageRep* construct(FileReadDescriptor& descriptor, TileSize code) override;
    ImageRep* construct(RowProviderInterface* source, int orientation, TileSize code) override;
    // Not supported: null.
    ImageRep* construct(void* pixels, const Size& size, DataModel* model) override;
    ImageRep* construct(const Size& size, DataModel* model, ImagePixel clearColor, TileSize code) override;
    ImageRep* construct(const ImageRep& other) override;
    // A tiled image is never the same image as another, nor as itself.
    bool isSameImage(const ImageRep& other) const override;
    const Size& size() const override { return m_size; }
    int tileGrid(int& tilesDown, int& tilesAcross) const override;
    void tileDimensions(Size& size) const override;
    DataModel* dataModel() const override { return m_dataModel.get(); }
    const ImagePixel& clearColor() const override { return m_clearColor; }
    void setClearColor(ImagePixel pixel) override;
    bool isValid() const override { return m_valid; }
    bool isModified() const override { return m_modified.load(std::memory_order_acquire); }
    bool isStatic() const override { return false; }
    void setDataModel(const DataModel& model) override;
    ImageContextRep* createContext(AccessMode mode, const Size& size, const Offset& origin,
                                   ThreadingHint hint) override;
    RowProviderInterface* read(const Size& size, const Offset& origin, int orientation) override;
    RowProviderInterface* read(const Size& size, const Offset& origin) override;
    // Every tile reads as the clear colour afterwards, also tiles shared with a copy,
    // which keeps its pixels.
    void clear() override;
    // The pastes report progress through the session's callback and stop when it asks.
    void paste(RowProviderInterface* source, const Offset& offset, bool transparent) override;
    void blend(RowProviderInterface* source, const Offset& offset, int level, bool transparent) override;
    void addReactor(ImageReactorInterface* reactor) override;
    void removeReactor(ImageReactorInterface* reactor) override;
    bool setSingleThreaded(bool single) override;
    int32_t sessionRegistration() const override { return m_sessionRegistration; }
    void setSessionRegistration(int32_t registration) override { m_sessionRegistration = registration; }
    void unregisterContext(int32_t registration) override;
    void pasteAsColumns(RowProviderInterface* source, const Offset& offset) override;

    // A blank image for one thread: its tiles have no locks, for good.
    ImageRep* constructSingleThreaded(const Size& size, DataModel* model, ImagePixel clearColor, TileSize code);

    // An opaque paste in a read orientation 0..7 (4 unchanged; the codes of the read
    // operation, so that reading the region back in the same code gives the rows).
    // Takes source over; an orientation outside 0..7 pastes nothing.
    void paste(RowProviderInterface* source, const Offset& offset, int orientation);

    // Tile access for composers, decomposers and contexts. The entry a lock operation
    // returns is the one to hand back to its unlock.
    TileEntry* lockTileForRead(const TileKey& key);
    TileEntry* lockTileForWrite(const TileKey& key);
    void unlockTileRead(TileEntry* entry);
    void unlockTileWrite(TileEntry* entry);
    // Stores a tile whose entry the caller holds write-locked; the variable then names
    // the entry the image holds (and whose lock the caller holds). Tells every reactor.
    void writeLockedTile(TileEntry*& entry, const void* data);
    void writeTile(const TileKey& key, const void* data);
    // count tiles of one tile row from the key's column on, from consecutive tile buffers.
    void writeTiles(const TileKey& key, int count, const void* data);
    // Lets change alter the tile's bytes where they are stored (a blank tile comes in the
    // clear colour) and tells every reactor: a few pixels need no copy of the whole tile.
    // change must not call the image or its paging system.
    void changeTile(const TileKey& key, const std::function<void(unsigned char*)>& change);
    // changeTile for tiles one after another, from key on while change answers true with
    // the next key set: a path through the image (a line) tells the reactors once, after
    // its last tile, not once per tile.
    void changeTiles(TileKey key, const std::function<bool(unsigned char*, TileKey&)>& change);

    TileKey tileIndexOf(int y, int x) const { return {y / m_tileHeight, x / m_tileWidth}; }
    int bytesPerTile() const { return m_bytesPerTile; }
    int bytesPerTileRow() const { return m_bytesPerTileRow; }
    int tileWidth() const { return m_tileWidth; }
    int tileHeight() const { return m_tileHeight; }
    DataModelAttributes::PixelType basicPixelType() const { return m_dataModel->basicPixelType(); }
    // Sets bytes (a whole number of pixels) to the clear colour.
    void fillClear(void* buffer, int bytes) const;
    void fillClear(DataBuffer& buffer) const;

    // The storage the image was built on; images with equal pairs share one storage.
    void storage(PagingSystemInterface*& system, PageHandle& handle) const;
    TileTable& tileTable() { return m_tileTable; }

    // Closes the kept read descriptor and moves every tile still in the source file to
    // temporary storage: the image no longer reads the file, which may change or go.
    void detachFromSource();
    // Whether the pixels still come from the file on demand: the image keeps its read
    // descriptor, its tiles stay in the file, it has not left the file and nothing was
    // written into it (nor into an image it was copied from).
    bool readsFromFile() const;
    // Whether any of the pixels are still to be read from the file (tiles loaded on demand
    // or straight from the file's own, and not left behind), edited or not.
    bool tilesInFile() const;
    // The region's rows decoded from the file again, in the image's model, while the
    // pixels come from the file (readsFromFile) and its frame reads regions; null
    // otherwise. For a caller that passes over the pixels once: unlike read, it neither
    // loads tiles nor keeps them. ImageException code 0 for a region outside the image.
    RowProviderInterface* readRegionFromFile(const Size& size, const Offset& origin);
    // The same region decoded reduced to the size the file's frame offers nearest target's
    // width (the larger of two equally near), while the pixels come from the file and its
    // frame decodes reduced sizes; null otherwise. A region of the file's picture reads its
    // own place in the file, as every read of it does.
    RowProviderInterface* readReducedFromFile(const Size& size, const Offset& origin, const Size& target);
    // Makes this (empty) image the region of source at origin, of size, while source's
    // pixels come from its file on demand (readsFromFile, tiles loaded on demand): its tiles
    // come from the file as source's do, and nothing is copied now. opaque: an image of
    // RGB without alpha becomes RGB with every pixel shown (alpha 255). False, and the
    // image left empty, for any other source or a region not inside it.
    bool constructFileRegion(const TiledImage& source, const Offset& origin, const Size& size, bool opaque);
    // The image of a part of its file's picture answers no read descriptor: the file is
    // not its picture.
    FileReadDescriptor* readDescriptor() const override { return m_fileRegion ? nullptr : m_readDescriptor.get(); }

private:
    TileSize checkedTileSize(const DataModel& model, TileSize code) const;
    // The steps of construction over a file: false when the file's tiles do not fit.
    bool attachDirectTiles(FileReadDescriptor& descriptor, TileSize code);
    void attachDelayLoad(FileReadDescriptor& descriptor, TileSize code, bool keepInStore);
    void releaseFile();
    // The rows of the file's region that are the image's region, in its model, reduced to
    // the size given, if any.
    RowProviderInterface* fileRows(FileReadDescriptorImp& file, const Size& size, const Offset& origin,
                                   const Size* reduced = nullptr);
    // What rows makes of the kept descriptor, for a region inside the image, while the
    // pixels come from the file and its frame reads regions; null otherwise.
    RowProviderInterface* rowsFromFile(const Size& size, const Offset& origin,
                                       const std::function<RowProviderInterface*(FileReadDescriptorImp&)>& rows);
    void attachFileTiles(PagingSystemInterface* system, PageHandle handle, TileSize code);
    // Upright rows of a region straight from a file that decodes reduced regions itself,
    // or from one whose tiles are loaded on demand, for images nothing was written into;
    // null when they must come from the tiles.
    RowProviderInterface* readFromFile(const Size& size, const Offset& origin);
    // A copy keeps a copy of other's descriptor when the session keeps descriptors, and
    // reads the tiles it shares with other rather than the file once other wrote any.
    void copyReadDescriptor(const TiledImage& other);
    void constructBlank(const Size& size, DataModel* model, ImagePixel clearColor, TileSize code,
                        bool singleThreaded);
    // Tile edges, byte counts, the clear filler and the storage pair of a built table.
    void setTileLayout(TileSize code);
    void notifyReactors(const TileKey& key);
    void notifyReactors(const TileKey* keys, size_t count);

    int32_t m_sessionRegistration = 0;
    TileTable m_tileTable;
    std::unique_ptr<FileReadDescriptor> m_readDescriptor;
    // Guards the kept descriptor, which one thread at a time may use.
    mutable std::mutex m_descriptorLock;
    bool m_detached = false;  // the source file is no longer read
    // An image of a region of its file's frame: where the region lies, and whether pixels
    // of three bytes of colour come with alpha 255.
    bool m_fileRegion = false;
    Offset m_fileOrigin{0, 0};
    bool m_opaqueFromFile = false;
    // The image a copy was made of had tiles written: the shared tiles are not the file's.
    bool m_copiedWrittenTiles = false;
    std::unique_ptr<DataModel> m_dataModel;
    ImagePixel m_clearColor;
    int32_t m_bytesPerTileRow = 0;
    int32_t m_bytesPerTile = 0;
    std::vector<ImageReactorInterface*> m_reactors;
    std::unique_ptr<MutexLock> m_reactorLock;
    IdRegistry<ImageContextRep*> m_contexts;
    std::unique_ptr<MutexLock> m_contextLock;
    Size m_size;
    int32_t m_tileHeight = 0;
    int32_t m_tileWidth = 0;
    std::unique_ptr<ReadManyWriteOneLock> m_lock;
    std::atomic<bool> m_modified{false};
    bool m_valid = false;
    bool m_threadSafe = true;
    bool m_lockingFixed = false;
    PagingSystemInterface* m_storagePaging = nullptr;
    PageHandle m_storageHandle = -1;
    std::unique_ptr<PixelCopier> m_clearFiller;
};

}  // namespace Pixa
