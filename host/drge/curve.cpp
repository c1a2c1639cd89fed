// The curve bases' numeric defaults, and the quadrature rule they share.
#include "host/drge/curve_p.h"
#include "host/drge/entity.h"
#include "host/drge/interval.h"

#include <cmath>
#include <numbers>

namespace drge {

// Roots of the Legendre polynomial P10 by Newton's method from Chebyshev starts, and
// their weights 2 / ((1 - x^2) P10'(x)^2).
const GaussLegendre10& gaussLegendre10()
{
    // The table is computed on the first call and kept for the life of the program. The language
    // makes that first initialisation run once even when several threads arrive together.
    static const GaussLegendre10 rule = [] {
        GaussLegendre10 r{};
        constexpr int n = 10;
        for (int i = 0; i < n; ++i) {
            // The start for i = 0 is cos(pi * 0.75 / 10.5), about 0.9749, close to the largest
            // root 0.9739. Each i starts near its own root, so the nodes come out in descending
            // order.
            double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
            double derivative = 0;
            for (int iteration = 0; iteration < 100; ++iteration) {
                double p0 = 1, p1 = x;
                // The three-term recurrence ends with p1 = P10(x) and p0 = P9(x); the derivative
                // formula below needs both.
                for (int k = 2; k <= n; ++k) {
                    const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                derivative = n * (x * p1 - p0) / (x * x - 1);
                const double step = p1 / derivative;
                x -= step;
                // This limit is below the spacing of doubles at every root, so the loop runs until
                // the step practically vanishes. The cap of 100 ends it when rounding keeps the
                // step larger.
                if (std::fabs(step) < 1e-17)
                    break;
            }
            r.node[i] = x;
            r.weight[i] = 2 / ((1 - x * x) * derivative * derivative);
        }
        return r;
    }();
    return rule;
}

}  // namespace drge

namespace {

// Quadrants of a bounded interval: starting pieces fine enough for any smooth curve.
constexpr int kDefaultPieces = 4;

template <class Curve, class Pt, class Vec>
void evenSamples(const Curve& curve, int numSample, DrArray<Pt>& points)
{
    // Clearing comes first, so a count of zero or less and an unbounded curve both give an empty
    // list rather than the caller's old points.
    points.removeAll();
    DrGeInterval interval;
    curve.getInterval(interval);
    if (numSample <= 0 || !interval.isBounded())
        return;
    const double lo = interval.lowerBound(), span = interval.length();
    // Both ends are sampled: 5 samples on [0, 8] fall at 0, 2, 4, 6 and 8. A single sample takes
    // the lower bound, which also avoids dividing by zero.
    for (int i = 0; i < numSample; ++i)
        points.append(curve.evalPoint(numSample == 1 ? lo : lo + span * i / (numSample - 1)));
}

template <class Curve, class Pt, class Vec>
double walkLength(const Curve& curve, double datum, double length, bool forward, double tol)
{
    DrGeInterval interval;
    curve.getInterval(interval);
    drge::CurveProbe<Curve, Pt, Vec> probe(curve);
    const double lo = interval.lowerBound(), hi = interval.upperBound();
    // An unbounded curve gives no bracket to search in, so the datum comes back unchanged.
    if (!interval.isBounded())
        return datum;
    // The breaks span the whole interval, not just the part walked, because each length measured
    // on the way keeps only those inside its own range. A walk longer than the curve that is left
    // stops at the bound.
    return drge::paramAtLengthOver(probe, datum, length, forward, lo, hi, drge::evenBreaks(lo, hi, kDefaultPieces),
                                   tol);
}

}  // namespace

bool DrGeCurve2d::isClosed(const DrGeTol& tol) const
{
    DrGeInterval interval;
    getInterval(interval);
    // Only the positions of the two ends are compared, so a curve that meets itself at a corner
    // counts as closed. An unbounded curve does not, and is not evaluated.
    return interval.isBounded() && evalPoint(interval.lowerBound()).isEqualTo(evalPoint(interval.upperBound()), tol);
}

double DrGeCurve2d::length(double fromParam, double toParam, double tol) const
{
    drge::CurveProbe<DrGeCurve2d, DrGePoint2d, DrGeVector2d> probe(*this);
    // The parameters may come in either order: from 4 to 0 the breaks are 3, 2 and 1, and
    // lengthOver() swaps the ends and sorts them, so the length is not negative.
    return drge::lengthOver(probe, fromParam, toParam, drge::evenBreaks(fromParam, toParam, kDefaultPieces), tol);
}

double DrGeCurve2d::paramAtLength(double datumParam, double length, bool posParamDir, double tol) const
{
    return walkLength<DrGeCurve2d, DrGePoint2d, DrGeVector2d>(*this, datumParam, length, posParamDir, tol);
}

void DrGeCurve2d::getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint2d>& points,
                                  DrArray<double>& params) const
{
    drge::CurveProbe<DrGeCurve2d, DrGePoint2d, DrGeVector2d> probe(*this);
    drge::samplesOver(probe, fromParam, toParam, approxEps, drge::evenBreaks(fromParam, toParam, kDefaultPieces),
                      points, params);
}

void DrGeCurve2d::getSamplePoints(int numSample, DrArray<DrGePoint2d>& points) const
{
    evenSamples<DrGeCurve2d, DrGePoint2d, DrGeVector2d>(*this, numSample, points);
}

bool DrGeCurve3d::isClosed(const DrGeTol& tol) const
{
    DrGeInterval interval;
    getInterval(interval);
    return interval.isBounded() && evalPoint(interval.lowerBound()).isEqualTo(evalPoint(interval.upperBound()), tol);
}

double DrGeCurve3d::length(double fromParam, double toParam, double tol) const
{
    drge::CurveProbe<DrGeCurve3d, DrGePoint3d, DrGeVector3d> probe(*this);
    return drge::lengthOver(probe, fromParam, toParam, drge::evenBreaks(fromParam, toParam, kDefaultPieces), tol);
}

double DrGeCurve3d::paramAtLength(double datumParam, double length, bool posParamDir, double tol) const
{
    return walkLength<DrGeCurve3d, DrGePoint3d, DrGeVector3d>(*this, datumParam, length, posParamDir, tol);
}

void DrGeCurve3d::getSamplePoints(double fromParam, double toParam, double approxEps, DrArray<DrGePoint3d>& points,
                                  DrArray<double>& params) const
{
    drge::CurveProbe<DrGeCurve3d, DrGePoint3d, DrGeVector3d> probe(*this);
    drge::samplesOver(probe, fromParam, toParam, approxEps, drge::evenBreaks(fromParam, toParam, kDefaultPieces),
                      points, params);
}

void DrGeCurve3d::getSamplePoints(int numSample, DrArray<DrGePoint3d>& points) const
{
    evenSamples<DrGeCurve3d, DrGePoint3d, DrGeVector3d>(*this, numSample, points);
}
