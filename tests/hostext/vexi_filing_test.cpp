// Vexi's filing: lists, segments, curves, entity properties, text and attribute entities on
// the drawing filer with their item orders pinned against the filer's tagged stream, the
// curve wrapper and long texts on the exchange filer, failures at every item, and damaged
// counts.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/database.h"
#include "host/drdb/filer.h"
#include "host/drdb/text.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "tests/hostext/drawing_fixture.h"
#include "tests/hostext/hostext_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Callers name T outright, as in list<DrGePoint3d>({{1, 2, 3}, {4, 5, 6}}), because the element
// type cannot be deduced from nested braces. Values are appended in the order written, so the
// result can be compared directly with what a reader returns.
template <class T>
DrArray<T> list(std::initializer_list<T> values)
{
    DrArray<T> array;
    for (const T& value : values)
        array.append(value);
    return array;
}

// The memory filer's item tags and payload sizes, as the host stand-in's stream keeps them.
enum Tag : std::uint8_t {
    // The values run on from 1 without a gap up to SoftPtr = 16. tagsOf uses them as indexes into
    // its size table, so a tag added or moved here has to be added or moved there and in the
    // switch of payloadsOf.
    I8 = 1, U8, I16, U16, I32, U32, Bool, Dbl, Str, Bytes, P2, P3, V2, V3, HardPtr, SoftPtr,
};

// Walks the stream from tag to tag by stepping over each payload. Nothing marks where an item
// starts, so one wrong size would turn every later tag into noise. A list of three 16-bit numbers,
// for example, is 5 bytes of count and 3 times 3 bytes of elements, and gives U32, I16, I16, I16.
std::vector<int> tagsOf(const DrDbDwgMemoryFiler& filer)
{
    // One entry for each tag value, with a filler for the unused 0. Str and Bytes stand as 0
    // because their size is in the stream itself.
    static const size_t kSize[] = {0, 1, 1, 2, 2, 4, 4, 1, 8, 0, 0, 16, 24, 16, 24, 4, 4};
    std::vector<int> tags;
    const std::vector<std::uint8_t>& bytes = filer.bytes();
    for (size_t at = 0; at < bytes.size();) {
        const std::uint8_t tag = bytes[at++];
        tags.push_back(tag);
        // A tag beyond the table counts as an item without payload, so the walk still moves on by
        // one byte and comes to an end.
        size_t size = tag < std::size(kSize) ? kSize[tag] : 0;
        // A variable item carries a 4-byte length before its bytes: a length of 4 makes a payload
        // of 8. The length is copied out with memcpy because it can stand at any offset, aligned
        // or not.
        if (tag == Str || tag == Bytes) {
            std::uint32_t length = 0;
            std::memcpy(&length, &bytes[at], 4);
            size = 4 + length;
        }
        at += size;
    }
    return tags;
}

// The payloads of the items of one tag, in stream order (as doubles or small integers).
template <class T>
std::vector<T> payloadsOf(const DrDbDwgMemoryFiler& filer, int wanted)
{
    // The tags come from tagsOf, while the offsets are worked out again here, so the sizes in the
    // switch below must agree with kSize or the payloads are taken from the wrong place.
    std::vector<T> values;
    const std::vector<std::uint8_t>& bytes = filer.bytes();
    size_t at = 0;
    for (int tag : tagsOf(filer)) {
        ++at;
        size_t size = 0;
        switch (tag) {
        case I8: case U8: case Bool: size = 1; break;
        case I16: case U16: size = 2; break;
        case I32: case U32: case HardPtr: case SoftPtr: size = 4; break;
        case Dbl: size = 8; break;
        case P2: case V2: size = 16; break;
        case P3: case V3: size = 24; break;
        // Str and Bytes come here, sized by their length prefix as in tagsOf.
        default: {
            std::uint32_t length = 0;
            std::memcpy(&length, &bytes[at], 4);
            size = 4 + length;
        }
        }
        if (tag == wanted) {
            T value{};
            // At most sizeof value bytes are copied, so a wide item asked for as a narrow type
            // gives its beginning: a 24-byte P3 read as double yields the x coordinate. A payload
            // narrower than T leaves the remaining bytes at zero.
            std::memcpy(&value, &bytes[at], std::min(size, sizeof value));
            values.push_back(value);
        }
        at += size;
    }
    return values;
}

// The head is taken by value, so the caller's vector stays as it was and calls can be nested.
// repeat({U32}, I16, 3) gives U32, I16, I16, I16, the shape of a counted list.
std::vector<int> repeat(std::vector<int> head, int tag, int n)
{
    head.insert(head.end(), size_t(n), tag);
    return head;
}

// The tests that loop over these types build their expected items without regard to the type,
// which pins the layout as the same for all four.
const DrDb::FilerType kHostFilerTypes[] = {DrDb::kFileFiler, DrDb::kCopyFiler, DrDb::kUndoFiler, DrDb::kPageFiler};

// All the items go into one stream, one after another, so a reader that takes an item too many or
// too few also upsets everything read after it.
TEST(VexiDwgFiling, ListsAndItemsRoundTripInTheirLayouts)
{
    // -0.0 equals 0.0 under ==, so a lost sign would show only in the comparison of the bytes at
    // the end of the loop.
    const DrArray<double> doubles = list<double>({1.5, -0.0, 1e300});
    // Both ends of the 16-bit range, and -1, which would come back as 65535 if the reader did not
    // extend the sign.
    const DrArray<int> shorts = list<int>({-32768, -1, 0, 32767});
    const DrArray<DrGePoint2d> points2 = list<DrGePoint2d>({{1, 2}, {-3, 4.25}});
    const DrArray<DrGeVector2d> vectors2 = list<DrGeVector2d>({{0.5, -0.5}});
    const DrArray<DrGePoint3d> points3 = list<DrGePoint3d>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    const DrGeLineSeg3d segment({1, 2, 3}, {-4, 5.5, 6});
    for (DrDb::FilerType type : kHostFilerTypes) {
        SCOPED_TRACE(type);
        DrDbDwgMemoryFiler filer(type);
        Vexi::dwgWriteItem(&filer, VexiRmCString("text"));
        // Neither 0 nor 1, so that the reading side can tell a stored number from a stored truth
        // value.
        Vexi::dwgWriteItem(&filer, 7);
        Vexi::dwgWriteItem(&filer, doubles);
        Vexi::dwgWriteInt16Array(&filer, shorts);
        Vexi::dwgWriteItem(&filer, points2);
        Vexi::dwgWriteItem(&filer, vectors2);
        Vexi::dwgWriteItem(&filer, points3);
        Vexi::dwgWriteLineSeg3d(&filer, segment);
        ASSERT_EQ(filer.filerStatus(), Drft::eOk);
        // The text and the int come first without a count. Each of the five lists then adds a U32
        // count and its elements, and the segment adds two bare points: 2 + 5 + 13 + 2 = 22 items.
        std::vector<int> expected{Str, Bool};
        for (auto [tag, n] : {std::pair{Dbl, 3}, {I16, 4}, {P2, 2}, {V2, 1}, {P3, 3}})
            expected = repeat(repeat(expected, U32, 1), tag, n);
        expected = repeat(expected, P3, 2);
        EXPECT_EQ(tagsOf(filer), expected);

        filer.rewind();
        VexiRmCString text;
        int item = 0;
        DrArray<double> d = list<double>({9.0});  // a reader replaces what the list held
        DrArray<int> s;
        DrArray<DrGePoint2d> p2;
        DrArray<DrGeVector2d> v2;
        DrArray<DrGePoint3d> p3;
        DrGeLineSeg3d read;
        Vexi::dwgReadItem(&filer, text);
        Vexi::dwgReadItem(&filer, item);
        Vexi::dwgReadItem(&filer, d);
        Vexi::dwgReadInt16Array(&filer, s);
        Vexi::dwgReadItem(&filer, p2);
        Vexi::dwgReadItem(&filer, v2);
        Vexi::dwgReadItem(&filer, p3);
        Vexi::dwgReadLineSeg3d(&filer, read);
        EXPECT_EQ(filer.filerStatus(), Drft::eOk);
        EXPECT_TRUE(filer.atEnd());
        EXPECT_STREQ(text, "text");
        EXPECT_EQ(item, 1);  // an int item travels as a boolean
        EXPECT_EQ(d, doubles);
        EXPECT_EQ(s, shorts);  // sign-extended back
        EXPECT_EQ(p2, points2);
        EXPECT_EQ(v2, vectors2);
        EXPECT_EQ(p3, points3);
        EXPECT_EQ(read.startPoint(), segment.startPoint());
        EXPECT_EQ(read.endPoint(), segment.endPoint());
        // Filed again, what was read gives the same stream to the bit.
        DrDbDwgMemoryFiler again(type);
        Vexi::dwgWriteItem(&again, text);
        // The item is now 1 where 7 was written at first, so equal streams also show that both are
        // filed as the same boolean.
        Vexi::dwgWriteItem(&again, item);
        Vexi::dwgWriteItem(&again, d);
        Vexi::dwgWriteInt16Array(&again, s);
        Vexi::dwgWriteItem(&again, p2);
        Vexi::dwgWriteItem(&again, v2);
        Vexi::dwgWriteItem(&again, p3);
        Vexi::dwgWriteLineSeg3d(&again, read);
        EXPECT_EQ(again.bytes(), filer.bytes());
    }
}

// Nulls are dropped by the reader alone. The writer files all three ids, and the same stream gives
// 11, null, 13 or just 11, 13 depending on the flag passed when reading.
TEST(VexiDwgFiling, PointerListsDropNullIdsOnRequest)
{
    const DrArray<DrDbObjectId> ids = list<DrDbObjectId>({DrDbObjectId(11), DrDbObjectId::kNull, DrDbObjectId(13)});
    using Write = void (*)(DrDbDwgFiler*, const DrArray<DrDbObjectId>&);
    using Read = void (*)(DrDbDwgFiler*, DrArray<DrDbObjectId>&, int);
    // Each row ties a writer to its reader and to the tag its ids must carry, so hard and soft
    // pointers cannot be exchanged unnoticed even though the ids themselves would read back alike.
    const struct {
        Write write;
        Read read;
        int tag;
    } kinds[] = {{&Vexi::dwgWriteHardPointers, &Vexi::dwgReadHardPointers, HardPtr},
                 {&Vexi::dwgWriteSoftPointers, &Vexi::dwgReadSoftPointers, SoftPtr}};
    for (const auto& kind : kinds) {
        for (int skipNull : {0, 1}) {
            DrDbDwgMemoryFiler filer(DrDb::kCopyFiler);
            kind.write(&filer, ids);
            EXPECT_EQ(tagsOf(filer), (std::vector<int>{U32, kind.tag, kind.tag, kind.tag}));
            filer.rewind();
            // The 99 must be gone afterwards: the reader replaces the list and does not add to it.
            DrArray<DrDbObjectId> read = list<DrDbObjectId>({DrDbObjectId(99)});
            kind.read(&filer, read, skipNull);
            EXPECT_EQ(read, (skipNull ? list<DrDbObjectId>({DrDbObjectId(11), DrDbObjectId(13)}) : ids));
        }
    }
}

// A 16-bit list with a value it cannot hold is refused whole: the filer's status says why
// and nothing is written, so the stream never carries a number other than the one given.
TEST(VexiDwgFiling, Int16ListOutOfRangeSetsTheFilersError)
{
    // The first value past each end of the range -32768 to 32767.
    for (int bad : {32768, -32769}) {
        DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
        // The valid 1 stands before the bad value, so an empty stream proves that the whole list
        // is checked before the count or any element goes out.
        Vexi::dwgWriteInt16Array(&filer, list<int>({1, bad}));
        EXPECT_EQ(filer.filerStatus(), Drft::eInvalidInput);
        EXPECT_TRUE(filer.bytes().empty());
    }
}

// A damaged count ends at the first failed read with the elements read so far, instead
// of sizing the list to it.
TEST(VexiDwgFiling, DamagedCountsStopAtTheFirstFailedRead)
{
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    // The count promises 4294967295 elements, while two doubles follow. The string after them has
    // the wrong tag for a third double, and that read sets the filer's error.
    filer.writeUInt32(0xFFFFFFFFu);
    filer.writeDouble(1);
    filer.writeDouble(2);
    filer.writeString("not a double");
    filer.rewind();
    DrArray<double> values;
    Vexi::dwgReadItem(&filer, values);
    EXPECT_EQ(values, list<double>({1, 2}));
    EXPECT_EQ(filer.filerStatus(), Drft::eFilerError);

    DrDbDwgMemoryFiler ids(DrDb::kFileFiler);
    // This count would be negative as a signed 32-bit int, and a loop counting that way would read
    // nothing. Here the failure comes from the end of the stream after one id, not from a wrong
    // tag as above.
    ids.writeUInt32(0x80000000u);
    ids.writeHardPointerId(DrDbObjectId(5));
    ids.rewind();
    DrArray<DrDbObjectId> read;
    Vexi::dwgReadHardPointers(&ids, read, 1);
    EXPECT_EQ(read, list<DrDbObjectId>({DrDbObjectId(5)}));
    EXPECT_EQ(ids.filerStatus(), Drft::eFilerError);
}

// --- curves ---

std::vector<std::unique_ptr<DrGeCurve2d>> curves2d()
{
    // The position in this vector is also the kind number the curve is filed under: 0 for the
    // segment, 1 for the circular arc, 2 for the elliptical one. The tests compare the index with
    // the stored kind, so the order must stay.
    std::vector<std::unique_ptr<DrGeCurve2d>> c;
    c.push_back(std::make_unique<DrGeLineSeg2d>(DrGePoint2d(1, 2), DrGePoint2d(3, -4)));
    c.push_back(std::make_unique<DrGeCircArc2d>(DrGePoint2d(1, 1), 2.5, 0.25, 2.0, DrGeVector2d(0, 1), true));
    c.push_back(std::make_unique<DrGeEllipArc2d>(DrGePoint2d(-1, 2), DrGeVector2d(1, 0), DrGeVector2d(0, 1), 3.0,
                                                 1.5, 0.5, 4.0));
    return c;
}

// Same order of shapes as in curves2d, so one index k names the same shape in both, and the kind
// filed for the space curve is k + 3.
std::vector<std::unique_ptr<DrGeCurve3d>> curves3d()
{
    std::vector<std::unique_ptr<DrGeCurve3d>> c;
    c.push_back(std::make_unique<DrGeLineSeg3d>(DrGePoint3d(1, 2, 3), DrGePoint3d(3, -4, 5)));
    c.push_back(std::make_unique<DrGeCircArc3d>(DrGePoint3d(1, 1, 1), DrGeVector3d::kZAxis, DrGeVector3d::kXAxis,
                                                2.5, 0.25, 2.0));
    c.push_back(std::make_unique<DrGeEllipArc3d>(DrGePoint3d(-1, 2, 0), DrGeVector3d::kXAxis, DrGeVector3d::kYAxis,
                                                 3.0, 1.5, 0.5, 4.0));
    return c;
}

// Stands in for an equality test on curves: two curves count as equal when they file to the same
// bytes, kind included. The static type picks the writer, so a reference to the base class and one
// to a concrete segment both work. Byte 0 of the result is the tag of the first item and byte 1 is
// the kind.
template <class Curve>
std::vector<std::uint8_t> dwgFieldsOf(const Curve& curve)
{
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    if constexpr (std::is_base_of_v<DrGeCurve2d, Curve>)
        Vexi::dwgWriteCurve2d(&filer, &curve);
    else
        Vexi::dwgWriteCurve3d(&filer, &curve);
    return filer.bytes();
}

// Written and read back, each kind gives a curve that files to the same bytes; the kind
// byte comes first; a pointer of the kind is reused, one of another kind replaced.
TEST(VexiDwgFiling, SixCurveKindsRoundTrip)
{
    const auto c2 = curves2d();
    const auto c3 = curves3d();
    for (DrDb::FilerType type : kHostFilerTypes) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            // The plane curve and the space curve share one stream, so the first reader has to
            // stop exactly after its own last item for the second one to find its kind.
            DrDbDwgMemoryFiler filer(type);
            ASSERT_EQ(Vexi::dwgWriteCurve2d(&filer, c2[size_t(k)].get()), Drft::eOk);
            ASSERT_EQ(Vexi::dwgWriteCurve3d(&filer, c3[size_t(k)].get()), Drft::eOk);
            EXPECT_EQ(filer.bytes()[0], U8);
            EXPECT_EQ(filer.bytes()[1], k);
            filer.rewind();
            DrGeCurve2d* read2 = nullptr;  // null: one is made
            // another kind: replaced
            auto* read3 = static_cast<DrGeCurve3d*>(c3[size_t((k + 1) % 3)]->copy());
            ASSERT_EQ(Vexi::dwgReadCurve2d(&filer, read2), Drft::eOk);
            // The pointer is passed by reference and can point to a new object afterwards. With k
            // = 0 it goes in holding a circular arc and must come out holding a segment.
            ASSERT_EQ(Vexi::dwgReadCurve3d(&filer, read3), Drft::eOk);
            EXPECT_TRUE(filer.atEnd());
            EXPECT_EQ(read2->type(), c2[size_t(k)]->type());
            EXPECT_EQ(read3->type(), c3[size_t(k)]->type());
            EXPECT_EQ(dwgFieldsOf(*read2), dwgFieldsOf(*c2[size_t(k)]));
            EXPECT_EQ(dwgFieldsOf(*read3), dwgFieldsOf(*c3[size_t(k)]));
            // The kind of curve the pointer holds is read in place.
            filer.rewind();
            // After the rewind the plane curve is again the next thing in the stream, and read2
            // already holds a curve of that kind, so the address must not change.
            DrGeCurve2d* same = read2;
            ASSERT_EQ(Vexi::dwgReadCurve2d(&filer, read2), Drft::eOk);
            EXPECT_EQ(read2, same);
            // Whatever a reader leaves in the pointer belongs to the caller.
            delete read2;
            delete read3;
        }
    }
    const std::vector<std::uint8_t> kinds3 = {dwgFieldsOf(*c3[0])[1], dwgFieldsOf(*c3[1])[1], dwgFieldsOf(*c3[2])[1]};
    EXPECT_EQ(kinds3, (std::vector<std::uint8_t>{3, 4, 5}));
}

TEST(VexiDwgFiling, OtherCurvesAndUnknownKindsAnswer3)
{
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    // A ray is a curve too, but not one of the three shapes that can be filed.
    const DrGeRay2d ray(DrGePoint2d(0, 0), DrGeVector2d(1, 0));
    EXPECT_EQ(Vexi::dwgWriteCurve2d(&filer, &ray), Drft::eInvalidInput);
    const DrGeRay3d ray3(DrGePoint3d(0, 0, 0), DrGeVector3d(1, 0, 0));
    EXPECT_EQ(Vexi::dwgWriteCurve3d(&filer, &ray3), Drft::eInvalidInput);
    // The refusal comes before the first item is written. It is told by the return value alone and
    // leaves the filer's status at eOk, whereas the 16-bit list reports a bad value through the
    // filer.
    EXPECT_TRUE(filer.bytes().empty());
    EXPECT_EQ(filer.filerStatus(), Drft::eOk);

    // A plane kind read as a space curve, and a kind beyond the six, leave the pointer.
    for (std::uint8_t kind : {0, 6, 255}) {
        // The stream holds nothing but the kind, so the reader must refuse on that byte before it
        // asks for any field. 0 is the plane segment, 6 the first number past the known kinds and
        // 255 the largest a byte can hold.
        DrDbDwgMemoryFiler in(DrDb::kFileFiler);
        in.writeUInt8(kind);
        in.rewind();
        DrGeCurve3d* curve = nullptr;
        EXPECT_EQ(Vexi::dwgReadCurve3d(&in, curve), Drft::eInvalidInput);
        EXPECT_EQ(curve, nullptr);
    }
}

// --- entities ---

class VexiEntityFiling : public ::testing::Test {
protected:
    // Supplies the database whose layer, linetype and text style the entities refer to. The test
    // framework builds a new fixture object for each test, so a layer added in one is not seen in
    // another.
    hostexttest::TestDrawing drawing;
};

TEST_F(VexiEntityFiling, TextAndAttributeRoundTripInTheirLayouts)
{
    DrDbDatabase& db = *drawing.db;
    const DrDbObjectId layer = testdrawing::layer(db, "WALLS", 3);
    DrDbAttribute attribute(DrGePoint3d(1, 2, 3), "value", "TAG");
    attribute.setDatabaseDefaults(&db);
    attribute.setColorIndex(42);
    attribute.setLayer(layer);
    attribute.setLinetype(db.continuousLinetype());
    attribute.setHorizontalMode(DrDb::kTextRight);
    attribute.setVerticalMode(DrDb::kTextTop);
    attribute.setAlignmentPoint(DrGePoint3d(4, 5, 6));
    // Of length 1, since 0.36 + 0.64 = 1, and off the axes, so exchanged components would be
    // noticed.
    attribute.setNormal(DrGeVector3d(0, 0.6, 0.8));
    // The five real values from here on all differ, so two of them filed in each other's place
    // cannot pass the payload check below.
    attribute.setThickness(0.5);
    attribute.setOblique(0.25);
    attribute.setRotation(1.25);
    attribute.setHeight(2.5);
    attribute.setWidthFactor(0.75);
    attribute.setTextStyle(db.textStyleStandard());
    // Mirrored in X only: the two flags are neighbours in the stream, and 1, 0 shows which comes
    // first.
    attribute.mirrorInX(true);
    attribute.setInvisible(true);
    attribute.setFieldLength(40);

    // The color index, then the layer and the linetype. This block opens the text layout, which in
    // turn opens the attribute layout.
    const std::vector<int> properties{U16, HardPtr, HardPtr};
    std::vector<int> text = properties;
    // After the three properties: both alignment modes, position, alignment point, normal, five
    // real values, the text, its style and the two mirror flags. That makes 17 items, and the
    // attribute adds its tag, visibility and field length for 20.
    for (int tag : {U8, U8, P3, P3, V3, Dbl, Dbl, Dbl, Dbl, Dbl, Str, HardPtr, Bool, Bool})
        text.push_back(tag);
    std::vector<int> attr = text;
    for (int tag : {Str, Bool, U16})
        attr.push_back(tag);

    for (DrDb::FilerType type : kHostFilerTypes) {
        SCOPED_TRACE(type);
        DrDbDwgMemoryFiler filer(type);
        // The cast picks the overload for plain text. Without it the attribute's own overload
        // would be chosen and three more items written.
        Vexi::dwgWriteEntity(&filer, static_cast<const DrDbText*>(&attribute));
        EXPECT_EQ(tagsOf(filer), text);
        DrDbDwgMemoryFiler attrFiler(type);
        Vexi::dwgWriteEntity(&attrFiler, &attribute);
        EXPECT_EQ(tagsOf(attrFiler), attr);
        // The values stand where the layout puts them, not only where the reader looks.
        EXPECT_EQ(payloadsOf<double>(attrFiler, Dbl), (std::vector<double>{0.5, 0.25, 1.25, 2.5, 0.75}));
        EXPECT_EQ(payloadsOf<std::uint8_t>(attrFiler, U8), (std::vector<std::uint8_t>{2, 3}));
        // Mirrored in X, not in Y, then invisible from the attribute's part.
        EXPECT_EQ(payloadsOf<std::uint8_t>(attrFiler, Bool), (std::vector<std::uint8_t>{1, 0, 1}));
        EXPECT_EQ(payloadsOf<std::uint16_t>(attrFiler, U16), (std::vector<std::uint16_t>{42, 40}));
        // The order tells the pointers apart: layer and linetype from the properties, then the
        // text style.
        EXPECT_EQ(payloadsOf<std::uint32_t>(attrFiler, HardPtr),
                  (std::vector<std::uint32_t>{layer.serial(), db.continuousLinetype().serial(),
                                              db.textStyleStandard().serial()}));
        // Each point is read as a double, so only x comes back: 1 from the position and 4 from the
        // alignment point.
        const std::vector<double> points = payloadsOf<double>(attrFiler, P3);  // first coordinates
        EXPECT_EQ(points, (std::vector<double>{1, 4}));
        DrDbDwgMemoryFiler propFiler(type);
        Vexi::dwgWriteProperties(&propFiler, &attribute);
        EXPECT_EQ(tagsOf(propFiler), properties);

        attrFiler.rewind();
        DrDbAttribute read;
        read.setDatabaseDefaults(&db);
        Vexi::dwgReadEntity(&attrFiler, &read);
        EXPECT_EQ(attrFiler.filerStatus(), Drft::eOk);
        EXPECT_TRUE(attrFiler.atEnd());
        EXPECT_EQ(read.colorIndex(), 42);
        EXPECT_EQ(read.layerId(), layer);
        EXPECT_EQ(read.linetypeId(), db.continuousLinetype());
        EXPECT_EQ(read.horizontalMode(), DrDb::kTextRight);
        EXPECT_EQ(read.verticalMode(), DrDb::kTextTop);
        EXPECT_EQ(read.position(), attribute.position());
        EXPECT_EQ(read.alignmentPoint(), attribute.alignmentPoint());
        EXPECT_EQ(read.normal(), attribute.normal());
        EXPECT_EQ(read.thickness(), 0.5);
        EXPECT_EQ(read.oblique(), 0.25);
        EXPECT_EQ(read.rotation(), 1.25);
        EXPECT_EQ(read.height(), 2.5);
        EXPECT_EQ(read.widthFactor(), 0.75);
        EXPECT_STREQ(read.textStringConst(), "value");
        EXPECT_EQ(read.textStyle(), db.textStyleStandard());
        EXPECT_TRUE(read.isMirroredInX());
        EXPECT_FALSE(read.isMirroredInY());
        EXPECT_STREQ(read.tagConst(), "TAG");
        EXPECT_TRUE(read.isInvisible());
        EXPECT_EQ(read.fieldLength(), 40);
    }
}

// --- failures at every item ---

// Each layout written and read against a filer that fails at item n, for every n: the
// writer leaves the status in the filer, a reader stops with it there (a curve reader
// answers it), and nothing leaks.
TEST_F(VexiEntityFiling, AFilerFailingAtAnyItemLeavesItsStatus)
{
    DrDbDatabase& db = *drawing.db;
    DrDbAttribute attribute(DrGePoint3d(1, 2, 3), "value", "TAG");
    attribute.setDatabaseDefaults(&db);
    const auto c2 = curves2d();
    const auto c3 = curves3d();
    const DrArray<int> shorts = list<int>({1, -2, 3});
    const DrArray<DrGePoint3d> points = list<DrGePoint3d>({{1, 2, 3}, {4, 5, 6}});
    const DrArray<DrDbObjectId> ids = list<DrDbObjectId>({DrDbObjectId(3), DrDbObjectId(4)});
    // Pairs a writer with the reader of the same layout, so the loop below can treat them all
    // alike. Results of the writers are dropped, since the status is looked up in the filer.
    struct Layout {
        const char* name;
        std::function<void(DrDbDwgFiler*)> write;
        std::function<Drft::ErrorStatus(DrDbDwgFiler*)> read;  // eOk when it answers nothing
    };
    std::vector<Layout> layouts = {
        {"int16", [&](DrDbDwgFiler* f) { Vexi::dwgWriteInt16Array(f, shorts); },
         [](DrDbDwgFiler* f) { DrArray<int> v; Vexi::dwgReadInt16Array(f, v); return Drft::eOk; }},
        {"points", [&](DrDbDwgFiler* f) { Vexi::dwgWriteItem(f, points); },
         [](DrDbDwgFiler* f) { DrArray<DrGePoint3d> v; Vexi::dwgReadItem(f, v); return Drft::eOk; }},
        {"soft", [&](DrDbDwgFiler* f) { Vexi::dwgWriteSoftPointers(f, ids); },
         [](DrDbDwgFiler* f) { DrArray<DrDbObjectId> v; Vexi::dwgReadSoftPointers(f, v, 0); return Drft::eOk; }},
        {"text", [&](DrDbDwgFiler* f) { Vexi::dwgWriteItem(f, VexiRmCString("abc")); },
         [](DrDbDwgFiler* f) { VexiRmCString t; Vexi::dwgReadItem(f, t); return Drft::eOk; }},
        {"attribute", [&](DrDbDwgFiler* f) { Vexi::dwgWriteEntity(f, &attribute); },
         [&](DrDbDwgFiler* f) {
             DrDbAttribute a;
             a.setDatabaseDefaults(&db);
             Vexi::dwgReadEntity(f, &a);
             return Drft::eOk;
         }},
    };
    for (size_t k = 0; k < 3; ++k) {
        // k is captured by value because the closures run after this loop has ended. The curves
        // and the other locals are captured by reference and must outlive the list of layouts.
        layouts.push_back({"curve2d", [&, k](DrDbDwgFiler* f) { Vexi::dwgWriteCurve2d(f, c2[k].get()); },
                           [](DrDbDwgFiler* f) {
                               DrGeCurve2d* c = nullptr;
                               const Drft::ErrorStatus s = Vexi::dwgReadCurve2d(f, c);
                               // The read can fail before or after a curve was made, and delete
                               // accepts the null pointer of the first case.
                               delete c;
                               return s;
                           }});
        layouts.push_back({"curve3d", [&, k](DrDbDwgFiler* f) { Vexi::dwgWriteCurve3d(f, c3[k].get()); },
                           [&, k](DrDbDwgFiler* f) {
                               // Starts from a curve of another kind, while the plane reader above
                               // starts from null, so a failure is tried both when a curve is
                               // replaced and when one is made.
                               DrGeCurve3d* c = static_cast<DrGeCurve3d*>(c3[(k + 1) % 3]->copy());
                               const Drft::ErrorStatus s = Vexi::dwgReadCurve3d(f, c);
                               delete c;
                               return s;
                           }});
    }
    // Differs from the eFilerError that a wrong tag or the end of the stream gives, so an ordinary
    // read failure cannot pass for the injected one.
    constexpr Drft::ErrorStatus kInjected = Drft::eOutOfMemory;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Written without a fault, this stream gives both the number of items to fail at and the
        // complete bytes for the readers. The list of three 16-bit numbers has 4 items, so n runs
        // from 0 to 3.
        DrDbDwgMemoryFiler whole(DrDb::kFileFiler);
        layout.write(&whole);
        const int items = int(tagsOf(whole).size());
        ASSERT_GT(items, 0);
        for (int n = 0; n < items; ++n) {
            DrDbDwgMemoryFiler out(DrDb::kFileFiler);
            // The fault is not bound to a particular filer. It is set just before the call under
            // test and cleared right after it, so that it cannot reach the next filer used.
            hosttest::failDatabase(hosttest::DbFault::filerItem, kInjected, 1, n);
            layout.write(&out);
            hosttest::clearDatabaseFaults();
            EXPECT_EQ(out.filerStatus(), kInjected) << n;

            DrDbDwgMemoryFiler in(DrDb::kFileFiler);
            // The reader gets the complete stream, not the one cut short above, so the injected
            // fault is the only reason for it to stop.
            in.setBytes(whole.bytes());
            hosttest::failDatabase(hosttest::DbFault::filerItem, kInjected, 1, n);
            const Drft::ErrorStatus answer = layout.read(&in);
            hosttest::clearDatabaseFaults();
            EXPECT_EQ(in.filerStatus(), kInjected) << n;
            // Readers without a result are wrapped to answer eOk. A curve reader must pass on the
            // filer's status and not, say, take a failed read of the kind for an unknown kind and
            // answer eInvalidInput.
            EXPECT_TRUE(answer == Drft::eOk || answer == kInjected) << n << " answered " << answer;
        }
    }
}

// --- the exchange filer ---

std::vector<std::pair<int, std::string>> textItems(const DrDbDxfMemoryFiler& filer)
{
    // Keeps just the group code and the text of each item, which is enough where the expected
    // items are all strings.
    std::vector<std::pair<int, std::string>> items;
    for (const DrDbDxfMemoryFiler::Item& item : filer.items())
        items.emplace_back(item.code, item.text);
    return items;
}

TEST(VexiDxfFiling, CurveWrapperRoundTripsInBothDimensions)
{
    const auto c2 = curves2d();
    const auto c3 = curves3d();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        DrDbDxfMemoryFiler filer;
        ASSERT_EQ(Vexi::dxfWriteCurve2d(&filer, c2[size_t(k)].get()), Drft::eOk);
        ASSERT_EQ(Vexi::dxfWriteCurve3d(&filer, c3[size_t(k)].get()), Drft::eOk);
        const auto& items = filer.items();
        // Opener, kind and closer for each of the two curves make six items before any geometry is
        // counted.
        ASSERT_GE(items.size(), 6u);
        EXPECT_EQ(items[0].code, 102);
        EXPECT_EQ(items[0].text, "{DRGECURVE2D");
        EXPECT_EQ(items[1].code, 280);
        EXPECT_EQ(items[1].integer, k);

        filer.rewind();
        resbuf item{};
        // The opening item is read by the caller, who needs it to decide which reader to call.
        // dxfReadCurve2d and dxfReadCurve3d therefore start at the 280 item, and calling them with
        // the opener still unread would fail on the kind.
        ASSERT_EQ(filer.readItem(&item), Drft::eOk);
        ASSERT_EQ(Vexi::isDxfCurve2dWrapper(item), 1);
        EXPECT_EQ(Vexi::isDxfCurve3dWrapper(item), 0);
        DrGeCurve2d* read2 = nullptr;
        ASSERT_EQ(Vexi::dxfReadCurve2d(&filer, read2), Drft::eOk);
        // This gives the opener of the space curve only if the plane reader has consumed its own
        // closer.
        ASSERT_EQ(filer.readItem(&item), Drft::eOk);
        ASSERT_EQ(Vexi::isDxfCurve3dWrapper(item), 1);
        // Two steps on where the drawing test goes one, so between the two tests each space kind
        // is replaced by each of the other two.
        DrGeCurve3d* read3 = static_cast<DrGeCurve3d*>(c3[size_t((k + 2) % 3)]->copy());
        ASSERT_EQ(Vexi::dxfReadCurve3d(&filer, read3), Drft::eOk);
        EXPECT_TRUE(filer.atEOF());
        // The curves are compared by their drawing bytes, so the exchange filer has to keep every
        // real value to the last bit.
        EXPECT_EQ(dwgFieldsOf(*read2), dwgFieldsOf(*c2[size_t(k)]));
        EXPECT_EQ(dwgFieldsOf(*read3), dwgFieldsOf(*c3[size_t(k)]));
        // Between the wrappers: the closer ends each curve, with 280 giving 3 to 5 in space.
        int closers = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].code == 102 && items[i].text == "DRGECURVE2D}") {
                ++closers;
                EXPECT_EQ(items[i + 1].text, "{DRGECURVE3D");
            }
            if (items[i].code == 102 && items[i].text == "{DRGECURVE3D") {
                EXPECT_EQ(items[i + 1].integer, 3 + k);
            }
        }
        EXPECT_EQ(closers, 1);
        EXPECT_EQ(items.back().code, 102);
        EXPECT_EQ(items.back().text, "DRGECURVE3D}");
        delete read2;
        delete read3;
    }
    // Only the exact opening item is a wrapper.
    for (auto [code, text] : std::vector<std::pair<short, const char*>>{
             {102, "{DRGECURVE2d"}, {102, "{DRGECURVE2D "}, {101, "{DRGECURVE2D"}, {102, "DRGECURVE2D}"}}) {
        resbuf item{};
        item.restype = code;
        // The cast is needed only because rstring is a char pointer. The text is a literal and
        // must not be written through it.
        item.resval.rstring = const_cast<char*>(text);
        EXPECT_EQ(Vexi::isDxfCurve2dWrapper(item), 0) << text;
    }
    resbuf none{};
    // The right code but a null string, as the zeroed item leaves it. The check has to answer 0
    // without reading the text.
    none.restype = 102;
    EXPECT_EQ(Vexi::isDxfCurve2dWrapper(none), 0);

    DrDbDxfMemoryFiler ray;
    const DrGeRay2d r(DrGePoint2d(0, 0), DrGeVector2d(1, 0));
    // Unlike the drawing writer, which refuses a ray, this one answers eOk and leaves an opener
    // and a closer with nothing between them.
    EXPECT_EQ(Vexi::dxfWriteCurve2d(&ray, &r), Drft::eOk);
    EXPECT_EQ(textItems(ray), (std::vector<std::pair<int, std::string>>{{102, "{DRGECURVE2D"}, {102, "DRGECURVE2D}"}}));
}

// The filer's error texts are the module's messages.
class VexiDxfErrors : public hostexttest::HostExtTest {};

TEST_F(VexiDxfErrors, MissingKindOrCloserIsPushedBackWithTheFilersError)
{
    {
        DrDbDxfMemoryFiler filer;
        filer.writeString(102, "{DRGECURVE2D");
        filer.writeDouble(40, 1.0);
        filer.rewind();
        resbuf item{};
        // Consumes the opener, as a caller does before handing over to the curve reader.
        filer.readItem(&item);
        DrGeCurve2d* curve = nullptr;
        // Two different values are checked: the one returned to the caller, and the one left in
        // the filer together with the message.
        EXPECT_EQ(Vexi::dxfReadCurve2d(&filer, curve), Drft::ErrorStatus(51));
        EXPECT_EQ(filer.filerStatus(), Drft::ErrorStatus(50));
        EXPECT_STREQ(filer.errorMessage(), "Expected group code 280.");
        EXPECT_EQ(curve, nullptr);
        // The filer's error is cleared before reading on, and the next item is then the 40 that
        // stood where the kind was expected.
        filer.resetFilerStatus();
        ASSERT_EQ(filer.readItem(&item), Drft::eOk);
        EXPECT_EQ(item.restype, 40);  // pushed back
    }
    {
        DrDbDxfMemoryFiler filer;
        const DrGeLineSeg3d segment(DrGePoint3d(0, 0, 0), DrGePoint3d(1, 1, 1));
        Vexi::dxfWriteCurve3d(&filer, &segment);
        // The closer replaced by another item.
        std::vector<DrDbDxfMemoryFiler::Item> items = filer.items();
        // The code stays 102 and only the text changes to the closer of the other dimension, so
        // the reader has to compare the text and not just the code.
        items.back().text = "DRGECURVE2D}";
        DrDbDxfMemoryFiler damaged;
        for (const auto& it : items)
            damaged.appendItem(it);
        resbuf item{};
        damaged.readItem(&item);
        DrGeCurve3d* curve = nullptr;
        EXPECT_EQ(Vexi::dxfReadCurve3d(&damaged, curve), Drft::ErrorStatus(52));
        EXPECT_STREQ(damaged.errorMessage(), "Expected \"DRGECURVE3D}\".");
        // The closer is checked after the geometry, so the curve is complete and handed over even
        // though the answer is an error. The caller has to delete it in this case too.
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(dwgFieldsOf(*curve), dwgFieldsOf(segment));
        delete curve;
        damaged.resetFilerStatus();
        ASSERT_EQ(damaged.readItem(&item), Drft::eOk);
        EXPECT_STREQ(item.resval.rstring, "DRGECURVE2D}");  // pushed back
    }
    {
        // A kind outside the dimension's three answers 3 and leaves the pointer.
        DrDbDxfMemoryFiler filer;
        // The stream starts at the kind, since the reader never sees the opener. 3 is the space
        // segment, which the plane reader does not accept.
        filer.writeInt8(280, 3);
        filer.rewind();
        DrGeCurve2d* curve = nullptr;
        EXPECT_EQ(Vexi::dxfReadCurve2d(&filer, curve), Drft::eInvalidInput);
        EXPECT_EQ(curve, nullptr);
    }
}

// An exchange filer failing at item n: the curve writers and readers answer its status.
TEST(VexiDxfFiling, AFilerFailingAtAnyItemIsAnswered)
{
    constexpr Drft::ErrorStatus kInjected = Drft::eOutOfMemory;
    const auto c2 = curves2d();
    const auto c3 = curves3d();
    for (size_t k = 0; k < 3; ++k) {
        DrDbDxfMemoryFiler whole;
        Vexi::dxfWriteCurve2d(&whole, c2[k].get());
        Vexi::dxfWriteCurve3d(&whole, c3[k].get());
        for (int n = 0; n < whole.itemCount(); ++n) {
            DrDbDxfMemoryFiler out;
            // The count of items runs across both writers. If n falls within the plane curve, the
            // first writer answers the fault and the second must answer it as well, because the
            // filer stays failed. If n falls later, the first one answers eOk.
            hosttest::failDatabase(hosttest::DbFault::filerItem, kInjected, 1, n);
            const Drft::ErrorStatus first = Vexi::dxfWriteCurve2d(&out, c2[k].get());
            const Drft::ErrorStatus second = Vexi::dxfWriteCurve3d(&out, c3[k].get());
            hosttest::clearDatabaseFaults();
            EXPECT_EQ(second, kInjected) << k << " " << n;
            EXPECT_TRUE(first == kInjected || first == Drft::eOk);

            DrDbDxfMemoryFiler in;
            for (const auto& item : whole.items())
                in.appendItem(item);
            hosttest::failDatabase(hosttest::DbFault::filerItem, kInjected, 1, n);
            resbuf item{};
            // The test plays the caller's part here, so n = 0 hits this read of the opener and not
            // the curve reader.
            Drft::ErrorStatus answer = in.readItem(&item);
            DrGeCurve2d* curve2 = nullptr;
            DrGeCurve3d* curve3 = nullptr;
            if (answer == Drft::eOk)
                answer = Vexi::dxfReadCurve2d(&in, curve2);
            // The assignment inside the condition keeps the status of the second opener's read. If
            // the fault strikes there, the curve reader is skipped and answer still holds the
            // failure.
            if (answer == Drft::eOk && (answer = in.readItem(&item)) == Drft::eOk)
                answer = Vexi::dxfReadCurve3d(&in, curve3);
            hosttest::clearDatabaseFaults();
            EXPECT_EQ(answer, kInjected) << k << " " << n;
            // Either pointer can still be null, depending on how far the reading got.
            delete curve2;
            delete curve3;
        }
    }
}

TEST(VexiDxfFiling, LongTextsGoInPiecesOf254)
{
    // As long as at least 254 characters remain, a full piece goes out under code 3, and the rest
    // closes the text under code 1, even when it is empty. 600 gives 254, 254 and 92. 508 divides
    // evenly, so an empty closing piece follows, while 253 fits into the closing piece alone.
    const struct {
        int length;
        std::vector<std::pair<int, int>> items;  // code, length
    } cases[] = {
        {600, {{3, 254}, {3, 254}, {1, 92}}},
        {508, {{3, 254}, {3, 254}, {1, 0}}},
        {254, {{3, 254}, {1, 0}}},
        {253, {{1, 253}}},
        {0, {{1, 0}}},
    };
    for (const auto& c : cases) {
        std::string text;
        // The alphabet does not divide 254 evenly, so the pieces start at different letters: A,
        // then U at 254, then O at 508. A piece repeated or out of place would therefore show in
        // the joined text.
        for (int i = 0; i < c.length; ++i)
            text += char('A' + i % 26);
        DrDbDxfMemoryFiler filer;
        Vexi::dxfWriteItem(&filer, VexiRmCString(text.c_str()));
        std::vector<std::pair<int, int>> got;
        std::string joined;
        for (const auto& item : filer.items()) {
            got.emplace_back(item.code, int(item.text.size()));
            joined += item.text;
        }
        EXPECT_EQ(got, c.items) << c.length;
        EXPECT_EQ(joined, text);
    }
}

}  // namespace
