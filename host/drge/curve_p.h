#pragma once
// Numeric work shared by the curves of the plane and of space, written once over the point
// and vector types: lengths by adaptive Gauss-Legendre quadrature of the speed, lengths
// walked back to parameters, samples within a deviation, and closest points by safeguarded
// Newton steps from the nearest of a set of samples. Each works on pieces of the parameter
// range (breaks) inside which the curve is smooth, so the caller passes knots or quadrants.

#include "host/base/dr_array.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace drge {

// Evaluates a curve through its virtual operations, reusing one derivative list.
template <class Curve, class Pt, class Vec>
class CurveProbe {
public:
    explicit CurveProbe(const Curve& curve) : mCurve(curve) {}
    Pt point(double t) const { return mCurve.evalPoint(t); }
    Pt point(double t, Vec& first)
    {
        const Pt p = mCurve.evalPoint(t, 1, mDerivs);
        first = mDerivs[0];
        return p;
    }
    Pt point(double t, Vec& first, Vec& second)
    {
        const Pt p = mCurve.evalPoint(t, 2, mDerivs);
        first = mDerivs[0];
        second = mDerivs[1];
        return p;
    }
    double speed(double t)
    {
        Vec d;
        point(t, d);
        return d.length();
    }

private:
    const Curve& mCurve;
    DrArray<Vec> mDerivs;
};

// Nodes and weights of the 10-point Gauss-Legendre rule on [-1, 1].
struct GaussLegendre10 {
    double node[10];
    double weight[10];
};
const GaussLegendre10& gaussLegendre10();

// Recursion limits: they bound the work on curves whose speed vanishes or kinks inside a
// piece, where the rules converge slowly.
constexpr int kMaxLengthDepth = 14;
constexpr int kMaxSampleDepth = 16;

// The distinct, sorted breaks inside [from, to], with both ends.
inline std::vector<double> piecesOf(double from, double to, const std::vector<double>& inner)
{
    std::vector<double> out{from};
    for (double b : inner)
        if (b > from && b < to)
            out.push_back(b);
    out.push_back(to);
    std::sort(out.begin() + 1, out.end() - 1);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Breaks at n equal steps of [from, to].
inline std::vector<double> evenBreaks(double from, double to, int n)
{
    std::vector<double> out;
    for (int i = 1; i < n; ++i)
        out.push_back(from + (to - from) * i / n);
    return out;
}

template <class Probe>
double gaussSpeed(Probe& probe, double a, double b)
{
    const GaussLegendre10& rule = gaussLegendre10();
    const double half = (b - a) / 2, mid = (a + b) / 2;
    double sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += rule.weight[i] * probe.speed(mid + half * rule.node[i]);
    return sum * half;
}

template <class Probe>
double adaptiveLength(Probe& probe, double a, double b, double whole, double tol, int depth)
{
    const double m = (a + b) / 2;
    const double left = gaussSpeed(probe, a, m), right = gaussSpeed(probe, m, b);
    const double both = left + right;
    if (depth >= kMaxLengthDepth || std::fabs(both - whole) <= std::max(tol, 1e-14 * both))
        return both;
    return adaptiveLength(probe, a, m, left, tol / 2, depth + 1) +
           adaptiveLength(probe, m, b, right, tol / 2, depth + 1);
}

// Length between two parameters in either order; breaks are the smooth pieces' bounds.
template <class Probe>
double lengthOver(Probe& probe, double from, double to, const std::vector<double>& breaks, double tol)
{
    if (!std::isfinite(from) || !std::isfinite(to) || from == to)
        return 0;
    if (from > to)
        std::swap(from, to);
    const std::vector<double> pieces = piecesOf(from, to, breaks);
    const double pieceTol = std::max(std::isfinite(tol) ? tol : 0.0, 0.0) / double(pieces.size() - 1);
    double sum = 0;
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        sum +=
            adaptiveLength(probe, pieces[i], pieces[i + 1], gaussSpeed(probe, pieces[i], pieces[i + 1]), pieceTol, 0);
    return sum;
}

// The parameter a length away from the datum, forwards or backwards, inside [lower, upper]:
// Newton steps on the length, kept in a shrinking bracket.
template <class Probe>
double paramAtLengthOver(Probe& probe, double datum, double length, bool forward, double lower, double upper,
                         const std::vector<double>& breaks, double tol)
{
    if (!std::isfinite(datum) || !std::isfinite(length) || length <= 0)
        return datum;
    datum = std::clamp(datum, lower, upper);
    double lo = forward ? datum : lower, hi = forward ? upper : datum;
    const double total = lengthOver(probe, lo, hi, breaks, tol);
    if (total <= length)
        return forward ? upper : lower;
    const double sense = forward ? 1 : -1;
    const double goal = std::max(tol, 1e-14 * length);
    double t = std::clamp(datum + sense * length / std::max(probe.speed(datum), 1e-300), lo, hi);
    for (int i = 0; i < 100 && hi - lo > 1e-15 * (1 + std::fabs(lo) + std::fabs(hi)); ++i) {
        const double walked = lengthOver(probe, datum, t, breaks, tol);
        const double error = walked - length;
        if (std::fabs(error) <= goal)
            return t;
        // Too far along the walk: the answer lies between the datum and t.
        if ((error > 0) == forward)
            hi = t;
        else
            lo = t;
        const double speed = probe.speed(t);
        double next = t - sense * error / speed;
        if (!(speed > 0) || !(next > lo && next < hi))
            next = (lo + hi) / 2;
        t = next;
    }
    return t;
}

// Distance from p to the segment [a, b].
template <class Pt>
double distanceToChord(const Pt& p, const Pt& a, const Pt& b)
{
    const auto chord = b - a;
    const double ll = chord.lengthSqrd();
    const double s = ll > 0 ? std::clamp((p - a).dotProduct(chord) / ll, 0.0, 1.0) : 0.0;
    return p.distanceTo(a + chord * s);
}

template <class Probe, class Pt>
void subdivide(Probe& probe, double a, const Pt& pa, double b, const Pt& pb, double eps, int depth, DrArray<Pt>& points,
               DrArray<double>& params)
{
    const double m = (a + b) / 2;
    const Pt pm = probe.point(m);
    // The quarter points too: an S-shaped piece can cross its chord at the middle.
    const double deviation = std::max({distanceToChord(pm, pa, pb), distanceToChord(probe.point((a + m) / 2), pa, pb),
                                       distanceToChord(probe.point((m + b) / 2), pa, pb)});
    if (deviation <= eps || depth >= kMaxSampleDepth) {
        points.append(pb);
        params.append(b);
        return;
    }
    subdivide(probe, a, pa, m, pm, eps, depth + 1, points, params);
    subdivide(probe, m, pm, b, pb, eps, depth + 1, points, params);
}

template <class Probe, class Pt>
void samplesOver(Probe& probe, double from, double to, double eps, const std::vector<double>& breaks,
                 DrArray<Pt>& points, DrArray<double>& params)
{
    points.removeAll();
    params.removeAll();
    if (!(eps > 0) || !std::isfinite(eps) || !std::isfinite(from) || !std::isfinite(to))
        return;
    const bool reversed = from > to;
    const std::vector<double> pieces = reversed ? piecesOf(to, from, breaks) : piecesOf(from, to, breaks);
    Pt start = probe.point(pieces[0]);
    points.append(start);
    params.append(pieces[0]);
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        const Pt end = probe.point(pieces[i + 1]);
        subdivide(probe, pieces[i], start, pieces[i + 1], end, eps, 0, points, params);
        start = end;
    }
    if (reversed) {
        points.reverse();
        params.reverse();
    }
}

// The parameter in [lo, hi] nearest to t where the curve comes closest to p: Newton on the
// derivative of the squared distance, clamped to the bracket.
template <class Probe, class Pt, class Vec>
double refineClosest(Probe& probe, const Pt& p, double t, double lo, double hi)
{
    for (int i = 0; i < 40; ++i) {
        Vec d1, d2;
        const Pt c = probe.point(t, d1, d2);
        const Vec off = c - p;
        const double f = d1.dotProduct(off);
        const double slope = d2.dotProduct(off) + d1.dotProduct(d1);
        if (!(slope > 0))
            break;
        const double next = std::clamp(t - f / slope, lo, hi);
        const double step = next - t;
        t = next;
        if (!(std::fabs(step) > 1e-16 * (1 + std::fabs(t))))
            break;
    }
    return t;
}

// The parameter of the point of [from, to] closest to p: samples on every piece, then each
// sample that is nearer than both its neighbours is refined and the best result kept.
template <class Probe, class Pt, class Vec>
double closestParamOver(Probe& probe, const Pt& p, double from, double to, const std::vector<double>& breaks,
                        int samplesPerPiece)
{
    if (!(from < to))
        return from;
    const std::vector<double> pieces = piecesOf(from, to, breaks);
    std::vector<double> ts;
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        for (int k = 0; k < samplesPerPiece; ++k)
            ts.push_back(pieces[i] + (pieces[i + 1] - pieces[i]) * k / samplesPerPiece);
    ts.push_back(to);
    std::vector<double> distances(ts.size());
    for (size_t i = 0; i < ts.size(); ++i)
        distances[i] = probe.point(ts[i]).distanceTo(p);
    double best = ts[0], bestDistance = distances[0];
    for (size_t i = 0; i < ts.size(); ++i) {
        const bool belowLeft = i == 0 || distances[i] <= distances[i - 1];
        const bool belowRight = i + 1 == ts.size() || distances[i] <= distances[i + 1];
        if (!belowLeft || !belowRight)
            continue;
        const double lo = ts[i == 0 ? 0 : i - 1], hi = ts[i + 1 == ts.size() ? i : i + 1];
        const double t = refineClosest<Probe, Pt, Vec>(probe, p, ts[i], lo, hi);
        const double d = probe.point(t).distanceTo(p);
        const double chosen = d < distances[i] ? t : ts[i];
        const double chosenDistance = std::min(d, distances[i]);
        if (chosenDistance < bestDistance) {
            best = chosen;
            bestDistance = chosenDistance;
        }
    }
    return best;
}

}  // namespace drge
