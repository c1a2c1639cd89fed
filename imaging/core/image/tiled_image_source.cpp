#include "imaging/core/image/tiled_image.h"

#include "imaging/core/image/delay_load_paging_system.h"
#include "imaging/core/image/direct_read_paging_system.h"
#include "imaging/core/services/imaging_services.h"

namespace Pixa {

bool TiledImage::readsFromFile() const
{
    if (isModified() || m_copiedWrittenTiles)
        return false;
    std::lock_guard guard(m_descriptorLock);
    if (!m_readDescriptor || m_detached)
        return false;
    ImagingServices& services = requiredImagingServices();
    return m_storagePaging == services.delayLoadPagingSystem() || m_storagePaging == services.directReadPagingSystem();
}

bool TiledImage::tilesInFile() const
{
    std::lock_guard guard(m_descriptorLock);
    if (m_detached)
        return false;
    ImagingServices& services = requiredImagingServices();
    return m_storagePaging == services.delayLoadPagingSystem() || m_storagePaging == services.directReadPagingSystem();
}

}  // namespace Pixa
