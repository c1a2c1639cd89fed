/*
 * Keeps a container's elements as a tree of proxies, where a proxy pairs an element descriptor
 * with an imp that knows how to get the payload: from a window of a stream, an object in memory,
 * or a source that produces it on demand. Reading walks the element headers and skips the
 * payloads; a payload is parsed when getObject first asks for it, and the proxy then swaps its imp
 * for one that holds the object. Writing emits the header, lets the imp write the payload and
 * patches the length afterwards. The database owns its root proxies but borrows the streams, which
 * must outlive the proxies that refer to them.
 */
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_object_database.h"

#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_file_version.h"
#include "mrsid/nb_lib_mg3kernel/mg3_big_endian.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_basic_packets.h"
#include "mrsid/nb_lib_mg3kernel/mg3_packet_lib/mg3_kernel_streams.h"
#include "mrsid/nb_lib_mg3kernel/mg3_support_lib/mg3_types.h"

#include <algorithm>
#include <cstring>

namespace Nimbrel {

namespace {

// Owns a stream made by newKernelMemoryStream for one call.
struct ScratchStream {
    // Null when the memory stream cannot be had, so users test it before use; the destructor copes
    // with null.
    KernelStream* stream = newKernelMemoryStream();
    ~ScratchStream() { deleteKernelStream(stream); }
};

// Whether a stream read until its end has been consumed; failing to tell counts as not,
// so the next header read reports the failure.
bool atEnd(KernelStream& stream)
{
    const int64_t position = stream.tell();
    if (position < 0 || stream.seek(0, kSeekFromEnd) != 0)
        return false;
    const int64_t end = stream.tell();
    // The caller goes on to read a header from here, so being left at the end would lose the rest
    // of the stream.
    if (stream.seek(position, kSeekFromStart) != 0)
        return false;
    return end >= 0 && position == end;
}

bool defaultMatch(const Mg3ElementDescriptor& key, const Mg3ElementDescriptor& candidate)
{
    return key.matches(candidate);
}

}  // namespace

Mg3KeyedPayloadSource::Mg3KeyedPayloadSource(const Mg3PacketKey& key, Mg3PayloadProducer* producer,
                                             bool owns)
    : m_key(key), m_producer(producer), m_ownsProducer(owns)
{
}

Mg3KeyedPayloadSource::~Mg3KeyedPayloadSource()
{
    if (m_ownsProducer)
        delete m_producer;
}

int32_t Mg3KeyedPayloadSource::produce(KernelStream& destination)
{
    return m_producer->writeTo(m_key, destination);
}

// A length prefix has to precede bytes whose count is not yet known, so the payload is produced
// into a scratch stream first, measured, and then copied behind the prefix. A payload of 300 bytes
// puts 304 into the destination. Without a prefix the producer writes straight to the destination.
int32_t Mg3KeyedPayloadSource::writeTo(KernelStream& destination)
{
    if (!m_producer)
        return Mg3Status::kWriteFailure;
    if (!m_producer->needsLengthPrefix())
        return produce(destination);
    ScratchStream scratch;
    if (!scratch.stream)
        return Mg3Status::kWriteFailure;
    if (const int32_t status = produce(*scratch.stream))
        return status;
    // The scratch stream started out empty, so its position after producing is the payload's
    // length. Anything above UINT32_MAX would not fit the prefix and is refused before the
    // destination is touched.
    const int64_t length = scratch.stream->tell();
    if (length < 0 || length > int64_t(UINT32_MAX))
        return Mg3Status::kWriteFailure;
    if (scratch.stream->seek(0, kSeekFromStart) != 0 ||
        !mg3Write(destination, uint32_t(length)))
        return Mg3Status::kWriteFailure;
    // Copies from the scratch stream's position, which the seek above has set back to 0.
    return copyKernelStream(destination, *scratch.stream);
}

Mg3KeyedStreamPayloadSource::Mg3KeyedStreamPayloadSource(const Mg3PacketKey& key,
                                                         Mg3PayloadProducer* producer,
                                                         bool ownsProducer, KernelStream* input,
                                                         bool ownsInput)
    : Mg3KeyedPayloadSource(key, producer, ownsProducer), m_input(input), m_ownsInput(ownsInput)
{
}

// For a producer that belongs to someone else: the false passed on keeps the base destructor from
// deleting it.
Mg3KeyedStreamPayloadSource::Mg3KeyedStreamPayloadSource(const Mg3PacketKey& key,
                                                         Mg3PayloadProducer* producer,
                                                         KernelStream* input, bool ownsInput)
    : Mg3KeyedStreamPayloadSource(key, producer, false, input, ownsInput)
{
}

Mg3KeyedStreamPayloadSource::~Mg3KeyedStreamPayloadSource()
{
    // Runs before the base destructor, so the input is closed and deleted while an owned producer
    // still exists.
    if (m_ownsInput)
        deleteKernelStream(m_input);
}

int32_t Mg3KeyedStreamPayloadSource::produce(KernelStream& destination)
{
    // Without an input stream this source behaves like its base and calls the producer's form that
    // takes none.
    if (!m_input)
        return Mg3KeyedPayloadSource::produce(destination);
    return m_producer->writeTo(m_key, *m_input, destination);
}

// Records a window of a borrowed stream and reads nothing. A length of -1 means that the payload
// reaches to the end of the stream.
DBObjectProxyImpStream::DBObjectProxyImpStream(DBObjectProxy& owner, KernelStream& stream,
                                               int64_t offset, int64_t length)
    : DBObjectProxyImp(owner), m_stream(&stream), m_offset(offset), m_length(length)
{
}

std::unique_ptr<DBObjectProxyImp> DBObjectProxyImpStream::clone(DBObjectProxy& owner) const
{
    // The copy refers to the same stream and window, so the stream has to outlive both proxies.
    return std::make_unique<DBObjectProxyImpStream>(owner, *m_stream, m_offset, m_length);
}

// Parses the payload into a new packet and, for a packet with children, adds proxies for them
// below the owner. The packet and its reader are made before the stream is touched, so an element
// type without a handler fails with the position unchanged. The result is handed over once
// everything has succeeded, the return to the old position included.
int32_t DBObjectProxyImpStream::getObject(std::unique_ptr<Mg3DbObject>& object)
{
    Mg3ObjectDatabase& database = owner().database();
    std::unique_ptr<Mg3Packet> packet = database.createPacket(owner().descriptor());
    if (!packet)
        return Mg3Status::kNoHandler;
    std::unique_ptr<Mg3ObjectReader> reader = database.makeReader(*packet);
    if (!reader)
        return Mg3Status::kNoHandler;
    const int64_t saved = m_stream->tell();
    if (saved < 0)
        return Mg3Status::kPositionFailure;
    int32_t status = m_stream->seek(m_offset, kSeekFromStart);
    if (status == 0)
        status = reader->read(*m_stream, m_length);
    if (status == 0 && packet->hasChildPackets()) {
        // The reader has consumed the packet's own fields, and what is left of the window holds
        // the children. With offset 100, length 50 and the reader stopped at 112, 38 bytes remain.
        // A length of -1 gives 100 - 1 - 112 = -13, and readObjects takes a negative count as
        // reading to the end of the stream.
        const int64_t position = m_stream->tell();
        status = position < 0 ? Mg3Status::kReadFailure
                              : database.readObjects(&owner(), *m_stream,
                                                     m_offset + m_length - position);
    }
    // Back where the caller was, also after a failure.
    const int32_t restored = m_stream->seek(saved, kSeekFromStart);
    if (status)
        return status;
    if (restored)
        return restored;
    object = std::move(packet);
    return Mg3Status::kSuccess;
}

// Copies the payload bytes unparsed, so an element that was not loaded is rewritten byte for byte,
// together with any child elements inside its window.
int32_t DBObjectProxyImpStream::writePayload(KernelStream& stream, int64_t)
{
    const int64_t saved = m_stream->tell();
    if (saved < 0)
        return Mg3Status::kPositionFailure;
    if (const int32_t status = m_stream->seek(m_offset, kSeekFromStart))
        return status;
    // An open-ended window asks for the largest signed count, and the copy stops when the source
    // ends.
    const uint64_t count = m_length == -1 ? uint64_t(INT64_MAX) : uint64_t(m_length);
    const int32_t copied = copyKernelStreamRange(stream, *m_stream, count);
    const int32_t restored = m_stream->seek(saved, kSeekFromStart);
    return copied ? copied : restored;
}

std::string DBObjectProxyImpStream::dump() const
{
    return mg3DumpLine("Stream", "...") + mg3DumpLine("Offset", m_offset) +
           mg3DumpLine("Length", m_length);
}

DBObjectProxyImpObject::DBObjectProxyImpObject(DBObjectProxy& owner,
                                               std::unique_ptr<Mg3DbObject> object)
    : DBObjectProxyImp(owner), m_object(std::move(object))
{
}

DBObjectProxyImpObject::~DBObjectProxyImpObject() = default;

std::unique_ptr<DBObjectProxyImp> DBObjectProxyImpObject::clone(DBObjectProxy& owner) const
{
    // Unlike the stream imps, this one makes a deep copy: the new proxy gets an object of its own.
    return std::make_unique<DBObjectProxyImpObject>(owner, m_object->clone());
}

int32_t DBObjectProxyImpObject::getObject(std::unique_ptr<Mg3DbObject>& object)
{
    object = m_object->clone();
    return Mg3Status::kSuccess;
}

// Writes the packet's own fields and then its children. The children are taken from the owner
// proxy, not from the object, because there each one has a descriptor and writes a complete
// element with its own header. They fall inside this element's payload, so its patched length
// covers them.
int32_t DBObjectProxyImpObject::writePayload(KernelStream& stream, int64_t)
{
    std::unique_ptr<Mg3ObjectWriter> writer = owner().database().makeWriter(*m_object);
    if (!writer)
        return Mg3Status::kNoHandler;
    if (const int32_t status = writer->write(stream))
        return status;
    if (m_object->hasChildPackets()) {
        for (Mg3ObjectTreeNode* child : owner().children())
            if (const int32_t status = static_cast<DBObjectProxy*>(child)->write(stream))
                return status;
    }
    return Mg3Status::kSuccess;
}

DBObjectProxyImpIndirectObject::DBObjectProxyImpIndirectObject(
    DBObjectProxy& owner, std::shared_ptr<Mg3ObjectSource> source)
    : DBObjectProxyImp(owner), m_source(std::move(source))
{
}

// The clone shares the source with the original, so the source must be able to produce more than
// once.
std::unique_ptr<DBObjectProxyImp> DBObjectProxyImpIndirectObject::clone(DBObjectProxy& owner) const
{
    return std::make_unique<DBObjectProxyImpIndirectObject>(owner, m_source);
}

int32_t DBObjectProxyImpIndirectObject::getObject(std::unique_ptr<Mg3DbObject>& object)
{
    object.reset();
    return m_source->produce(owner().descriptor(), object);
}

int32_t DBObjectProxyImpIndirectObject::writePayload(KernelStream& stream, int64_t)
{
    std::unique_ptr<Mg3DbObject> object;
    if (const int32_t status = m_source->produce(owner().descriptor(), object))
        return status;
    // A source that reports success but gives no object is treated as an element that cannot be
    // written.
    if (!object)
        return Mg3Status::kNoHandler;
    std::unique_ptr<Mg3ObjectWriter> writer = owner().database().makeWriter(*object);
    if (!writer)
        return Mg3Status::kNoHandler;
    return writer->write(stream);
}

DBObjectProxyImpIndirectStream::DBObjectProxyImpIndirectStream(
    DBObjectProxy& owner, std::shared_ptr<Mg3PayloadSource> source)
    : DBObjectProxyImp(owner), m_source(std::move(source))
{
}

std::unique_ptr<DBObjectProxyImp> DBObjectProxyImpIndirectStream::clone(DBObjectProxy& owner) const
{
    return std::make_unique<DBObjectProxyImpIndirectStream>(owner, m_source);
}

// Lets the source write its payload into memory and parses it back with the ordinary reader, so
// produced elements come out as the same packet types as stored ones. The scratch stream is gone
// on return.
int32_t DBObjectProxyImpIndirectStream::getObject(std::unique_ptr<Mg3DbObject>& object)
{
    ScratchStream scratch;
    if (!scratch.stream)
        return Mg3Status::kPositionFailure;
    if (const int32_t status = m_source->writeTo(*scratch.stream))
        return status;
    const int64_t length = scratch.stream->tell();
    if (length < 0 || scratch.stream->seek(0, kSeekFromStart) != 0)
        return Mg3Status::kWriteFailure;
    Mg3ObjectDatabase& database = owner().database();
    std::unique_ptr<Mg3Packet> packet = database.createPacket(owner().descriptor());
    if (!packet)
        return Mg3Status::kNoHandler;
    std::unique_ptr<Mg3ObjectReader> reader = database.makeReader(*packet);
    if (!reader)
        return Mg3Status::kNoHandler;
    if (const int32_t status = reader->read(*scratch.stream, length))
        return status;
    // Nothing read from the scratch stream may refer to it once it is gone.
    if (auto* image = dynamic_cast<Mg3Mg2ImagePacket*>(packet.get()))
        image->setSourceStream(nullptr);
    object = std::move(packet);
    return Mg3Status::kSuccess;
}

int32_t DBObjectProxyImpIndirectStream::writePayload(KernelStream& stream, int64_t elementStart)
{
    // Tells the source where the element's header begins in the destination. Clones share the
    // source, so the value is set anew before every write and does not linger from another proxy's
    // element.
    m_source->elementStart = elementStart;
    m_source->hasElementStart = true;
    return m_source->writeTo(stream);
}

DBObjectProxy::DBObjectProxy(Mg3ObjectDatabase& database, const Mg3ElementDescriptor& descriptor)
    : m_database(&database), m_descriptor(std::make_unique<Mg3ElementDescriptor>(descriptor))
{
}

DBObjectProxy::~DBObjectProxy()
{
    // The held imp goes while the base class part is still whole, since the base destructor runs
    // after this body.
    m_descriptor.reset();
    m_imp.reset();
}

// Compares the descriptors of objects already in memory and loads nothing. A proxy without a
// loaded object equals no other, not even itself, so both sides need loading first.
bool DBObjectProxy::equals(DBObjectProxy& other)
{
    Mg3DbObject* mine = m_imp ? m_imp->peekObject() : nullptr;
    Mg3DbObject* theirs = other.m_imp ? other.m_imp->peekObject() : nullptr;
    return mine && theirs && mine->sameDescriptor(*theirs);
}

// Gives a pointer to an object the proxy keeps, not one the caller may delete; it stays valid as
// long as the proxy holds that object. The first call loads the object and later calls return the
// same one. With withChildren set, the child objects are loaded too, at every depth, and linked
// below it.
int32_t DBObjectProxy::getObject(Mg3DbObject*& object, bool withChildren)
{
    object = m_imp->peekObject();
    if (!object) {
        std::unique_ptr<Mg3DbObject> loaded;
        if (const int32_t status = m_imp->getObject(loaded))
            return status;
        if (!loaded)
            return Mg3Status::kNoHandler;
        object = loaded.get();
        // Replaces the stream or source imp for good: from here on the element is written by its
        // packet writer instead of being copied or produced. Moving the unique_ptr does not move
        // the object, so the pointer taken above stays valid.
        m_imp = std::make_unique<DBObjectProxyImpObject>(*this, std::move(loaded));
    }
    if (!withChildren)
        return Mg3Status::kSuccess;
    // Has to follow the loading above, because loading a stream element is what adds its child
    // proxies.
    for (Mg3ObjectTreeNode* node : children()) {
        Mg3DbObject* child = nullptr;
        if (const int32_t status = static_cast<DBObjectProxy*>(node)->getObject(child, true))
            return status;
        // A child linked by an earlier call already has this parent and is not added twice.
        if (child->parent() != object)
            object->addChild(child);
        // Each child object stays its own proxy's.
        object->setOwnsChildren(false);
    }
    return Mg3Status::kSuccess;
}

// The payload's length is not known until it has been written, so the header goes out first with
// its length field noted, and the field is patched at the end. With the header at 100, the payload
// from 112 and the end at 162, the patched length is 50. The stream therefore has to allow going
// back.
int32_t DBObjectProxy::write(KernelStream& stream)
{
    const int64_t start = stream.tell();
    if (start < 0)
        return Mg3Status::kWriteFailure;
    int64_t lengthPosition = 0;
    if (const int32_t status = m_descriptor->write(stream, lengthPosition))
        return status;
    const int64_t payloadStart = stream.tell();
    if (payloadStart < 0)
        return Mg3Status::kWriteFailure;
    if (const int32_t status = m_imp->writePayload(stream, start))
        return status;
    const int64_t end = stream.tell();
    if (end < 0)
        return Mg3Status::kWriteFailure;
    return m_descriptor->patchLength(stream, lengthPosition, end - payloadStart);
}

std::string DBObjectProxy::dump() const
{
    return Mg3ObjectTreeNode::dump() + mg3DumpText("Imp data:") + (m_imp ? m_imp->dump() : "");
}

int32_t Mg3MatchCollector::visit(Mg3ObjectTreeNode& node)
{
    if (auto* proxy = dynamic_cast<DBObjectProxy*>(&node)) {
        const bool match = m_predicate ? m_predicate(m_key, proxy->descriptor())
                                       : defaultMatch(m_key, proxy->descriptor());
        if (match)
            m_result.push_back(proxy);
    }
    return 0;
}

int32_t Mg3DumpCollector::visit(Mg3ObjectTreeNode& node)
{
    m_text += node.dump();
    m_text += mg3DumpText("");
    return 0;
}

Mg3ObjectDatabase::~Mg3ObjectDatabase()
{
    while (!m_roots.empty()) {
        // Taken off the list before it is deleted, so the list does not hold a dangling pointer
        // while the destructor runs.
        DBObjectProxy* root = m_roots.front();
        m_roots.pop_front();
        delete root;
    }
}

bool Mg3ObjectDatabase::equals(Mg3ObjectDatabase& other)
{
    // Equal sizes also keep the second iterator from running past its end in the loop below. Roots
    // are compared pairwise in order, so the same elements in another order are not equal.
    if (m_roots.size() != other.m_roots.size())
        return false;
    auto theirs = other.m_roots.begin();
    for (DBObjectProxy* mine : m_roots)
        if (!mine->equals(**theirs++))
            return false;
    return true;
}

// Reads consecutive element headers from the stream's position, adds a proxy for each below the
// parent, or as a root when the parent is null, and jumps over the payload. A negative remaining
// reads to the end of the stream; otherwise it is the size of the window in bytes. Proxies added
// before a failure stay in the tree.
int32_t Mg3ObjectDatabase::readObjects(DBObjectProxy* parent, KernelStream& stream,
                                       int64_t remaining)
{
    // Fixed on entry, because remaining can turn negative later: an element of 12 bytes in a
    // window of 10 leaves -2, which must end the loop, not switch it to reading until the end.
    const bool untilEnd = remaining < 0;
    for (;;) {
        // A window is done once it is used up, even when an element ran past it.
        if (untilEnd ? atEnd(stream) : remaining <= 0)
            return Mg3Status::kSuccess;
        const int64_t start = stream.tell();
        if (start < 0)
            return Mg3Status::kReadFailure;
        std::unique_ptr<Mg3ElementDescriptor> descriptor = newDescriptor();
        int64_t length = 0;
        if (const int32_t status = descriptor->read(stream, length))
            return status;
        const int64_t payloadStart = stream.tell();
        if (payloadStart < 0)
            return Mg3Status::kReadFailure;
        // A length from the file is trusted no further than the stream reaches: beyond
        // it, or negative (which would walk back and round forever), the file is damaged.
        if (length != -1) {
            const int64_t left = mg3BytesLeft(stream);
            if (length < 0 || left < 0 || length > left)
                return Mg3Status::kReadFailure;
        }
        // The imp refers back to its proxy, so the proxy is created first; held by pointer, it
        // keeps its address when it moves into the tree.
        auto proxy = std::make_unique<DBObjectProxy>(*this, *descriptor);
        proxy->setImp(std::make_unique<DBObjectProxyImpStream>(*proxy, stream, payloadStart, length));
        addObject(parent, std::move(proxy));
        // Loading is left for later, so the stream is moved past the payload to the next header.
        // An open-ended element takes up the rest of the stream, and nothing can follow it.
        const int32_t sought = length == -1 ? stream.seek(0, kSeekFromEnd)
                                            : stream.seek(length, kSeekFromCurrent);
        if (sought != 0)
            return Mg3Status::kReadFailure;
        if (!untilEnd) {
            const int64_t now = stream.tell();
            if (now < 0)
                return Mg3Status::kReadFailure;
            // Counts the header as well as the payload: in a window of 60 bytes, a 12-byte header
            // and 20 bytes of payload leave 28.
            remaining -= now - start;
        }
    }
}

int32_t Mg3ObjectDatabase::writeObjects(KernelStream& stream)
{
    for (DBObjectProxy* root : m_roots)
        if (const int32_t status = root->write(stream))
            return status;
    return Mg3Status::kSuccess;
}

DBObjectProxy* Mg3ObjectDatabase::addObject(DBObjectProxy* parent,
                                            std::unique_ptr<DBObjectProxy> proxy)
{
    // The tree takes over ownership here. The pointer handed back is borrowed and serves as a
    // parent for further calls.
    DBObjectProxy* added = proxy.release();
    if (parent)
        parent->addChild(added);
    else
        m_roots.push_back(added);
    return added;
}

// Nothing is read here; the offset and length are taken as given, and the position of the stream
// does not change.
DBObjectProxy* Mg3ObjectDatabase::addStream(DBObjectProxy* parent,
                                            const Mg3ElementDescriptor& descriptor,
                                            KernelStream& stream, int64_t offset, int64_t length)
{
    auto proxy = std::make_unique<DBObjectProxy>(*this, descriptor);
    proxy->setImp(std::make_unique<DBObjectProxyImpStream>(*proxy, stream, offset, length));
    return addObject(parent, std::move(proxy));
}

DBObjectProxy* Mg3ObjectDatabase::addIndirectStream(DBObjectProxy* parent,
                                                    const Mg3ElementDescriptor& descriptor,
                                                    std::unique_ptr<Mg3PayloadSource> source)
{
    auto proxy = std::make_unique<DBObjectProxy>(*this, descriptor);
    // The source becomes shared because cloning the imp for another database makes both proxies
    // use the same one.
    proxy->setImp(std::make_unique<DBObjectProxyImpIndirectStream>(
        *proxy, std::shared_ptr<Mg3PayloadSource>(std::move(source))));
    return addObject(parent, std::move(proxy));
}

DBObjectProxy* Mg3ObjectDatabase::addIndirectObject(DBObjectProxy* parent,
                                                    const Mg3ElementDescriptor& descriptor,
                                                    std::unique_ptr<Mg3ObjectSource> source)
{
    auto proxy = std::make_unique<DBObjectProxy>(*this, descriptor);
    proxy->setImp(std::make_unique<DBObjectProxyImpIndirectObject>(
        *proxy, std::shared_ptr<Mg3ObjectSource>(std::move(source))));
    return addObject(parent, std::move(proxy));
}

// Takes a packet built in memory together with its child packets and mirrors that tree in proxies,
// one for each packet, by calling itself for the children. The pointer to the packet is noted
// before the move, since the unique_ptr is empty afterwards.
DBObjectProxy* Mg3ObjectDatabase::addPacket(DBObjectProxy* parent, std::unique_ptr<Mg3Packet> packet)
{
    auto proxy = std::make_unique<DBObjectProxy>(*this, packet->descriptor());
    Mg3Packet* held = packet.get();
    const bool hasChildren = held->hasChildPackets();
    proxy->setImp(std::make_unique<DBObjectProxyImpObject>(*proxy, std::move(packet)));
    DBObjectProxy* added = addObject(parent, std::move(proxy));
    if (hasChildren) {
        // Each child packet goes to a proxy of its own, which then owns it.
        held->setOwnsChildren(false);
        // The loop runs over a copy of the list, so it does not depend on what happens to the
        // packet's own list while the children change owners.
        const std::list<Mg3ObjectTreeNode*> children = held->children();
        for (Mg3ObjectTreeNode* child : children)
            if (auto* childPacket = dynamic_cast<Mg3Packet*>(child))
                addPacket(added, std::unique_ptr<Mg3Packet>(childPacket));
    }
    return added;
}

int32_t Mg3ObjectDatabase::copyFrom(DBObjectProxy* parent, const Mg3ObjectDatabase& other)
{
    for (const DBObjectProxy* root : other.m_roots) {
        auto proxy = std::make_unique<DBObjectProxy>(*this, root->descriptor());
        // The imp is cloned with the new proxy as its owner, so later loading uses this database's
        // handlers. Elements backed by a stream go on reading the stream of the other database.
        proxy->setImp(root->imp().clone(*proxy));
        addObject(parent, std::move(proxy));
    }
    return Mg3Status::kSuccess;
}

// Searches the proxies that exist now and loads nothing, so children of an element that was not
// yet loaded are not found. Matches are appended to what the result already holds, and a failing
// visit leaves the result unchanged.
int32_t Mg3ObjectDatabase::findAll(const Mg3ElementDescriptor& key,
                                   std::vector<DBObjectProxy*>& result,
                                   const Mg3MatchPredicate& predicate)
{
    Mg3MatchCollector collector(key, predicate);
    for (DBObjectProxy* root : m_roots)
        if (const int32_t status = root->visit(collector))
            return status;
    result.insert(result.end(), collector.result().begin(), collector.result().end());
    return Mg3Status::kSuccess;
}

int32_t Mg3ObjectDatabase::findUnique(const Mg3ElementDescriptor& key, DBObjectProxy*& proxy,
                                      const Mg3MatchPredicate& predicate)
{
    proxy = nullptr;
    std::vector<DBObjectProxy*> found;
    findAll(key, found, predicate);
    // No match and several matches both give a null proxy with a success status, so callers must
    // test the proxy and not the status.
    if (found.size() == 1)
        proxy = found.front();
    return Mg3Status::kSuccess;
}

int32_t Mg3ObjectDatabase::getUniqueObject(const Mg3ElementDescriptor& key, Mg3DbObject*& object)
{
    DBObjectProxy* proxy = nullptr;
    findUnique(key, proxy);
    // Without a unique match the caller's pointer is not touched and the status is still success.
    // Callers set the pointer to null beforehand to tell the cases apart.
    if (!proxy)
        return Mg3Status::kSuccess;
    object = nullptr;
    return proxy->getObject(object, false);
}

// Looks among the roots first and then below each of them. A root is unlinked here but not
// deleted; false means that the proxy is not in this database.
bool Mg3ObjectDatabase::remove(DBObjectProxy* proxy)
{
    const auto found = std::find(m_roots.begin(), m_roots.end(), proxy);
    if (found != m_roots.end()) {
        m_roots.erase(found);
        return true;
    }
    for (DBObjectProxy* root : m_roots)
        if (root->removeDescendant(proxy))
            return true;
    return false;
}

// Counts the proxies that exist so far, so the number can grow once elements with children are
// loaded.
uint32_t Mg3ObjectDatabase::countObjects() const
{
    uint32_t count = 0;
    for (const DBObjectProxy* root : m_roots)
        count += root->countNodes();
    return count;
}

// Parses each root with its descendants, after which lookups also see nested elements. It stops at
// the first failure, and what was loaded before stays loaded.
int32_t Mg3ObjectDatabase::loadAll()
{
    for (DBObjectProxy* root : m_roots) {
        Mg3DbObject* object = nullptr;
        if (const int32_t status = root->getObject(object, true))
            return status;
    }
    return Mg3Status::kSuccess;
}

std::string Mg3ObjectDatabase::dump()
{
    Mg3DumpCollector collector;
    for (DBObjectProxy* root : m_roots)
        root->visit(collector);
    return collector.text();
}

// Checks the eight bytes at the stream's position: "msid", three version numbers and a character.
// A short read is told apart from a wrong signature or an unsupported version by its status. On
// success the stream stands just behind the header.
int32_t readMg3FileHeader(Mg3FileVersion& version, KernelStream& stream)
{
    uint8_t bytes[8];
    if (stream.read(bytes, 8) != 8)
        return Mg3Status::kReadFailure;
    if (std::memcmp(bytes, "msid", 4) != 0)
        return Mg3Status::kInvalidData;
    const Mg3FileVersion read(bytes[4], bytes[5], bytes[6], char(bytes[7]));
    if (!read.isSupported())
        return Mg3Status::kInvalidData;
    // Assigned after the last check, so a failure leaves the caller's version as it was.
    version = read;
    return Mg3Status::kSuccess;
}

}  // namespace Nimbrel
