/*
 * Owns, edits, copies and prints chains of result buffers linked through rbnext. A VexiResbufList
 * keeps the head and tail of one chain and releases that chain when it goes; nodes handed in
 * belong to it until detach or orphanData gives them back to the caller. dxfCodeToDataType reduces
 * a node's type to the kind of value it carries, and both the copying and the text form choose the
 * value's member by that.
 */
#include "hostext/framework/resbuf/vexi_resbuf_list.h"

#include "host/drdb/output.h"
#include "host/drge/point3d.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Result types of the command language's own markers, beside the group codes.
constexpr int kEntityNameType = -1;
constexpr int kEntityNameReferenceType = -2;
constexpr int kXdataStartType = -3;
constexpr int kConditionalOperatorType = -4;
constexpr int kPersistentReactorsType = -5;

std::uint32_t firstWord(const resbuf& node) { return std::uint32_t(node.resval.rlname[0]); }

// Gives a format string with one place for firstWord. Codes 330 to 369 differ by tens, so 340 is a
// hard pointer; others, such as 320 or -1, get the plain entity name.
const char* pointerKind(int code)
{
    if (code >= 330 && code <= 339)
        return "<Soft Pointer: %8lx>";
    if (code >= 340 && code <= 349)
        return "<Hard Pointer: %8lx>";
    if (code >= 350 && code <= 359)
        return "<Soft Ownership: %8lx>";
    if (code >= 360 && code <= 369)
        return "<Hard Ownership: %8lx>";
    return "<Entity Name: %8lx>";
}

}  // namespace

// Takes the chain over, so the caller must not release it afterwards.
VexiResbufList::VexiResbufList(resbuf* chain) : m_head(chain), m_tail(tailOfResbufChain(chain)) {}

// m_tail is worked out from m_head, which therefore has to be initialised first.
VexiResbufList::VexiResbufList(const VexiResbufList& other)
    : m_head(duplicateResbufChain(other.m_head)), m_tail(tailOfResbufChain(m_head))
{
}

VexiResbufList& VexiResbufList::operator=(const VexiResbufList& other)
{
    // Equal heads mean self-assignment or two empty lists. The copy is made before adoptData
    // releases the old chain.
    if (m_head != other.m_head)
        adoptData(duplicateResbufChain(other.m_head));
    return *this;
}

VexiResbufList::~VexiResbufList() { drutRelRb(m_head); }

int VexiResbufList::addToEmptyList(resbuf* node)
{
    if (m_head)
        return 0;
    m_head = m_tail = node;
    return 1;
}

// Expects a single node: in a list that is not empty its rbnext is overwritten.
void VexiResbufList::addHead(resbuf* node)
{
    if (!node || addToEmptyList(node))
        return;
    node->rbnext = m_head;
    m_head = node;
}

// The node's rbnext has to be null already, as it is not cleared here; otherwise m_tail would not
// be the last node.
void VexiResbufList::addTail(resbuf* node)
{
    if (!node || addToEmptyList(node))
        return;
    m_tail->rbnext = node;
    m_tail = node;
}

// Moves the nodes without copying or walking them. The other list ends up empty, so its destructor
// cannot release them as well; it has to be a different list from this one.
void VexiResbufList::append(VexiResbufList& other)
{
    if (!other.m_head)
        return;
    if (m_head)
        m_tail->rbnext = other.m_head;
    else
        m_head = other.m_head;
    m_tail = other.m_tail;
    other.m_head = other.m_tail = nullptr;
}

int VexiResbufList::length() const
{
    int count = 0;
    for (const resbuf* node = m_head; node; node = node->rbnext)
        ++count;
    return count;
}

resbuf* VexiResbufList::orphanData()
{
    resbuf* chain = m_head;
    m_head = m_tail = nullptr;
    return chain;
}

// Releases the present chain first, so the new one must not share nodes with it.
void VexiResbufList::adoptData(resbuf* chain)
{
    drutRelRb(m_head);
    m_head = chain;
    m_tail = tailOfResbufChain(chain);
}

resbuf* VexiResbufList::detach(resbuf* node)
{
    return detach(node, node);
}

// Cuts out the run from first to last. From A, B, C, D, detaching B to C links A to D and returns
// B, C ending in null. Only first is looked up, and null comes back if it is not in the list; last
// must be first itself or a node after it in the same chain.
resbuf* VexiResbufList::detach(resbuf* first, resbuf* last)
{
    if (!m_head || !first || !last)
        return nullptr;
    resbuf* before = nullptr;
    resbuf* at = m_head;
    while (at && at != first) {
        before = at;
        at = at->rbnext;
    }
    if (!at)
        return nullptr;
    resbuf* after = last->rbnext;
    if (before)
        before->rbnext = after;
    else
        m_head = after;
    // When the whole chain is taken, before is null and the list becomes empty at both ends.
    if (m_tail == last)
        m_tail = before;
    last->rbnext = nullptr;
    return first;
}

// A node that is not in this list is left alone, since detach then returns null.
void VexiResbufList::remove(resbuf* node) { drutRelRb(detach(node)); }

void VexiResbufList::removeAll() { adoptData(nullptr); }

int dxfCodeToDataType(int code)
{
    struct Range {
        int first, last, type;
    };
    // The first match wins, so 1004 has to stand before the range 1000 to 1009 that contains it.
    // Code 62 gives RTSHORT; 80 falls in a gap and gives RTNONE.
    static constexpr Range kRanges[] = {
        {0, 9, RTSTR},          {10, 19, RT3DPOINT},   {38, 59, RTREAL},     {60, 79, RTSHORT},
        {90, 99, RTLONG},       {100, 100, RTSTR},     {102, 102, RTSTR},    {105, 105, RTSTR},
        {140, 147, RTREAL},     {170, 179, RTSHORT},   {210, 239, RT3DPOINT}, {270, 289, RTSHORT},
        {300, 309, RTSTR},      {310, 369, RTENAME},   {1004, 1004, kResbufBinaryChunk},
        {1000, 1009, RTSTR},    {1010, 1013, RT3DPOINT}, {1038, 1059, RTREAL}, {1060, 1070, RTSHORT},
        {1071, 1071, RTLONG},
    };
    // Negative markers and codes from RTNONE up are already types and pass unchanged.
    if (code < 0 || code >= RTNONE)
        return code;
    for (const Range& range : kRanges)
        if (code >= range.first && code <= range.last)
            return range.type;
    return RTNONE;
}

resbuf* tailOfResbufChain(resbuf* chain)
{
    if (!chain)
        return nullptr;
    while (chain->rbnext)
        chain = chain->rbnext;
    return chain;
}

resbuf* duplicateResbufNode(const resbuf* node)
{
    if (!node)
        return nullptr;
    resbuf* copy = drutNewRb(node->restype);
    if (!copy)
        return nullptr;
    switch (dxfCodeToDataType(node->restype)) {
    case RTSHORT: copy->resval.rint = node->resval.rint; break;
    case RTREAL:
    case RTENAME:
    case RTPICKS:
    case kEntityNameType:
    case kEntityNameReferenceType:
        // The two words are copied as they are: a copied entity name or selection set refers to
        // the same object as the original.
        copy->resval.rlname[0] = node->resval.rlname[0];
        copy->resval.rlname[1] = node->resval.rlname[1];
        break;
    case RTLONG: copy->resval.rlong = node->resval.rlong; break;
    case RTSTR:
    // The text is duplicated so that each node can be released on its own.
    case kConditionalOperatorType: copy->resval.rstring = drutNewString(node->resval.rstring); break;
    case RTPOINT:
    case RT3DPOINT: std::memcpy(copy->resval.rpoint, node->resval.rpoint, sizeof copy->resval.rpoint); break;
    case kXdataStartType: break;
    case kResbufBinaryChunk: {
        const resbuf_binary& chunk = node->resval.rbinary;
        // A null buffer or a length of zero or less is copied as an empty chunk.
        const size_t length = chunk.buf && chunk.clen > 0 ? size_t(chunk.clen) : 0;
        if (length) {
            copy->resval.rbinary.buf = static_cast<char*>(std::malloc(length));
            if (!copy->resval.rbinary.buf) {
                drutRelRb(copy);
                return nullptr;
            }
            std::memcpy(copy->resval.rbinary.buf, chunk.buf, length);
        }
        copy->resval.rbinary.clen = short(length);
        break;
    }
    default: drutRelRb(copy); return nullptr;
    }
    return copy;
}

// The local list tracks the tail, so each node is added without walking the chain. A node for
// which duplicateResbufNode gives null is passed over by addTail.
resbuf* duplicateResbufChain(const resbuf* chain)
{
    VexiResbufList copy;
    for (; chain; chain = chain->rbnext)
        copy.addTail(duplicateResbufNode(chain));
    return copy.orphanData();
}

// One RT3DPOINT node per point, in array order, for the caller to release; null for an empty
// array.
resbuf* ptArrayToResbuf(const DrArray<DrGePoint3d>& points)
{
    VexiResbufList chain;
    for (int i = 0; i < points.length(); ++i) {
        resbuf* node = drutNewRb(RT3DPOINT);
        if (!node)
            return nullptr;  // the list releases what was made
        node->resval.rpoint[0] = points[i].x;
        node->resval.rpoint[1] = points[i].y;
        node->resval.rpoint[2] = points[i].z;
        chain.addTail(node);
    }
    return chain.orphanData();
}

// The bytes 0x0A, 0xFF give "0AFF". The returned pointer is the text of out, valid only while out
// lives unchanged.
const char* bytesToHexStr(const void* bytes, int length, VexiRmCString& out)
{
    out.Empty();
    const auto* p = static_cast<const unsigned char*>(bytes);
    VexiCString digits;
    for (int i = 0; i < length; ++i) {
        digits.Format("%02hX", static_cast<unsigned short>(p[i]));
        out += digits;
    }
    return out;
}

// The node must not be null. A node of type 62 holding 7 gives the code "62" and the value "7".
void dxfToStr(const resbuf* node, VexiCString& code, VexiCString& value)
{
    code.Format("%d", node->restype);
    const resbuf_value& v = node->resval;
    switch (dxfCodeToDataType(node->restype)) {
    case kPersistentReactorsType: value = "Persistent Reactors"; break;
    case kConditionalOperatorType: value.Format("Conditional Operator: \"%s\"", v.rstring ? v.rstring : "(NULL)"); break;
    case kXdataStartType: value = "Start of Xdata"; break;
    case kEntityNameReferenceType: value.Format("<Entity Name Reference: %8lx>", firstWord(*node)); break;
    case kEntityNameType:
    case RTENAME: value.Format(pointerKind(node->restype), firstWord(*node)); break;
    case kResbufBinaryChunk: {
        VexiRmCString hex;
        // Without a buffer the length is taken as 0, which prints as empty quotes.
        bytesToHexStr(v.rbinary.buf, v.rbinary.buf ? v.rbinary.clen : 0, hex);
        value.Format("Binary Chunk: \"%s\"", static_cast<const char*>(hex));
        break;
    }
    case RTREAL: value.Format("%g", v.rreal); break;
    case RTPOINT: value.Format("(%g, %g)", v.rpoint[0], v.rpoint[1]); break;
    case RTSHORT: value.Format("%d", v.rint); break;
    case RTSTR:
        if (v.rstring)
            value.Format("\"%s\"", v.rstring);
        else
            value = "(NULL)";
        break;
    case RTPICKS: value.Format("<Selection Set: %8lx>", firstWord(*node)); break;
    case RT3DPOINT: value.Format("(%g, %g, %g)", v.rpoint[0], v.rpoint[1], v.rpoint[2]); break;
    case RTLONG: value.Format("%ld", v.rlong); break;
    case RTLB: value = "List Begin"; break;
    case RTLE: value = "List End"; break;
    case RTNIL: value = "NIL"; break;
    case RTT: value = "T"; break;
    default: value = "Unknown Type"; break;
    }
}

// Each node goes on a line of its own, as in (62 . 7); a null chain prints nothing.
void printResbufChain(const resbuf* chain)
{
    VexiCString code, value;
    for (; chain; chain = chain->rbnext) {
        dxfToStr(chain, code, value);
        drutPrintf("\n(%s . %s)", static_cast<const char*>(code), static_cast<const char*>(value));
    }
}
