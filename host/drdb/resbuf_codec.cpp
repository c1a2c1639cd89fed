/*
 * Packs chains of resbuf nodes into one flat byte array and turns that array back into nodes,
 * exchange items or drawing-filer fields. encodeChain sets the layout and refuses nodes it cannot
 * represent; decodeNode, on which each reader of the array rests, relies on that layout and checks
 * no sizes. The array has no header or count, so arrays may be joined end to end. writeChain and
 * readChain carry the same nodes field by field on a filer. kindOfCode chooses the value's layout
 * throughout, so a new kind must be handled in each switch.
 */
#include "host/drdb/resbuf_codec_p.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "host/drdb/filer.h"
#include "host/drdb/output.h"

namespace drdb {

namespace {

// Appends the value's own bytes in the machine's byte order, with no padding between values; get
// has to be called with the same types in the same order.
template <typename T>
void put(std::vector<std::uint8_t>& out, const T& value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

template <typename T>
T get(const std::vector<std::uint8_t>& in, size_t& at)
{
    // Copied rather than read through a cast pointer, as a value may start at any offset: after a
    // text node "A" of 2 + 4 + 1 bytes the next code begins at offset 7. The caller must know that
    // sizeof(T) bytes are left.
    T value{};
    std::memcpy(&value, in.data() + at, sizeof(T));
    at += sizeof(T);
    return value;
}

// The value kind of a node: the group code's kind, or the result type itself for the
// command language's types.
short kindOfCode(short code)
{
    // RTANG and RTORINT hold a double in rreal just as RTREAL does, so folding them here spares
    // the switches two more cases.
    if (code >= RTNONE && code <= RTT)
        return code == RTANG || code == RTORINT ? short(RTREAL) : code;
    const short kind = drdbDxfValueType(code);
    // Bool values use the short's field, rint, and are stored like one.
    return kind == kDxfValueBool ? short(RTSHORT) : kind;
}


// Gives a half-built chain back on each early return.
struct ChainDeleter {
    void operator()(resbuf* chain) const { drutRelRb(chain); }
};

// A new node at the end of the chain; null where memory ran out.
resbuf* appendNode(std::unique_ptr<resbuf, ChainDeleter>& head, resbuf*& last, short code)
{
    resbuf* node = drutNewRb(code);
    if (node && last)
        last->rbnext = node;
    else if (node)
        head.reset(node);
    // Moves on only when a node was made, so after a failure the chain so far is whole and still
    // owned by head. Callers start with last null, which sends the first node to head.
    if (node)
        last = node;
    return node;
}

// Frees the text or chunk of a node that is no chain's.
struct NodeDataDeleter {
    void operator()(resbuf* node) const
    {
        // The members of resval share storage, so only the one the kind names may be freed. It
        // came from malloc in decodeNode, or is null where that failed.
        const short kind = kindOfCode(node->restype);
        if (kind == RTSTR)
            std::free(node->resval.rstring);
        else if (kind == kResbufBinaryChunk)
            std::free(node->resval.rbinary.buf);
    }
};

}  // namespace

// Each node becomes its code and then its value: a text "AB" takes 2 + 4 + 2 = 8 bytes. end must
// be null or a node reachable from first. After an error out still holds the earlier nodes and the
// refused node's code, so the caller must drop it.
Drft::ErrorStatus encodeChain(const resbuf* first, const resbuf* end, std::vector<std::uint8_t>& out)
{
    out.clear();
    for (const resbuf* node = first; node != end; node = node->rbnext) {
        put(out, node->restype);
        switch (kindOfCode(node->restype)) {
        case RTSTR: {
            if (!node->resval.rstring)
                return Drft::eInvalidInput;
            const std::uint32_t n = std::uint32_t(std::strlen(node->resval.rstring));
            put(out, n);
            out.insert(out.end(), node->resval.rstring, node->resval.rstring + n);
            break;
        }
        case RTREAL: put(out, node->resval.rreal); break;
        case RTPOINT:
        case RT3DPOINT:
            // The whole of rpoint goes in for both kinds, so a 2D point takes as many bytes as a
            // 3D one.
            for (double v : node->resval.rpoint)
                put(out, v);
            break;
        case RTSHORT: put(out, node->resval.rint); break;
        // decodeNode reads this and the entity name back as 32-bit values; the widths on both
        // sides must stay equal, or everything after them shifts.
        case RTLONG: put(out, node->resval.rlong); break;
        case RTENAME: put(out, node->resval.rlname[0]); break;
        case kResbufBinaryChunk: {
            const short n = node->resval.rbinary.clen;
            // An empty chunk may come without a buffer. Refusing negative lengths here is what
            // lets decodeNode turn the length into a size_t.
            if (n < 0 || (n > 0 && !node->resval.rbinary.buf))
                return Drft::eInvalidInput;
            put(out, n);
            out.insert(out.end(), node->resval.rbinary.buf, node->resval.rbinary.buf + n);
            break;
        }
        // A real marker has its own code from RTNONE up. A group code below that which maps to one
        // of these kinds has no value to store and is refused.
        case RTNONE:
        case RTVOID:
        case RTLB:
        case RTLE:
        case RTDOTE:
        case RTNIL:
        case RTT:
            if (node->restype >= RTNONE)
                break;  // markers without a value
            return Drft::eInvalidInput;
        default: return Drft::eInvalidInput;
        }
    }
    return Drft::eOk;
}

bool decodeNode(const std::vector<std::uint8_t>& bytes, size_t& at, resbuf& node, bool withData)
{
    const short code = get<short>(bytes, at);
    // Set before any allocation can fail, because NodeDataDeleter finds out from it what to free.
    node.restype = code;
    switch (kindOfCode(code)) {
    case RTSTR: {
        const auto n = get<std::uint32_t>(bytes, at);
        // Without data the text is only stepped over and rstring is not touched, so one node can
        // serve for a whole counting pass.
        if (withData) {
            node.resval.rstring = static_cast<char*>(std::malloc(size_t(n) + 1));
            if (!node.resval.rstring)
                return false;
            std::memcpy(node.resval.rstring, bytes.data() + at, n);
            node.resval.rstring[n] = '\0';
        }
        at += n;
        break;
    }
    case RTREAL: node.resval.rreal = get<double>(bytes, at); break;
    case RTPOINT:
    case RT3DPOINT:
        for (double& v : node.resval.rpoint)
            v = get<double>(bytes, at);
        break;
    case RTSHORT: node.resval.rint = get<short>(bytes, at); break;
    case RTLONG: node.resval.rlong = get<std::int32_t>(bytes, at); break;
    case RTENAME: node.resval.rlname[0] = get<std::int32_t>(bytes, at); break;
    case kResbufBinaryChunk: {
        const auto n = get<short>(bytes, at);
        node.resval.rbinary.clen = n;
        if (withData) {
            // The extra byte keeps malloc from being asked for 0 bytes, where a null answer would
            // pass for a lack of memory.
            node.resval.rbinary.buf = static_cast<char*>(std::malloc(size_t(n) + 1));
            if (!node.resval.rbinary.buf)
                return false;
            std::memcpy(node.resval.rbinary.buf, bytes.data() + at, size_t(n));
        }
        at += size_t(n);
        break;
    }
    default: break;
    }
    return true;
}

Drft::ErrorStatus decodeChain(const std::vector<std::uint8_t>& bytes, resbuf*& chain)
{
    chain = nullptr;
    std::unique_ptr<resbuf, ChainDeleter> head;
    resbuf* last = nullptr;
    for (size_t at = 0; at < bytes.size();) {
        // The node joins the chain before it is decoded, so head releases it too when decoding
        // fails; its code is RTNONE until decodeNode sets the real one.
        resbuf* node = appendNode(head, last, RTNONE);
        if (!node || !decodeNode(bytes, at, *node, true))
            return Drft::eOutOfMemory;
    }
    chain = head.release();
    return Drft::eOk;
}

Drft::ErrorStatus forEachNode(const std::vector<std::uint8_t>& bytes,
                              const std::function<Drft::ErrorStatus(const resbuf&)>& take)
{
    Drft::ErrorStatus status = Drft::eOk;
    for (size_t at = 0; status == Drft::eOk && at < bytes.size();) {
        resbuf node{};
        // Declared after node and so destroyed before it, on each turn and on the early return.
        // What take wants to keep of the text or chunk it must copy.
        std::unique_ptr<resbuf, NodeDataDeleter> data(&node);
        if (!decodeNode(bytes, at, node, true))
            return Drft::eOutOfMemory;
        status = take(node);
    }
    return status;
}

Drft::ErrorStatus writeItems(DrDbDxfFiler* filer, const std::vector<std::uint8_t>& encoded)
{
    const Drft::ErrorStatus status =
        forEachNode(encoded, [filer](const resbuf& item) { return filer->writeItem(&item); });
    // A failed allocation in forEachNode is unknown to the filer and is reported to it here; an
    // error the filer already has is kept.
    if (status != Drft::eOk && filer->filerStatus() == Drft::eOk)
        return filer->setError(status, "no memory for an item");
    return filer->filerStatus();
}

Drft::ErrorStatus writeChain(DrDbDwgFiler* filer, const std::vector<std::uint8_t>& encoded)
{
    // The count has to precede the nodes on the filer, but the array holds none, so a first pass
    // steps through it without allocating.
    std::uint32_t count = 0;
    resbuf skipped{};
    for (size_t at = 0; at < encoded.size(); ++count)
        decodeNode(encoded, at, skipped, false);
    filer->writeUInt32(count);
    const Drft::ErrorStatus status = forEachNode(encoded, [&](const resbuf& item) {
        const resbuf* node = &item;
        filer->writeInt16(node->restype);
        const DrDbObjectId id(static_cast<std::uint32_t>(node->resval.rlname[0]));
        switch (kindOfCode(node->restype)) {
        case RTSTR: filer->writeString(node->resval.rstring); break;
        case RTREAL: filer->writeDouble(node->resval.rreal); break;
        case RTPOINT:
        case RT3DPOINT:
            filer->writePoint3d({node->resval.rpoint[0], node->resval.rpoint[1], node->resval.rpoint[2]});
            break;
        case RTSHORT: filer->writeInt16(node->resval.rint); break;
        case RTLONG: filer->writeInt32(node->resval.rlong); break;
        // The last two digits choose the reference: 330 gives 30, a soft pointer; 340 a hard
        // pointer; 350 soft ownership; 360 hard ownership. readChain must split the codes in the
        // same way.
        case RTENAME:
            // The command language's entity name (5006) is an object too, kept as a soft
            // pointer: a file holds it as the object's handle.
            if (node->restype % 100 < 40)
                filer->writeSoftPointerId(id);
            else if (node->restype % 100 < 50)
                filer->writeHardPointerId(id);
            else if (node->restype % 100 < 60)
                filer->writeSoftOwnershipId(id);
            else
                filer->writeHardOwnershipId(id);
            break;
        case kResbufBinaryChunk:
            filer->writeInt16(node->resval.rbinary.clen);
            filer->writeBytes(node->resval.rbinary.buf, std::uint32_t(std::max<short>(node->resval.rbinary.clen, 0)));
            break;
        default: break;
        }
        // Ends forEachNode at the first node whose write failed.
        return filer->filerStatus();
    });
    if (status != Drft::eOk && filer->filerStatus() == Drft::eOk)
        filer->setFilerStatus(status);
    return filer->filerStatus();
}

Drft::ErrorStatus readChain(DrDbDwgFiler* filer, resbuf*& chain)
{
    chain = nullptr;
    std::unique_ptr<resbuf, ChainDeleter> head;
    resbuf* last = nullptr;
    std::uint32_t count = 0;
    if (Drft::ErrorStatus status = filer->readUInt32(&count))
        return status;
    // Every node costs the stream at least its code: a damaged count ends at the stream's
    // end with the filer's error, never with a node list sized from it.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int16_t code = 0;
        if (Drft::ErrorStatus status = filer->readInt16(&code))
            return status;
        // Appended before its value is read, so whatever the reads leave in the node is released
        // with the chain on failure.
        resbuf* node = appendNode(head, last, code);
        if (!node)
            return Drft::eOutOfMemory;
        DrDbObjectId id;
        switch (kindOfCode(code)) {
        case RTSTR: filer->readString(&node->resval.rstring); break;
        case RTREAL: filer->readDouble(&node->resval.rreal); break;
        case RTPOINT:
        case RT3DPOINT: {
            DrGePoint3d p;
            filer->readPoint3d(&p);
            node->resval.rpoint[0] = p.x, node->resval.rpoint[1] = p.y, node->resval.rpoint[2] = p.z;
            break;
        }
        case RTSHORT: filer->readInt16(&node->resval.rint); break;
        case RTLONG: filer->readInt32(&node->resval.rlong); break;
        case RTENAME:
            if (code % 100 < 40)
                filer->readSoftPointerId(&id);
            else if (code % 100 < 50)
                filer->readHardPointerId(&id);
            else if (code % 100 < 60)
                filer->readSoftOwnershipId(&id);
            else
                filer->readHardOwnershipId(&id);
            node->resval.rlname[0] = static_cast<std::int32_t>(id.serial());
            break;
        case kResbufBinaryChunk: {
            std::int16_t n = 0;
            // The breaks in this case leave only the switch; the status check below it then ends
            // the read.
            if (filer->readInt16(&n) != Drft::eOk)
                break;
            if (n < 0) {
                filer->setFilerStatus(Drft::eFilerError);
                break;
            }
            node->resval.rbinary.buf = static_cast<char*>(std::malloc(size_t(n) + 1));
            if (!node->resval.rbinary.buf) {
                filer->setFilerStatus(Drft::eOutOfMemory);
                break;
            }
            // Set only once the buffer exists, so a node released early never claims bytes it does
            // not have.
            node->resval.rbinary.clen = n;
            filer->readBytes(node->resval.rbinary.buf, std::uint32_t(n));
            break;
        }
        default: filer->setFilerStatus(Drft::eFilerError); break;
        }
        if (filer->filerStatus() != Drft::eOk)
            return filer->filerStatus();
    }
    chain = head.release();
    return Drft::eOk;
}

}  // namespace drdb
