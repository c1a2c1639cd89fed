#pragma once
// Pages of images over files that are decoded only when first needed: a tile is read
// from the file through the frame's region row iterators, and runs of neighbouring tiles
// of one tile row in one pass over the file's rows. When the image may be modified
// ("keep in store") a tile written, or read from the file a second time, is kept in a
// backing paging system, normally the session's temporary one, and from then on read and
// written there; a tile read once (a pass over the picture) is not stored.
//
// A handle names one page table: a copy of the image's read descriptor, so the file
// stays open while the table lives, the image's allocation in the backing system and
// the state of each tile. The table goes when its last page in use is released or
// taken over.

#include "imaging/core/export.h"
#include "imaging/core/paging/paging_system.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/region.h"

#include <cstdint>
#include <memory>

namespace Pixa {

class FileReadDescriptor;
template <class Table>
class PageTableRegistry;

class TEV_IMAGING_API DelayLoadPageSystem : public PagingSystemInterface {
public:
    // backing is not owned and must outlive the system.
    explicit DelayLoadPageSystem(PagingSystemInterface* backing);
    ~DelayLoadPageSystem() override;

    // Whether the table keeps its tiles in the backing system.
    bool isWritable(const PageHandle& handle) override;
    PageHandle invalidHandle() override;
    bool isInvalidHandle(const PageHandle& handle) override;
    // The invalid handle: tables are made by createPages.
    PageHandle allocate(int rows, int columns, int pageBytes) override;
    // The tile index, row x tiles across + column; the tile is in use from now on, and so
    // is its page in the backing system when the table keeps tiles.
    PageNumber pageOf(const PageHandle& handle, int tileRow, int tileColumn) override;
    void releasePage(const PageHandle& handle, const PageNumber& page) override;
    // Rows of a tile below the image are zero bytes, and so are the pixels right of it.
    void readPage(const PageHandle& handle, const PageNumber& page, unsigned char* buffer) override;
    void readPages(const PageHandle& handle, int count, const PageNumber* pages, unsigned char* buffer) override;
    // Only for tables that keep tiles: the tiles go to the backing system and are read
    // from there from now on.
    void writePage(const PageHandle& handle, const PageNumber& page, const unsigned char* buffer) override;
    void writePages(const PageHandle& handle, const PageNumber* pages, int count,
                    const unsigned char* buffer) override;

    // A table over a copy of descriptor, whose frame must read regions, for an image of
    // imageSize in tiles of the code (0 to 4) holding pixels of the basic type. The
    // invalid handle when the table cannot be made: no region reads, no grid, or no
    // room in the backing system.
    PageHandle createPages(const FileReadDescriptor& descriptor, int tileSizeCode, const Size& imageSize,
                           DataModelAttributes::PixelType basicType, bool keepInStore);
    // The same for an image of the region of the file's frame at origin, of imageSize;
    // opaque: the frame's pixels of three bytes of colour in four come with their fourth
    // byte 255, an alpha that shows them.
    PageHandle createPages(const FileReadDescriptor& descriptor, int tileSizeCode, const Size& imageSize,
                           DataModelAttributes::PixelType basicType, bool keepInStore, const Offset& origin,
                           bool opaque);
    // The table's allocation in the backing system (the invalid handle when it keeps no
    // tiles). Ask before the last page is taken over: that ends the table.
    PageHandle backingHandle(const PageHandle& handle);
    // Hands a tile over to the backing system for good: loads it there when it never was
    // (buffer, of one tile, takes its pixels on the way), answers its backing page, which
    // the caller releases from now on, and ends the tile's use here. Only for tables
    // that keep tiles.
    void takeOverPage(const PageHandle& handle, const PageNumber& page, unsigned char* buffer,
                      PageNumber& backingPage);

private:
    struct Table;

    PagingSystemInterface* m_backing;
    std::unique_ptr<PageTableRegistry<Table>> m_tables;
};

}  // namespace Pixa
