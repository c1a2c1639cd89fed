/*
 * Gives out plane store clients for an image whose container is a stream container; both init and
 * createClient check that first and then leave the making of the client to the base class.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_file_plane_store_setup.h"

#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

namespace Nimbrel {

namespace {

bool hasStream(Mg3Container& container)
{
    return dynamic_cast<Mg3StreamContainer*>(&container) != nullptr;
}

}  // namespace

Mg3FilePlaneStoreSetup::~Mg3FilePlaneStoreSetup() = default;

int32_t Mg3FilePlaneStoreSetup::init()
{
    if (const int32_t status = Mg3PlaneStoreSetup::init(); status != 0)
        return status;
    if (!hasStream(container()))
        return Mg3Status::kPositionFailure;
    // The first client walks the chunks and keeps the index every later client shares.
    std::unique_ptr<Mg3PlaneStoreClient> first;
    return newPlaneStoreClient(first);
}

int32_t Mg3FilePlaneStoreSetup::createClient(std::unique_ptr<Mg3PlaneStoreClient>& client)
{
    // Cleared first, so that without a stream the caller is left with null, not an earlier client.
    client.reset();
    if (!hasStream(container()))
        return Mg3Status::kPositionFailure;
    return newPlaneStoreClient(client);
}

}  // namespace Nimbrel
