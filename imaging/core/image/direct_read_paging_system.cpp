/*
 * Serves the tiles of an image straight from its file, decoding a tile again each time it is read
 * and keeping no pixels. createPages builds a table per image and registers it under a handle;
 * pageOf marks tiles as in use, readPages decodes them one by one, and releasePage drops the table
 * once the last use has ended. The table's lock covers both the decoder and the record of tiles in
 * use.
 */
#include "imaging/core/image/direct_read_paging_system.h"

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/image/file_tile_grid_p.h"
#include "imaging/core/image/page_table_registry_p.h"

#include <cstring>
#include <mutex>
#include <new>

namespace Pixa {

// One image's view of its file. The frame has a single decoder: the lock keeps the
// threads that read different tiles of the image from sharing it at once.
struct DirectReadPagingSystem::Table {
    explicit Table(const FileReadDescriptor& source) : descriptor(source) {}

    FileReadDescriptor descriptor;
    // The descriptor's frame seen through its tile interface; the table does not delete it.
    DirectTileReadInterface* tileReader = nullptr;
    FileTileGrid grid;
    TilesInUse inUse;
    std::mutex lock;

    void readTile(PageNumber page, unsigned char* buffer);
};

namespace {

constexpr PageHandle kNoDirectPage = -1;

}  // namespace

void DirectReadPagingSystem::Table::readTile(PageNumber page, unsigned char* buffer)
{
    // Taken before the file is opened for reading, so that it is released only after the reading
    // has ended. It is held for one tile at a time, which lets requests of several threads
    // interleave between tiles.
    std::lock_guard guard(lock);
    const KeptFile::Reading reading(descriptor.imp()->keptFile().get());
    if (!tileReader->readTile(grid.tileRowOf(page), grid.tileColumnOf(page), buffer))
        throwPixa<FileIOException>("DirectReadPagingSystem::readPage", kTileReadFailed);
}

DirectReadPagingSystem::DirectReadPagingSystem() : m_tables(std::make_unique<PageTableRegistry<Table>>()) {}

DirectReadPagingSystem::~DirectReadPagingSystem() = default;

bool DirectReadPagingSystem::isWritable(const PageHandle&)
{
    return false;
}

PageHandle DirectReadPagingSystem::invalidHandle()
{
    return kNoDirectPage;
}

// Both 32-bit halves all ones.
bool DirectReadPagingSystem::isInvalidHandle(const PageHandle& handle)
{
    return isAllOnes(handle);
}

PageHandle DirectReadPagingSystem::allocate(int, int, int)
{
    // Pages exist here only for a file, so a request that names none gets the invalid handle.
    return kNoDirectPage;
}

PageHandle DirectReadPagingSystem::createPages(const FileReadDescriptor& descriptor, int tileSizeCode,
                                               const Size& imageSize, DataModelAttributes::PixelType basicType)
{
    std::shared_ptr<Table> table(new (std::nothrow) Table(descriptor));
    if (!table || !table->grid.build(tileSizeCode, imageSize, basicType))
        return kNoDirectPage;
    // The frame fills a whole tile of its own edge: only that edge fits the pages.
    table->tileReader = dynamic_cast<DirectTileReadInterface*>(table->descriptor.imp()->frame());
    // The frame is asked which edge it would use for the wanted one. If it answers 512 for 256, a
    // decoded tile would not fit a page, and the caller gets the invalid handle.
    if (!table->tileReader || table->tileReader->tileEdge(table->grid.edge) != table->grid.edge)
        return kNoDirectPage;
    // Must come before add: from then on other threads can reach the table through its handle.
    table->inUse.reset(table->grid.tileCount);
    return m_tables->add(std::move(table));
}

PageNumber DirectReadPagingSystem::pageOf(const PageHandle& handle, int tileRow, int tileColumn)
{
    // The shared pointer keeps the table alive to the end of the call, even if another thread
    // removes it from the registry meanwhile.
    const std::shared_ptr<Table> table = m_tables->get(handle);
    if (!table->grid.contains(tileRow, tileColumn))
        throwPageNotAllocated();
    const PageNumber page = table->grid.pageOf(tileRow, tileColumn);
    std::lock_guard guard(table->lock);
    table->inUse.begin(page);
    return page;
}

void DirectReadPagingSystem::releasePage(const PageHandle& handle, const PageNumber& page)
{
    // An unknown handle or a page outside the grid is ignored here, whereas pageOf and readPages
    // throw for such a page.
    const std::shared_ptr<Table> table = m_tables->find(handle);
    if (!table || !table->grid.contains(page))
        return;
    std::unique_lock guard(table->lock);
    if (table->inUse.end(page)) {
        // The last use is over. The table's lock is given up before the registry is called, and
        // the local pointer keeps the mutex valid until return.
        guard.unlock();
        m_tables->remove(handle);
    }
}

void DirectReadPagingSystem::readPage(const PageHandle& handle, const PageNumber& page, unsigned char* buffer)
{
    readPages(handle, 1, &page, buffer);
}

// A failed tile takes the rest of the request with it: no byte of the buffer from there
// on is left as it was.
void DirectReadPagingSystem::readPages(const PageHandle& handle, int count, const PageNumber* pages,
                                       unsigned char* buffer)
{
    const std::shared_ptr<Table> table = m_tables->get(handle);
    // All page numbers are checked before the first decoding, so a bad one throws with the buffer
    // untouched.
    for (int i = 0; i < count; ++i)
        if (!table->grid.contains(pages[i]))
            throwPageNotAllocated();
    const size_t tileBytes = size_t(table->grid.tileBytes);
    for (int i = 0; i < count; ++i) {
        try {
            table->readTile(pages[i], buffer + size_t(i) * tileBytes);
        } catch (...) {
            // If tile 1 of 4 fails, tile 0 keeps its pixels and tiles 1 to 3 become zero bytes.
            std::memset(buffer + size_t(i) * tileBytes, 0, size_t(count - i) * tileBytes);
            throw;
        }
    }
}

// Writes are dropped without an error, in line with isWritable, which answers false for every
// handle.
void DirectReadPagingSystem::writePage(const PageHandle&, const PageNumber&, const unsigned char*) {}

void DirectReadPagingSystem::writePages(const PageHandle&, const PageNumber*, int, const unsigned char*) {}

}  // namespace Pixa
