// Splines and ellipses against scipy: points and derivatives of random B-splines of degree 1
// to 5 (open, clamped and periodic, rational as the ratio of two splines) from
// scipy.interpolate.BSpline, cubic fit splines from CubicSpline on the same chord-length
// parameters and end conditions, and lengths from scipy.integrate.quad and the complete
// elliptic integral. The answers are made once for the area, in its fixture step.

#include "host/drge/cubic_spline_curve2d.h"
#include "host/drge/cubic_spline_curve3d.h"
#include "host/drge/ellip_arc3d.h"
#include "host/drge/nurb_curve2d.h"
#include "host/drge/nurb_curve3d.h"
#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace PixaTest;

namespace {

// Reads one request per line and writes answers in the same order. A bspline gives a line per
// parameter, with the point and three derivatives, then a line with the length. A cubic gives a
// line per parameter, with the point and two derivatives, and no length. An ellipse gives one
// line: perimeter, then arc length. The tests find their rows by counting these lines, so a change
// here needs the same change in their counts. Rational derivatives come from the quotient rule on
// weighted points over weights, and orders above the degree are zero.
const char kCurveRefScript[] = R"(
import sys
import numpy as np
from scipy.interpolate import BSpline, CubicSpline
from scipy.integrate import quad
from scipy.special import ellipe

def fmt(values):
    return ' '.join('%.17g' % x for x in values)

out = open(sys.argv[2], 'w')
for line in open(sys.argv[1]):
    f = line.split()
    kind, v = f[0], [float(x) for x in f[1:]]
    if kind == 'bspline':
        dim, k, periodic, rational, nk = (int(x) for x in v[:5])
        pos = 5
        t = np.array(v[pos:pos + nk]); pos += nk
        nc = int(v[pos]); pos += 1
        c = np.array(v[pos:pos + nc * dim]).reshape(nc, dim); pos += nc * dim
        w = np.array(v[pos:pos + nc]) if rational else np.ones(nc)
        pos += nc if rational else 0
        xs = v[pos + 1:pos + 1 + int(v[pos])]
        ext = 'periodic' if periodic else False
        A = BSpline(t, c * w[:, None], k, extrapolate=ext)
        W = BSpline(t, w, k, extrapolate=ext)
        def derivs(x):
            a = [A(x, nu) if nu <= k else np.zeros(dim) for nu in range(4)]
            b = [W(x, nu) if nu <= k else 0.0 for nu in range(4)]
            c0 = a[0] / b[0]
            c1 = (a[1] - b[1] * c0) / b[0]
            c2 = (a[2] - 2 * b[1] * c1 - b[2] * c0) / b[0]
            c3 = (a[3] - 3 * b[1] * c2 - 3 * b[2] * c1 - b[3] * c0) / b[0]
            return [c0, c1, c2, c3]
        for x in xs:
            out.write(fmt(np.concatenate(derivs(x))) + '\n')
        lo, hi = t[k], t[nc]
        inner = sorted(set(x for x in t if lo < x < hi))
        length = quad(lambda x: np.linalg.norm(derivs(x)[1]), lo, hi, points=inner or None,
                      limit=1000, epsabs=1e-12, epsrel=1e-12)[0]
        out.write('%.17g\n' % length)
    elif kind == 'cubic':
        dim, m, clamped = (int(x) for x in v[:3])
        pos = 3
        x = np.array(v[pos:pos + m]); pos += m
        y = np.array(v[pos:pos + m * dim]).reshape(m, dim); pos += m * dim
        bc = 'not-a-knot'
        if clamped:
            bc = ((1, np.array(v[pos:pos + dim])), (1, np.array(v[pos + dim:pos + 2 * dim])))
            pos += 2 * dim
        spline = CubicSpline(x, y, bc_type=bc, axis=0)
        for s in v[pos + 1:pos + 1 + int(v[pos])]:
            out.write(fmt(np.concatenate([spline(s), spline(s, 1), spline(s, 2)])) + '\n')
    elif kind == 'ellipse':
        a, b, t0, t1 = v
        m = 1 - (min(a, b) / max(a, b)) ** 2
        arc = quad(lambda s: np.hypot(a * np.sin(s), b * np.cos(s)), t0, t1, limit=200,
                   epsabs=1e-13, epsrel=1e-13)[0]
        out.write('%.17g %.17g\n' % (4 * max(a, b) * ellipe(m), arc))
)";

// Open knots are all distinct, clamped ones repeat each end value degree + 1 times, and periodic
// ones repeat a pattern of gaps. The test traces print the number of the form, counted from 0.
enum class CurveRefKnots { open, clamped, periodic };

// One spline request and the data to build the same curve. With n points there are n + degree + 1
// knots, and the domain runs from knotValues[degree] to knotValues[n].
struct CurveRefSpline {
    int dim;
    int degree;
    CurveRefKnots knots;
    bool rational;
    std::vector<double> knotValues;
    std::vector<std::vector<double>> points;  // dim values each
    std::vector<double> weights;  // empty: not rational
    // Both domain ends, the inner knots and ten random places. Periodic splines get four more,
    // from 1.5 periods before the domain's start to 2.5 periods after it.
    std::vector<double> params;
};

// One fit-spline request. When clamped is false both derivative vectors stay empty and the script
// uses the not-a-knot end condition.
struct CurveRefCubic {
    int dim;
    std::vector<std::vector<double>> fit;
    bool clamped;
    std::vector<double> startDeriv, endDeriv;
    std::vector<double> chords;  // the chord-length parameters, computed here
    std::vector<double> params;
};

// Radii a and b and the angles t0 to t1 of the arc. Here a may be the smaller radius, so the
// script sorts the two for the perimeter.
struct CurveRefEllipse {
    double a, b, t0, t1;
};

// Random splines of every degree, dimension, knot form and weighting.
std::vector<CurveRefSpline> curveRefSplines()
{
    // The fixture writes its requests from one call and the tests build their curves from later
    // ones, so each call must give the same splines. The seed is therefore set here, and adding or
    // moving a draw changes the cases that follow it.
    std::mt19937 rng(20240611);
    // Gaps of at least 0.3 keep drawn knots apart, and weights of at least 0.5 keep the rational
    // denominator well above zero.
    std::uniform_real_distribution<double> coordinate(-10, 10), gap(0.3, 2), weight(0.5, 2), unit(0, 1);
    std::uniform_int_distribution<int> extra(0, 5);
    std::vector<CurveRefSpline> out;
    // Two dimensions, five degrees, three knot forms and two weightings make the 60 cases that the
    // NURBS test counts.
    for (int dim : {2, 3})
        for (int p = 1; p <= 5; ++p)
            for (CurveRefKnots form : {CurveRefKnots::open, CurveRefKnots::clamped, CurveRefKnots::periodic})
                for (bool rational : {false, true}) {
                    CurveRefSpline s{dim, p, form, rational, {}, {}, {}, {}};
                    auto point = [&] {
                        std::vector<double> v(size_t(dim), 0.0);
                        for (double& x : v)
                            x = coordinate(rng);
                        return v;
                    };
                    if (form == CurveRefKnots::periodic) {
                        // m spans a period; the knots repeat their m gaps, the points and
                        // weights their first m.
                        const int m = 2 + extra(rng) / 2;
                        // The p extra points carry the curve over the seam. With p = 3 and m = 2
                        // there are 5 points and 9 knots, and the domain from knot 3 to knot 5
                        // spans the two gaps of one period.
                        const int n = m + p;
                        std::vector<double> gaps(static_cast<size_t>(m));
                        for (double& g : gaps)
                            g = gap(rng);
                        s.knotValues.push_back(-1.5);
                        for (int i = 0; i < n + p; ++i)
                            s.knotValues.push_back(s.knotValues.back() + gaps[size_t(i % m)]);
                        // Copies from m places back, which may itself be a copy: with m = 2 and p
                        // = 5, point 6 leads back through 4 and 2 to point 0.
                        for (int i = 0; i < n; ++i)
                            s.points.push_back(i < m ? point() : s.points[size_t(i - m)]);
                        // With rational false the loop ends at once, so weights stays empty and
                        // nothing is drawn for it.
                        for (int i = 0; rational && i < n; ++i)
                            s.weights.push_back(i < m ? weight(rng) : s.weights[size_t(i - m)]);
                    } else {
                        // From p + 1 points, a single span with no inner knots, up to p + 6.
                        const int n = p + 1 + extra(rng);
                        if (form == CurveRefKnots::clamped) {
                            s.knotValues.assign(size_t(p) + 1, 0.0);
                            // A doubled interior knot now and then: continuity drops there.
                            for (int i = 0; i < n - p - 1; ++i) {
                                const double next = s.knotValues.back() + gap(rng);
                                // The test i > 0 keeps the first inner knot off the start value,
                                // whose multiplicity must stay p + 1. The test p > 1 spares degree
                                // 1, where a doubled knot would tear the curve apart.
                                s.knotValues.push_back(i > 0 && p > 1 && unit(rng) < 0.3 ? s.knotValues.back() : next);
                            }
                            // A further gap keeps the last span from being empty before the end
                            // value is repeated p + 1 times.
                            const double end = s.knotValues.back() + gap(rng);
                            for (int i = 0; i <= p; ++i)
                                s.knotValues.push_back(end);
                        } else {
                            // No knot is repeated, so the domain starts p knots in and the curve
                            // need not begin or end at a control point.
                            s.knotValues.push_back(-2);
                            for (int i = 1; i < n + p + 1; ++i)
                                s.knotValues.push_back(s.knotValues.back() + gap(rng));
                        }
                        for (int i = 0; i < n; ++i)
                            s.points.push_back(point());
                        for (int i = 0; rational && i < n; ++i)
                            s.weights.push_back(weight(rng));
                    }
                    const int n = int(s.points.size());
                    const double lo = s.knotValues[size_t(p)], hi = s.knotValues[size_t(n)];
                    s.params = {lo, hi};
                    // At an inner knot a derivative may jump, and then the answer depends on which
                    // neighbouring piece is used. These parameters make the curve and scipy agree
                    // on that choice.
                    for (int i = p + 1; i < n; ++i)
                        s.params.push_back(s.knotValues[size_t(i)]);
                    for (int i = 0; i < 10; ++i)
                        s.params.push_back(lo + (hi - lo) * unit(rng));
                    // Periodic splines take any parameter, modulo the period.
                    for (int i = 0; form == CurveRefKnots::periodic && i < 4; ++i)
                        s.params.push_back(lo + (hi - lo) * (4 * unit(rng) - 1.5));
                    out.push_back(s);
                }
    return out;
}

std::vector<CurveRefCubic> curveRefCubics()
{
    // Seeded on each call for the same reason as the splines: requests and tests must see
    // identical cases.
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> coordinate(-10, 10), unit(0, 1);
    std::vector<CurveRefCubic> out;
    for (int dim : {2, 3})
        for (int m : {2, 3, 4, 5, 8, 12})
            for (bool clamped : {false, true}) {
                CurveRefCubic c{dim, {}, clamped, {}, {}, {}, {}};
                for (int i = 0; i < m; ++i) {
                    std::vector<double> p(static_cast<size_t>(dim));
                    for (double& x : p)
                        x = coordinate(rng);
                    c.fit.push_back(p);
                }
                // Does nothing unless clamped. The components lie between -1 and 1, and start and
                // end values are drawn in turn.
                for (int i = 0; clamped && i < dim; ++i) {
                    c.startDeriv.push_back(2 * unit(rng) - 1);
                    c.endDeriv.push_back(2 * unit(rng) - 1);
                }
                c.chords.push_back(0);
                // Each parameter adds the distance from the previous fit point: (0,0), (3,4),
                // (3,10) would give 0, 5, 11.
                for (int i = 1; i < m; ++i) {
                    double d = 0;
                    for (int k = 0; k < dim; ++k)
                        d += std::pow(c.fit[size_t(i)][size_t(k)] - c.fit[size_t(i) - 1][size_t(k)], 2);
                    c.chords.push_back(c.chords.back() + std::sqrt(d));
                }
                // The fit parameters come first, so the pieces' joins and both ends are compared
                // as well as the random places.
                c.params = c.chords;
                for (int i = 0; i < 10; ++i)
                    c.params.push_back(c.chords.back() * unit(rng));
                out.push_back(c);
            }
    return out;
}

// Covers a very flat ellipse, one whose second radius is the larger, a nearly round one and a
// circle. The third arc is a whole turn, where both answers for the ellipse describe the same
// length.
const std::vector<CurveRefEllipse> kCurveRefEllipses = {
    {4, 2, 0.3, 2.9}, {1, 0.1, -1, 5}, {3, 5, 0, 2 * std::numbers::pi}, {10, 9.99, 1, 1.5}, {2, 2, 0, 1}};

// Writes the requests and the script into the fixture's folder, then runs the script to make
// answers.txt. It yields false if the script cannot be written or the command fails.
SharedFixture curveRefAnswers("curve-reference", [](const std::string& folder) {
    std::ofstream requests(folder + "/requests.txt");
    // Seventeen significant digits bring a double back unchanged, so scipy works on exactly the
    // numbers the curves are built from.
    requests.precision(17);
    for (const CurveRefSpline& s : curveRefSplines()) {
        // The order of the fields must match the order in which the script takes them. Flags are
        // written as 0 or 1.
        requests << "bspline " << s.dim << ' ' << s.degree << ' ' << (s.knots == CurveRefKnots::periodic) << ' '
                 << s.rational << ' ' << s.knotValues.size();
        for (double k : s.knotValues)
            requests << ' ' << k;
        // This is the number of points, not of coordinates. The script multiplies it by the
        // dimension and uses it again for the number of weights.
        requests << ' ' << s.points.size();
        for (const auto& p : s.points)
            for (double x : p)
                requests << ' ' << x;
        // Writes nothing for a spline that is not rational, and the script then skips the weights
        // because of the flag sent earlier.
        for (double w : s.weights)
            requests << ' ' << w;
        requests << ' ' << s.params.size();
        for (double t : s.params)
            requests << ' ' << t;
        requests << '\n';
    }
    for (const CurveRefCubic& c : curveRefCubics()) {
        // One count serves both the chord parameters and the fit points that follow.
        requests << "cubic " << c.dim << ' ' << c.fit.size() << ' ' << c.clamped;
        for (double t : c.chords)
            requests << ' ' << t;
        for (const auto& p : c.fit)
            for (double x : p)
                requests << ' ' << x;
        // All start components come before the end ones. Both loops are empty when clamped is 0,
        // in which case the script reads none.
        for (double x : c.startDeriv)
            requests << ' ' << x;
        for (double x : c.endDeriv)
            requests << ' ' << x;
        requests << ' ' << c.params.size();
        for (double t : c.params)
            requests << ' ' << t;
        requests << '\n';
    }
    for (const CurveRefEllipse& e : kCurveRefEllipses)
        requests << "ellipse " << e.a << ' ' << e.b << ' ' << e.t0 << ' ' << e.t1 << '\n';
    // The script reads this file while the stream is still in scope, so closing it here is what
    // makes sure the buffered text is on disk.
    requests.close();
    const std::string script = folder + "/reference.py";
    // The - 1 leaves out the literal's terminating zero, which does not belong in the Python
    // source. The && keeps the command from running when the script was not written.
    return writeFileBytes(script, Bytes(std::begin(kCurveRefScript), std::end(kCurveRefScript) - 1)) &&
           runCommand("/usr/bin/python3 " + script + " " + folder + "/requests.txt " + folder + "/answers.txt");
});

// The answers' lines, in the order of the requests.
std::vector<std::vector<double>> curveRefLines()
{
    // One row per answer line. If the file cannot be opened there are no rows, and lines.at() in
    // the tests throws instead of reading past the end.
    std::vector<std::vector<double>> lines;
    std::ifstream answers(curveRefAnswers.file("answers.txt"));
    for (std::string line; std::getline(answers, line);) {
        std::istringstream values(line);
        lines.emplace_back();
        for (double v; values >> v;)
            lines.back().push_back(v);
    }
    return lines;
}

void curveRefExpectNear(double ours, double theirs, const std::string& what)
{
    // Relative for values above 1 and absolute below: 250 allows 2.5e-7, while 0.01 still allows
    // 1e-9.
    EXPECT_NEAR(ours, theirs, 1e-9 * std::max(1.0, std::fabs(theirs))) << what;
}

// Also used for vectors, as it needs only a default constructor and an index. The list must not be
// longer than the type has coordinates.
template <class Pt>
Pt curveRefPoint(const std::vector<double>& v)
{
    Pt p;
    for (size_t i = 0; i < v.size(); ++i)
        p[int(i)] = v[i];
    return p;
}

// Builds the case's NURBS curve of the dimension and checks every parameter's point and
// first three derivatives, then the length over the domain.
template <class Curve, class Pt, class Vec>
void curveRefCheckSpline(const CurveRefSpline& s, const std::vector<std::vector<double>>& lines, size_t& line)
{
    DrArray<double> knots, weights;
    DrArray<Pt> points;
    for (double k : s.knotValues)
        knots.append(k);
    for (const auto& p : s.points)
        points.append(curveRefPoint<Pt>(p));
    for (double w : s.weights)
        weights.append(w);
    // An empty weights array asks for a curve that is not rational. For a periodic curve the
    // repeated points and knots are passed as they are, and the next check expects them all to be
    // kept.
    const Curve curve(s.degree, DrGeKnotVector(knots), points, weights, s.knots == CurveRefKnots::periodic);
    ASSERT_EQ(curve.numControlPoints(), int(s.points.size()));
    EXPECT_EQ(curve.isRational(), s.rational);
    DrArray<Vec> derivatives;
    for (double t : s.params) {
        // The index belongs to the caller and moves on by one row per parameter, plus one for the
        // length, so the next spline starts at its own rows.
        const std::vector<double>& expected = lines.at(line++);
        // A point row has 4 * dim numbers and a length row has one, so a slip in the counting
        // shows up here.
        ASSERT_EQ(expected.size(), size_t(4 * s.dim));
        const Pt p = curve.evalPoint(t, 3, derivatives);
        ASSERT_EQ(derivatives.length(), 3);
        for (int k = 0; k < s.dim; ++k) {
            const std::string at = "t " + std::to_string(t) + " coordinate " + std::to_string(k);
            curveRefExpectNear(p[k], expected[size_t(k)], "point, " + at);
            // The row holds the point, then the derivatives in rising order. For dimension 3, d =
            // 1 and k = 2 the index is 2 * 3 + 2 = 8, the last coordinate of the second
            // derivative.
            for (int d = 0; d < 3; ++d)
                curveRefExpectNear(derivatives[d][k], expected[size_t((d + 1) * s.dim + k)],
                                   "derivative " + std::to_string(d + 1) + ", " + at);
        }
        // Asking for the point alone must agree with the call that also returned derivatives.
        const Pt plain = curve.evalPoint(t);
        EXPECT_TRUE(plain.isEqualTo(p, DrGeTol(1e-12, 1e-12)));
    }
    const double length = lines.at(line++).at(0);
    EXPECT_NEAR(curve.length(curve.startParam(), curve.endParam()), length, 1e-9 * length);
}

TEST(CurveReference, NurbsPointsAndDerivativesEqualScipysBSplines)
{
    const std::vector<std::vector<double>> lines = curveRefLines();
    // The spline requests are written first, so their answers start at row 0.
    size_t line = 0;
    int cases = 0;
    for (const CurveRefSpline& s : curveRefSplines()) {
        SCOPED_TRACE("degree " + std::to_string(s.degree) + ", form " + std::to_string(int(s.knots)) + ", rational " +
                     std::to_string(s.rational) + ", dimension " + std::to_string(s.dim));
        if (s.dim == 2)
            curveRefCheckSpline<DrGeNurbCurve2d, DrGePoint2d, DrGeVector2d>(s, lines, line);
        else
            curveRefCheckSpline<DrGeNurbCurve3d, DrGePoint3d, DrGeVector3d>(s, lines, line);
        ++cases;
    }
    EXPECT_EQ(cases, 60);
}

template <class Curve, class Pt, class Vec>
void curveRefCheckCubic(const CurveRefCubic& c, const std::vector<std::vector<double>>& lines, size_t& line)
{
    DrArray<Pt> fit;
    for (const auto& p : c.fit)
        fit.append(curveRefPoint<Pt>(p));
    const Curve curve =
        c.clamped ? Curve(fit, curveRefPoint<Vec>(c.startDeriv), curveRefPoint<Vec>(c.endDeriv)) : Curve(fit);
    // Stops here if the constructor made no curve, before any evaluation.
    ASSERT_GT(curve.numControlPoints(), 0);
    EXPECT_EQ(curve.numFitPoints(), fit.length());
    // The curve must use the chord-length parameters themselves, from 0 to the summed chords, or
    // its derivatives would differ from scipy's by a scale.
    EXPECT_DOUBLE_EQ(curve.startParam(), 0);
    EXPECT_NEAR(curve.endParam(), c.chords.back(), 1e-12 * c.chords.back());
    // Through every fit point, at its chord-length parameter.
    for (int i = 0; i < fit.length(); ++i)
        EXPECT_TRUE(curve.evalPoint(c.chords[size_t(i)]).isEqualTo(fit[i], DrGeTol(1e-9, 1e-9))) << "fit point " << i;
    DrArray<Vec> derivatives;
    for (double t : c.params) {
        const std::vector<double>& expected = lines.at(line++);
        // Point, first and second derivative only. The third derivative of a cubic spline is
        // constant on each piece and jumps between pieces, and the script does not write it.
        ASSERT_EQ(expected.size(), size_t(3 * c.dim));
        const Pt p = curve.evalPoint(t, 2, derivatives);
        for (int k = 0; k < c.dim; ++k) {
            const std::string at = "t " + std::to_string(t) + " coordinate " + std::to_string(k);
            curveRefExpectNear(p[k], expected[size_t(k)], "point, " + at);
            curveRefExpectNear(derivatives[0][k], expected[size_t(c.dim + k)], "first derivative, " + at);
            curveRefExpectNear(derivatives[1][k], expected[size_t(2 * c.dim + k)], "second derivative, " + at);
        }
    }
}

TEST(CurveReference, CubicFitSplinesEqualScipysCubicSplines)
{
    const std::vector<std::vector<double>> lines = curveRefLines();
    size_t line = 0;
    // Steps over the spline answers: a row for each parameter and one for the length.
    for (const CurveRefSpline& s : curveRefSplines())
        line += s.params.size() + 1;
    for (const CurveRefCubic& c : curveRefCubics()) {
        SCOPED_TRACE(std::to_string(c.fit.size()) + " fit points, clamped " + std::to_string(c.clamped) +
                     ", dimension " + std::to_string(c.dim));
        if (c.dim == 2)
            curveRefCheckCubic<DrGeCubicSplineCurve2d, DrGePoint2d, DrGeVector2d>(c, lines, line);
        else
            curveRefCheckCubic<DrGeCubicSplineCurve3d, DrGePoint3d, DrGeVector3d>(c, lines, line);
    }
}

TEST(CurveReference, EllipseLengthsEqualTheEllipticIntegralAndQuadrature)
{
    const std::vector<std::vector<double>> lines = curveRefLines();
    size_t line = 0;
    for (const CurveRefSpline& s : curveRefSplines())
        line += s.params.size() + 1;
    // Cubic answers have no length row, so nothing is added to the number of parameters.
    for (const CurveRefCubic& c : curveRefCubics())
        line += c.params.size();
    for (const CurveRefEllipse& e : kCurveRefEllipses) {
        const std::vector<double>& expected = lines.at(line++);
        ASSERT_EQ(expected.size(), 2u);
        // Tilted out of the coordinate planes, so that no axis is special.
        const DrGeVector3d major = DrGeVector3d(1, 2, 2) / 3, minor = DrGeVector3d(2, 1, -2) / 3;
        // Both axes have length 1, since 1 + 4 + 4 = 9, and their dot product is 2 + 2 - 4 = 0
        // before dividing, so they are valid perpendicular axes.
        const DrGeEllipArc3d arc(DrGePoint3d(1, -2, 3), major, minor, e.a, e.b, e.t0, e.t1);
        EXPECT_NEAR(arc.length(e.t0, e.t1), expected[1], 1e-10 * expected[1]);
        // Swapped limits must give the same positive length.
        EXPECT_NEAR(arc.length(e.t1, e.t0), expected[1], 1e-10 * expected[1]);
        // Without angles the constructor gives the full ellipse, whose length is compared with the
        // perimeter in the first column.
        const DrGeEllipArc3d whole(DrGePoint3d(1, -2, 3), major, minor, e.a, e.b);
        EXPECT_NEAR(whole.length(0, 2 * std::numbers::pi), expected[0], 1e-10 * expected[0]);
        // Walking the length back gives the end parameter.
        const double half = arc.paramAtLength(e.t0, expected[1] / 2);
        // Measures up to the parameter just found, so the check needs no outside answer for the
        // parameter itself.
        EXPECT_NEAR(arc.length(e.t0, half), expected[1] / 2, 1e-9 * expected[1]);
    }
}

}  // namespace
