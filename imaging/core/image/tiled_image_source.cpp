/*
 * Answers whether an image still depends on its file, from its paging system and whether it was
 * detached.
 */
#include "imaging/core/image/tiled_image.h"

#include "imaging/core/image/delay_load_paging_system.h"
#include "imaging/core/image/direct_read_paging_system.h"
#include "imaging/core/services/imaging_services.h"

namespace Pixa {

namespace {

// Whether the paging system is one that pages the tiles from their file.
bool pagesFromFile(const PagingSystemInterface* paging)
{
    ImagingServices& services = requiredImagingServices();
    return paging == services.delayLoadPagingSystem() || paging == services.directReadPagingSystem();
}

}  // namespace

bool TiledImage::readsFromFile() const
{
    // Rows decoded again from the file would miss pixels written since.
    if (isModified() || m_copiedWrittenTiles)
        return false;
    std::lock_guard guard(m_descriptorLock);
    return m_readDescriptor && !m_detached && pagesFromFile(m_storagePaging);
}

// Unlike readsFromFile(), holds after writes and without a descriptor, as when
// keepReadDescriptors() is off.
bool TiledImage::tilesInFile() const
{
    std::lock_guard guard(m_descriptorLock);
    return !m_detached && pagesFromFile(m_storagePaging);
}

}  // namespace Pixa
