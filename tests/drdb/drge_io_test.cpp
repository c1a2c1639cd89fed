// The geometry curves' filing: the six kinds round-trip to the last bit on drawing filers of
// every type and on the exchange filer; damaged records, faults at any item and misplaced
// exchange items leave the curve as it was and report 90.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/drdb/drge_io.h"
#include "host/drdb/filer.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix2d.h"
#include "host/drge/matrix3d.h"
#include "host/testkit/hosttest.h"

namespace {

// Values with every bit of the mantissa in use: curves turned and moved off round numbers.
DrGeMatrix3d geIoMap3d()
{
    // The scale is the same 1.7 in every direction, so a turned and scaled circle is still a
    // circle and an ellipse's axes stay perpendicular; the one map serves segments, arcs and
    // ellipses.
    return DrGeMatrix3d::rotation(0.3, DrGeVector3d(1, 2, 3), DrGePoint3d(0.1, 0.2, 0.3)) * DrGeMatrix3d::scaling(1.7);
}

DrGeMatrix2d geIoMap2d()
{
    // A uniform scale here too, since the same map moves a circular arc, which an uneven one would
    // stretch into an ellipse.
    return DrGeMatrix2d::rotation(0.3, DrGePoint2d(0.1, 0.7)) * DrGeMatrix2d::scaling(1.7);
}

template <class Curve, class Matrix>
Curve geIoMoved(Curve curve, const Matrix& m)
{
    // The curve came in by value, so the transform changes this function's own copy and a caller
    // can pass a temporary.
    curve.transformBy(m);
    return curve;
}

// Bitwise equality of every value a caller can read off the curves.
bool geIoSame(double a, double b)
{
    // Comparing bytes tells 0.0 from -0.0, which == calls equal, and lets a NaN match a NaN of the
    // same bits, which == never does.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <class T>
bool geIoSameXyz(const T& a, const T& b)
{
    // The count of coordinates comes from the type's size: two doubles give 2, three give 3. This
    // holds while T is made of doubles alone and its operator[] reaches them by index.
    for (int i = 0; i < int(sizeof a / sizeof(double)); ++i)
        if (!geIoSame(a[i], b[i]))
            return false;
    return true;
}

// The overloads share one name so that the templates below, geIoRoundTrip and geIoCase, can
// compare whatever kind they are instantiated with. A new kind needs its overload here before
// either will compile for it.
bool geIoSameCurve(const DrGeLineSeg2d& a, const DrGeLineSeg2d& b)
{
    return geIoSameXyz(a.startPoint(), b.startPoint()) && geIoSameXyz(a.endPoint(), b.endPoint());
}
bool geIoSameCurve(const DrGeLineSeg3d& a, const DrGeLineSeg3d& b)
{
    return geIoSameXyz(a.startPoint(), b.startPoint()) && geIoSameXyz(a.endPoint(), b.endPoint());
}
bool geIoSameCurve(const DrGeCircArc2d& a, const DrGeCircArc2d& b)
{
    // The same arc can be described by another reference vector with shifted angles. Comparing the
    // reference and both angles, rather than end points, demands that the description itself
    // survives the filing.
    return geIoSameXyz(a.center(), b.center()) && geIoSame(a.radius(), b.radius()) &&
           geIoSameXyz(a.refVec(), b.refVec()) && geIoSame(a.startAng(), b.startAng()) &&
           geIoSame(a.endAng(), b.endAng()) && a.isClockWise() == b.isClockWise();
}
bool geIoSameCurve(const DrGeCircArc3d& a, const DrGeCircArc3d& b)
{
    return geIoSameXyz(a.center(), b.center()) && geIoSameXyz(a.normal(), b.normal()) &&
           geIoSameXyz(a.refVec(), b.refVec()) && geIoSame(a.radius(), b.radius()) &&
           geIoSame(a.startAng(), b.startAng()) && geIoSame(a.endAng(), b.endAng());
}
template <class Arc>
bool geIoSameEllipse(const Arc& a, const Arc& b)
{
    // One body serves both ellipse classes because their accessors have the same names;
    // geIoSameXyz adapts to two or three coordinates.
    return geIoSameXyz(a.center(), b.center()) && geIoSameXyz(a.majorAxis(), b.majorAxis()) &&
           geIoSameXyz(a.minorAxis(), b.minorAxis()) && geIoSame(a.majorRadius(), b.majorRadius()) &&
           geIoSame(a.minorRadius(), b.minorRadius()) && geIoSame(a.startAng(), b.startAng()) &&
           geIoSame(a.endAng(), b.endAng());
}
bool geIoSameCurve(const DrGeEllipArc2d& a, const DrGeEllipArc2d& b)
{
    return geIoSameEllipse(a, b);
}
bool geIoSameCurve(const DrGeEllipArc3d& a, const DrGeEllipArc3d& b)
{
    return geIoSameEllipse(a, b);
}

// One case per kind: a curve to file and a different one to read into.
struct GeIoKinds {
    DrGeLineSeg2d seg2 = geIoMoved(DrGeLineSeg2d({1, 2}, {-3, 4.5}), geIoMap2d());
    // The reference {1, 1} is about 1.41 long, yet what gets filed has to be a unit vector: the
    // damaged records below include an arc with reference {2, 0}, and reading refuses it.
    DrGeCircArc2d arc2 = geIoMoved(DrGeCircArc2d({1, 2}, 3, 0.25, 2.5, {1, 1}, true), geIoMap2d());
    DrGeEllipArc2d ell2 = geIoMoved(DrGeEllipArc2d({1, 2}, {1, 1}, {-1, 1}, 3, 1.25, 0.5, 4), geIoMap2d());
    DrGeLineSeg3d seg3 = geIoMoved(DrGeLineSeg3d({1, 2, 3}, {-3, 4.5, 0.25}), geIoMap3d());
    DrGeCircArc3d arc3 = geIoMoved(DrGeCircArc3d({1, 2, 3}, {0, 1, 1}, {1, 0, 0}, 2.5, 0.5, 5), geIoMap3d());
    DrGeEllipArc3d ell3 = geIoMoved(DrGeEllipArc3d({1, 2, 3}, {1, 1, 0}, {0, 0, 1}, 4, 1.5, 1, 2), geIoMap3d());
};

// Filer and Io must be spelled out by the caller, and Curve is deduced. The same filer may be
// passed as both ends: nothing is rewound between writing and reading, so reading has to go on
// from where the previous read stopped.
template <class Filer, class Io, class Curve>
void geIoRoundTrip(Filer& out, Filer& in, const Curve& written)
{
    Curve read;
    // A default curve that already equalled the written one would let a reader that does nothing
    // pass, so the two must differ beforehand.
    ASSERT_FALSE(geIoSameCurve(read, written));
    ASSERT_EQ(Io::outFields(&out, written), Drft::eOk);
    ASSERT_EQ(Io::inFields(&in, read), Drft::eOk);
    EXPECT_TRUE(geIoSameCurve(read, written));
}

TEST(DrGeDwgIO, EveryKindRoundTripsOnEveryFilerType)
{
    const GeIoKinds k;
    // The loop counts in int because an enum has no ++, and casts back for the filer. It reaches
    // every type as long as the enumerators between the two ends are consecutive.
    for (int type = DrDb::kFileFiler; type <= DrDb::kWblockCloneFiler; ++type) {
        SCOPED_TRACE("filer type " + std::to_string(type));
        DrDbDwgMemoryFiler filer(DrDb::FilerType(type), 21);
        // The base class is named as the Filer, so the memory filer binds to a base reference and
        // the filing code sees just the general interface.
        geIoRoundTrip<DrDbDwgFiler, DrGeDwgIO>(filer, filer, k.seg2);
        geIoRoundTrip<DrDbDwgFiler, DrGeDwgIO>(filer, filer, k.arc2);
        geIoRoundTrip<DrDbDwgFiler, DrGeDwgIO>(filer, filer, k.ell2);
        geIoRoundTrip<DrDbDwgFiler, DrGeDwgIO>(filer, filer, k.seg3);
        geIoRoundTrip<DrDbDwgFiler, DrGeDwgIO>(filer, filer, k.arc3);
        geIoRoundTrip<DrDbDwgFiler, DrGeDwgIO>(filer, filer, k.ell3);
        // Six records went in and six came out of one filer. Being at the end shows that no read
        // took fewer items than its write had put there.
        EXPECT_TRUE(filer.atEnd());
    }
}

TEST(DrGeDxfIO, EveryKindRoundTrips)
{
    const GeIoKinds k;
    DrDbDxfMemoryFiler filer;
    geIoRoundTrip<DrDbDxfFiler, DrGeDxfIO>(filer, filer, k.seg2);
    geIoRoundTrip<DrDbDxfFiler, DrGeDxfIO>(filer, filer, k.arc2);
    geIoRoundTrip<DrDbDxfFiler, DrGeDxfIO>(filer, filer, k.ell2);
    geIoRoundTrip<DrDbDxfFiler, DrGeDxfIO>(filer, filer, k.seg3);
    geIoRoundTrip<DrDbDxfFiler, DrGeDxfIO>(filer, filer, k.arc3);
    geIoRoundTrip<DrDbDxfFiler, DrGeDxfIO>(filer, filer, k.ell3);
    // As on the drawing filer, nothing may be left over after the last of the six curves has been
    // read.
    EXPECT_TRUE(filer.atEOF());
    // The items as the field lists give them: a 3-D arc is 10, 210, 11, 40, 41, 42.
    DrDbDxfMemoryFiler arcOnly;
    ASSERT_EQ(DrGeDxfIO::outFields(&arcOnly, k.arc3), Drft::eOk);
    // Back to the first item, so the loop sees the arc's items from the start.
    arcOnly.rewind();
    std::vector<int> codes;
    resbuf rb;
    // A status other than eOk ends the loop, whether it means the end or an error; an early error
    // would show as a list of codes that is too short.
    while (arcOnly.readItem(&rb) == Drft::eOk)
        codes.push_back(rb.restype);
    EXPECT_EQ(codes, (std::vector<int>{10, 210, 11, 40, 41, 42}));
}

// Runs every kind's write and read with a fresh curve to read into and says whether each
// read left its curve as it was.
struct GeIoCase {
    const char* kind;
    // The std::function hides the curve's type, which lets the six kinds stand in one vector and
    // go through one loop.
    std::function<Drft::ErrorStatus(DrDbDwgFiler&)> write;
    std::function<bool(DrDbDwgFiler&, Drft::ErrorStatus&)> readKeeps;  // true when the curve stayed
};

template <class Curve>
GeIoCase geIoCase(const char* kind, const Curve& written)
{
    // The curve is captured by copy, so the case stays usable whatever becomes of the argument it
    // was made from.
    return {kind, [written](DrDbDwgFiler& f) { return DrGeDwgIO::outFields(&f, written); },
            [](DrDbDwgFiler& f, Drft::ErrorStatus& status) {
                Curve read;
                // The copy is taken before reading, so the comparison is with the curve's real
                // starting state and not with an assumed default.
                const Curve before = read;
                // The status leaves through the reference because the return value is taken up by
                // the answer whether the curve stayed.
                status = DrGeDwgIO::inFields(&f, read);
                return geIoSameCurve(read, before);
            }};
}

std::vector<GeIoCase> geIoCases(const GeIoKinds& k)
{
    return {geIoCase("2-D segment", k.seg2), geIoCase("2-D arc", k.arc2), geIoCase("2-D ellipse", k.ell2),
            geIoCase("3-D segment", k.seg3), geIoCase("3-D arc", k.arc3), geIoCase("3-D ellipse", k.ell3)};
}

TEST(DrGeDwgIO, AFaultAtAnyItemLeavesTheCurve)
{
    const GeIoKinds k;
    for (const GeIoCase& c : geIoCases(k)) {
        SCOPED_TRACE(c.kind);
        DrDbDwgMemoryFiler written(DrDb::kFileFiler);
        ASSERT_EQ(c.write(written), Drft::eOk);
        // Count the items: every read from the start up to and including the last item.
        int items = 0;
        // The number of items is found by moving the fault along. A 3-D segment is a point and a
        // vector: faults after 0 and after 1 good items fail the read, the fault after 2 is never
        // reached, the read succeeds and items stays at 2.
        for (;; ++items) {
            DrDbDwgMemoryFiler probe(DrDb::kFileFiler);
            // A fresh filer is used in each pass, because a failed read leaves its error status on
            // the filer.
            probe.setBytes(written.bytes());
            // One fault is armed, to strike after as many good items as the last argument says.
            hosttest::failDatabase(hosttest::DbFault::filerItem, Drft::eFilerError, 1, items);
            Drft::ErrorStatus status = Drft::eOk;
            const bool kept = c.readKeeps(probe, status);
            // Cleared before the break can leave the loop: in the last pass the fault has not
            // struck and would otherwise hit the write tested further down.
            hosttest::clearDatabaseFaults();
            if (status == Drft::eOk)
                break;
            EXPECT_EQ(status, Drft::eFilerError) << "fault at item " << items;
            EXPECT_EQ(probe.filerStatus(), Drft::eFilerError);
            EXPECT_TRUE(kept) << "fault at item " << items;
        }
        // Guards against a loop that ended at once, with no fault tried, and also makes sure that
        // the fault at the second item below has an item to strike.
        EXPECT_GE(items, 2);
        // Writing stops at a fault too, with its status.
        DrDbDwgMemoryFiler out(DrDb::kFileFiler);
        // A status other than eFilerError shows that the writer hands on the filer's own status
        // and does not put a fixed one in its place.
        hosttest::failDatabase(hosttest::DbFault::filerItem, Drft::eOutOfMemory, 1, 1);
        EXPECT_EQ(c.write(out), Drft::eOutOfMemory);
        hosttest::clearDatabaseFaults();
        // A record cut short reads as the filer's error.
        std::vector<std::uint8_t> bytes = written.bytes();
        // The leading items are still whole, so the reader already holds values when it meets the
        // missing end, and must not have put them into the curve.
        bytes.resize(bytes.size() - 3);
        DrDbDwgMemoryFiler cut(DrDb::kFileFiler);
        cut.setBytes(bytes);
        Drft::ErrorStatus status = Drft::eOk;
        EXPECT_TRUE(c.readKeeps(cut, status));
        EXPECT_EQ(status, Drft::eFilerError);
        // So does another kind's record.
        DrDbDwgMemoryFiler other(DrDb::kFileFiler);
        // Two numbers are too few for any of the kinds; even a 2-D segment needs two pairs.
        other.writeDouble(1);
        other.writeDouble(2);
        other.rewind();
        EXPECT_TRUE(c.readKeeps(other, status));
        EXPECT_EQ(status, Drft::eFilerError);
    }
}

// Records whose items read but whose values make no curve.
TEST(DrGeDwgIO, DamagedRecordsAreRefused)
{
    // Unlike GeIoCase, write returns nothing here, because the items are written one by one; the
    // loop asks the filer for its status instead.
    struct Damaged {
        const char* what;
        std::function<void(DrDbDwgFiler&)> write;
        std::function<bool(DrDbDwgFiler&, Drft::ErrorStatus&)> readKeeps;
    };
    const GeIoKinds k;
    // Calling arc3 with values returns a writer that holds copies of them. It writes the raw items
    // in the record's order, so the values need not pass through a curve object first.
    auto arc3 = [](DrGePoint3d c, DrGeVector3d n, DrGeVector3d r, double radius, double a, double b) {
        return [=](DrDbDwgFiler& f) {
            f.writePoint3d(c);
            f.writeVector3d(n);
            f.writeVector3d(r);
            f.writeDouble(radius);
            f.writeDouble(a);
            f.writeDouble(b);
        };
    };
    // The centre is fixed at the origin, as the cases spoil axes and radii.
    auto ell2 = [](DrGeVector2d major, DrGeVector2d minor, double ra, double rb, double a, double b) {
        return [=](DrDbDwgFiler& f) {
            f.writePoint2d({0, 0});
            f.writeVector2d(major);
            f.writeVector2d(minor);
            f.writeDouble(ra);
            f.writeDouble(rb);
            f.writeDouble(a);
            f.writeDouble(b);
        };
    };
    // The order differs from the 3-D arc: the radius comes before the reference, and a flag closes
    // the record.
    auto arc2 = [](double radius, DrGeVector2d ref, double a, double b) {
        return [=](DrDbDwgFiler& f) {
            f.writePoint2d({0, 0});
            f.writeDouble(radius);
            f.writeVector2d(ref);
            f.writeDouble(a);
            f.writeDouble(b);
            f.writeBool(false);
        };
    };
    // These cases are made for their readers; the curve passed in just selects the type to read.
    const auto readArc3 = geIoCase("", k.arc3).readKeeps;
    const auto readEll2 = geIoCase("", k.ell2).readKeeps;
    const auto readArc2 = geIoCase("", k.arc2).readKeeps;
    const auto readSeg3 = geIoCase("", k.seg3).readKeeps;
    // Some values sit close to what is allowed. The axis {0.6, 0.8} has length 1 but a dot product
    // of 0.6 with {1, 0}, so it fails for its slant alone; 12.6 is just past two turns, which are
    // about 12.566.
    const Damaged cases[] = {
        {"3-D arc of negative radius", arc3({}, {0, 0, 1}, {1, 0, 0}, -1, 0, 1), readArc3},
        {"3-D arc of no normal", arc3({}, {0, 0, 0}, {1, 0, 0}, 1, 0, 1), readArc3},
        {"3-D arc with its reference along its normal", arc3({}, {0, 0, 1}, {0, 0, 1}, 1, 0, 1), readArc3},
        {"3-D arc with a centre not a number", arc3({NAN, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1, 0, 1), readArc3},
        {"3-D arc ending before it starts", arc3({}, {0, 0, 1}, {1, 0, 0}, 1, 2, 1), readArc3},
        {"3-D arc of infinite angle", arc3({}, {0, 0, 1}, {1, 0, 0}, 1, 0, INFINITY), readArc3},
        {"3-D arc of two turns", arc3({}, {0, 0, 1}, {1, 0, 0}, 1, 0, 12.6), readArc3},
        {"2-D arc of a long reference", arc2(1, {2, 0}, 0, 1), readArc2},
        {"2-D arc of radius not a number", arc2(NAN, {1, 0}, 0, 1), readArc2},
        {"2-D ellipse of zero radius", ell2({1, 0}, {0, 1}, 0, 1, 0, 1), readEll2},
        {"2-D ellipse of slanted axes", ell2({1, 0}, {0.6, 0.8}, 2, 1, 0, 1), readEll2},
        {"2-D ellipse of zero axis", ell2({1, 0}, {0, 0}, 2, 1, 0, 1), readEll2},
        {"3-D segment of infinite end",
         [](DrDbDwgFiler& f) {
             // Infinity is an ordinary double to the filer and reads without error, so the refusal
             // has to come from a check of the value.
             f.writePoint3d({0, 0, 0});
             f.writeVector3d({INFINITY, 0, 0});
         },
         readSeg3},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.what);
        DrDbDwgMemoryFiler filer(DrDb::kUndoFiler);
        c.write(filer);
        // The writing must have gone well, or the error found after reading would prove nothing
        // about the reader.
        ASSERT_EQ(filer.filerStatus(), Drft::eOk);
        filer.rewind();
        Drft::ErrorStatus status = Drft::eOk;
        EXPECT_TRUE(c.readKeeps(filer, status));
        EXPECT_EQ(status, Drft::eFilerError);
        // The refusal is set on the filer as well as returned, so code that checks just the filer
        // after several reads still learns of it.
        EXPECT_EQ(filer.filerStatus(), Drft::eFilerError);
    }
    DrGeCircArc3d arc;
    // With no filer there is nothing to hold a status, and the answer is eInvalidInput, not the
    // filer error of a bad record.
    EXPECT_EQ(DrGeDwgIO::inFields(nullptr, arc), Drft::eInvalidInput);
    EXPECT_EQ(DrGeDxfIO::outFields(nullptr, arc), Drft::eInvalidInput);
}

TEST(DrGeDxfIO, AMisplacedItemIsPushedBackAndTheCurveKept)
{
    const GeIoKinds k;
    // The 3-D ellipse's items with the minor axis (12) missing: reading stops at the radius
    // (40), pushes it back and reports 90.
    DrDbDxfMemoryFiler filer;
    filer.writePoint3d(10, k.ell3.center());
    filer.writeVector3d(11, k.ell3.majorAxis());
    filer.writeDouble(40, 4);
    filer.writeDouble(41, 1);
    filer.rewind();
    DrGeEllipArc3d read;
    const DrGeEllipArc3d before = read;
    EXPECT_EQ(DrGeDxfIO::inFields(&filer, read), Drft::eFilerError);
    EXPECT_EQ(filer.filerStatus(), Drft::eFilerError);
    // The message has to name the group code that was expected, 12, to help find the place in the
    // file.
    EXPECT_NE(std::string(filer.errorMessage()).find("12"), std::string::npos);
    EXPECT_TRUE(geIoSameCurve(read, before));
    // The status is put back to good first, so that the next read answers for the pushed-back item
    // and not for the earlier error.
    filer.resetFilerStatus();
    resbuf rb;
    ASSERT_EQ(filer.readItem(&rb), Drft::eOk);
    EXPECT_EQ(rb.restype, 40);
    // Damaged values on the exchange filer: a 2-D arc of negative radius.
    DrDbDxfMemoryFiler damaged;
    // All six items of a 2-D arc follow in their right order, 10, 40, 11, 41, 42 and 290, so the
    // radius of -2 is the sole reason for a refusal.
    damaged.writePoint2d(10, {0, 0});
    damaged.writeDouble(40, -2);
    damaged.writePoint2d(11, {1, 0});
    damaged.writeDouble(41, 0);
    damaged.writeDouble(42, 1);
    damaged.writeBool(290, false);
    damaged.rewind();
    DrGeCircArc2d arc;
    EXPECT_EQ(DrGeDxfIO::inFields(&damaged, arc), Drft::eFilerError);
    // 1 is the radius of a default arc; a reader that assigned values as they arrived would leave
    // -2 here.
    EXPECT_EQ(arc.radius(), 1);
    // An exchange filer that runs out reports its own status.
    DrDbDxfMemoryFiler empty;
    DrGeLineSeg2d segment;
    EXPECT_EQ(DrGeDxfIO::inFields(&empty, segment), Drft::eFilerError);
}

}  // namespace
