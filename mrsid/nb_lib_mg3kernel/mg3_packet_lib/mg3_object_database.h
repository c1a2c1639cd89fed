#pragma once
// The elements of a generation 3 container as a forest of proxies. Reading a container
// makes one proxy per element without touching any payload; a proxy turns its payload
// into a packet on first use and keeps it. Writing walks the proxies and writes each as
// an element header, its payload and the patched payload length.

#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_payload_producer.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_packet.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Nimbrel {

class DBObjectProxy;
class Mg3ObjectDatabase;
class Mg3FileVersion;

// Produces the object of an element on demand.
class Mg3ObjectSource {
public:
    virtual ~Mg3ObjectSource() = default;
    virtual int32_t produce(const Mg3ElementDescriptor& descriptor,
                            std::unique_ptr<Mg3DbObject>& object) = 0;
};

// Writes an element's payload on demand.
class Mg3PayloadSource {
public:
    virtual ~Mg3PayloadSource() = default;
    virtual int32_t writeTo(KernelStream& stream) = 0;

    int64_t elementStart = 0;
    bool hasElementStart = false;
};

// The payload of a keyed element from a producer, behind a 32-bit length when the
// producer asks for one.
class Mg3KeyedPayloadSource : public Mg3PayloadSource {
public:
    Mg3KeyedPayloadSource(const Mg3PacketKey& key, Mg3PayloadProducer* producer, bool owns = false);
    ~Mg3KeyedPayloadSource() override;
    int32_t writeTo(KernelStream& destination) override;

protected:
    // The producer's writing into the destination.
    virtual int32_t produce(KernelStream& destination);

    Mg3PacketKey m_key;
    Mg3PayloadProducer* m_producer;
    bool m_ownsProducer;
};

// The same with an input stream (the old payload) handed to the producer.
class Mg3KeyedStreamPayloadSource : public Mg3KeyedPayloadSource {
public:
    Mg3KeyedStreamPayloadSource(const Mg3PacketKey& key, Mg3PayloadProducer* producer,
                                bool ownsProducer, KernelStream* input, bool ownsInput);
    Mg3KeyedStreamPayloadSource(const Mg3PacketKey& key, Mg3PayloadProducer* producer,
                                KernelStream* input, bool ownsInput = false);
    ~Mg3KeyedStreamPayloadSource() override;

protected:
    int32_t produce(KernelStream& destination) override;

private:
    KernelStream* m_input;
    bool m_ownsInput;
};

// How a proxy gets at its object.
class DBObjectProxyImp {
public:
    explicit DBObjectProxyImp(DBObjectProxy& owner) : m_owner(&owner) {}
    virtual ~DBObjectProxyImp() = default;

    virtual std::unique_ptr<DBObjectProxyImp> clone(DBObjectProxy& owner) const = 0;
    // A new object for the owner.
    virtual int32_t getObject(std::unique_ptr<Mg3DbObject>& object) = 0;
    // The object when it is in memory, else null.
    virtual Mg3DbObject* peekObject() { return nullptr; }
    virtual const char* kindName() const = 0;
    virtual int32_t writePayload(KernelStream& stream, int64_t elementStart) = 0;
    virtual std::string dump() const { return std::string(); }

    DBObjectProxy& owner() const { return *m_owner; }

private:
    DBObjectProxy* m_owner;
};

// The payload lies in a window of a stream (not owned); a length of -1 runs to its end.
class DBObjectProxyImpStream : public DBObjectProxyImp {
public:
    DBObjectProxyImpStream(DBObjectProxy& owner, KernelStream& stream, int64_t offset,
                           int64_t length);
    std::unique_ptr<DBObjectProxyImp> clone(DBObjectProxy& owner) const override;
    int32_t getObject(std::unique_ptr<Mg3DbObject>& object) override;
    const char* kindName() const override { return "DBObjectProxyImpStream"; }
    int32_t writePayload(KernelStream& stream, int64_t elementStart) override;
    std::string dump() const override;

    int64_t offset() const { return m_offset; }
    int64_t length() const { return m_length; }

private:
    KernelStream* m_stream;
    int64_t m_offset;
    int64_t m_length;
};

class DBObjectProxyImpObject : public DBObjectProxyImp {
public:
    DBObjectProxyImpObject(DBObjectProxy& owner, std::unique_ptr<Mg3DbObject> object);
    ~DBObjectProxyImpObject() override;
    std::unique_ptr<DBObjectProxyImp> clone(DBObjectProxy& owner) const override;
    // Not called: the object is always in memory.
    int32_t getObject(std::unique_ptr<Mg3DbObject>& object) override;
    Mg3DbObject* peekObject() override { return m_object.get(); }
    const char* kindName() const override { return "DBObjectProxyImpObject"; }
    int32_t writePayload(KernelStream& stream, int64_t elementStart) override;

private:
    std::unique_ptr<Mg3DbObject> m_object;
};

// Clones share the source; the last one to go releases it.
class DBObjectProxyImpIndirectObject : public DBObjectProxyImp {
public:
    DBObjectProxyImpIndirectObject(DBObjectProxy& owner, std::shared_ptr<Mg3ObjectSource> source);
    std::unique_ptr<DBObjectProxyImp> clone(DBObjectProxy& owner) const override;
    int32_t getObject(std::unique_ptr<Mg3DbObject>& object) override;
    const char* kindName() const override { return "DBObjectProxyImpIndirectObject"; }
    int32_t writePayload(KernelStream& stream, int64_t elementStart) override;

private:
    std::shared_ptr<Mg3ObjectSource> m_source;
};

// Clones share the source; the last one to go releases it.
class DBObjectProxyImpIndirectStream : public DBObjectProxyImp {
public:
    DBObjectProxyImpIndirectStream(DBObjectProxy& owner, std::shared_ptr<Mg3PayloadSource> source);
    std::unique_ptr<DBObjectProxyImp> clone(DBObjectProxy& owner) const override;
    int32_t getObject(std::unique_ptr<Mg3DbObject>& object) override;
    const char* kindName() const override { return "DBObjectProxyImpIndirectStream"; }
    int32_t writePayload(KernelStream& stream, int64_t elementStart) override;

private:
    std::shared_ptr<Mg3PayloadSource> m_source;
};

// One database entry. Its children are proxies it owns.
class DBObjectProxy : public Mg3ObjectTreeNode {
public:
    // The proxy keeps a full copy of the descriptor, sequence number included, so a
    // rewritten element keeps it.
    DBObjectProxy(Mg3ObjectDatabase& database, const Mg3ElementDescriptor& descriptor);
    ~DBObjectProxy() override;

    // Both objects in memory and their descriptors matching.
    virtual bool equals(DBObjectProxy& other);
    // The object, loaded once and kept; with children, the child proxies' objects are
    // loaded and linked under it. The object stays the proxy's.
    virtual int32_t getObject(Mg3DbObject*& object, bool withChildren);
    // Element header, payload, patched length.
    int32_t write(KernelStream& stream);
    std::string dump() const override;

    Mg3ObjectDatabase& database() const { return *m_database; }
    const Mg3ElementDescriptor& descriptor() const { return *m_descriptor; }
    DBObjectProxyImp& imp() const { return *m_imp; }
    void setImp(std::unique_ptr<DBObjectProxyImp> imp) { m_imp = std::move(imp); }

private:
    Mg3ObjectDatabase* m_database;
    std::unique_ptr<Mg3ElementDescriptor> m_descriptor;
    std::unique_ptr<DBObjectProxyImp> m_imp;
};

using Mg3MatchPredicate =
    std::function<bool(const Mg3ElementDescriptor& key, const Mg3ElementDescriptor& candidate)>;

// Collects the proxies whose descriptors the predicate accepts.
class Mg3MatchCollector : public Mg3TreeVisitor {
public:
    Mg3MatchCollector(const Mg3ElementDescriptor& key, Mg3MatchPredicate predicate)
        : m_key(key), m_predicate(std::move(predicate))
    {
    }
    int32_t visit(Mg3ObjectTreeNode& node) override;
    std::vector<DBObjectProxy*>& result() { return m_result; }

private:
    const Mg3ElementDescriptor& m_key;
    Mg3MatchPredicate m_predicate;
    std::vector<DBObjectProxy*> m_result;
};

class Mg3DumpCollector : public Mg3TreeVisitor {
public:
    int32_t visit(Mg3ObjectTreeNode& node) override;
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

class Mg3ObjectDatabase {
public:
    Mg3ObjectDatabase() = default;
    Mg3ObjectDatabase(const Mg3ObjectDatabase&) = delete;
    Mg3ObjectDatabase& operator=(const Mg3ObjectDatabase&) = delete;
    virtual ~Mg3ObjectDatabase();

    virtual bool equals(Mg3ObjectDatabase& other);
    virtual int32_t read(KernelStream& stream) { return readObjects(nullptr, stream, -1); }
    virtual int32_t write(KernelStream& stream) { return writeObjects(stream); }
    // A fresh descriptor to read an element header into.
    virtual std::unique_ptr<Mg3ElementDescriptor> newDescriptor() = 0;
    virtual std::unique_ptr<Mg3Packet> createPacket(const Mg3ElementDescriptor& descriptor) = 0;
    virtual std::unique_ptr<Mg3ObjectReader> makeReader(Mg3DbObject& packet) = 0;
    virtual std::unique_ptr<Mg3ObjectWriter> makeWriter(Mg3DbObject& packet) = 0;

    // Elements from the stream's position until remaining bytes were consumed, or with
    // -1 until the stream ends. The stream must outlive the proxies made. 2001 for a
    // header that cannot be read, or a payload length the stream cannot hold.
    int32_t readObjects(DBObjectProxy* parent, KernelStream& stream, int64_t remaining);
    int32_t writeObjects(KernelStream& stream);

    // Under the parent, or as a root; the proxy is the database's.
    DBObjectProxy* addObject(DBObjectProxy* parent, std::unique_ptr<DBObjectProxy> proxy);
    DBObjectProxy* addStream(DBObjectProxy* parent, const Mg3ElementDescriptor& descriptor,
                             KernelStream& stream, int64_t offset, int64_t length);
    DBObjectProxy* addIndirectStream(DBObjectProxy* parent, const Mg3ElementDescriptor& descriptor,
                                     std::unique_ptr<Mg3PayloadSource> source);
    DBObjectProxy* addIndirectObject(DBObjectProxy* parent, const Mg3ElementDescriptor& descriptor,
                                     std::unique_ptr<Mg3ObjectSource> source);
    DBObjectProxy* addPacket(DBObjectProxy* parent, std::unique_ptr<Mg3Packet> packet);
    // Copies of the other's root proxies, without their children.
    int32_t copyFrom(DBObjectProxy* parent, const Mg3ObjectDatabase& other);

    // Pre-order over every root's tree; a null predicate is the descriptor match.
    int32_t findAll(const Mg3ElementDescriptor& key, std::vector<DBObjectProxy*>& result,
                    const Mg3MatchPredicate& predicate = nullptr);
    // The proxy when exactly one matches, else null; 0 in every case.
    int32_t findUnique(const Mg3ElementDescriptor& key, DBObjectProxy*& proxy,
                       const Mg3MatchPredicate& predicate = nullptr);
    // The single match's object; untouched when there is none.
    int32_t getUniqueObject(const Mg3ElementDescriptor& key, Mg3DbObject*& object);
    // Unlinks the proxy without deleting it; false when it is not in the database.
    bool remove(DBObjectProxy* proxy);

    uint32_t countObjects() const;
    int32_t loadAll();
    std::string dump();

    const std::list<DBObjectProxy*>& roots() const { return m_roots; }

private:
    std::list<DBObjectProxy*> m_roots;
};

// The eight bytes in front of the elements: "msid" and a supported version. 2001 when
// fewer than eight bytes are there, 2006 for anything else.
int32_t readMg3FileHeader(Mg3FileVersion& version, KernelStream& stream);

}  // namespace Nimbrel
