// Curve records from drawing and exchange files, and spline definitions as a drawing's
// splines carry them: whatever the bytes, a read either fails with the filer's status and
// leaves the curve, or gives a curve that files back to the same record; splines either
// refuse their definition or evaluate to finite points.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/drdb/drge_io.h"
#include "host/drdb/filer.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/cubic_spline_curve3d.h"
#include "host/drge/ellip_arc2d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/interval.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/nurb_curve3d.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool empty() const { return mPos >= mSize; }
    uint8_t byte() { return empty() ? 0 : mData[mPos++]; }
    double real()
    {
        double v = 0;
        if (mSize - std::min(mPos, mSize) < sizeof v) {
            mPos = mSize;
            return 0;
        }
        std::memcpy(&v, mData + mPos, sizeof v);
        mPos += sizeof v;
        return v;
    }
    std::vector<uint8_t> rest() const { return {mData + std::min(mPos, mSize), mData + mSize}; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

void require(bool condition)
{
    if (!condition)
        std::abort();
}

template <class P>
void requireFinite(const P& p)
{
    for (int i = 0; i < (
                            requires { p.z; } ? 3 : 2);
         ++i)
        require(std::isfinite(p[i]));
}

// What a read curve must stand: finite points along it, and a filing that reads back to
// itself (a record may spell a value otherwise, as a true of 0x81, and still read).
template <class Curve>
void exercise(const Curve& curve)
{
    DrGeInterval interval;
    curve.getInterval(interval);
    if (interval.isBounded()) {
        const double lo = interval.lowerBound(), hi = interval.upperBound();
        double size = 0;
        for (int k = 0; k <= 4; ++k) {
            const auto p = curve.evalPoint(lo + (hi - lo) * k / 4);
            requireFinite(p);
            size = std::max(size, p.distanceTo(curve.evalPoint(lo)));
        }
        // Lengths, walks and samples end, whatever the values (they may overflow to infinity).
        const double length = curve.length(lo, hi);
        curve.paramAtLength(lo, length / 3);
        DrArray<decltype(curve.evalPoint(0))> points;
        DrArray<double> params;
        curve.getSamplePoints(lo, hi, 1e-3 * (1 + size), points, params);
        require(points.length() == params.length());
    }
    DrDbDwgMemoryFiler again(DrDb::kFileFiler), third(DrDb::kFileFiler);
    require(DrGeDwgIO::outFields(&again, curve) == Drft::eOk);
    again.rewind();
    Curve reread;
    require(DrGeDwgIO::inFields(&again, reread) == Drft::eOk);
    require(DrGeDwgIO::outFields(&third, reread) == Drft::eOk);
    require(third.bytes() == again.bytes());
}

template <class Curve>
void readDwg(const std::vector<uint8_t>& record)
{
    DrDbDwgMemoryFiler filer(DrDb::kFileFiler);
    filer.setBytes(record);
    Curve curve;
    const Curve before = curve;
    const Drft::ErrorStatus status = DrGeDwgIO::inFields(&filer, curve);
    require(status == filer.filerStatus());
    if (status != Drft::eOk) {
        DrDbDwgMemoryFiler a(DrDb::kFileFiler), b(DrDb::kFileFiler);
        DrGeDwgIO::outFields(&a, curve);
        DrGeDwgIO::outFields(&b, before);
        require(a.bytes() == b.bytes());
        return;
    }
    exercise(curve);
}

// Exchange items built from the bytes: a group code among the curves' own (or any other),
// and a value of the code's type.
template <class Curve>
void readDxf(Bytes& in)
{
    static const int kCodes[] = {10, 11, 12, 40, 41, 42, 43, 210, 290, 1};
    DrDbDxfMemoryFiler filer;
    for (int items = 0; !in.empty() && items < 16; ++items) {
        const int code = kCodes[in.byte() % (sizeof kCodes / sizeof kCodes[0])];
        switch (drdbDxfValueType(code)) {
        case RT3DPOINT: {
            const double x = in.real(), y = in.real(), z = in.real();
            filer.writePoint3d(code, DrGePoint3d(x, y, z));
            break;
        }
        case RTREAL:
            filer.writeDouble(code, in.real());
            break;
        case RTSHORT:
            filer.writeBool(code, in.byte() & 1);
            break;
        default:
            filer.writeString(code, "text");
            break;
        }
    }
    filer.rewind();
    Curve curve;
    DrGeDxfIO::inFields(&filer, curve);
}

void nurbs(Bytes& in)
{
    const int degree = in.byte() % 8;
    const int n = in.byte() % 12;
    const bool periodic = in.byte() & 1, rational = in.byte() & 1;
    DrArray<double> knots, weights;
    DrArray<DrGePoint3d> points;
    const int k = n + degree + 1 + int(in.byte() % 3) - 1;
    for (int i = 0; i < k; ++i)
        knots.append(in.byte() & 1 ? (knots.isEmpty() ? 0 : knots.last()) + (in.byte() % 8) * 0.25 : in.real());
    for (int i = 0; i < n; ++i) {
        const double x = in.real(), y = in.real(), z = in.real();
        points.append(DrGePoint3d(x, y, z));
        if (rational)
            weights.append(in.byte() ? in.byte() / 16.0 : in.real());
    }
    const DrGeNurbCurve3d curve(degree, DrGeKnotVector(knots), points, weights, periodic);
    if (curve.numControlPoints() == 0)
        return;
    DrArray<DrGeVector3d> derivatives;
    // Moderate values evaluate to numbers anywhere, the domain's ends standing for what
    // lies beyond them.
    bool moderate = true;
    for (const DrGePoint3d& p : points)
        for (int i = 0; i < 3; ++i)
            moderate = moderate && std::fabs(p[i]) < 1e100;
    for (double w : weights)
        moderate = moderate && w > 1e-100 && w < 1e100;
    for (double t : {-1e300, 1e300, double(NAN), double(INFINITY)})
        if (moderate)
            requireFinite(curve.evalPoint(t));
    const double lo = curve.startParam(), hi = curve.endParam();
    for (int i = 0; i <= 8; ++i) {
        const DrGePoint3d p = curve.evalPoint(lo + (hi - lo) * i / 8, 2, derivatives);
        // Control points far apart can overflow; what stays finite must be the curve's.
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            curve.paramOf(p);
    }
}

void fitSpline(Bytes& in)
{
    const int n = in.byte() % 10;
    DrArray<DrGePoint3d> points;
    for (int i = 0; i < n; ++i) {
        const double x = in.byte() % 2 ? in.real() : in.byte(), y = in.byte(), z = in.byte() % 3;
        points.append(DrGePoint3d(x, y, z));
    }
    const DrGeCubicSplineCurve3d curve(points);
    for (int i = 0; curve.numControlPoints() > 0 && i < curve.numFitPoints(); ++i)
        curve.evalPoint(curve.endParam() * i / curve.numFitPoints());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    const int choice = in.byte() % 14;
    const std::vector<uint8_t> record = in.rest();
    switch (choice) {
    case 0:
        readDwg<DrGeLineSeg2d>(record);
        break;
    case 1:
        readDwg<DrGeCircArc2d>(record);
        break;
    case 2:
        readDwg<DrGeEllipArc2d>(record);
        break;
    case 3:
        readDwg<DrGeLineSeg3d>(record);
        break;
    case 4:
        readDwg<DrGeCircArc3d>(record);
        break;
    case 5:
        readDwg<DrGeEllipArc3d>(record);
        break;
    case 6:
        readDxf<DrGeLineSeg2d>(in);
        break;
    case 7:
        readDxf<DrGeCircArc2d>(in);
        break;
    case 8:
        readDxf<DrGeEllipArc2d>(in);
        break;
    case 9:
        readDxf<DrGeCircArc3d>(in);
        break;
    case 10:
        readDxf<DrGeEllipArc3d>(in);
        break;
    case 11:
        readDxf<DrGeLineSeg3d>(in);
        break;
    case 12:
        nurbs(in);
        break;
    default:
        fitSpline(in);
        break;
    }
    return 0;
}
