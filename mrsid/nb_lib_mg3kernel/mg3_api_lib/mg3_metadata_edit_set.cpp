/*
 * Queues edits to metadata packets and later carries them out on a destination database. scan
 * lists the keys the source holds; the editing calls check a key against that list and against the
 * current keys, which show the set as it will stand once the queue has run, and then queue an
 * edit. commit applies the queue in order, and only then are kept and replaced payloads read, so
 * the source must still be readable at that point.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_metadata_edit_set.h"

#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_basic_packets.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_kernel_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_object_database.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <algorithm>

namespace Nimbrel {

namespace {

constexpr int32_t kUnknownEditKind = Mg3Status::kNoHandler;  // 2010

bool holds(const std::vector<Mg3PacketKey>& keys, const Mg3PacketKey& key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Deletes a stream made by newKernelMemoryStream unless it was handed on.
struct OwnedStream {
    KernelStream* stream = nullptr;
    ~OwnedStream() { deleteKernelStream(stream); }
    KernelStream* release()
    {
        KernelStream* taken = stream;
        stream = nullptr;
        return taken;
    }
};

}  // namespace

Mg3ElementDescriptor mg3MetadataDescriptor(const Mg3PacketKey& key)
{
    // The last two fields are fixed at 0, so the three parts of the key alone tell one metadata
    // descriptor from another.
    return Mg3ElementDescriptor(Mg3ElementType::kMetadata, key.subType, key.subSubType,
                                key.imageNumber, 0, 0);
}

Mg3StreamPayloadProducer::~Mg3StreamPayloadProducer()
{
    // The producer owns its stream, so a kept payload lives exactly as long as its producer.
    deleteKernelStream(m_stream);
}

int32_t Mg3StreamPayloadProducer::writeTo(const Mg3PacketKey&, KernelStream& destination)
{
    return m_stream ? copyKernelStream(destination, *m_stream) : Mg3Status::kWriteFailure;
}

Mg3MetadataEditSet::Mg3MetadataEditSet(Mg3Container* source) : m_source(source) {}

Mg3MetadataEditSet::~Mg3MetadataEditSet() = default;

int32_t Mg3MetadataEditSet::scan()
{
    if (m_source) {
        const Mg3ElementDescriptor pattern(Mg3ElementType::kMetadata, Mg3ElementDescriptor::kAnyValue,
                                           Mg3ElementDescriptor::kAnyValue,
                                           Mg3ElementDescriptor::kAnyValue, 255, 255);
        std::vector<DBObjectProxy*> found;
        if (const int32_t status = m_source->findAll(pattern, found))
            return status;
        for (const DBObjectProxy* proxy : found) {
            const Mg3ElementDescriptor& descriptor = proxy->descriptor();
            m_sourceKeys.push_back({descriptor.subType, descriptor.subSubType, descriptor.imageNumber});
        }
    }
    // Being in the source does not make a key current: until markAll or keep puts it there,
    // replace and remove turn it down.
    m_currentKeys.clear();
    return Mg3Status::kSuccess;
}

int32_t Mg3MetadataEditSet::markAll(bool current)
{
    for (const Mg3PacketKey& key : m_sourceKeys) {
        // With true the source's packets count as already present and no edit is queued. With
        // false each gets a keep edit, so that commit copies its payload; the first refusal stops
        // the loop with the earlier keys already queued.
        if (current) {
            m_currentKeys.push_back(key);
        } else if (const int32_t status = keep(key)) {
            return status;
        }
    }
    return Mg3Status::kSuccess;
}

bool Mg3MetadataEditSet::contains(const Mg3PacketKey& key) const
{
    return holds(m_currentKeys, key);
}

bool Mg3MetadataEditSet::containsSource(const Mg3PacketKey& key) const
{
    return holds(m_sourceKeys, key);
}

int32_t Mg3MetadataEditSet::add(const Mg3PacketKey& key, Mg3PayloadProducer* producer)
{
    // Only current keys are refused, so a key that was removed, or one in the source that was
    // never kept, can be added. The producer is just stored here and must still be valid at
    // commit.
    if (contains(key))
        return Mg3Status::kNoSuchKey;
    m_edits.push_back(std::make_unique<Mg3MetadataEdit>(Mg3MetadataEdit::kAdd, key, producer));
    m_currentKeys.push_back(key);
    return Mg3Status::kSuccess;
}

int32_t Mg3MetadataEditSet::keep(const Mg3PacketKey& key)
{
    // The key must be in the source, where commit reads the payload, and not yet current, or the
    // packet would be added twice.
    if (contains(key) || !containsSource(key))
        return Mg3Status::kNoSuchKey;
    m_edits.push_back(std::make_unique<Mg3MetadataEdit>(Mg3MetadataEdit::kKeep, key, nullptr));
    m_currentKeys.push_back(key);
    return Mg3Status::kSuccess;
}

int32_t Mg3MetadataEditSet::replace(const Mg3PacketKey& key, Mg3PayloadProducer* producer)
{
    // Both lists must hold the key, since commit reads the old payload from the source: a packet
    // that was only added cannot be replaced. The key stays current, so the list does not change.
    if (!contains(key) || !containsSource(key))
        return Mg3Status::kNoSuchKey;
    m_edits.push_back(std::make_unique<Mg3MetadataEdit>(Mg3MetadataEdit::kReplace, key, producer));
    return Mg3Status::kSuccess;
}

int32_t Mg3MetadataEditSet::remove(const Mg3PacketKey& key)
{
    const auto found = std::find(m_currentKeys.begin(), m_currentKeys.end(), key);
    if (found == m_currentKeys.end())
        return Mg3Status::kNoSuchKey;
    m_edits.push_back(std::make_unique<Mg3MetadataEdit>(Mg3MetadataEdit::kRemove, key, nullptr));
    // Frees the key for a later add. Since commit keeps the order, remove followed by add leaves
    // the new packet, and add followed by remove leaves none.
    m_currentKeys.erase(found);
    return Mg3Status::kSuccess;
}

int32_t Mg3MetadataEditSet::read(const Mg3PacketKey& key, KernelStream& destination)
{
    if (!m_source || !containsSource(key))
        return Mg3Status::kNoSuchKey;
    Mg3DbObject* object = nullptr;
    if (const int32_t status = m_source->findFirst(mg3MetadataDescriptor(key), object))
        return status;
    const auto* packet = dynamic_cast<const Mg3MetadataPacket*>(object);
    // Catches both a null object and one that is not a metadata packet.
    if (!packet)
        return Mg3Status::kNoSuchKey;
    const uint32_t length = packet->length();
    // An empty packet is a success with nothing written.
    if (length == 0)
        return Mg3Status::kSuccess;
    return destination.write(packet->data(), length) == length ? Mg3Status::kSuccess
                                                               : Mg3Status::kWriteFailure;
}

int32_t Mg3MetadataEditSet::copySourcePayload(const Mg3PacketKey& key, KernelStream*& copy)
{
    // The guard deletes the stream on each early return; copy is set only on success and then
    // belongs to the caller.
    OwnedStream scratch{newKernelMemoryStream()};
    if (!scratch.stream)
        return Mg3Status::kPositionFailure;
    if (const int32_t status = read(key, *scratch.stream))
        return status;
    // Reading the packet left the position behind the last byte written; whoever takes the copy
    // must start at the first.
    if (const int32_t status = scratch.stream->seek(0, kSeekFromStart))
        return status;
    copy = scratch.release();
    return Mg3Status::kSuccess;
}

int32_t Mg3MetadataEditSet::removeFromDestination(const Mg3PacketKey& key)
{
    DBObjectProxy* proxy = nullptr;
    if (const int32_t status = m_destination->findUnique(mg3MetadataDescriptor(key), proxy))
        return status;
    if (!proxy || !m_destination->remove(proxy))
        return Mg3Status::kNoSuchKey;
    // Deleted only once the database has let go of it; when remove fails, the proxy is left alone.
    delete proxy;
    return Mg3Status::kSuccess;
}

int32_t Mg3MetadataEditSet::apply(const Mg3MetadataEdit& edit)
{
    const Mg3ElementDescriptor descriptor = mg3MetadataDescriptor(edit.key);
    switch (edit.kind) {
    case Mg3MetadataEdit::kAdd:
        m_destination->addIndirectStream(
            nullptr, descriptor, std::make_unique<Mg3KeyedPayloadSource>(edit.key, edit.producer));
        return Mg3Status::kSuccess;
    case Mg3MetadataEdit::kKeep: {
        KernelStream* copy = nullptr;
        if (const int32_t status = copySourcePayload(edit.key, copy))
            return status;
        // The new producer takes over the copy, so the payload no longer depends on the source
        // once this edit is applied.
        m_destination->addIndirectStream(
            nullptr, descriptor,
            std::make_unique<Mg3KeyedPayloadSource>(edit.key, new Mg3StreamPayloadProducer(copy),
                                                    true));
        return Mg3Status::kSuccess;
    }
    case Mg3MetadataEdit::kReplace: {
        // The old payload is fetched before the removal, so a failed read leaves the destination
        // as it was. The status of the removal is dropped on purpose: a destination that does not
        // hold the packet still gets the new one, whose source receives the old payload beside the
        // producer.
        KernelStream* oldPayload = nullptr;
        if (const int32_t status = copySourcePayload(edit.key, oldPayload))
            return status;
        (void)removeFromDestination(edit.key);
        m_destination->addIndirectStream(nullptr, descriptor,
                                         std::make_unique<Mg3KeyedStreamPayloadSource>(
                                             edit.key, edit.producer, oldPayload, true));
        return Mg3Status::kSuccess;
    }
    case Mg3MetadataEdit::kRemove:
        return removeFromDestination(edit.key);
    default:
        return kUnknownEditKind;
    }
}

int32_t Mg3MetadataEditSet::commit(Mg3ObjectDatabase* destination)
{
    if (!destination)
        return Mg3Status::kNoSuchKey;
    // Kept in a member because apply and removeFromDestination work on it.
    m_destination = destination;
    while (!m_edits.empty()) {
        if (const int32_t status = apply(*m_edits.front()))
            return status;
        // An edit leaves the queue only after it succeeded. If the second of three fails, the
        // first stays applied and two remain queued, so another commit starts again with the
        // failed one.
        m_edits.pop_front();
    }
    return Mg3Status::kSuccess;
}

}  // namespace Nimbrel
