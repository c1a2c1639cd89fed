#pragma once
// Where tiled images keep their pixels. An image asks for one allocation (a handle) of
// rows x columns equal pages, one page per tile, and then reads and writes pages by
// number: page = columns x tile row + tile column.

#include "imaging/core/export.h"

#include <cstdint>
#include <functional>

namespace Pixa {

class AddPagingVolumeInterface;
class FileSpecifier;

using PageHandle = int64_t;
using PageNumber = int64_t;

class TEV_IMAGING_API PagingSystemInterface {
public:
    virtual ~PagingSystemInterface();
    virtual bool isWritable(const PageHandle& handle) = 0;
    virtual PageHandle invalidHandle() = 0;
    virtual bool isInvalidHandle(const PageHandle& handle) = 0;
    // A new allocation, or the invalid handle when there is no room.
    virtual PageHandle allocate(int rows, int columns, int pageBytes) = 0;
    // The page of a tile, which is in use from now on.
    virtual PageNumber pageOf(const PageHandle& handle, int tileRow, int tileColumn) = 0;
    // The allocation goes when none of its pages is in use any more.
    virtual void releasePage(const PageHandle& handle, const PageNumber& page) = 0;
    virtual void readPage(const PageHandle& handle, const PageNumber& page, unsigned char* buffer) = 0;
    // Page i of the list goes to buffer + i x pageBytes.
    virtual void readPages(const PageHandle& handle, int count, const PageNumber* pages,
                           unsigned char* buffer) = 0;
    virtual void writePage(const PageHandle& handle, const PageNumber& page,
                           const unsigned char* buffer) = 0;
    // Count and list change places against readPages, in every implementation.
    virtual void writePages(const PageHandle& handle, const PageNumber* pages, int count,
                            const unsigned char* buffer) = 0;
    // Hands change the page's bytes (pageBytes of them) and keeps what it makes of them:
    // a caller that changes a few pixels of a page then need not copy the whole page in
    // and out where the system can offer the bytes where they lie. Without keep, change
    // gets bytes of no meaning and sets every one. This default reads the page into a
    // buffer (when keep) and writes the buffer back. change must not call the system.
    virtual void changePage(const PageHandle& handle, const PageNumber& page, int pageBytes, bool keep,
                            const std::function<void(unsigned char*)>& change);

    // Every paging system spells "no allocation" the same way: all 64 bits set.
    static bool isAllOnes(PageHandle handle) { return static_cast<uint64_t>(handle) == ~uint64_t(0); }
};

// A paging system over volumes: temporary files that vanish when they are closed.
class TEV_IMAGING_API TemporaryFilePagingSystemInterface : public PagingSystemInterface {
public:
    ~TemporaryFilePagingSystemInterface() override;
    virtual bool addVolume(const FileSpecifier& file, int64_t sizeLimit, int& volumeCount) = 0;
    virtual bool setVolumeSizeLimit(int volume, int64_t limit) = 0;
    // Returns the callback installed before.
    virtual AddPagingVolumeInterface* setAddPagingVolumeCallback(AddPagingVolumeInterface* callback) = 0;
};

}  // namespace Pixa
