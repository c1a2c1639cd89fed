/*
 * Moves the stored values of six curve kinds to and from the drawing filer and the exchange filer.
 * A curve's values are copied into a plain fields struct, whose walk() hands them one by one to a
 * writer or reader with a common item() interface, so a single listing sets the order for both
 * filers and both directions. On reading, the filled struct must pass valid() before Access puts
 * it into the caller's curve. The macro at the end turns this into the public functions for each
 * curve kind.
 */
#include "host/drdb/drge_io.h"

#include "host/drdb/filer.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/finite_p.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"

#include <cmath>
#include <cstring>
#include <numbers>

using drge::isFinite;

namespace {

// ---- each curve kind's stored values, listed once for every filer and direction ----

template <class Pt, class Vec>
struct SegmentFields {
    Pt start;
    Vec direction;

    // The chain of && fixes the order and stops at the first item that fails, so later fields are
    // then neither written nor read. Writers and readers both pass through here, which is why
    // walk() is not const.
    template <class Io>
    bool walk(Io& io)
    {
        return io.item(10, start) && io.item(11, direction);
    }
};

// Radius comes before the reference vector here, whereas the arc in space stores its radius after
// both vectors. The drawing filer gets no group codes, so changing the order in walk() would make
// drawings already written read back wrongly.
struct CircArc2dFields {
    DrGePoint2d center;
    double radius = 0;
    DrGeVector2d refVec;
    double startAngle = 0;
    double endAngle = 0;
    bool clockWise = false;

    template <class Io>
    bool walk(Io& io)
    {
        return io.item(10, center) && io.item(40, radius) && io.item(11, refVec) && io.item(41, startAngle) &&
               io.item(42, endAngle) && io.item(290, clockWise);
    }
};

struct CircArc3dFields {
    DrGePoint3d center;
    DrGeVector3d normal;
    DrGeVector3d refVec;
    double radius = 0;
    double startAngle = 0;
    double endAngle = 0;

    template <class Io>
    bool walk(Io& io)
    {
        return io.item(10, center) && io.item(210, normal) && io.item(11, refVec) && io.item(40, radius) &&
               io.item(41, startAngle) && io.item(42, endAngle);
    }
};

// One template serves plane and space, since the two axes already fix the plane of the ellipse and
// no normal is stored. With two radii the angles move up to codes 42 and 43, so code 41 is the
// minor radius here but the start angle in a circular arc.
template <class Pt, class Vec>
struct EllipseFields {
    Pt center;
    Vec majorAxis;
    Vec minorAxis;
    double majorRadius = 0;
    double minorRadius = 0;
    double startAngle = 0;
    double endAngle = 0;

    template <class Io>
    bool walk(Io& io)
    {
        return io.item(10, center) && io.item(11, majorAxis) && io.item(12, minorAxis) && io.item(40, majorRadius) &&
               io.item(41, minorRadius) && io.item(42, startAngle) && io.item(43, endAngle);
    }
};

// ---- what makes the values a curve ----

// Stored axes are unit vectors to rounding; a record far from that was not written by us.
constexpr double kAxisSlack = 1e-9;

// The slack is absolute: a length of 1.0000000005 passes, 1.000000002 does not. A zero vector
// fails too, being a whole unit off.
template <class Vec>
bool unit(const Vec& v)
{
    return isFinite(v) && std::fabs(v.length() - 1) <= kAxisSlack;
}

// The dot product equals the cosine of the angle only for unit vectors, so callers test unit() on
// both first.
template <class Vec>
bool perpendicular(const Vec& a, const Vec& b)
{
    return std::fabs(a.dotProduct(b)) <= kAxisSlack;
}

// An arc keeps at most a whole turn between its angles.
bool angles(double start, double end)
{
    constexpr double kTurn = 2 * std::numbers::pi;
    // Equal angles pass, and so does a full circle from 0 to 2 pi. The factor lets the sweep
    // exceed a turn by about 6e-12 radians, because subtracting two rounded angles can land just
    // above it.
    return std::isfinite(start) && std::isfinite(end) && start <= end && end - start <= kTurn * (1 + 1e-12);
}

// The direction's length is not tested, so a segment of zero length is accepted.
template <class Pt, class Vec>
bool valid(const SegmentFields<Pt, Vec>& f)
{
    return isFinite(f.start) && isFinite(f.direction);
}

bool valid(const CircArc2dFields& f)
{
    // A NaN radius already fails the comparison with zero, but infinity would pass it, hence the
    // separate finiteness test. Either value of clockWise is valid, so it is not looked at.
    return isFinite(f.center) && f.radius >= 0 && std::isfinite(f.radius) && unit(f.refVec) &&
           angles(f.startAngle, f.endAngle);
}

bool valid(const CircArc3dFields& f)
{
    return isFinite(f.center) && unit(f.normal) && unit(f.refVec) && perpendicular(f.normal, f.refVec) &&
           f.radius >= 0 && std::isfinite(f.radius) && angles(f.startAngle, f.endAngle);
}

template <class Pt, class Vec>
bool valid(const EllipseFields<Pt, Vec>& f)
{
    return isFinite(f.center) && unit(f.majorAxis) && unit(f.minorAxis) && perpendicular(f.majorAxis, f.minorAxis) &&
           f.majorRadius > 0 && f.minorRadius > 0 && std::isfinite(f.majorRadius) && std::isfinite(f.minorRadius) &&
           angles(f.startAngle, f.endAngle);
}

// ---- the four directions ----

class DwgWriter {
public:
    // The drawing filer works by position, so each item() ignores its group code.
    explicit DwgWriter(DrDbDwgFiler* filer) : mFiler(filer) {}
    bool item(int, const DrGePoint2d& v) { return mFiler->writePoint2d(v) == Drft::eOk; }
    bool item(int, const DrGePoint3d& v) { return mFiler->writePoint3d(v) == Drft::eOk; }
    bool item(int, const DrGeVector2d& v) { return mFiler->writeVector2d(v) == Drft::eOk; }
    bool item(int, const DrGeVector3d& v) { return mFiler->writeVector3d(v) == Drft::eOk; }
    bool item(int, double v) { return mFiler->writeDouble(v) == Drft::eOk; }
    bool item(int, bool v) { return mFiler->writeBool(v) == Drft::eOk; }
    Drft::ErrorStatus status() const { return mFiler->filerStatus(); }

private:
    DrDbDwgFiler* mFiler;
};

class DwgReader {
public:
    explicit DwgReader(DrDbDwgFiler* filer) : mFiler(filer) {}
    bool item(int, DrGePoint2d& v) { return mFiler->readPoint2d(&v) == Drft::eOk; }
    bool item(int, DrGePoint3d& v) { return mFiler->readPoint3d(&v) == Drft::eOk; }
    bool item(int, DrGeVector2d& v) { return mFiler->readVector2d(&v) == Drft::eOk; }
    bool item(int, DrGeVector3d& v) { return mFiler->readVector3d(&v) == Drft::eOk; }
    bool item(int, double& v) { return mFiler->readDouble(&v) == Drft::eOk; }
    bool item(int, bool& v) { return mFiler->readBool(&v) == Drft::eOk; }
    // A failed read leaves its status in the filer; one that read another status than 0
    // without saying so still fails.
    Drft::ErrorStatus failed() const
    {
        return mFiler->filerStatus() != Drft::eOk ? mFiler->filerStatus() : Drft::eFilerError;
    }
    // Called when all reads succeeded but valid() refused the values. The reads have left no error
    // for this, so it is put on the filer as well as returned.
    Drft::ErrorStatus damaged()
    {
        mFiler->setFilerStatus(Drft::eFilerError);
        return Drft::eFilerError;
    }

private:
    DrDbDwgFiler* mFiler;
};

class DxfWriter {
public:
    explicit DxfWriter(DrDbDxfFiler* filer) : mFiler(filer) {}
    bool item(int code, const DrGePoint2d& v) { return mFiler->writePoint2d(code, v) == Drft::eOk; }
    bool item(int code, const DrGePoint3d& v) { return mFiler->writePoint3d(code, v) == Drft::eOk; }
    // Written as a point with the same x and y; DxfReader fetches vectors and points alike through
    // point().
    bool item(int code, const DrGeVector2d& v)
    {
        return mFiler->writePoint2d(code, DrGePoint2d(v.x, v.y)) == Drft::eOk;
    }
    bool item(int code, const DrGeVector3d& v) { return mFiler->writeVector3d(code, v) == Drft::eOk; }
    bool item(int code, double v) { return mFiler->writeDouble(code, v) == Drft::eOk; }
    bool item(int code, bool v) { return mFiler->writeBool(code, v) == Drft::eOk; }
    Drft::ErrorStatus status() const { return mFiler->filerStatus(); }

private:
    DrDbDxfFiler* mFiler;
};

class DxfReader {
public:
    explicit DxfReader(DrDbDxfFiler* filer) : mFiler(filer) {}
    bool item(int code, DrGePoint2d& v) { return point(code, v); }
    bool item(int code, DrGePoint3d& v) { return point(code, v); }
    bool item(int code, DrGeVector2d& v) { return point(code, v); }
    bool item(int code, DrGeVector3d& v) { return point(code, v); }
    bool item(int code, double& v)
    {
        resbuf rb;
        if (!next(code, RTREAL, rb))
            return false;
        v = rb.resval.rreal;
        return true;
    }
    bool item(int code, bool& v)
    {
        resbuf rb;
        // A flag's code may be classed as a boolean or as a short integer, and both are accepted.
        // If the code has any other type, next() refuses it.
        const short kind = drdbDxfValueType(code) == kDxfValueBool ? kDxfValueBool : short(RTSHORT);
        if (!next(code, kind, rb))
            return false;
        v = rb.resval.rint != 0;
        return true;
    }
    Drft::ErrorStatus failed() const
    {
        return mFiler->filerStatus() != Drft::eOk ? mFiler->filerStatus() : Drft::eFilerError;
    }
    Drft::ErrorStatus damaged() { return mFiler->setError(Drft::eFilerError, "curve values out of range"); }

private:
    template <class T>
    bool point(int code, T& v)
    {
        resbuf rb;
        if (!next(code, RT3DPOINT, rb))
            return false;
        v.x = rb.resval.rpoint[0];
        v.y = rb.resval.rpoint[1];
        // Size tells the kinds apart: three doubles mean there is a z. The test must be made at
        // compile time, since the plane types have no z to assign and the branch would not compile
        // for them.
        if constexpr (sizeof v == 3 * sizeof(double))
            v.z = rb.resval.rpoint[2];
        return true;
    }

    // The next item, which must carry the group code; another is pushed back for the
    // caller's own reading.
    bool next(int code, short valueType, resbuf& rb)
    {
        std::memset(&rb, 0, sizeof rb);
        if (mFiler->readItem(&rb) != Drft::eOk)
            return false;
        // The second test concerns the code asked for, not the item: it ensures that code has the
        // type whose resval member the caller reads next. If 40 is wanted and 41 arrives, the item
        // goes back and the message names both codes.
        if (rb.restype != code || drdbDxfValueType(code) != valueType) {
            mFiler->pushBackItem();
            mFiler->setError(Drft::eFilerError, "expected group code %d, found %d", code, int(rb.restype));
            return false;
        }
        return true;
    }

    DrDbDxfFiler* mFiler;
};

// The result of walk() is dropped, because the answer is the filer's own status after the last
// item tried. Fields come by value as walk() needs a modifiable object.
template <class Fields, class Writer>
Drft::ErrorStatus writeFields(Writer writer, Fields fields)
{
    fields.walk(writer);
    return writer.status();
}

}  // namespace

// The stored values of each kind, taken from and put back into a curve whole.
struct DrGeDwgIO::Access {
    static SegmentFields<DrGePoint2d, DrGeVector2d> get(const DrGeLineSeg2d& s) { return {s.mPoint, s.mDirection}; }
    static SegmentFields<DrGePoint3d, DrGeVector3d> get(const DrGeLineSeg3d& s) { return {s.mPoint, s.mDirection}; }
    template <class Seg, class Pt, class Vec>
    static void put(Seg& s, const SegmentFields<Pt, Vec>& f)
    {
        s.mPoint = f.start;
        s.mDirection = f.direction;
    }

    static CircArc2dFields get(const DrGeCircArc2d& a)
    {
        // The braces fill the struct by position, so this order must match the declarations in
        // CircArc2dFields. Swapping two doubles would still compile and would silently exchange
        // their values.
        return {a.mCenter, a.mRadius, a.mRefVec, a.mStartAngle, a.mEndAngle, a.mClockWise};
    }
    static void put(DrGeCircArc2d& a, const CircArc2dFields& f)
    {
        a.mCenter = f.center;
        a.mRadius = f.radius;
        a.mRefVec = f.refVec;
        a.mStartAngle = f.startAngle;
        a.mEndAngle = f.endAngle;
        a.mClockWise = f.clockWise;
    }

    static CircArc3dFields get(const DrGeCircArc3d& a)
    {
        return {a.mCenter, a.mNormal, a.mRefVec, a.mRadius, a.mStartAngle, a.mEndAngle};
    }
    static void put(DrGeCircArc3d& a, const CircArc3dFields& f)
    {
        a.mCenter = f.center;
        a.mNormal = f.normal;
        a.mRefVec = f.refVec;
        a.mRadius = f.radius;
        a.mStartAngle = f.startAngle;
        a.mEndAngle = f.endAngle;
    }

    static EllipseFields<DrGePoint2d, DrGeVector2d> get(const DrGeEllipArc2d& e)
    {
        return ellipse<DrGePoint2d, DrGeVector2d>(e);
    }
    static EllipseFields<DrGePoint3d, DrGeVector3d> get(const DrGeEllipArc3d& e)
    {
        return ellipse<DrGePoint3d, DrGeVector3d>(e);
    }
    template <class Pt, class Vec, class Arc>
    static EllipseFields<Pt, Vec> ellipse(const Arc& e)
    {
        return {e.mCenter, e.mMajorAxis, e.mMinorAxis, e.mMajorRadius, e.mMinorRadius, e.mStartAngle, e.mEndAngle};
    }
    // Members are assigned directly with no recalculation, which keeps every bit as read. Nothing
    // is checked here, so read() must have called valid() before.
    template <class Arc, class Pt, class Vec>
    static void put(Arc& e, const EllipseFields<Pt, Vec>& f)
    {
        e.mCenter = f.center;
        e.mMajorAxis = f.majorAxis;
        e.mMinorAxis = f.minorAxis;
        e.mMajorRadius = f.majorRadius;
        e.mMinorRadius = f.minorRadius;
        e.mStartAngle = f.startAngle;
        e.mEndAngle = f.endAngle;
    }

    // All or nothing: the curve takes the values only when every item came and they make
    // a curve of its kind.
    template <class Reader, class Curve>
    static Drft::ErrorStatus read(Reader reader, Curve& curve)
    {
        // A default-built curve supplies the right fields type and starting values; the caller's
        // curve is not touched until put(). Items consumed before a failure are not returned to
        // the filer.
        auto fields = get(Curve());
        if (!fields.walk(reader))
            return reader.failed();
        if (!valid(fields))
            return reader.damaged();
        put(curve, fields);
        return Drft::eOk;
    }
};

// Defines the four functions of one curve kind. A null filer gives eInvalidInput before anything
// is read or written. The exchange versions can use the private Access because DrGeDwgIO befriends
// DrGeDxfIO.
#define DRGE_DWG_IO(Curve)                                                                                             \
    Drft::ErrorStatus DrGeDwgIO::outFields(DrDbDwgFiler* filer, const Curve& curve)                                    \
    {                                                                                                                  \
        return filer ? writeFields(DwgWriter(filer), Access::get(curve)) : Drft::eInvalidInput;                        \
    }                                                                                                                  \
    Drft::ErrorStatus DrGeDwgIO::inFields(DrDbDwgFiler* filer, Curve& curve)                                           \
    {                                                                                                                  \
        return filer ? Access::read(DwgReader(filer), curve) : Drft::eInvalidInput;                                    \
    }                                                                                                                  \
    Drft::ErrorStatus DrGeDxfIO::outFields(DrDbDxfFiler* filer, const Curve& curve)                                    \
    {                                                                                                                  \
        return filer ? writeFields(DxfWriter(filer), DrGeDwgIO::Access::get(curve)) : Drft::eInvalidInput;             \
    }                                                                                                                  \
    Drft::ErrorStatus DrGeDxfIO::inFields(DrDbDxfFiler* filer, Curve& curve)                                           \
    {                                                                                                                  \
        return filer ? DrGeDwgIO::Access::read(DxfReader(filer), curve) : Drft::eInvalidInput;                         \
    }

// A further curve kind needs a fields struct with walk(), a valid() overload, get() and put() in
// Access, access to the curve's members, declarations in both classes and a line here.
DRGE_DWG_IO(DrGeLineSeg2d)
DRGE_DWG_IO(DrGeCircArc2d)
DRGE_DWG_IO(DrGeEllipArc2d)
DRGE_DWG_IO(DrGeLineSeg3d)
DRGE_DWG_IO(DrGeCircArc3d)
DRGE_DWG_IO(DrGeEllipArc3d)
#undef DRGE_DWG_IO
