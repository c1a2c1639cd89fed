#pragma once
// The object database of one generation 3 file: the signature and version in front of
// the elements, and the element-kind handlers that turn payloads into packets.

#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_file_version.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_object_database.h"

#include <memory>
#include <vector>

namespace Nimbrel {

class Mg3PacketDatabase : public Mg3ObjectDatabase {
public:
    Mg3PacketDatabase() = default;
    // The other's root proxies and version; no handlers until init.
    Mg3PacketDatabase(const Mg3PacketDatabase& other);
    Mg3PacketDatabase& operator=(const Mg3PacketDatabase&) = delete;
    ~Mg3PacketDatabase() override;

    // 2001 for a short signature, 2006 for a wrong one or an unsupported version; then
    // the elements to the stream's end.
    int32_t read(KernelStream& stream) override;
    // 2002 for a short signature.
    int32_t write(KernelStream& stream) override;
    // Type 0, every other field a wildcard, version 255.255.
    std::unique_ptr<Mg3ElementDescriptor> newDescriptor() override;
    std::unique_ptr<Mg3Packet> createPacket(const Mg3ElementDescriptor& descriptor) override;
    std::unique_ptr<Mg3ObjectReader> makeReader(Mg3DbObject& packet) override;
    std::unique_ptr<Mg3ObjectWriter> makeWriter(Mg3DbObject& packet) override;

    // A new handler list with the Metadata handler, then the raw handler.
    int32_t init();
    // Appended: earlier handlers serve first. Needs init.
    int32_t addHandler(std::unique_ptr<Mg3ElementHandler> handler);

    using Mg3ObjectDatabase::getUniqueObject;
    // The single match's object, loaded; null (status 0) for no match or several.
    int32_t getUniqueObject(const Mg3ElementDescriptor& key, const Mg3MatchPredicate& predicate,
                            Mg3DbObject*& object);
    // Every match's object in database order; the first failing load ends the query,
    // the objects before it stay in the list.
    int32_t findAllObjects(const Mg3ElementDescriptor& key, const Mg3MatchPredicate& predicate,
                           std::vector<Mg3DbObject*>& objects);
    // The elements without the signature.
    int32_t writeElements(KernelStream& stream) { return writeObjects(stream); }

    const Mg3FileVersion& version() const { return m_version; }
    void setVersion(const Mg3FileVersion& version) { m_version = version; }
    Mg3ElementHandlerList* handlers() const { return m_handlers.get(); }

private:
    Mg3FileVersion m_version;
    std::unique_ptr<Mg3ElementHandlerList> m_handlers;
};

}  // namespace Nimbrel
