/*
 * Gives the paging interfaces their destructors and a default changePage, which edits a page in a
 * temporary buffer between a read and a write.
 */
#include "imaging/core/paging/paging_system.h"

#include <memory>

namespace Pixa {

PagingSystemInterface::~PagingSystemInterface() = default;
TemporaryFilePagingSystemInterface::~TemporaryFilePagingSystemInterface() = default;

void PagingSystemInterface::changePage(const PageHandle& handle, const PageNumber& page, int pageBytes, bool keep,
                                       const std::function<void(unsigned char*)>& change)
{
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[size_t(pageBytes > 0 ? pageBytes : 0)]);
    // Without keep the change gets uninitialised bytes and must fill them.
    if (keep)
        readPage(handle, page, buffer.get());
    change(buffer.get());
    writePage(handle, page, buffer.get());
}

}  // namespace Pixa
