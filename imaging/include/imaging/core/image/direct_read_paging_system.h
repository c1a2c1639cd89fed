#pragma once
// Pages of images whose file is stored in tiles of the image's own tile edge: every page
// is read straight from the file's tile (Pixa::DirectTileReadInterface), nothing is kept
// and nothing can be written. The image moves a tile it writes to temporary storage.
//
// A handle names one page table: a copy of the image's read descriptor, so the file
// stays open while the table lives, and which of its tiles are in use. The table goes
// when its last page in use is released.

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

// The FileIOException code of a tile that the file could not deliver.
constexpr int32_t kTileReadFailed = 11;

class TEV_IMAGING_API DirectReadPagingSystem : public PagingSystemInterface {
public:
    DirectReadPagingSystem();
    ~DirectReadPagingSystem() override;

    // False: the file is only read.
    bool isWritable(const PageHandle& handle) override;
    PageHandle invalidHandle() override;
    bool isInvalidHandle(const PageHandle& handle) override;
    // The invalid handle: tables are made by createPages.
    PageHandle allocate(int rows, int columns, int pageBytes) override;
    // The tile index, row x tiles across + column; the tile is in use from now on.
    PageNumber pageOf(const PageHandle& handle, int tileRow, int tileColumn) override;
    void releasePage(const PageHandle& handle, const PageNumber& page) override;
    // Throws FileIOException (kTileReadFailed) when the file does not deliver the tile;
    // the buffer then holds zeros, never another tile's bytes.
    void readPage(const PageHandle& handle, const PageNumber& page, unsigned char* buffer) override;
    void readPages(const PageHandle& handle, int count, const PageNumber* pages, unsigned char* buffer) override;
    // Nothing is written.
    void writePage(const PageHandle& handle, const PageNumber& page, const unsigned char* buffer) override;
    void writePages(const PageHandle& handle, const PageNumber* pages, int count,
                    const unsigned char* buffer) override;

    // A table over a copy of descriptor for an image of imageSize in tiles of the code
    // (0 to 4) holding pixels of the basic type. The invalid handle when the descriptor's
    // frame does not hand out tiles of that edge or the grid cannot be made.
    PageHandle createPages(const FileReadDescriptor& descriptor, int tileSizeCode, const Size& imageSize,
                           DataModelAttributes::PixelType basicType);

private:
    struct Table;

    std::unique_ptr<PageTableRegistry<Table>> m_tables;
};

}  // namespace Pixa
