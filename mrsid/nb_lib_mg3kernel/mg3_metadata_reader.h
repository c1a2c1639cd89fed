#pragma once
// Reads the keyed Metadata elements of a container, among them the georeference record
// of each image (key 3, 0, image number).

#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_metadata_edit_set.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_tool.h"

#include <cstdint>
#include <memory>

namespace Nimbrel {

class Mg3Container;
class Mg3GeoInfo;
class Mg3PacketDatabase;

class Mg3MetadataReader : public Mg3Tool {
public:
    // The container is not owned and must be open.
    explicit Mg3MetadataReader(Mg3Container& container);
    ~Mg3MetadataReader() override;

    // Takes a copy of the container's database and learns its keys; 2010 the second time.
    int32_t open();

    bool contains(const Mg3PacketKey& key) const;
    bool containsSource(const Mg3PacketKey& key) const;
    // The keyed element's payload written to the stream.
    int32_t get(const Mg3PacketKey& key, KernelStream& destination);
    int32_t add(const Mg3PacketKey& key, Mg3PayloadProducer* producer);
    int32_t keep(const Mg3PacketKey& key);
    int32_t replace(const Mg3PacketKey& key, Mg3PayloadProducer* producer);
    int32_t remove(const Mg3PacketKey& key);
    int32_t commit(Mg3ObjectDatabase* destination);

    // The copy taken by open, or null.
    Mg3PacketDatabase* database() const { return m_database.get(); }

    // The image's georeference into the record. Without such an element: 0, found false
    // and the record untouched. 2004 without a stream for the body; the reading's
    // statuses pass.
    static int32_t readGeoInfo(Mg3Container& container, uint32_t imageNumber, bool& found,
                               Mg3GeoInfo& record);

private:
    Mg3Container* m_container;
    std::unique_ptr<Mg3PacketDatabase> m_database;
    std::unique_ptr<Mg3MetadataEditSet> m_edits;
};

}  // namespace Nimbrel
