/*
 * Checks, evaluates and fits B-spline curves, in the plane and in space, with or without weights.
 * Evaluation brings the parameter into the curve's range, finds the knot span holding it, computes
 * the basis functions that are not zero there and sums the control points they weigh. Fitting uses
 * the same span and basis steps to set up one linear equation per control point, which a banded
 * elimination then solves. The evaluating functions index by degree and lengths without checking
 * them, so a definition should pass the validity check first.
 */
#include "host/drge/bspline_p.h"

#include "host/drge/finite_p.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"

#include <algorithm>
#include <cmath>

namespace drge {

namespace {

// The vector type of a point type.
template <class Pt>
using VecOf = decltype(Pt() - Pt());

template <class Pt>
VecOf<Pt> weighted(const Pt& p, double w)
{
    return p.asVector() * w;
}

}  // namespace

// Answers the index of a span with knots[span] <= t < knots[span + 1] when t is inside the range.
// Outside it, or at its end, the nearest span of non-zero length is taken, because
// basisDerivatives divides by knot differences that an empty span could make zero.
int findSpan(const double* knots, int degree, int numControlPoints, double t)
{
    const int last = numControlPoints - 1;
    if (t >= knots[numControlPoints]) {
        // At the end of the range no knot interval starts, so the last non-empty one serves;
        // without this the curve could not be evaluated at its own end point.
        int span = last;
        while (span > degree && knots[span] == knots[span + 1])
            --span;
        return span;
    }
    if (t < knots[degree]) {
        int span = degree;
        while (span < last && knots[span] == knots[span + 1])
            ++span;
        return span;
    }
    // The last knot at or below t, among knots degree .. n.
    const double* upper = std::upper_bound(knots + degree, knots + numControlPoints + 1, t);
    // For a cubic with knots 0 0 0 0 2 5 5 5 5 and t = 2, the first knot above t is at index 5, so
    // the span is 4.
    return std::clamp(int(upper - knots) - 1, degree, last);
}

// Fills ders[k][j] with the k-th derivative of basis function span - degree + j, for j from 0 to
// degree. numDeriv must lie between 0 and degree, as higher orders would index the tables below
// zero.
void basisDerivatives(const double* knots, int span, double t, int degree, int numDeriv,
                      double (*ders)[kMaxSplineDegree + 1])
{
    const int p = degree;
    double ndu[kMaxSplineDegree + 1][kMaxSplineDegree + 1];
    double left[kMaxSplineDegree + 1], right[kMaxSplineDegree + 1];
    ndu[0][0] = 1;
    // Each pass raises the degree by one, building j + 1 values from the j before. For degree 1,
    // knots 0 0 1 1 and t = 0.25, left is 0.25 and right 0.75, giving the values 0.75 and 0.25.
    for (int j = 1; j <= p; ++j) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0;
        for (int r = 0; r < j; ++r) {
            ndu[j][r] = right[r + 1] + left[j - r];  // knot differences (lower triangle)
            const double temp = ndu[r][j - 1] / ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * temp;  // basis values (upper triangle)
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    for (int j = 0; j <= p; ++j)
        ders[0][j] = ndu[j][p];
    double a[2][kMaxSplineDegree + 1];
    // The derivatives of function r are combinations of lower-degree values. Rows s1 and s2 of a
    // hold the coefficients of the previous and the current order and trade places after each
    // order, so two rows are enough.
    for (int r = 0; r <= p; ++r) {
        int s1 = 0, s2 = 1;
        a[0][0] = 1;
        for (int k = 1; k <= numDeriv; ++k) {
            double d = 0;
            const int rk = r - k, pk = p - k;
            if (r >= k) {
                a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
                d = a[s2][0] * ndu[rk][pk];
            }
            // These limits keep rk + j between 0 and pk, the lower-degree functions that exist;
            // the two end coefficients are handled apart, before and after the loop.
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = r - 1 <= pk ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
                d += a[s2][k] * ndu[r][pk];
            }
            ders[k][r] = d;
            std::swap(s1, s2);
        }
    }
    // The factors left out above are degree, degree * (degree - 1) and so on: 3, 6, 6 for a cubic.
    double factor = p;
    for (int k = 1; k <= numDeriv; ++k) {
        for (int j = 0; j <= p; ++j)
            ders[k][j] *= factor;
        factor *= p - k;
    }
}

template <class Pt>
bool isValidSpline(const SplineDef<Pt>& def, double pointTol)
{
    // The degree limit matters because the basis tables have a fixed size, and the knot count must
    // match since evaluation reads knots by index up to n + p.
    const int p = def.degree, n = def.controlPoints.length();
    const DrGeKnotVector& knots = def.knots;
    if (p < 1 || p > kMaxSplineDegree || n < p + 1 || knots.length() != n + p + 1)
        return false;
    if (!def.weights.isEmpty() && def.weights.length() != n)
        return false;
    // The tests here and below are phrased so that a NaN fails them.
    for (int i = 0; i < knots.length(); ++i)
        if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1]))
            return false;
    const double lo = knots[p], hi = knots[n];
    if (!(hi > lo))
        return false;
    for (int i = 0; i < knots.length();) {
        int run = 1;
        while (i + run < knots.length() && knots[i + run] == knots[i])
            ++run;
        const bool inside = knots[i] > lo && knots[i] < hi;
        // An inner knot may repeat up to the degree, which still leaves the curve connected; one
        // more is allowed only at or outside the ends of the range. For a cubic that is 3 inside
        // and 4 at the ends.
        if (run > p + 1 || (inside && run > p))
            return false;
        i += run;
    }
    for (const Pt& point : def.controlPoints)
        if (!isFinite(point))
            return false;
    for (double w : def.weights)
        if (!(w > 0) || !std::isfinite(w))
            return false;
    if (!def.periodic)
        return true;
    // The wrapped form: points, weights and knot spacing repeat after n - p places.
    const int shift = n - p;
    for (int i = 0; i < p; ++i) {
        if (!(def.controlPoints[shift + i].distanceTo(def.controlPoints[i]) <= pointTol))
            return false;
        if (!def.weights.isEmpty() &&
            !(std::fabs(def.weights[shift + i] - def.weights[i]) <= 1e-12 * std::max(1.0, def.weights[i])))
            return false;
    }
    const double period = hi - lo;
    // The very first and last knots are left out because the basis functions never read them. With
    // degree 3 and 7 control points, shift is 4 and knots 1 to 5 are compared with knots 5 to 9.
    for (int i = 1; i < 2 * p; ++i)
        if (!(std::fabs(knots[i + shift] - knots[i] - period) <= knots.tolerance() * 4))
            return false;
    return true;
}

// Writes numDeriv derivatives, so the caller's array must hold that many; it may be null when none
// are wanted. A NaN parameter counts as the start, and a curve without control points gives a
// default point.
template <class Pt, class Vec>
Pt evalSpline(const SplineDef<Pt>& def, double t, int numDeriv, Vec* derivatives)
{
    numDeriv = std::max(numDeriv, 0);
    for (int k = 0; k < numDeriv; ++k)
        derivatives[k] = Vec();
    const int p = def.degree, n = def.controlPoints.length();
    if (n == 0)
        return Pt();
    const double* knots = def.knots.asArrayPtr();
    const double lo = knots[p], hi = knots[n];
    if (std::isnan(t))
        t = lo;
    if (def.periodic && std::isfinite(t)) {
        // fmod keeps the sign of its argument, so a parameter before the start needs one more
        // period: in the range 0 to 4, t = -1 becomes 3. Adding the period to a tiny negative rest
        // can round to hi itself, which is the start again.
        t = lo + std::fmod(t - lo, hi - lo);
        if (t < lo)
            t += hi - lo;
        if (t >= hi)
            t = lo;
    } else {
        t = std::clamp(t, lo, hi);
    }
    const int span = findSpan(knots, p, n, t);
    // A polynomial piece has no derivatives past its degree, and basisDerivatives cannot take
    // more. The quotient of a weighted curve still has them, so the loops further down run to
    // numDeriv.
    const int basisDeriv = std::min(numDeriv, p);
    double ders[kMaxSplineDegree + 1][kMaxSplineDegree + 1];
    basisDerivatives(knots, span, t, p, basisDeriv, ders);
    // Derivatives of the weighted points (A) and of the weight (w), then the quotient rule
    // through Leibniz's formula: C(k) = (A(k) - sum_i binom(k, i) w(i) C(k - i)) / w.
    const bool rational = !def.weights.isEmpty();
    std::vector<Vec> a(size_t(numDeriv) + 1);
    std::vector<double> w(size_t(numDeriv) + 1, 0.0);
    for (int k = 0; k <= basisDeriv; ++k)
        for (int j = 0; j <= p; ++j) {
            // Only the degree + 1 control points ending at index span affect the curve here.
            const int i = span - p + j;
            const double weight = rational ? def.weights[i] : 1.0;
            a[size_t(k)] += weighted(def.controlPoints[i], ders[k][j] * weight);
            w[size_t(k)] += ders[k][j] * weight;
        }
    if (!rational) {
        for (int k = 1; k <= numDeriv; ++k)
            derivatives[k - 1] = a[size_t(k)];
        return Pt() + a[0];
    }
    std::vector<Vec> c(size_t(numDeriv) + 1);
    std::vector<double> binomial(size_t(numDeriv) + 1, 0.0);
    for (int k = 0; k <= numDeriv; ++k) {
        // Row k of Pascal's triangle, built in place.
        binomial[size_t(k)] = 1;
        // Going downwards keeps the entry on the left at its value from the previous row. For k =
        // 2 the row becomes 1 2 1, so c[2] = (a[2] - 2 w[1] c[1] - w[2] c[0]) / w[0].
        for (int i = k - 1; i > 0; --i)
            binomial[size_t(i)] += binomial[size_t(i) - 1];
        Vec v = a[size_t(k)];
        for (int i = 1; i <= k; ++i)
            v -= c[size_t(k - i)] * (binomial[size_t(i)] * w[size_t(i)]);
        c[size_t(k)] = v / w[0];
    }
    for (int k = 1; k <= numDeriv; ++k)
        derivatives[k - 1] = c[size_t(k)];
    return Pt() + c[0];
}

// Lists in rising order the knots strictly between the two parameters, which may come in either
// order; a periodic curve repeats its knots in every turn the range touches.
template <class Pt>
std::vector<double> knotBreaks(const SplineDef<Pt>& def, double from, double to)
{
    std::vector<double> out;
    const int p = def.degree, n = def.controlPoints.length();
    if (n == 0 || !std::isfinite(from) || !std::isfinite(to))
        return out;
    if (from > to)
        std::swap(from, to);
    DrArray<double> distinct;
    def.knots.getDistinctKnots(distinct);
    const double lo = def.knots[p], hi = def.knots[n], period = hi - lo;
    double first = 0, last = 0;
    if (def.periodic) {
        // Whole periods reaching past the range; a range of very many turns starts from
        // its own knots only.
        first = std::floor((from - lo) / period);
        last = std::ceil((to - lo) / period);
        if (!(last - first <= 1000) || std::fabs(first) > 1e15 || std::fabs(last) > 1e15)
            first = last = 0;
    }
    for (double k = first; k <= last; ++k)
        for (double knot : distinct)
            if (knot >= lo && knot < hi) {
                const double b = knot + k * period;
                if (b > from && b < to)
                    out.push_back(b);
            }
    std::sort(out.begin(), out.end());
    return out;
}

// Solves the system by elimination without exchanging rows, which keeps the entries inside the
// band but relies on usable pivots on the diagonal. Answers false when an entry lies outside the
// band, a pivot is practically zero or a result is not finite; x may then be partly filled.
template <class Pt>
bool solveBanded(const std::vector<BandedRow>& rows, const std::vector<Pt>& rhs, std::vector<Pt>& x)
{
    // Band of three below and three above the diagonal: every row's four columns lie there.
    constexpr int kBand = 3, kWidth = 2 * kBand + 1;
    const int n = int(rows.size());
    std::vector<double> band(size_t(n) * kWidth, 0.0);
    // Each row stores seven slots with the diagonal in slot 3, so row 5, column 4 is slot 2.
    auto at = [&](int row, int column) -> double& { return band[size_t(row) * kWidth + size_t(column - row + kBand)]; };
    for (int r = 0; r < n; ++r)
        for (int j = 0; j < 4; ++j) {
            const int column = rows[size_t(r)].first + j;
            const double value = rows[size_t(r)].value[j];
            // Skipping zeros comes before the range check on purpose: the unit row for the last
            // column names three columns past the matrix, all with value zero.
            if (value == 0)
                continue;
            if (column < 0 || column >= n || std::abs(column - r) > kBand)
                return false;
            at(r, column) = value;
        }
    std::vector<VecOf<Pt>> b(rows.size());
    for (int r = 0; r < n; ++r)
        b[size_t(r)] = rhs[size_t(r)].asVector();
    for (int k = 0; k < n; ++k) {
        const double pivot = at(k, k);
        if (!(std::fabs(pivot) > 1e-300) || !std::isfinite(pivot))
            return false;
        for (int i = k + 1; i <= std::min(n - 1, k + kBand); ++i) {
            const double factor = at(i, k) / pivot;
            if (factor == 0)
                continue;
            // The pivot row reaches no further than three columns past the diagonal, so
            // subtracting it creates nothing outside the band.
            for (int j = k; j <= std::min(n - 1, k + kBand); ++j)
                at(i, j) -= factor * at(k, j);
            b[size_t(i)] -= b[size_t(k)] * factor;
        }
    }
    x.assign(size_t(n), Pt());
    // Back substitution runs from the last row, since each unknown needs up to three later ones.
    for (int k = n - 1; k >= 0; --k) {
        VecOf<Pt> v = b[size_t(k)];
        for (int j = k + 1; j <= std::min(n - 1, k + kBand); ++j)
            v -= x[size_t(j)].asVector() * at(k, j);
        x[size_t(k)] = Pt() + v / at(k, k);
        if (!isFinite(x[size_t(k)]))
            return false;
    }
    return true;
}

// Fits a cubic through all the points, using the summed chord lengths as parameters. The end
// derivatives count only when both are given, and are taken with respect to that parameter. Fewer
// than two points, neighbours within pointTol of each other or values that are not finite give
// false.
template <class Pt, class Vec>
bool fitCubicSpline(const DrArray<Pt>& fitPoints, const Vec* startDeriv, const Vec* endDeriv, double pointTol,
                    DrArray<double>& knots, DrArray<Pt>& controlPoints)
{
    const int m = fitPoints.length();
    const bool clamped = startDeriv && endDeriv;
    if (m < 2 || (clamped && (!isFinite(*startDeriv) || !isFinite(*endDeriv))))
        return false;
    std::vector<double> t(size_t(m), 0.0);
    for (int i = 0; i < m; ++i) {
        if (!isFinite(fitPoints[i]))
            return false;
        if (i > 0) {
            const double chord = fitPoints[i].distanceTo(fitPoints[i - 1]);
            if (!(chord > pointTol))
                return false;
            t[size_t(i)] = t[size_t(i) - 1] + chord;
        }
    }
    if (!std::isfinite(t.back()))
        return false;
    const double t0 = t.front(), tn = t.back();
    // The outputs are cleared only once the input has passed, so a refusal above leaves them as
    // they were; a failed solve below leaves the knots filled and no control points.
    knots.removeAll();
    controlPoints.removeAll();
    for (int i = 0; i < 4; ++i)
        knots.append(t0);
    if (!clamped && m <= 3) {
        // A line through two points, a parabola through three, raised to degree 3.
        const Pt q0 = fitPoints[0], q2 = fitPoints[m - 1];
        Pt b1 = q0 + (q2 - q0) * 0.5;
        if (m == 3) {
            // Solves the parabola for its middle control point so that it passes the second fit
            // point at u. For points at 0, 1 and 4 on a line, u = 0.25 and b1 = 0.75 / 0.375 = 2.
            const double u = (t[1] - t0) / (tn - t0);
            b1 = Pt() + (fitPoints[1].asVector() - q0.asVector() * ((1 - u) * (1 - u)) - q2.asVector() * (u * u)) /
                            (2 * u * (1 - u));
        }
        controlPoints.append(q0);
        controlPoints.append(q0 + (b1 - q0) * (2.0 / 3));
        controlPoints.append(q2 + (b1 - q2) * (2.0 / 3));
        controlPoints.append(q2);
        for (int i = 0; i < 4; ++i)
            knots.append(tn);
    } else {
        // Interior knots: every inner parameter when clamped; without the second and the
        // last-but-one for not-a-knot, which leaves as many control points as fit points.
        for (int i = clamped ? 1 : 2; i <= (clamped ? m - 2 : m - 3); ++i)
            knots.append(t[size_t(i)]);
        for (int i = 0; i < 4; ++i)
            knots.append(tn);
        // This gives m + 2 control points when clamped and m otherwise, and exactly that many rows
        // must follow. Their order matters too, as it keeps each row's entries near the diagonal
        // for solveBanded.
        const int n = knots.length() - 4;
        std::vector<BandedRow> rows;
        std::vector<Pt> rhs;
        auto unitRow = [&](int column, const Pt& value) {
            rows.push_back({column, {1, 0, 0, 0}});
            rhs.push_back(value);
        };
        // Adds the equation that the curve passes fit point i at its parameter; the four basis
        // values belong to control points span - 3 to span.
        auto collocate = [&](int i) {
            const int span = findSpan(knots.asArrayPtr(), 3, n, t[size_t(i)]);
            double ders[kMaxSplineDegree + 1][kMaxSplineDegree + 1];
            basisDerivatives(knots.asArrayPtr(), span, t[size_t(i)], 3, 0, ders);
            rows.push_back({span - 3, {ders[0][0], ders[0][1], ders[0][2], ders[0][3]}});
            rhs.push_back(fitPoints[i]);
        };
        if (clamped) {
            // C'(t0) = 3 (P1 - P0) / (t1 - t0), and likewise at the end.
            unitRow(0, fitPoints[0]);
            unitRow(1, fitPoints[0] + *startDeriv * ((t[1] - t0) / 3));
            for (int i = 1; i <= m - 2; ++i)
                collocate(i);
            unitRow(n - 2, fitPoints[m - 1] - *endDeriv * ((tn - t[size_t(m) - 2]) / 3));
            unitRow(n - 1, fitPoints[m - 1]);
        } else {
            for (int i = 0; i < m; ++i)
                collocate(i);
        }
        std::vector<Pt> solved;
        if (!solveBanded(rows, rhs, solved))
            return false;
        for (const Pt& p : solved)
            controlPoints.append(p);
    }
    return true;
}

// The template bodies stand in this source, so a further point type needs its own lines here
// before other sources can link to it.
template bool isValidSpline(const SplineDef<DrGePoint2d>&, double);
template bool isValidSpline(const SplineDef<DrGePoint3d>&, double);
template DrGePoint2d evalSpline(const SplineDef<DrGePoint2d>&, double, int, DrGeVector2d*);
template DrGePoint3d evalSpline(const SplineDef<DrGePoint3d>&, double, int, DrGeVector3d*);
template std::vector<double> knotBreaks(const SplineDef<DrGePoint2d>&, double, double);
template std::vector<double> knotBreaks(const SplineDef<DrGePoint3d>&, double, double);
template bool fitCubicSpline(const DrArray<DrGePoint2d>&, const DrGeVector2d*, const DrGeVector2d*, double,
                             DrArray<double>&, DrArray<DrGePoint2d>&);
template bool fitCubicSpline(const DrArray<DrGePoint3d>&, const DrGeVector3d*, const DrGeVector3d*, double,
                             DrArray<double>&, DrArray<DrGePoint3d>&);

}  // namespace drge
