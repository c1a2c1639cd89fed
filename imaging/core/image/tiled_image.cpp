/*
 * Implements an image whose pixels lie in tiles of a paging system. Construction makes a tile
 * table that is blank, filled from rows or shared with another image; reads hand out rows, and
 * pastes run decomposers that take rows in. Tile writes go through the table, which settles
 * sharing and storage, and are then recorded in m_modified and told to the reactors, which is how
 * contexts learn that their copies are old. Blank tiles hold no pixels and take the clear colour
 * when they are read. Separate locks guard the image's life, its reactors and its contexts.
 */
#include "imaging/core/image/tiled_image.h"

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image_reactor.h"
#include "imaging/core/image/image_transfer_p.h"
#include "imaging/core/image/thread_safe_context_p.h"
#include "imaging/core/image/tiled_image_decomposers_p.h"
#include "imaging/core/image/transfer_selection.h"
#include "imaging/core/kernels/pixel_kernels.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/row_provider.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/services/run_time.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

namespace Pixa {
namespace {

[[noreturn]] void throwConstruction(int code)
{
    throwPixa<ImageConstructionException>("TiledImage::construct", code);
}

// MutexLock as a standard lockable, for std::lock_guard.
struct Guard {
    explicit Guard(MutexLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~Guard() { m_lock.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    MutexLock& m_lock;
};

}  // namespace

TiledImage::TiledImage()
{
    RunTimeInterface* runTime = requiredImagingServices().runTime();
    m_lock.reset(runTime->createReadManyWriteOneLock());
    m_reactorLock.reset(runTime->createMutexLock());
    m_contextLock.reset(runTime->createMutexLock());
    // The run time answers a lock it could not allocate with none.
    if (!m_lock || !m_reactorLock || !m_contextLock)
        throw std::bad_alloc();
}

TiledImage::~TiledImage()
{
    // Waits for a copy under way, which holds this lock for reading while it takes references on
    // the tiles.
    m_lock->lockWrite(-1);
    // A reactor leaving unregisters itself: the list is emptied before they go.
    std::vector<ImageReactorInterface*> reactors;
    {
        Guard guard(*m_reactorLock);
        reactors.swap(m_reactors);
    }
    for (ImageReactorInterface* reactor : reactors)
        delete reactor;
    // Released by hand so that it happens under the write lock; the table's own destructor then
    // finds nothing left.
    m_tileTable.release();
    m_lock->unlockWrite();
}

// ---- construction ----------------------------------------------------------------------

DataModelAttributes::TileSize TiledImage::checkedTileSize(const DataModel& model, TileSize code) const
{
    if (code == DataModelAttributes::kTileDefault || code == DataModelAttributes::kTileDefault2)
        return model.defaultTileSize();
    if (!model.isCompatibleTileSize(code))
        throwConstruction(0);
    return code;
}

// The data model and the tile table must be in place: the sizes and the filler come from the
// model's basic type, the storage from the table. For tiles of 256 by 256 pixels at 8 bits, a row
// takes 256 bytes and a tile 65536.
void TiledImage::setTileLayout(TileSize code)
{
    DataModelAttributes::tileSize(code, m_tileWidth, m_tileHeight);
    const DataModelAttributes::PixelType basic = m_dataModel->basicPixelType();
    m_bytesPerTileRow = DataModelAttributes::bytesPerRow(m_tileWidth, basic);
    m_bytesPerTile = m_bytesPerTileRow * m_tileHeight;
    m_clearFiller = PixelCopier::construct(basic, false, nullptr);
    m_tileTable.storage(m_storagePaging, m_storageHandle);
}

void TiledImage::constructBlank(const Size& size, DataModel* model, ImagePixel clearColor, TileSize code,
                                bool singleThreaded)
{
    // The arguments are checked before a member is set, so a refused call leaves the image as it
    // was.
    if (size.width < 1 || size.height < 1)
        throwConstruction(2);
    code = checkedTileSize(*model, code);
    if (clearColor.type != model->pixelType())
        throwConstruction(1);
    m_size = size;
    m_dataModel.reset(model->clone());
    m_clearColor = clearColor;
    if (singleThreaded)
        m_tileTable.allocateUnlockedTiles(size.width, size.height, code, model->basicPixelType());
    else
        m_tileTable.allocateTiles(size.width, size.height, code, model->basicPixelType());
    setTileLayout(code);
    m_valid = true;
}

ImageRep* TiledImage::construct(const Size& size, DataModel* model, ImagePixel clearColor, TileSize code)
{
    constructBlank(size, model, clearColor, code, false);
    return this;
}

ImageRep* TiledImage::constructSingleThreaded(const Size& size, DataModel* model, ImagePixel clearColor,
                                              TileSize code)
{
    constructBlank(size, model, clearColor, code, true);
    m_threadSafe = false;
    // The tiles have no locks of their own, so setSingleThreaded may not turn locking on later.
    m_lockingFixed = true;
    return this;
}

ImageRep* TiledImage::construct(RowProviderInterface* source, int orientation, TileSize code)
{
    // The rows are the image's from here on, whatever happens.
    const std::unique_ptr<RowProviderInterface> owned(source);
    const DataModel* model = source ? source->dataModel() : nullptr;
    const Size sourceSize = source ? source->size() : Size();
    if (!model || sourceSize.width < 1 || sourceSize.height < 1)
        throwConstruction(2);
    m_dataModel.reset(model->clone());
    code = checkedTileSize(*m_dataModel, code);
    m_clearColor = ImagePixel(m_dataModel->pixelType(), 0);
    // Orientations 4 to 7 exchange the sides: a source of 200 by 100 with orientation 5 fills an
    // image 100 wide and 200 high, and the decomposer is asked for 5 ^ 4 = 1. A value outside 0 to
    // 7 pastes nothing and leaves a blank image.
    const bool transposed = orientation >= 4 && orientation <= 7;
    m_size = transposed ? Size(sourceSize.height, sourceSize.width) : sourceSize;
    m_tileTable.allocateTiles(m_size.width, m_size.height, code, m_dataModel->basicPixelType());
    setTileLayout(code);
    // A stored orientation is the read orientation that brings the rows back, with the
    // meaning of bit 2 turned round. Columns of a bitonal image go in keyed on the clear
    // colour, which onto the blank image gives the same pixels.
    const bool keyed = transposed && m_dataModel->dataModelType() == DataModelAttributes::kBitonalModel;
    if (orientation >= 0 && orientation <= 7) {
        if (const auto decomposer = pasteDecomposer(this, source, Offset(0, 0), orientation ^ 4, keyed, m_clearColor))
            decomposer->decompose();
    }
    // Valid only once filled: rows that fail half way leave no image.
    m_valid = true;
    return this;
}

ImageRep* TiledImage::construct(void*, const Size&, DataModel*)
{
    return nullptr;
}

ImageRep* TiledImage::construct(const ImageRep& other)
{
    const auto* tiled = dynamic_cast<const TiledImage*>(&other);
    if (!tiled)
        throwConstruction(3);
    // A writer holds the lock only while the image is being destroyed.
    if (!tiled->m_lock->lockRead(0))
        throwConstruction(4);
    struct Unlock {
        ReadManyWriteOneLock& lock;
        ~Unlock() { lock.unlockRead(); }
    } unlock{*tiled->m_lock};

    // Takes a reference on each tile and copies no pixels; the first write to a tile in either
    // image gives that image a tile of its own.
    m_tileTable.copyTiles(tiled->m_tileTable);
    m_dataModel.reset(tiled->m_dataModel->clone());
    m_clearColor = tiled->m_clearColor;
    m_bytesPerTileRow = tiled->m_bytesPerTileRow;
    m_bytesPerTile = tiled->m_bytesPerTile;
    m_size = tiled->m_size;
    m_tileWidth = tiled->m_tileWidth;
    m_tileHeight = tiled->m_tileHeight;
    m_clearFiller = PixelCopier::construct(m_dataModel->basicPixelType(), false, nullptr);
    copyReadDescriptor(*tiled);
    m_storagePaging = tiled->m_storagePaging;
    m_storageHandle = tiled->m_storageHandle;
    m_valid = tiled->m_valid;
    return this;
}

// ---- queries and settings ----------------------------------------------------------------

bool TiledImage::isSameImage(const ImageRep&) const
{
    return false;
}

int TiledImage::tileGrid(int& tilesDown, int& tilesAcross) const
{
    return m_tileTable.tileGrid(tilesDown, tilesAcross);
}

void TiledImage::tileDimensions(Size& size) const
{
    size = Size(m_tileWidth, m_tileHeight);
}

void TiledImage::setClearColor(ImagePixel pixel)
{
    if (pixel.type != m_dataModel->pixelType())
        throwPixa<ImageException>("TiledImage::setClearColor", kImageClearColorType);
    // Blank tiles take the colour when they are read, so this recolours them without a tile being
    // touched.
    m_clearColor = pixel;
}

void TiledImage::setDataModel(const DataModel& model)
{
    // The pixels are not converted, only seen through another model, so that model must accept the
    // basic type they are stored in. The tile sizes and the filler, made for that type, are kept.
    if (!model.isCompatiblePixelType(m_dataModel->basicPixelType()))
        throwPixa<ImageException>("TiledImage::setDataModel", kImageNoConversion);
    m_dataModel.reset(model.clone());
}

// Must not be called while a tile is locked: the unlock methods ask m_threadSafe again, and would
// skip a needed unlock or undo a lock never taken. An image from constructSingleThreaded answers
// true whatever is asked.
bool TiledImage::setSingleThreaded(bool single)
{
    if (!m_lockingFixed)
        m_threadSafe = !single;
    return !m_threadSafe;
}

void TiledImage::storage(PagingSystemInterface*& system, PageHandle& handle) const
{
    system = m_storagePaging;
    handle = m_storageHandle;
}

// ---- reading and clearing ----------------------------------------------------------------

RowProviderInterface* TiledImage::read(const Size& size, const Offset& origin, int orientation)
{
    if (!regionInside(m_size, size, origin))
        throwPixa<ImageException>("Image::read: Region Out Of Bounds", kImageRegionOutOfBounds);
    // 4 is the orientation of a plain read, the only one tried on the file; a null answer means
    // that the tiles are read instead.
    if (orientation == 4)
        if (RowProviderInterface* rows = readFromFile(size, origin))
            return rows;
    return readComposer(this, size, origin, orientation);
}

RowProviderInterface* TiledImage::read(const Size& size, const Offset& origin)
{
    return read(size, origin, 4);
}

void TiledImage::clear()
{
    m_modified.store(true, std::memory_order_release);
    m_tileTable.clearTiles();
}

void TiledImage::fillClear(void* buffer, int bytes) const
{
    const int bits = DataModelAttributes::bitsPerPixel(m_dataModel->basicPixelType());
    // 256 pixels are 32 bytes at 1 bit and 512 bytes at 16 bits. Widths between 1 and 8 bits must
    // not occur, as bits / 8 would be 0.
    const int pixels = bits == 1 ? bytes * 8 : bytes / (bits / 8);
    m_clearFiller->fill(buffer, 0, m_clearColor, pixels);
}

void TiledImage::fillClear(DataBuffer& buffer) const
{
    fillClear(buffer.data(), buffer.numBytes());
}

// ---- tiles -------------------------------------------------------------------------------

TileEntry* TiledImage::lockTileForRead(const TileKey& key)
{
    // Without locking the bare entry is returned, and unlockTileRead does nothing to match.
    return m_threadSafe ? m_tileTable.lockForRead(key) : m_tileTable.entry(key);
}

TileEntry* TiledImage::lockTileForWrite(const TileKey& key)
{
    return m_threadSafe ? m_tileTable.lockForWrite(key) : m_tileTable.entry(key);
}

void TiledImage::unlockTileRead(TileEntry* entry)
{
    if (m_threadSafe)
        m_tileTable.unlockRead(entry);
}

void TiledImage::unlockTileWrite(TileEntry* entry)
{
    if (m_threadSafe)
        m_tileTable.unlockWrite(entry);
}

// The caller comes with the write lock and leaves with it, on another entry if the tile was
// shared, and has to unlock the one it gets back. The reactors are told after the store: a copy
// marked earlier could be taken again from the old pixels and then pass for current.
void TiledImage::writeLockedTile(TileEntry*& entry, const void* data)
{
    m_tileTable.storeLockedTile(entry, data);
    m_modified.store(true, std::memory_order_release);
    notifyReactors(entry->key());
}

void TiledImage::writeTile(const TileKey& key, const void* data)
{
    m_tileTable.storeTile(key, data);
    m_modified.store(true, std::memory_order_release);
    // The table has let go of the tile's lock by now, so the reactors are told without it, unlike
    // in writeLockedTile.
    notifyReactors(key);
}

void TiledImage::writeTiles(const TileKey& key, int count, const void* data)
{
    m_tileTable.storeTiles(key, count, data);
    m_modified.store(true, std::memory_order_release);
    for (int i = 0; i < count; ++i)
        notifyReactors({key.tileRow, key.tileColumn + i});
}

void TiledImage::changeTile(const TileKey& key, const std::function<void(unsigned char*)>& change)
{
    // The table knows nothing of colours, so the filling of a blank tile is passed in beside the
    // change.
    m_tileTable.changeTile(key, change, [this](unsigned char* bytes) { fillClear(bytes, m_bytesPerTile); });
    m_modified.store(true, std::memory_order_release);
    notifyReactors(key);
}

// change gets the bytes of one tile and returns true, with the next key set, to go on; at least
// one tile is visited. Each tile is unlocked before the next is locked, and the reactors are told
// with no tile locked here. A walk over 150 tiles tells them in batches of 64, 64 and 22.
void TiledImage::changeTiles(TileKey key, const std::function<bool(unsigned char*, TileKey&)>& change)
{
    // The keys changed so far, told to the reactors in batches; whatever a later tile
    // throws, the tiles already changed are told.
    struct Tell {
        TiledImage& image;
        TileKey keys[64];
        size_t count = 0;
        void flush()
        {
            image.m_modified.store(true, std::memory_order_release);
            // Emptied first: a reactor that throws is not told the same tiles again.
            image.notifyReactors(keys, std::exchange(count, 0));
        }
        void add(const TileKey& key)
        {
            if (count == std::size(keys))
                flush();
            keys[count++] = key;
        }
        // A change that threw leaves the tiles before it to be told here.
        ~Tell()
        {
            if (count > 0)
                flush();
        }
    } tell{*this, {}};
    struct Step {
        const std::function<bool(unsigned char*, TileKey&)>* change;
        TileKey next;
        bool more;
    } step{&change, {}, false};
    // One pointer: the wrapper is kept in the std::function itself, not allocated.
    const std::function<void(unsigned char*)> one = [&step](unsigned char* bytes) {
        step.more = (*step.change)(bytes, step.next);
    };
    const std::function<void(unsigned char*)> clear = [this](unsigned char* bytes) {
        fillClear(bytes, m_bytesPerTile);
    };
    for (;;) {
        step.more = false;
        m_tileTable.changeTile(key, one, clear);
        // Reached only if the change succeeded; a tile whose change threw is not told.
        tell.add(key);
        if (!step.more)
            break;
        key = step.next;
    }
    // Told here rather than on the way out, so that a reactor's exception reaches the
    // caller as changeTile's does.
    tell.flush();
}

void TiledImage::notifyReactors(const TileKey* keys, size_t count)
{
    // One lock serves the whole batch. It is held during the calls, so a reactor cannot leave half
    // way, and tileModified must not add or remove reactors, as the list is being walked.
    Guard guard(*m_reactorLock);
    for (ImageReactorInterface* reactor : m_reactors)
        for (size_t i = 0; i < count; ++i)
            reactor->tileModified(keys[i].tileRow, keys[i].tileColumn);
}

void TiledImage::notifyReactors(const TileKey& key)
{
    notifyReactors(&key, 1);
}

// ---- registries --------------------------------------------------------------------------

void TiledImage::addReactor(ImageReactorInterface* reactor)
{
    // The image takes the reactor over: its destructor deletes those still in the list.
    Guard guard(*m_reactorLock);
    m_reactors.push_back(reactor);
}

void TiledImage::removeReactor(ImageReactorInterface* reactor)
{
    // Waits for a notification under way; afterwards the image no longer calls the reactor. A
    // pointer that is not in the list, as when the image's destructor has emptied it, changes
    // nothing.
    Guard guard(*m_reactorLock);
    std::erase(m_reactors, reactor);
}

// ---- pasting -----------------------------------------------------------------------------

void TiledImage::paste(RowProviderInterface* source, const Offset& offset, bool transparent)
{
    PasteSource rows = pasteSource(source, m_size, *m_dataModel, offset, false, "TiledImage::paste");
    ImagePixel key(DataModelAttributes::kOneBit, 0);
    // Transparency stays on only if keyTransparency agrees; otherwise the rows go in opaque.
    transparent = transparent && keyTransparency(rows, *m_dataModel, key, key);
    TiledImageTopDownRowDecomposer(this, rows.get(), offset, kRowOrder, transparent, key).decompose();
}

void TiledImage::blend(RowProviderInterface* source, const Offset& offset, int level, bool transparent)
{
    // Held from the start, so that the rows have an owner if the model check throws; release()
    // then passes them on to pasteSource.
    PasteSource rows(source);
    if (m_dataModel->dataModelType() != DataModelAttributes::kRgbModel)
        throwPixa<ImageException>("TiledImage:blend", kImageNotRgb);
    rows = pasteSource(rows.release(), m_size, *m_dataModel, offset, false, "TiledImage::blend");
    ImagePixel key(DataModelAttributes::kOneBit, 0);
    transparent = transparent && keyTransparency(rows, *m_dataModel, key, key);
    TiledImageTopDownRowDecomposer(this, rows.get(), offset, kRowOrder, level, transparent, key).decompose();
}

void TiledImage::pasteAsColumns(RowProviderInterface* source, const Offset& offset)
{
    PasteSource rows = pasteSource(source, m_size, *m_dataModel, offset, true, "TiledImage::paste");
    const ImagePixel key(DataModelAttributes::kOneBit, 0);
    TiledImageLeftRightColumnDecomposer(this, rows.get(), offset, kMirroredColumnOrder, false, key).decompose();
}

void TiledImage::paste(RowProviderInterface* source, const Offset& offset, int orientation)
{
    // Orientations 0 to 3 lay the source's rows down as columns. Other values count as rows for
    // the check, and one without a decomposer pastes nothing.
    const bool asColumns = orientation >= 0 && orientation <= 3;
    PasteSource rows = pasteSource(source, m_size, *m_dataModel, offset, asColumns, "TiledImage::paste");
    const ImagePixel key(DataModelAttributes::kOneBit, 0);
    if (const auto decomposer = pasteDecomposer(this, rows.get(), offset, orientation, false, key))
        decomposer->decompose();
}

// ---- contexts ----------------------------------------------------------------------------

ImageContextRep* TiledImage::createContext(AccessMode mode, const Size& size, const Offset& origin,
                                           ThreadingHint hint)
{
    if (!regionInside(m_size, size, origin))
        throwPixa<ImageException>("Image::createContext: Region Out Of Bounds", kImageRegionOutOfBounds);
    auto context = std::make_unique<ThreadSafeContextImp>(this, size, origin, mode, hint);
    int32_t registration;
    {
        Guard guard(*m_contextLock);
        // The list keeps a bare pointer while the caller gets the context to own, so the context
        // must give its registration back through unregisterContext before it ends.
        registration = m_contexts.add(context.get());
    }
    context->setRegistration(registration);
    return context.release();
}

void TiledImage::unregisterContext(int32_t registration)
{
    Guard guard(*m_contextLock);
    m_contexts.remove(registration);
}

}  // namespace Pixa
