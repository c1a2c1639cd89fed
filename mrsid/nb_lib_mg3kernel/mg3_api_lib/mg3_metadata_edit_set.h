#pragma once
// The keyed Metadata elements of a container as a set to edit: which keys the source
// holds, the keys the result will hold, and the pending edits (add, keep, replace,
// remove) that a commit turns into elements of a destination database. The source is
// never changed.

#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_payload_producer.h"
#include "mrsid/nb_lib_mg3kernel/mg3_element_descriptor.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace Nimbrel {

class Mg3Container;
class Mg3ObjectDatabase;

// Type 2 with the key's fields, sequence number 0, no version, no header offset.
Mg3ElementDescriptor mg3MetadataDescriptor(const Mg3PacketKey& key);

class Mg3MetadataEdit {
public:
    enum Kind : int32_t { kAdd = 1, kKeep = 2, kReplace = 3, kRemove = 4 };

    Mg3MetadataEdit(int32_t kind, const Mg3PacketKey& key, Mg3PayloadProducer* producer)
        : kind(kind), key(key), producer(producer)
    {
    }
    virtual ~Mg3MetadataEdit() = default;

    int32_t kind;
    Mg3PacketKey key;
    // Adds and replaces only; not owned.
    Mg3PayloadProducer* producer;
};

// Writes a stream it owns, whatever the key.
class Mg3StreamPayloadProducer : public Mg3PayloadProducer {
public:
    explicit Mg3StreamPayloadProducer(KernelStream* stream) : m_stream(stream) {}
    ~Mg3StreamPayloadProducer() override;
    // From the stream's position to its end; 1 when the destination took less.
    int32_t writeTo(const Mg3PacketKey& key, KernelStream& destination) override;
    using Mg3PayloadProducer::writeTo;

private:
    KernelStream* m_stream;
};

class Mg3MetadataEditSet {
public:
    // The source is not owned and must outlive the set.
    explicit Mg3MetadataEditSet(Mg3Container* source);
    Mg3MetadataEditSet(const Mg3MetadataEditSet&) = delete;
    Mg3MetadataEditSet& operator=(const Mg3MetadataEditSet&) = delete;
    virtual ~Mg3MetadataEditSet();

    // The source's Metadata keys in database order, repeats kept; no current keys yet.
    int32_t scan();
    // Every source key made current (true), or scheduled to be kept (false).
    int32_t markAll(bool current);
    bool contains(const Mg3PacketKey& key) const;
    bool containsSource(const Mg3PacketKey& key) const;

    // 2009 where the key's state forbids the edit; a refused edit changes nothing. The
    // producers are not owned and must live until the destination has been written.
    int32_t add(const Mg3PacketKey& key, Mg3PayloadProducer* producer);
    int32_t keep(const Mg3PacketKey& key);
    int32_t replace(const Mg3PacketKey& key, Mg3PayloadProducer* producer);
    int32_t remove(const Mg3PacketKey& key);

    // The source element's payload in one write: 2009 unless exactly one element has
    // the key, 2002 when the destination takes less than all of it.
    int32_t read(const Mg3PacketKey& key, KernelStream& destination);

    // The pending edits in the order they were scheduled; each is dropped once applied.
    // The first failure ends the commit with its status and leaves the rest pending;
    // 2009 for a null destination.
    int32_t commit(Mg3ObjectDatabase* destination);

    const std::vector<Mg3PacketKey>& sourceKeys() const { return m_sourceKeys; }
    const std::vector<Mg3PacketKey>& currentKeys() const { return m_currentKeys; }
    std::size_t pendingEdits() const { return m_edits.size(); }

private:
    int32_t apply(const Mg3MetadataEdit& edit);
    // A memory copy of the source payload at its start, or a status.
    int32_t copySourcePayload(const Mg3PacketKey& key, KernelStream*& copy);
    int32_t removeFromDestination(const Mg3PacketKey& key);

    std::list<std::unique_ptr<Mg3MetadataEdit>> m_edits;
    Mg3Container* m_source;
    Mg3ObjectDatabase* m_destination = nullptr;
    std::vector<Mg3PacketKey> m_sourceKeys;
    std::vector<Mg3PacketKey> m_currentKeys;
};

}  // namespace Nimbrel
