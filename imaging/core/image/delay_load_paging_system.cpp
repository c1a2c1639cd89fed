#include "imaging/core/image/delay_load_paging_system.h"

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/image/direct_read_paging_system.h"
#include "imaging/core/image/file_tile_grid_p.h"
#include "imaging/core/image/page_table_registry_p.h"
#include "imaging/core/models/pixel_rows_p.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace Pixa {

// One image's view of its file. The lock guards the frame's decoder, which threads
// reading different tiles of the image would otherwise share, and the tile states.
//
// A tile read from the file is kept in the backing system only once it is read from the
// file a second time: a pass over the image (a display, a copy) reads each tile once and
// would store every tile for nothing, while a tile that is come back to costs at most two
// decodings.
struct DelayLoadPageSystem::Table {
    struct TileState {
        PageNumber backingPage = 0;
        bool loaded = false;    // its pixels are in the backing system
        bool readOnce = false;  // read from the file and not kept
    };

    Table(const FileReadDescriptor& source, PagingSystemInterface* store) : descriptor(source), backing(store) {}

    FileReadDescriptor descriptor;
    ReadImageFileFrameInterface* frame = nullptr;
    PagingSystemInterface* backing;
    PageHandle backingHandle = -1;
    FileTileGrid grid;
    Offset origin{0, 0};  // of the image's region in the frame
    Size size;            // the image's
    bool opaque = false;
    bool keepInStore = false;
    std::vector<TileState> tiles;
    TilesInUse inUse;
    std::mutex lock;

    // Under the lock.
    void readFromFile(int tileRow, int firstColumn, int count, unsigned char* out);
    // keep: into the backing system whether or not the tiles were read before.
    void loadFromFile(const PageNumber* pages, int count, unsigned char* out, bool keep);
    // The length of the run of the list from first that one request serves.
    int loadedRun(const PageNumber* pages, int first, int count) const;
    int fileRun(const PageNumber* pages, int first, int count) const;
};

namespace {

// The inclusive last of count pixels from first, kept in the int range; the iterators
// clamp it to the frame.
int lastPageOf(int64_t first, int64_t count)
{
    return int(std::min<int64_t>(first + count - 1, std::numeric_limits<int>::max()));
}

[[noreturn]] void throwNoRegionReads()
{
    throwPixa<FileIOException>("DelayLoadPageSystem::readPage", kTileReadFailed);
}

// Pages must be tiles in use: a tile out of use has no backing page to go to.
template <class Table>
void requirePagesInUse(const Table& table, const PageNumber* pages, int count)
{
    for (int i = 0; i < count; ++i)
        if (!table.grid.contains(pages[i]) || !table.inUse.contains(pages[i]))
            throwPageNotAllocated();
}

}  // namespace

// count tiles of one tile row from firstColumn, in one pass over the file's rows. Rows
// below the image and pixels right of it are zero bytes.
void DelayLoadPageSystem::Table::readFromFile(int tileRow, int firstColumn, int count, unsigned char* out)
{
    const KeptFile::Reading reading(descriptor.imp()->keptFile().get());
    const std::unique_ptr<RowIteratorInterface> iterator(frame->createRowIterator());
    auto* rows = dynamic_cast<SubRegionRowIteratorInterface*>(iterator.get());
    if (!rows)
        throwNoRegionReads();
    const int edge = grid.edge;
    const int top = tileRow * edge;
    const int64_t left = int64_t(firstColumn) * edge;
    rows->setStart(origin.y + top, int(origin.x + left));
    rows->setEnd(lastPageOf(int64_t(origin.y) + top, std::min<int64_t>(edge, int64_t(size.height) - top)),
                 lastPageOf(origin.x + left, std::min<int64_t>(int64_t(count) * edge, size.width - left)));
    int lastRow = 0;
    int lastColumn = 0;
    rows->getEnd(lastRow, lastColumn);
    const int rowCount = std::clamp(lastRow - (origin.y + top) + 1, 0, edge);

    const size_t rowBytes = size_t(grid.tileRowBytes);
    const size_t tileBytes = size_t(grid.tileBytes);
    if (rowCount > 0) {
        rows->start();
        const int64_t runBytes = int64_t(count) * grid.tileRowBytes;
        const int64_t delivered = rows->bytesPerRow();
        if (std::max(runBytes, delivered) > std::numeric_limits<int>::max())
            throwNoRegionReads();
        DataBuffer row(int(std::max(runBytes, delivered)));
        for (int y = 0; y < rowCount; ++y) {
            rows->readRow(row);
            if (opaque)
                PixelRows::showEveryPixel(row.data(), delivered);
            for (int t = 0; t < count; ++t)
                std::memcpy(out + t * tileBytes + y * rowBytes, row.data() + t * rowBytes, rowBytes);
            if (y + 1 < rowCount)
                rows->nextRow();
        }
        rows->finish();
    }
    rows->resetRegion();
    for (int t = 0; t < count; ++t)
        std::memset(out + t * tileBytes + size_t(rowCount) * rowBytes, 0, size_t(edge - rowCount) * rowBytes);
}

// A run of neighbouring tiles from the file. When the table keeps tiles and one of the run
// was read before (or keep says so), they go to the backing system in one request and are
// read from there from now on.
void DelayLoadPageSystem::Table::loadFromFile(const PageNumber* pages, int count, unsigned char* out, bool keep)
{
    readFromFile(grid.tileRowOf(pages[0]), grid.tileColumnOf(pages[0]), count, out);
    if (!keepInStore)
        return;
    for (int i = 0; i < count && !keep; ++i)
        keep = tiles[size_t(pages[i])].readOnce;
    if (!keep) {
        for (int i = 0; i < count; ++i)
            tiles[size_t(pages[i])].readOnce = true;
        return;
    }
    std::vector<PageNumber> backingPages(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        backingPages[size_t(i)] = tiles[size_t(pages[i])].backingPage;
    backing->writePages(backingHandle, backingPages.data(), count, out);
    for (int i = 0; i < count; ++i)
        tiles[size_t(pages[i])].loaded = true;
}

int DelayLoadPageSystem::Table::loadedRun(const PageNumber* pages, int first, int count) const
{
    int length = 1;
    while (first + length < count && tiles[size_t(pages[first + length])].loaded)
        ++length;
    return length;
}

int DelayLoadPageSystem::Table::fileRun(const PageNumber* pages, int first, int count) const
{
    int length = 1;
    for (; first + length < count; ++length) {
        const PageNumber page = pages[first + length];
        const PageNumber previous = pages[first + length - 1];
        if (tiles[size_t(page)].loaded || page != previous + 1 || grid.tileColumnOf(page) == 0)
            break;
    }
    return length;
}

// ---- the paging system -----------------------------------------------------------------

DelayLoadPageSystem::DelayLoadPageSystem(PagingSystemInterface* backing)
    : m_backing(backing), m_tables(std::make_unique<PageTableRegistry<Table>>())
{
}

DelayLoadPageSystem::~DelayLoadPageSystem() = default;

bool DelayLoadPageSystem::isWritable(const PageHandle& handle)
{
    const std::shared_ptr<Table> table = m_tables->find(handle);
    return table && table->keepInStore;
}

PageHandle DelayLoadPageSystem::invalidHandle()
{
    return m_backing->invalidHandle();
}

bool DelayLoadPageSystem::isInvalidHandle(const PageHandle& handle)
{
    return m_backing->isInvalidHandle(handle);
}

PageHandle DelayLoadPageSystem::allocate(int, int, int)
{
    return invalidHandle();
}

PageHandle DelayLoadPageSystem::createPages(const FileReadDescriptor& descriptor, int tileSizeCode,
                                            const Size& imageSize, DataModelAttributes::PixelType basicType,
                                            bool keepInStore)
{
    return createPages(descriptor, tileSizeCode, imageSize, basicType, keepInStore, Offset(0, 0), false);
}

PageHandle DelayLoadPageSystem::createPages(const FileReadDescriptor& descriptor, int tileSizeCode,
                                            const Size& imageSize, DataModelAttributes::PixelType basicType,
                                            bool keepInStore, const Offset& origin, bool opaque)
{
    std::shared_ptr<Table> table(new (std::nothrow) Table(descriptor, m_backing));
    if (!table || !table->grid.build(tileSizeCode, imageSize, basicType))
        return invalidHandle();
    table->origin = origin;
    table->size = imageSize;
    table->opaque = opaque;
    FileReadDescriptorImp* file = table->descriptor.imp();
    if (!file->hasCapability(FileReadDescriptorImp::kSubRegionReads))
        return invalidHandle();
    table->frame = file->frame();
    table->tiles.resize(size_t(table->grid.tileCount));
    table->inUse.reset(table->grid.tileCount);
    table->keepInStore = keepInStore;
    if (keepInStore) {
        const FileTileGrid& grid = table->grid;
        table->backingHandle = m_backing->allocate(grid.tilesDown, grid.tilesAcross, grid.tileBytes);
        if (m_backing->isInvalidHandle(table->backingHandle))
            return invalidHandle();
    } else {
        table->backingHandle = m_backing->invalidHandle();
    }
    return m_tables->add(std::move(table));
}

PageHandle DelayLoadPageSystem::backingHandle(const PageHandle& handle)
{
    return m_tables->get(handle)->backingHandle;
}

PageNumber DelayLoadPageSystem::pageOf(const PageHandle& handle, int tileRow, int tileColumn)
{
    const std::shared_ptr<Table> table = m_tables->get(handle);
    if (!table->grid.contains(tileRow, tileColumn))
        throwPageNotAllocated();
    const PageNumber page = table->grid.pageOf(tileRow, tileColumn);
    std::lock_guard guard(table->lock);
    if (!table->inUse.contains(page) && table->keepInStore)
        table->tiles[size_t(page)].backingPage = m_backing->pageOf(table->backingHandle, tileRow, tileColumn);
    table->inUse.begin(page);
    return page;
}

// The backing page goes with the tile whether or not it was ever loaded: the backing
// allocation is given back only once none of its pages is in use.
void DelayLoadPageSystem::releasePage(const PageHandle& handle, const PageNumber& page)
{
    const std::shared_ptr<Table> table = m_tables->find(handle);
    if (!table || !table->grid.contains(page))
        return;
    std::unique_lock guard(table->lock);
    if (table->inUse.contains(page) && table->keepInStore)
        m_backing->releasePage(table->backingHandle, table->tiles[size_t(page)].backingPage);
    if (table->inUse.end(page)) {
        guard.unlock();
        m_tables->remove(handle);
    }
}

void DelayLoadPageSystem::readPage(const PageHandle& handle, const PageNumber& page, unsigned char* buffer)
{
    readPages(handle, 1, &page, buffer);
}

// Loaded runs come from the backing system in one request each, runs of neighbouring
// tiles of one tile row from the file in one pass each. Whether a tile is loaded is
// decided under the lock, after any other thread has finished loading it.
void DelayLoadPageSystem::readPages(const PageHandle& handle, int count, const PageNumber* pages,
                                    unsigned char* buffer)
{
    const std::shared_ptr<Table> table = m_tables->get(handle);
    std::unique_lock guard(table->lock);
    requirePagesInUse(*table, pages, count);
    std::vector<PageNumber> backingPages(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        backingPages[size_t(i)] = table->tiles[size_t(pages[i])].backingPage;
    const size_t tileBytes = size_t(table->grid.tileBytes);
    for (int first = 0; first < count;) {
        unsigned char* out = buffer + size_t(first) * tileBytes;
        int length;
        if (table->tiles[size_t(pages[first])].loaded) {
            length = table->loadedRun(pages, first, count);
            guard.unlock();
            m_backing->readPages(table->backingHandle, length, backingPages.data() + first, out);
            guard.lock();
        } else {
            length = table->fileRun(pages, first, count);
            table->loadFromFile(pages + first, length, out, false);
        }
        first += length;
    }
}

void DelayLoadPageSystem::writePage(const PageHandle& handle, const PageNumber& page, const unsigned char* buffer)
{
    writePages(handle, &page, 1, buffer);
}

void DelayLoadPageSystem::writePages(const PageHandle& handle, const PageNumber* pages, int count,
                                     const unsigned char* buffer)
{
    const std::shared_ptr<Table> table = m_tables->get(handle);
    std::vector<PageNumber> backingPages(size_t(std::max(count, 0)));
    {
        std::lock_guard guard(table->lock);
        if (!table->keepInStore)
            throwPageNotAllocated();
        requirePagesInUse(*table, pages, count);
        for (int i = 0; i < count; ++i)
            backingPages[size_t(i)] = table->tiles[size_t(pages[i])].backingPage;
    }
    m_backing->writePages(table->backingHandle, backingPages.data(), count, buffer);
    std::lock_guard guard(table->lock);
    for (int i = 0; i < count; ++i)
        table->tiles[size_t(pages[i])].loaded = true;
}

void DelayLoadPageSystem::takeOverPage(const PageHandle& handle, const PageNumber& page, unsigned char* buffer,
                                       PageNumber& backingPage)
{
    const std::shared_ptr<Table> table = m_tables->get(handle);
    std::unique_lock guard(table->lock);
    if (!table->keepInStore)
        throwPageNotAllocated();
    requirePagesInUse(*table, &page, 1);
    const Table::TileState& tile = table->tiles[size_t(page)];
    if (!tile.loaded)
        table->loadFromFile(&page, 1, buffer, true);
    backingPage = tile.backingPage;
    if (table->inUse.end(page)) {
        guard.unlock();
        m_tables->remove(handle);
    }
}

}  // namespace Pixa
