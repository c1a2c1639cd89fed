#pragma once
// The image elements of a container and the edits on them: an image's packets copied in
// from another container, an image removed, an image's packets collected into a
// container of its own. Edits work on the tool's copy of the container's database, never
// on the container.

#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_tool.h"
#include "mrsid/nb_lib_mg3kernel/mg3_element_descriptor.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Nimbrel {

class KernelStream;
class Mg3Container;
class Mg3PacketDatabase;

class Mg3ImageListTool : public Mg3Tool {
public:
    // The container is not owned and must outlive the tool.
    explicit Mg3ImageListTool(Mg3Container& container);
    ~Mg3ImageListTool() override;

    // 2010 the second time; 2006 unless the container and its database copy are of
    // version 3.0.26.'q'; the copy's status passes. Lists the first Header or MG2Image
    // element of every image the container lists.
    int32_t init();
    const std::vector<std::unique_ptr<Mg3ElementDescriptor>>& images() const { return m_images; }
    bool find(uint32_t imageNumber, Mg3ElementDescriptor& descriptor) const;
    // The source image's packets, renumbered to the new descriptor's image number, as
    // proxies of the source's (which must outlive the tool and its writes). 2009 when the
    // new number is listed already, 2006 for a source of another version.
    int32_t copyImage(Mg3Container& source, uint32_t sourceImage, const Mg3ElementDescriptor& descriptor,
                      uint32_t sequence);
    // The image's packets but its Contents as a container of their own, written to the
    // destination. 2001 when the image is not listed.
    int32_t collectImage(uint32_t imageNumber, KernelStream& destination);
    // The image's packets but its Contents leave the tool's database. 2009 when one
    // cannot be removed.
    int32_t removeImage(uint32_t imageNumber);

    Mg3PacketDatabase* database() const { return m_database.get(); }

private:
    Mg3Container* m_container;
    std::unique_ptr<Mg3PacketDatabase> m_database;
    std::vector<std::unique_ptr<Mg3ElementDescriptor>> m_images;
};

}  // namespace Nimbrel
