#pragma once
// Result-buffer chains, the host's group-coded values (extended data, extension records,
// selection filters, function arguments): an owning list over a chain, and functions that
// classify a group code, duplicate nodes and chains, build a chain of points and print a
// chain in readable form.
#include "host/base/dr_array.h"
#include "host/base/resbuf.h"
#include "hostext/export.h"
#include "strings/vexi_rm_cstring.h"

class DrGePoint3d;

// Owns its chain: released with drutRelRb when the list goes.
class VEXI_IB_API VexiResbufList {
public:
    VexiResbufList() = default;
    // Adopts the chain.
    explicit VexiResbufList(resbuf* chain);
    // A deep copy of the other's chain.
    VexiResbufList(const VexiResbufList& other);
    VexiResbufList& operator=(const VexiResbufList& other);
    virtual ~VexiResbufList();

    resbuf* head() const { return m_head; }
    resbuf* tail() const { return m_tail; }

    void addHead(resbuf* node);
    // Links the node last; its own next pointer is left as it is.
    void addTail(resbuf* node);
    // Moves the other's whole chain to the end of this one; the other becomes empty. A
    // list appended to itself is not supported.
    void append(VexiResbufList& other);
    int length() const;
    // Hands the chain to the caller; the list becomes empty.
    resbuf* orphanData();
    // Releases the current chain and adopts the given one.
    void adoptData(resbuf* chain);
    // Unlinks the node (its next cleared); null when it is not in the list.
    resbuf* detach(resbuf* node);
    // Unlinks first to last, which must follow first (last's next cleared); null when
    // first is not in the list.
    resbuf* detach(resbuf* first, resbuf* last);
    void remove(resbuf* node);
    void removeAll();

private:
    int addToEmptyList(resbuf* node);

    resbuf* m_head = nullptr;
    resbuf* m_tail = nullptr;
};

extern "C" {
// The result type of the values a group code carries; negative codes and codes of 5000
// and above are their own type.
VEXI_IB_API int dxfCodeToDataType(int code);
VEXI_IB_API resbuf* tailOfResbufChain(resbuf* chain);
// A copy of the node with its value (texts and chunks copied); null for a type whose
// value is not kept, such as a lone coordinate or a list bracket.
VEXI_IB_API resbuf* duplicateResbufNode(const resbuf* node);
// The copies of the nodes in order, leaving out those duplicateResbufNode answers null for.
VEXI_IB_API resbuf* duplicateResbufChain(const resbuf* chain);
// One 3-D point node per point; null for none or when a node cannot be made.
VEXI_IB_API resbuf* ptArrayToResbuf(const DrArray<DrGePoint3d>& points);
// The node's group code and its value as text.
VEXI_IB_API void dxfToStr(const resbuf* node, VexiCString& code, VexiCString& value);
// Prints "\n(code . value)" on the host's command line for each node.
VEXI_IB_API void printResbufChain(const resbuf* chain);
}

// The bytes as upper-case hexadecimal, two digits each, in out; answers out's text.
VEXI_IB_API const char* bytesToHexStr(const void* bytes, int length, VexiRmCString& out);
