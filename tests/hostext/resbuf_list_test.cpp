// Result-buffer lists: group-code classification against the table restated here, chain
// duplicates, printed chains and the owning list.
#include "hostext/framework/resbuf/vexi_resbuf_list.h"

#include "host/drdb/output.h"
#include "host/drge/point3d.h"
#include "host/testkit/hosttest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The data type of each group code, as the table gives it, first match winning.
int expectedType(int code)
{
    // Both ends count, so in(0, 9) covers ten codes.
    const auto in = [code](int first, int last) { return code >= first && code <= last; };
    // Codes outside 0 to 4999 are their own type: -5 gives -5 and 5016 gives 5016.
    if (code < 0 || code >= 5000)
        return code;
    if (in(0, 9) || code == 100 || code == 102 || code == 105 || in(300, 309))
        return 5005;
    if (in(10, 19) || in(210, 239) || in(1010, 1013))
        return 5009;
    if (in(38, 59) || in(140, 147) || in(1038, 1059))
        return 5001;
    if (in(60, 79) || in(170, 179) || in(270, 289) || in(1060, 1070))
        return 5003;
    if (in(90, 99) || code == 1071)
        return 5010;
    if (in(310, 369))
        return 5006;
    // Must stand before the 1000 to 1009 range, which would otherwise claim 1004 as text (5005).
    if (code == 1004)
        return 1004;
    if (in(1000, 1009))
        return 5005;
    // Codes in the gaps between the ranges end here, such as 20, 101 and 1014.
    return 5000;
}

// The bounds reach past both edges of the table, so the switch at 0 and at 5000 is checked from
// either side. The first mismatch ends the loop, and the message names the code.
TEST(ResbufTypes, EveryCodeFromMinus5To5100)
{
    for (int code = -5; code <= 5100; ++code)
        ASSERT_EQ(dxfCodeToDataType(code), expectedType(code)) << code;
}

resbuf* node(int type)
{
    resbuf* rb = drutNewRb(type);
    // ASSERT_NE cannot be used in a function that returns a value, so a null is only recorded here
    // and still goes back to the caller.
    EXPECT_NE(rb, nullptr);
    return rb;
}

resbuf* text(int type, const char* value)
{
    resbuf* rb = node(type);
    rb->resval.rstring = drutNewString(value);
    return rb;
}

resbuf* chunk(std::vector<char> bytes)
{
    resbuf* rb = node(1004);
    rb->resval.rbinary.clen = short(bytes.size());
    // The node gets a buffer of its own because the vector is gone when this function returns. The
    // length has to fit a short.
    rb->resval.rbinary.buf = static_cast<char*>(std::malloc(bytes.size()));
    std::memcpy(rb->resval.rbinary.buf, bytes.data(), bytes.size());
    return rb;
}

// A chain of the kinds a host exchanges, in order.
resbuf* sampleChain()
{
    // The list serves only to link the nodes. orphanData at the end hands over the bare chain, so
    // whoever calls this owns its 15 nodes and must release them or give them to a list.
    VexiResbufList chain;
    chain.addTail(text(1, "line"));
    resbuf* y = node(20);  // a lone coordinate: not kept
    y->resval.rreal = 4;
    chain.addTail(y);
    resbuf* point = node(10);
    point->resval.rpoint[0] = 1.5, point->resval.rpoint[1] = -2, point->resval.rpoint[2] = 3;
    chain.addTail(point);
    resbuf* real = node(40);
    real->resval.rreal = 0.25;
    chain.addTail(real);
    resbuf* small = node(70);
    small->resval.rint = -7;
    chain.addTail(small);
    resbuf* large = node(90);
    large->resval.rlong = 123456789;
    chain.addTail(large);
    resbuf* soft = node(331);
    soft->resval.rlname[0] = 0x2a;
    chain.addTail(soft);
    resbuf* owner = node(360);
    owner->resval.rlname[0] = 0x1f00;
    chain.addTail(owner);
    chain.addTail(text(5, "1F"));
    chain.addTail(chunk({0x0A, 0x1B}));
    chain.addTail(node(5016));  // a list bracket: printed but not kept
    chain.addTail(text(-4, "<or"));
    chain.addTail(node(-3));
    chain.addTail(node(5005));  // a null text
    // Printed but left out of copies. As the last node it makes the original's tail -5, while a
    // copy's tail is the 5005 node before it.
    resbuf* reactors = node(-5);
    chain.addTail(reactors);
    return chain.orphanData();
}

TEST(ResbufChains, DuplicatesCopyValuesAndLeaveOutWhatIsNotKept)
{
    VexiResbufList original(sampleChain());
    VexiResbufList copy(duplicateResbufChain(original.head()));
    std::vector<int> types;
    for (const resbuf* rb = copy.head(); rb; rb = rb->rbnext)
        types.push_back(rb->restype);
    // Twelve of the 15 nodes remain, in their old order: 20, 5016 and -5 are missing.
    EXPECT_EQ(types, (std::vector<int>{1, 10, 40, 70, 90, 331, 360, 5, 1004, -4, -3, 5005}));
    // The source's last node is dropped, so the tail has to be the last node kept, not the last
    // one visited.
    EXPECT_EQ(copy.tail()->restype, 5005);

    const resbuf* c = copy.head();
    EXPECT_STREQ(c->resval.rstring, "line");
    // The text must be a separate string, since each list owns its nodes and their values.
    EXPECT_NE(c->resval.rstring, original.head()->resval.rstring);
    c = c->rbnext;
    EXPECT_EQ(c->resval.rpoint[2], 3);
    c = c->rbnext;
    EXPECT_EQ(c->resval.rreal, 0.25);
    c = c->rbnext;
    EXPECT_EQ(c->resval.rint, -7);
    c = c->rbnext;
    EXPECT_EQ(c->resval.rlong, 123456789);
    c = c->rbnext;
    EXPECT_EQ(c->resval.rlname[0], 0x2a);
    // Steps from 331 over 360 and 5 to the binary chunk, 1004.
    c = c->rbnext->rbnext->rbnext;
    ASSERT_EQ(c->resval.rbinary.clen, 2);
    // The length is given because the buffer has no terminating zero.
    EXPECT_EQ(std::string(c->resval.rbinary.buf, 2), "\x0A\x1B");
    c = c->rbnext;
    EXPECT_STREQ(c->resval.rstring, "<or");
    // Two nodes after -4 comes the 5005 node: a null text stays null in the copy.
    EXPECT_EQ(c->rbnext->rbnext->resval.rstring, nullptr);

    EXPECT_EQ(duplicateResbufNode(nullptr), nullptr);
    EXPECT_EQ(duplicateResbufChain(nullptr), nullptr);
    // A kind that is not kept gives null just as a null node does. The source node is untouched
    // and still has to be released here.
    resbuf* lone = node(20);
    EXPECT_EQ(duplicateResbufNode(lone), nullptr);
    drutRelRb(lone);
}

TEST(ResbufChains, PrintedLinePerType)
{
    hosttest::captureCommandLine(true);
    hosttest::clearCommandLine();
    resbuf* chain = sampleChain();
    printResbufChain(chain);
    // No list owns this chain, so it is released by hand, once the printing is done with it.
    drutRelRb(chain);
    const std::string printed = hosttest::commandLineText();
    hosttest::captureCommandLine(false);
    hosttest::clearCommandLine();
    // Each entry starts with a newline and none ends with one. Pointer words are lower-case hex,
    // right-aligned in eight places after a space: 0x2a comes out as six blanks and "2a", 0x1f00
    // as four blanks and "1f00".
    EXPECT_EQ(printed,
              "\n(1 . \"line\")"
              "\n(20 . Unknown Type)"
              "\n(10 . (1.5, -2, 3))"
              "\n(40 . 0.25)"
              "\n(70 . -7)"
              "\n(90 . 123456789)"
              "\n(331 . <Soft Pointer:       2a>)"
              "\n(360 . <Hard Ownership:     1f00>)"
              "\n(5 . \"1F\")"
              "\n(1004 . Binary Chunk: \"0A1B\")"
              "\n(5016 . List Begin)"
              "\n(-4 . Conditional Operator: \"<or\")"
              "\n(-3 . Start of Xdata)"
              "\n(5005 . (NULL))"
              "\n(-5 . Persistent Reactors)");

    // Each row holds a code, the first word of the name and the expected value text. Rows with
    // word 0 print a fixed text, or for 5002 two zero coordinates.
    const struct {
        int type;
        std::int32_t word;
        const char* value;
    } names[] = {{341, 0x10, "<Hard Pointer:       10>"}, {350, 0x11, "<Soft Ownership:       11>"},
                 {320, 0x12, "<Entity Name:       12>"},  {-1, 0x13, "<Entity Name:       13>"},
                 {-2, 0x14, "<Entity Name Reference:       14>"}, {5007, 0x15, "<Selection Set:       15>"},
                 {5017, 0, "List End"}, {5019, 0, "NIL"}, {5021, 0, "T"}, {5002, 0, "(0, 0)"},
                 // The first and last code of each pointer range, and the name code just below them.
                 {329, 0x20, "<Entity Name:       20>"}, {330, 0x21, "<Soft Pointer:       21>"},
                 {339, 0x22, "<Soft Pointer:       22>"}, {340, 0x23, "<Hard Pointer:       23>"},
                 {349, 0x24, "<Hard Pointer:       24>"}, {359, 0x25, "<Soft Ownership:       25>"},
                 {360, 0x26, "<Hard Ownership:       26>"}, {369, 0x27, "<Hard Ownership:       27>"}};
    for (const auto& n : names) {
        resbuf* rb = node(n.type);
        rb->resval.rlname[0] = n.word;
        VexiCString code, value;
        // Code and value come back separately, without the parentheses and dot of the printed
        // chain.
        dxfToStr(rb, code, value);
        EXPECT_STREQ(value, n.value) << n.type;
        EXPECT_STREQ(code, std::to_string(n.type).c_str());
        drutRelRb(rb);
    }
    // The old content shows that the result replaces the string instead of being added to it.
    VexiRmCString hex("old");
    // The leading zero byte must not end the conversion, and each byte takes two upper-case
    // digits: 0xa5 becomes A5.
    const unsigned char bytes[] = {0x00, 0xFF, 0xa5};
    EXPECT_STREQ(bytesToHexStr(bytes, 3, hex), "00FFA5");
}

TEST(ResbufChains, PointsMakeAChainOfPointNodes)
{
    DrArray<DrGePoint3d> points;
    EXPECT_EQ(ptArrayToResbuf(points), nullptr);
    points.append(DrGePoint3d(1, 2, 3));
    points.append(DrGePoint3d(4, 5, 6));
    VexiResbufList chain(ptArrayToResbuf(points));
    // Asserted, because the lines below dereference head and tail.
    ASSERT_EQ(chain.length(), 2);
    EXPECT_EQ(chain.head()->restype, 5009);
    EXPECT_EQ(chain.tail()->resval.rpoint[0], 4);
    EXPECT_EQ(chain.tail()->resval.rpoint[2], 6);
}

std::vector<resbuf*> nodesOf(const VexiResbufList& list)
{
    std::vector<resbuf*> nodes;
    // Follows only the forward links and collects the node pointers themselves, so comparisons
    // check identity and order. The tail pointer is not covered and needs its own check.
    for (resbuf* rb = list.head(); rb; rb = rb->rbnext)
        nodes.push_back(rb);
    return nodes;
}

TEST(ResbufList, LinksDetachesAndMoves)
{
    VexiResbufList list;
    resbuf* a = node(70);
    resbuf* b = node(71);
    resbuf* c = node(72);
    resbuf* d = node(73);
    list.addTail(b);
    list.addHead(a);
    list.addTail(c);
    list.addTail(d);
    EXPECT_EQ(nodesOf(list), (std::vector<resbuf*>{a, b, c, d}));
    EXPECT_EQ(list.tail(), d);

    // A node of another chain, or null, is not detached and changes nothing.
    resbuf* foreign = node(74);
    EXPECT_EQ(list.detach(foreign), nullptr);
    EXPECT_EQ(list.detach(nullptr), nullptr);
    // The end node d is in the list, but the start is not, so nothing may be cut.
    EXPECT_EQ(list.detach(foreign, d), nullptr);
    EXPECT_EQ(nodesOf(list), (std::vector<resbuf*>{a, b, c, d}));
    drutRelRb(foreign);

    // Takes out the run from b to c and returns its first node, joining a to d.
    EXPECT_EQ(list.detach(b, c), b);
    EXPECT_EQ(c->rbnext, nullptr);
    EXPECT_EQ(nodesOf(list), (std::vector<resbuf*>{a, d}));
    // Releases c as well, which still hangs on b. Had c kept its link to d, a node of the list
    // would go with them.
    drutRelRb(b);
    EXPECT_EQ(list.detach(d), d);  // the tail moves back
    EXPECT_EQ(list.tail(), a);
    list.addTail(d);
    EXPECT_EQ(list.detach(a), a);  // the head moves on
    EXPECT_EQ(list.head(), d);
    drutRelRb(a);
    // Unlike detach, remove hands nothing back, so d is not released here. Below, d serves only as
    // a pointer value to look for.
    list.remove(d);
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(list.tail(), nullptr);
    EXPECT_EQ(list.detach(d), nullptr);  // empty

    // Appending an empty list changes nothing; appending moves the whole chain.
    VexiResbufList other(sampleChain());
    VexiResbufList empty;
    const int n = other.length();
    other.append(empty);
    EXPECT_EQ(other.length(), n);
    list.append(other);
    EXPECT_EQ(list.length(), n);
    EXPECT_EQ(other.head(), nullptr);
    EXPECT_EQ(other.tail(), nullptr);
    // The source was emptied by the append before, so this second one must add nothing.
    list.append(other);
    EXPECT_EQ(list.length(), n);
    VexiResbufList more(sampleChain());
    list.append(more);
    EXPECT_EQ(list.length(), 2 * n);
    EXPECT_EQ(list.tail()->restype, -5);

    // Copies are deep; assignment between empty lists, or of a list to itself, keeps all.
    VexiResbufList copy(list);
    // With n at 15 the list holds 30 nodes and the copy 24.
    EXPECT_EQ(copy.length(), 2 * n - 6);  // the lone y, the bracket and the reactors marker left out each time
    EXPECT_NE(copy.head(), list.head());
    VexiResbufList e1, e2;
    e1 = e2;
    EXPECT_EQ(e1.head(), nullptr);
    EXPECT_EQ(e1.tail(), nullptr);
    // Would lose everything if the old nodes were released before being copied. The length stays
    // 24 because the kinds not kept are already gone.
    copy = copy;
    EXPECT_EQ(copy.length(), 2 * n - 6);
    e1 = list;
    EXPECT_EQ(e1.length(), 2 * n - 6);
    // Assigning an empty list to a filled one must clear it.
    e1 = e2;
    EXPECT_EQ(e1.head(), nullptr);

    resbuf* taken = list.orphanData();
    EXPECT_EQ(list.length(), 0);
    list.adoptData(taken);
    // adoptData receives only the head, so the tail has to be found again from the chain.
    EXPECT_EQ(list.tail()->restype, -5);
    list.removeAll();
    EXPECT_EQ(list.tail(), nullptr);
}

}  // namespace
