#pragma once
// The element reader of the image decoder: the plane store setup over the image's own
// file, which indexes the Planeset's chunks once at init and gives every client a reader
// of its own over the file.

#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_store_setup.h"

namespace Nimbrel {

class Mg3FilePlaneStoreSetup : public Mg3PlaneStoreSetup {
public:
    explicit Mg3FilePlaneStoreSetup(Mg3Image& image) : Mg3PlaneStoreSetup(image) {}
    ~Mg3FilePlaneStoreSetup() override;

    // The base's status, 2004 when the container has no stream, else the status of
    // indexing the Planeset.
    int32_t init() override;
    // A client over the container's stream; 2004 without one.
    int32_t createClient(std::unique_ptr<Mg3PlaneStoreClient>& client);
};

}  // namespace Nimbrel
