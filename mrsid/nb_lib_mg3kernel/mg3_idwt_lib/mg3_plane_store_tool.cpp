/*
 * Makes one image's plane store client and keeps it; initialize comes first, so that a refused
 * second init cannot replace a client in use.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_idwt_lib/mg3_plane_store_tool.h"

#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_store_setup.h"

namespace Nimbrel {

Mg3PlaneStoreTool::~Mg3PlaneStoreTool() = default;

int32_t Mg3PlaneStoreTool::init()
{
    if (const int32_t status = initialize(); status != 0)
        return status;
    return m_setup->newPlaneStoreClient(m_client);
}

const Mg3ImageInfo* Mg3PlaneStoreTool::imageInfo() const
{
    return m_setup->imageInfo();
}

}  // namespace Nimbrel
