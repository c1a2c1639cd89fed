/*
 * Reads and writes a database as a version header followed by its elements, and answers queries
 * with loaded objects. The element walk itself is in the base class; this class supplies the
 * factories that turn a descriptor or packet into a packet, reader or writer by asking the handler
 * list. That list exists only after init, so init has to run before handlers are added or payloads
 * are turned into packets. Queries first find proxies and then load the object behind each one.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet_database.h"

#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_basic_packets.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

namespace Nimbrel {

Mg3PacketDatabase::Mg3PacketDatabase(const Mg3PacketDatabase& other)
{
    // The handler list is not copied: until init runs on the copy, its three factories return null
    // and addHandler fails with kNoHandler.
    copyFrom(nullptr, other);
    m_version = other.m_version;
}

Mg3PacketDatabase::~Mg3PacketDatabase() = default;

int32_t Mg3PacketDatabase::read(KernelStream& stream)
{
    if (const int32_t status = readMg3FileHeader(m_version, stream))
        return status;
    return readObjects(nullptr, stream, -1);
}

int32_t Mg3PacketDatabase::write(KernelStream& stream)
{
    if (const int32_t status = m_version.write(stream))
        return status;
    return writeObjects(stream);
}

std::unique_ptr<Mg3ElementDescriptor> Mg3PacketDatabase::newDescriptor()
{
    return std::make_unique<Mg3ElementDescriptor>(
        Mg3ElementType::kRaw, Mg3ElementDescriptor::kAnyValue, Mg3ElementDescriptor::kAnyValue,
        Mg3ElementDescriptor::kAnyValue, 255, 255);
}

std::unique_ptr<Mg3Packet> Mg3PacketDatabase::createPacket(const Mg3ElementDescriptor& descriptor)
{
    return m_handlers ? m_handlers->createPacket(descriptor) : nullptr;
}

std::unique_ptr<Mg3ObjectReader> Mg3PacketDatabase::makeReader(Mg3DbObject& packet)
{
    return m_handlers ? m_handlers->makeReader(packet) : nullptr;
}

std::unique_ptr<Mg3ObjectWriter> Mg3PacketDatabase::makeWriter(Mg3DbObject& packet)
{
    return m_handlers ? m_handlers->makeWriter(packet) : nullptr;
}

int32_t Mg3PacketDatabase::init()
{
    // Calling init again destroys the old list with each handler added to it, so further handlers
    // must be added afterwards and pointers from handlers() fetched anew.
    m_handlers = std::make_unique<Mg3ElementHandlerList>();
    if (const int32_t status = addHandler(std::make_unique<Mg3MetadataHandler>()))
        return status;
    return addHandler(std::make_unique<Mg3RawHandler>());
}

int32_t Mg3PacketDatabase::addHandler(std::unique_ptr<Mg3ElementHandler> handler)
{
    if (!m_handlers)
        return Mg3Status::kNoHandler;
    return m_handlers->add(std::move(handler));
}

int32_t Mg3PacketDatabase::getUniqueObject(const Mg3ElementDescriptor& key,
                                           const Mg3MatchPredicate& predicate,
                                           Mg3DbObject*& object)
{
    object = nullptr;
    DBObjectProxy* proxy = nullptr;
    if (const int32_t status = findUnique(key, proxy, predicate))
        return status;
    // Success with a null object is a normal outcome, so callers must test the pointer as well as
    // the status.
    if (!proxy)
        return Mg3Status::kSuccess;
    Mg3DbObject* loaded = nullptr;
    if (const int32_t status = proxy->getObject(loaded, false))
        return status;
    object = loaded;
    return Mg3Status::kSuccess;
}

int32_t Mg3PacketDatabase::findAllObjects(const Mg3ElementDescriptor& key,
                                          const Mg3MatchPredicate& predicate,
                                          std::vector<Mg3DbObject*>& objects)
{
    std::vector<DBObjectProxy*> proxies;
    if (const int32_t status = findAll(key, proxies, predicate))
        return status;
    for (DBObjectProxy* proxy : proxies) {
        Mg3DbObject* object = nullptr;
        if (const int32_t status = proxy->getObject(object, false))
            return status;
        // Results are appended without clearing the vector. If the second of three loads fails,
        // the caller gets that status and one new object.
        objects.push_back(object);
    }
    return Mg3Status::kSuccess;
}

}  // namespace Nimbrel
