/*
 * Fits one polynomial for x and one for y to pairs of control points and evaluates them at pixels.
 * Both directions share one set of coefficients: fit() maps source to destination, while
 * prepareInverse() fits forward to size the output, then fits again with the point lists
 * exchanged, so that output pixels map back to the source. The extents and transformed geometry
 * calls run fit() themselves and so leave the forward mapping in place; prepareInverse() has to
 * run again before output pixels are mapped. The order of the term list ties each design matrix
 * column to its coefficient row.
 */
#include "hostext/raster/rubbersheet/rs_polynomial.h"

#include "host/base/error_status.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

namespace {

// Past this many output pixels a side the tables would cost more memory than they save
// time: the fast evaluation is then the exact one.
constexpr int kLargestTabledSide = 1 << 22;

constexpr DrGePoint2d kNoPosition(-10.0, -10.0);

// A term whose column, scaled to length 1, lies closer than this to the span of the
// others is taken for a combination of them: points on one line (or on any curve of the
// terms) leave the fit open, and rounding alone must not make it look determined.
constexpr double kDependentColumn = 1e-9;

// Whether the columns of the design matrix are independent, by modified Gram-Schmidt on
// columns scaled to length 1 (their largest element divided out first, so that no square
// overflows): each column keeps what the ones before it leave of it.
bool hasFullColumnRank(const VexiMatrix& a)
{
    const int n = a.rows(), e = a.columns();
    std::vector<std::vector<double>> columns(static_cast<size_t>(e), std::vector<double>(static_cast<size_t>(n)));
    for (int k = 0; k < e; ++k) {
        std::vector<double>& column = columns[size_t(k)];
        double largest = 0;
        for (int i = 0; i < n; ++i)
            largest = std::fmax(largest, std::fabs(a(i, k)));
        // A column of zeros has no length to scale to, and its term tells the points nothing:
        // control points that all have y = 0 give such a column for y.
        if (!(largest > 0))
            return false;
        double square = 0;
        for (int i = 0; i < n; ++i) {
            column[size_t(i)] = a(i, k) / largest;
            square += column[size_t(i)] * column[size_t(i)];
        }
        for (double& v : column)
            v /= std::sqrt(square);
    }
    auto length = [](const std::vector<double>& v) {
        double square = 0;
        for (double x : v)
            square += x * x;
        return std::sqrt(square);
    };
    for (int done = 0; done < e; ++done) {
        std::vector<double>& pivot = columns[size_t(done)];
        const double norm = length(pivot);
        // Written as a negation so that NaN fails too: an infinite element divided by itself above
        // ends up here as a NaN length.
        if (!(norm > kDependentColumn))
            return false;
        for (double& v : pivot)
            v /= norm;
        // The pivot now has length 1, so the dot product is the share of it in each later column.
        // For points (0,0), (1,1), (2,2) the x and y columns are equal; taking x out of y leaves
        // at most rounding, and y fails the length test on its turn.
        for (int k = done + 1; k < e; ++k) {
            std::vector<double>& column = columns[size_t(k)];
            double dot = 0;
            for (int i = 0; i < n; ++i)
                dot += pivot[size_t(i)] * column[size_t(i)];
            for (int i = 0; i < n; ++i)
                column[size_t(i)] -= dot * pivot[size_t(i)];
        }
    }
    return true;
}

bool allFinite(const VexiMatrix& m)
{
    for (int r = 0; r < m.rows(); ++r)
        for (int c = 0; c < m.columns(); ++c)
            if (!std::isfinite(m(r, c)))
                return false;
    return true;
}

}  // namespace

VexiRsPolynomial::VexiRsPolynomial(bool totalDegreeTerms) : mTotalDegreeTerms(totalDegreeTerms)
{
    makeTerms();
}

VexiRsPolynomial::~VexiRsPolynomial() = default;

// Has to follow each change of mDegree, since the powers listed index tables of mDegree + 1
// entries. Total degree terms number (d + 1)(d + 2) / 2, the full product (d + 1)²: for degree 2
// that is 6 and 9.
void VexiRsPolynomial::makeTerms()
{
    const int d = mDegree;
    std::vector<Term>& list = mTerms;
    list.clear();
    if (mTotalDegreeTerms) {
        for (int q = 0; q <= d; ++q)
            for (int p = 0; p <= d - q; ++p)
                list.push_back({p, q});
    } else if (d == 1) {
        // Degree 1 has an order of its own, x, y, xy, constant; the general loop would give xy, x,
        // y, constant.
        list = {{1, 0}, {0, 1}, {1, 1}, {0, 0}};
    } else {
        // xᵉyᶜ at (d − e)(d + 1) + (d − c): the highest powers first, the constant last.
        for (int e = d; e >= 0; --e)
            for (int c = d; c >= 0; --c)
                list.push_back({e, c});
    }
}

// The largest degree whose terms do not outnumber the source points, from solving the term counts
// for d. Total degree: 10 points give (9 − 3) / 2 = 3, 9 points give 2.77 and so 2. Full product:
// 16 points give 4 − 1 = 3, 15 give 2. Small sets get 1 even when they are too few for it;
// fitPoints then refuses them.
int VexiRsPolynomial::maxDegree() const
{
    const double n = mSource.length();
    if (mTotalDegreeTerms)
        return n > 5 ? int(std::floor((std::sqrt(8 * n + 1) - 3) / 2)) : 1;
    return n > 8 ? int(std::floor(std::sqrt(n))) - 1 : 1;
}

VexErrorCode VexiRsPolynomial::setDegree(int degree)
{
    // The limit comes from the source points held now, so they have to be set before a higher
    // degree is asked for. Degree 0, the constant alone, is accepted.
    if (degree > maxDegree() || degree < 0)
        return eInvalidParameter;
    mDegree = degree;
    makeTerms();
    return eOk;
}

void VexiRsPolynomial::setControlPoints(const DrArray<DrGePoint2d>& source, const DrArray<DrGePoint2d>& destination)
{
    VexiRsTransformation::setControlPoints(source, destination);
    // Any other degree is kept, even when the new points are too few for its terms; the next fit
    // then fails instead of lowering the degree.
    if (mDegree == 0) {
        mDegree = 1;
        makeTerms();
    }
}

void VexiRsPolynomial::outputSize(int& width, int& height) const
{
    width = mOutputWidth;
    height = mOutputHeight;
}

VexErrorCode VexiRsPolynomial::fitPoints(const DrArray<DrGePoint2d>& from, const DrArray<DrGePoint2d>& to)
{
    // Emptied before any check, so that each failing return leaves no coefficients and
    // transformPoint refuses to map instead of using those of an earlier fit.
    mCx.setSize(0, 0);
    mCy.setSize(0, 0);
    if (from.length() != to.length())
        return eInvalidParameter;
    const std::vector<Term>& list = mTerms;
    const int n = from.length();
    const int e = int(list.size());
    // Fewer points than terms leave the fit open however the rounding falls.
    if (n < e)
        return eInvalidTransformation;
    try {
        VexiMatrix a(n, e), bx(n, 1), by(n, 1);
        std::vector<double> xPowers(size_t(mDegree) + 1), yPowers(size_t(mDegree) + 1);
        for (int i = 0; i < n; ++i) {
            xPowers[0] = yPowers[0] = 1.0;
            for (int k = 1; k <= mDegree; ++k) {
                xPowers[size_t(k)] = xPowers[size_t(k) - 1] * from[i].x;
                yPowers[size_t(k)] = yPowers[size_t(k) - 1] * from[i].y;
            }
            for (int k = 0; k < e; ++k)
                a(i, k) = xPowers[size_t(list[size_t(k)].xPower)] * yPowers[size_t(list[size_t(k)].yPower)];
            bx(i, 0) = to[i].x;
            by(i, 0) = to[i].y;
        }
        // Terms that depend on one another (or have no finite value) determine no
        // polynomial.
        if (!hasFullColumnRank(a))
            return eInvalidTransformation;
        // With as many points as terms the system is square, and its solution passes through each
        // control point but for rounding.
        if (n == e) {
            if (a.isSingular(DrGeContext::gTol.equalPoint()))
                return eInvalidTransformation;
            const VexiMatrix inverse = a.inverse();
            mCx = inverse * bx;
            mCy = inverse * by;
        } else {
            const VexiMatrix at = a.transpose();
            // More points than terms are solved by least squares through the normal equations: 10
            // points and 6 terms reduce to a 6 × 6 matrix. It depends on the from points alone, so
            // one inverse serves both x and y.
            const VexiMatrix normal = at * a;
            if (normal.isSingular(DrGeContext::gTol.equalPoint()))
                return eInvalidTransformation;
            const VexiMatrix inverse = normal.inverse();
            mCx = inverse * (at * bx);
            mCy = inverse * (at * by);
        }
        // Targets without a finite value, or products past the largest double, leave
        // coefficients without one.
        if (allFinite(mCx) && allFinite(mCy))
            return eOk;
        mCx.setSize(0, 0);
        mCy.setSize(0, 0);
        return eInvalidTransformation;
    } catch (const std::bad_alloc&) {
        mCx.setSize(0, 0);
        mCy.setSize(0, 0);
        return static_cast<VexErrorCode>(Drft::eOutOfMemory);
    }
}

VexErrorCode VexiRsPolynomial::transformPoint(const DrGePoint2d& point, DrGePoint2d& result)
{
    const std::vector<Term>& list = mTerms;
    // The row count differs from the term count after a failed fit, and also when the degree has
    // changed since the last one, as each degree has its own number of terms.
    if (mCx.rows() != int(list.size()) || mCy.rows() != int(list.size())) {
        result = kNoPosition;
        return eInvalidTransformation;
    }
    DrGePoint2d p = point;
    // Identity after fit(). After prepareInverse() it moves output pixel (0, 0) to the lower
    // corner of the transformed box, the coordinates in which the inverse was fitted.
    p.transformBy(mOffset);
    double xPowers[64], yPowers[64];
    std::vector<double> xMore, yMore;
    double* px = xPowers;
    double* py = yPowers;
    // The fixed arrays hold powers 0 to 63 and spare an allocation for each point; from degree 64
    // on the powers need more room.
    if (mDegree >= 64) {
        xMore.resize(size_t(mDegree) + 1);
        yMore.resize(size_t(mDegree) + 1);
        px = xMore.data();
        py = yMore.data();
    }
    px[0] = py[0] = 1.0;
    for (int k = 1; k <= mDegree; ++k) {
        px[k] = px[k - 1] * p.x;
        py[k] = py[k - 1] * p.y;
    }
    double x = 0.0, y = 0.0;
    for (size_t k = 0; k < list.size(); ++k) {
        const double term = px[list[k].xPower] * py[list[k].yPower];
        x += mCx(int(k), 0) * term;
        y += mCy(int(k), 0) * term;
    }
    result.set(x, y);
    return eOk;
}

VexErrorCode VexiRsPolynomial::transformPixel(int x, int y, DrGePoint2d& result)
{
    return transformPoint(DrGePoint2d(x, y), result);
}

VexErrorCode VexiRsPolynomial::transformPixelFast(int x, int y, DrGePoint2d& result)
{
    // Pixels outside the output have no table entries, and mPowers is 0 while no tables stand;
    // both cases take the exact evaluation.
    if (mPowers == 0 || x < 0 || y < 0 || x >= mOutputWidth || y >= mOutputHeight)
        return transformPixel(x, y, result);
    // The x part of the polynomial is already summed for each power of y, so one step per power is
    // left: a full degree 3 takes 4 steps here in place of 16 terms.
    const double* columnX = &mColumnX[size_t(x) * size_t(mPowers)];
    const double* columnY = &mColumnY[size_t(x) * size_t(mPowers)];
    const double* row = &mRowPowers[size_t(y) * size_t(mPowers)];
    double sx = 0.0, sy = 0.0;
    for (int q = 0; q < mPowers; ++q) {
        sx += row[q] * columnX[q];
        sy += row[q] * columnY[q];
    }
    result.set(sx, sy);
    return eOk;
}

VexErrorCode VexiRsPolynomial::fit()
{
    // The offset and the tables belong to the inverse. Kept, they would shift the points of the
    // forward mapping and let transformPixelFast answer in the other direction.
    mOffset.setToIdentity();
    mPowers = 0;
    return fitPoints(mSource, mDestination);
}

void VexiRsPolynomial::forEachBorderPixel(bool cornersOnly, DrArray<DrGePoint2d>& pixels)
{
    pixels.removeAll();
    if (mWidth <= 0 || mHeight <= 0)
        return;
    const int w = mWidth - 1, h = mHeight - 1;
    if (cornersOnly) {
        pixels.append({0, 0});
        pixels.append({double(w), 0});
        pixels.append({double(w), double(h)});
        pixels.append({0, double(h)});
        return;
    }
    // Clockwise from the top left, each pixel once.
    for (int x = 0; x <= w; ++x)
        pixels.append({double(x), 0});
    for (int y = 1; y <= h; ++y)
        pixels.append({double(w), double(y)});
    // The tests on h and w keep an image one pixel high or wide from being walked back over the
    // same pixels: 3 × 1 gives (0,0), (1,0), (2,0) and stops.
    for (int x = w - 1; x >= 0 && h > 0; --x)
        pixels.append({double(x), double(h)});
    for (int y = h - 1; y >= 1 && w > 0; --y)
        pixels.append({0, double(y)});
}

bool VexiRsPolynomial::borderBox(PAPERRECT& box)
{
    // Starts inverted so that the first pixel sets all four sides; on failure the caller is left
    // with this inverted box.
    box = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    DrArray<DrGePoint2d> border;
    forEachBorderPixel(false, border);
    if (border.isEmpty())
        return false;
    for (const DrGePoint2d& pixel : border) {
        DrGePoint2d image;
        if (transformPoint(pixel, image) != eOk)
            return false;
        box.minX = std::fmin(box.minX, image.x);
        box.minY = std::fmin(box.minY, image.y);
        box.maxX = std::fmax(box.maxX, image.x);
        box.maxY = std::fmax(box.maxY, image.y);
    }
    return true;
}

VexErrorCode VexiRsPolynomial::prepareInverse()
{
    const VexErrorCode fitted = fit();
    if (fitted != eOk)
        return fitted;
    PAPERRECT box;
    // Has to come before the second fit, which replaces the forward coefficients, and before the
    // offset is set, which transformPoint would add to the source pixels.
    if (!borderBox(box))
        return eInvalidTransformation;
    // Outputs whose sides an int cannot count have no pixels to give.
    const double width = box.maxX - box.minX + 1.5;
    const double height = box.maxY - box.minY + 1.5;
    // The negated form also refuses NaN, and the upper bound keeps the conversions to int below
    // defined.
    if (!(width >= 1.0 && width < 2147483648.0 && height >= 1.0 && height < 2147483648.0))
        return eInvalidTransformation;
    // Of the 1.5 added, 1 counts the pixels at both ends and 0.5 turns the truncation into
    // rounding: a span of 99.4 gives 100 pixels, one of 99.6 gives 101.
    mOutputWidth = int(width);
    mOutputHeight = int(height);
    const VexErrorCode inverse = fitPoints(mDestination, mSource);
    if (inverse != eOk)
        return inverse;
    mOffset.setToTranslation(DrGeVector2d(box.minX, box.minY));
    buildTables(box.minX, box.minY);
    return eOk;
}

void VexiRsPolynomial::buildTables(double minX, double minY)
{
    // Stays 0 until the tables are complete, so that an early return leaves transformPixelFast on
    // the exact evaluation, with the same mapping.
    mPowers = 0;
    mColumnX.clear();
    mColumnY.clear();
    mRowPowers.clear();
    if (mOutputWidth > kLargestTabledSide || mOutputHeight > kLargestTabledSide)
        return;
    const std::vector<Term>& list = mTerms;
    const int powers = mDegree + 1;
    try {
        mColumnX.assign(size_t(mOutputWidth) * size_t(powers), 0.0);
        mColumnY.assign(size_t(mOutputWidth) * size_t(powers), 0.0);
        mRowPowers.assign(size_t(mOutputHeight) * size_t(powers), 0.0);
    } catch (const std::bad_alloc&) {
        mColumnX.clear();
        mColumnY.clear();
        mRowPowers.clear();
        return;
    }
    std::vector<double> xPowers(static_cast<size_t>(powers));
    for (int i = 0; i < mOutputWidth; ++i) {
        // The box corner is added here, and to y below, because the fast evaluation does not apply
        // mOffset.
        const double x = i + minX;
        xPowers[0] = 1.0;
        for (int k = 1; k < powers; ++k)
            xPowers[size_t(k)] = xPowers[size_t(k) - 1] * x;
        double* columnX = &mColumnX[size_t(i) * size_t(powers)];
        double* columnY = &mColumnY[size_t(i) * size_t(powers)];
        for (size_t k = 0; k < list.size(); ++k) {
            // Terms are gathered by their power of y. For ax + by + cxy + d, entry 0 becomes ax +
            // d and entry 1 becomes b + cx, which the row's 1 and y then multiply.
            columnX[list[k].yPower] += mCx(int(k), 0) * xPowers[size_t(list[k].xPower)];
            columnY[list[k].yPower] += mCy(int(k), 0) * xPowers[size_t(list[k].xPower)];
        }
    }
    for (int j = 0; j < mOutputHeight; ++j) {
        const double y = j + minY;
        double* row = &mRowPowers[size_t(j) * size_t(powers)];
        row[0] = 1.0;
        for (int k = 1; k < powers; ++k)
            row[k] = row[k - 1] * y;
    }
    mPowers = powers;
}

void VexiRsPolynomial::getTransformedPixelExtents(PAPERRECT& extents)
{
    // The status is not needed: after a failed fit borderBox stops at its first pixel, and the
    // extents come out inverted, as they do for an image without pixels.
    fit();
    borderBox(extents);
}

void VexiRsPolynomial::getTransformedExtents(DrDbExtents& extents)
{
    fit();
    DrArray<DrGePoint2d> pixels;
    // Up to degree 1 each edge, with x or y fixed, maps to a straight segment, so the corners
    // describe it; higher degrees can bend it, and the whole border is walked. The extents are
    // added to, not reset.
    forEachBorderPixel(mDegree <= 1, pixels);
    for (const DrGePoint2d& pixel : pixels) {
        DrGePoint2d image;
        if (transformPoint(pixel, image) == eOk)
            extents.addPoint(toModel(image));
    }
}

void VexiRsPolynomial::getTransformedGeometry(DrArray<DrGePoint3d>& points)
{
    points.removeAll();
    fit();
    DrArray<DrGePoint2d> pixels;
    forEachBorderPixel(mDegree <= 1, pixels);
    // Outline points closer than about two screen pixels to the last one kept add
    // nothing to the drawing.
    double tx = 2 * mViewSize / mScreenSize.x;
    double ty = 2 * mViewSize * mScreenSize.x / (mScreenSize.y * mScreenSize.y);
    // A screen size of 0 gives infinity or NaN. A threshold of 0 instead keeps each point that
    // differs at all from the last one kept.
    if (!std::isfinite(tx))
        tx = 0;
    if (!std::isfinite(ty))
        ty = 0;
    for (const DrGePoint2d& pixel : pixels) {
        DrGePoint2d image;
        if (transformPoint(pixel, image) != eOk)
            continue;
        const DrGePoint3d model = toModel(image);
        // Movement past the threshold on either axis is enough to keep a point. The empty test has
        // to come before last() is read, and corners of degree 1 or less are not thinned.
        if (mDegree <= 1 || points.isEmpty() || std::fabs(model.x - points.last().x) > tx ||
            std::fabs(model.y - points.last().y) > ty)
            points.append(model);
    }
}

void VexiRsPolynomial::getSourceGeometry(DrArray<DrGePoint3d>& points)
{
    points.removeAll();
    // Pixel centres sit at whole numbers: the image's outer edges lie half a pixel out.
    const double right = mWidth - 0.5, bottom = mHeight - 0.5;
    // Needs no fit, as the corners are the image's own. A 100 × 50 image runs from −0.5 to 99.5
    // and from −0.5 to 49.5, in the same order round as the border pixels.
    for (const DrGePoint2d& corner : {DrGePoint2d(-0.5, -0.5), DrGePoint2d(right, -0.5),
                                      DrGePoint2d(right, bottom), DrGePoint2d(-0.5, bottom)})
        points.append(toModel(corner));
}
