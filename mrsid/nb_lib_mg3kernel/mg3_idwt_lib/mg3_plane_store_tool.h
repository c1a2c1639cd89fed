#pragma once
// The tool part that gives a decoder tool its coded planes: it holds the plane store
// setup of one image and makes, once, the plane store client the decode engine reads
// subblocks through.

#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_plane_lib/mg3_plane_data.h"

#include <memory>

namespace Nimbrel {

class Mg3ImageInfo;
class Mg3PlaneStoreSetup;

class Mg3PlaneStoreTool : public Mg3Tool {
public:
    // The setup is not owned and must outlive the tool.
    explicit Mg3PlaneStoreTool(Mg3PlaneStoreSetup& setup) : m_setup(&setup) {}
    ~Mg3PlaneStoreTool() override;

    // 2010 the second time; otherwise the setup's status for a new client.
    int32_t init();

    Mg3PlaneStoreSetup& setup() const { return *m_setup; }
    const Mg3ImageInfo* imageInfo() const;
    // Null before a successful init.
    Mg3PlaneStoreClient* client() const { return m_client.get(); }

private:
    Mg3PlaneStoreSetup* m_setup;
    std::unique_ptr<Mg3PlaneStoreClient> m_client;
};

}  // namespace Nimbrel
