/*
 * Fits polynomial maps to pairs of control points and checks coefficients, degree limits, failure
 * codes, inverse tables, extents and outlines. The usual path sets the control points, picks a
 * degree, calls fit or prepareInverse, then maps points or pixels. Control points go in before the
 * degree, because their number limits which degrees are accepted. After fit the polynomial maps
 * source to destination; after prepareInverse it maps output pixels back to the source. Expected
 * values come from closed-form lambdas, from hand-worked numbers and from the gdaltransform
 * command.
 */
#include "hostext/raster/rubbersheet/rs_polynomial.h"

#include "tests/hostext/rubbersheet_oracles.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

namespace {

using namespace rubbersheettest;

using Map = std::function<DrGePoint2d(const DrGePoint2d&)>;

// Keeps the order of the input, so that entry k of the result is the target of source point k,
// which is how the two control point lists are paired.
DrArray<DrGePoint2d> mapped(const DrArray<DrGePoint2d>& points, const Map& map)
{
    DrArray<DrGePoint2d> out;
    for (const DrGePoint2d& p : points)
        out.append(map(p));
    return out;
}

DrArray<DrGePoint2d> pointList(std::initializer_list<DrGePoint2d> points)
{
    DrArray<DrGePoint2d> out;
    for (const DrGePoint2d& p : points)
        out.append(p);
    return out;
}

// Coefficients are a single column with one row per term. The row count is asserted first, so a
// vector of the wrong length ends this helper before m is read past its end; the calling test
// still goes on.
void expectCoefficients(const VexiMatrix& m, const std::vector<double>& expected, const std::string& what)
{
    ASSERT_EQ(m.rows(), int(expected.size())) << what;
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(m(int(k), 0), expected[k], 1e-5) << what << " term " << k;
}

// Exact data of known polynomials pin each term set's order: the coefficient vectors list
// them as the term order says.
TEST(RubberSheetPolynomial, TermOrdersOfBothSets)
{
    // x' = Σ cₖ·termₖ with cₖ = k + 1 in each set's own order; y' the same plus 100 on the
    // constant.
    struct Case {
        bool totalDegree;
        int degree;
        // Number of control points. Cases with 3 points for 3 terms and 4 for 4 give square
        // systems; the others have more points than terms (9 for 6, 12 for 10, 12 for 9) and are
        // solved by least squares.
        int points;
        std::vector<std::pair<int, int>> order;  // (power of x, power of y)
    };
    // The total degree set runs through the powers of x within each power of y. The alternative
    // set does not share one pattern across degrees: degree 1 ends with xy and the constant, while
    // degree 2 counts down from x²y² to the constant.
    const Case cases[] = {
        {true, 1, 3, {{0, 0}, {1, 0}, {0, 1}}},
        {true, 2, 9, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}}},
        {true, 3, 12, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}}},
        {false, 1, 4, {{1, 0}, {0, 1}, {1, 1}, {0, 0}}},
        {false, 2, 12, {{2, 2}, {2, 1}, {2, 0}, {1, 2}, {1, 1}, {1, 0}, {0, 2}, {0, 1}, {0, 0}}},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        // Evaluates the known polynomial straight from the order table. For total degree 1 at (2,
        // 3) the terms are 1, 2 and 3, so x = 1·1 + 2·2 + 3·3 = 14 and y = 114.
        const Map map = [&](const DrGePoint2d& p) {
            double x = 0, y = 0;
            for (size_t k = 0; k < c.order.size(); ++k) {
                const double term = std::pow(p.x, c.order[k].first) * std::pow(p.y, c.order[k].second);
                x += double(k + 1) * term;
                // The extra 100 makes the two coefficient vectors differ, so x and y results that
                // were swapped would be noticed. It has to follow the (0, 0) term, which is first
                // in one set and last in the other.
                y += (double(k + 1) + (c.order[k] == std::make_pair(0, 0) ? 100 : 0)) * term;
            }
            return DrGePoint2d(x, y);
        };
        const DrArray<DrGePoint2d> source = randomPoints(random, c.points, 4.0);
        VexiRsPolynomial polynomial(c.totalDegree);
        polynomial.setControlPoints(source, mapped(source, map));
        ASSERT_EQ(polynomial.setDegree(c.degree), eOk);
        ASSERT_EQ(polynomial.fit(), eOk);
        // Row k must hold k + 1, so two terms in exchanged places show up as two wrong rows.
        std::vector<double> xs, ys;
        for (size_t k = 0; k < c.order.size(); ++k) {
            xs.push_back(double(k + 1));
            ys.push_back(double(k + 1) + (c.order[k] == std::make_pair(0, 0) ? 100 : 0));
        }
        const std::string what = std::string(c.totalDegree ? "total" : "alternative") + " degree " +
                                 std::to_string(c.degree);
        expectCoefficients(polynomial.xCoefficients(), xs, what);
        expectCoefficients(polynomial.yCoefficients(), ys, what);
        // Away from the control points the fit is the polynomial itself.
        DrGePoint2d image;
        ASSERT_EQ(polynomial.transformPoint({1.25, 3.5}, image), eOk);
        EXPECT_NEAR(image.x, map({1.25, 3.5}).x, 1e-6) << what;
        EXPECT_NEAR(image.y, map({1.25, 3.5}).y, 1e-6) << what;
    }
}

TEST(RubberSheetPolynomial, MaxDegreeFollowsThePointCount)
{
    struct Case {
        bool totalDegree;
        int points;
        // The largest d whose terms do not outnumber the points: (d + 1)(d + 2) / 2 terms for the
        // total degree set, (d + 1)² for the alternative one. With 15 points that is 4 for the
        // first (15 terms) and 2 for the second (9 terms, as degree 3 needs 16).
        int maxDegree;
    };
    const Case cases[] = {
        {true, 3, 1},  {true, 5, 1},  {true, 6, 2},  {true, 9, 2},   {true, 10, 3},
        {true, 15, 4}, {true, 20, 4}, {true, 21, 5}, {false, 4, 1},  {false, 8, 1},
        {false, 9, 2}, {false, 15, 2}, {false, 16, 3}, {false, 25, 4},
    };
    for (const Case& c : cases) {
        VexiRsPolynomial polynomial(c.totalDegree);
        DrArray<DrGePoint2d> points;
        // Just the length matters here: the limit comes from the number of points, and nothing is
        // fitted, so no positions are filled in.
        points.setLogicalLength(c.points);
        polynomial.setControlPoints(points, points);
        EXPECT_EQ(polynomial.maxDegree(), c.maxDegree) << c.totalDegree << " " << c.points;
        // One degree above the limit is refused and must leave the current degree, still 1, as it
        // was.
        EXPECT_EQ(polynomial.setDegree(c.maxDegree + 1), eInvalidParameter);
        EXPECT_EQ(polynomial.degree(), 1);
        EXPECT_EQ(polynomial.setDegree(c.maxDegree), eOk);
        EXPECT_EQ(polynomial.degree(), c.maxDegree);
    }
    // Without control points degree 0 is accepted and a negative one is not. Setting control
    // points afterwards brings the degree back to 1, so a degree chosen before them is lost.
    VexiRsPolynomial polynomial;
    EXPECT_EQ(polynomial.setDegree(-1), eInvalidParameter);
    ASSERT_EQ(polynomial.setDegree(0), eOk);
    polynomial.setControlPoints(pointList({{0, 0}, {1, 0}, {0, 1}}), pointList({{0, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(polynomial.degree(), 1);
}

// Three points fix an affine map exactly; four fix a bilinear one with the alternative
// terms, which the default terms (an affine least-squares fit) do not reproduce.
TEST(RubberSheetPolynomial, ExactAffineAndBilinearFits)
{
    const Map affine = [](const DrGePoint2d& p) { return DrGePoint2d(3 + 2 * p.x - 0.5 * p.y, -7 + 0.25 * p.x + 4 * p.y); };
    const DrArray<DrGePoint2d> three = pointList({{10, 10}, {200, 30}, {40, 170}});
    VexiRsPolynomial exact;
    exact.setControlPoints(three, mapped(three, affine));
    ASSERT_EQ(exact.fit(), eOk);
    // Two of the control points and one far outside their triangle: with as many points as terms
    // the map is found exactly, so extrapolation has to agree as well.
    for (const DrGePoint2d& p : {DrGePoint2d(10, 10), DrGePoint2d(200, 30), DrGePoint2d(-55.5, 1e3)}) {
        DrGePoint2d image;
        ASSERT_EQ(exact.transformPoint(p, image), eOk);
        EXPECT_NEAR(image.x, affine(p).x, 1e-9);
        EXPECT_NEAR(image.y, affine(p).y, 1e-9);
    }

    const Map bilinear = [](const DrGePoint2d& p) {
        return DrGePoint2d(1 + p.x + 0.5 * p.y + 0.01 * p.x * p.y, 2 - p.x + 2 * p.y - 0.02 * p.x * p.y);
    };
    // The corners of a rectangle give four independent equations for the four terms x, y, xy and
    // 1.
    const DrArray<DrGePoint2d> four = pointList({{0, 0}, {100, 0}, {100, 80}, {0, 80}});
    VexiRsPolynomial alternative(false);
    alternative.setControlPoints(four, mapped(four, bilinear));
    ASSERT_EQ(alternative.fit(), eOk);
    VexiRsPolynomial total(true);
    total.setControlPoints(four, mapped(four, bilinear));
    ASSERT_EQ(total.fit(), eOk);
    DrGePoint2d image;
    ASSERT_EQ(alternative.transformPoint({30, 60}, image), eOk);
    EXPECT_NEAR(image.x, bilinear({30, 60}).x, 1e-9);
    EXPECT_NEAR(image.y, bilinear({30, 60}).y, 1e-9);
    ASSERT_EQ(total.transformPoint({30, 60}, image), eOk);
    // Over these corners xy differs from its best affine fit by (x - 50)(y - 40). At (30, 60) that
    // is -400, and times the coefficient 0.01 the affine fit is off by 4 in x, well over the limit
    // of 1.
    EXPECT_GT(std::fabs(image.x - bilinear({30, 60}).x), 1.0);
}

// Collinear points whose elimination stays exact (small integers) leave the fit open, as
// do fewer points than terms; unequal lists are refused; a failed fit maps nothing.
TEST(RubberSheetPolynomial, FitsWithoutAnAnswer)
{
    struct Case {
        const char* what;
        bool totalDegree;
        int degree;
        DrArray<DrGePoint2d> source;
        DrArray<DrGePoint2d> destination;
        // What fit has to return; after a failure prepareInverse has to return the same code.
        VexErrorCode status;
    };
    const DrArray<DrGePoint2d> line3 = pointList({{0, 0}, {1, 1}, {2, 2}});
    const DrArray<DrGePoint2d> line5 = pointList({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 5}});
    const DrArray<DrGePoint2d> triangle = pointList({{0, 0}, {4, 0}, {0, 4}});
    const DrArray<DrGePoint2d> square = pointList({{0, 0}, {4, 0}, {0, 4}, {4, 4}});
    // An affine map, so the targets fit the terms without contradiction and a refusal must come
    // from the source positions or from overflow.
    const Map shear = [](const DrGePoint2d& p) { return DrGePoint2d(3 + p.x + 0.5 * p.y, p.y - 2); };
    DrArray<DrGePoint2d> rounded, parabola;
    // On y = 3x except for the last bits of each product, so the elimination need not meet an
    // exact zero and the fit has to recognise a pivot that is nothing but rounding.
    for (int i = 0; i < 1000; ++i)
        rounded.append({i * 0.1, i * 0.3});
    // Not collinear, but y = 0.3x² - 2 makes the term y a combination of x² and 1. The six terms
    // of degree 2 are then dependent although there are twelve points.
    for (int i = 0; i < 12; ++i)
        parabola.append({i * 0.7, 0.3 * (i * 0.7) * (i * 0.7) - 2});
    DrArray<DrGePoint2d> far = square, infinite = square;
    // Finite itself, but its square exceeds the largest double, about 1.8e308. With five points
    // for three terms the fit needs such squares.
    far.append({1e308, 1e308});
    infinite[2].x = -HUGE_VAL;
    // Squares of these positions would overflow too, yet this case must succeed: three points for
    // three terms are solved directly from the positions, without forming squares.
    const DrArray<DrGePoint2d> farTriangle = pointList({{1e200, 0}, {0, 1e200}, {1e200, 1e200}});
    DrArray<DrGePoint2d> noValue = square;
    noValue[1].y = std::nan("");
    // Each target is finite near 1e308, but the sum over the four points, about 4e308, is not.
    const Map lifted = [](const DrGePoint2d& p) { return DrGePoint2d(p.x, 1e308 - p.y); };
    const Case cases[] = {
        {"three collinear (square system)", true, 1, line3, triangle, eInvalidTransformation},
        {"five collinear (normal equations)", true, 1, line5, mapped(line5, [](auto& p) { return DrGePoint2d(p.y, p.x); }),
         eInvalidTransformation},
        {"three points, four terms", false, 1, pointList({{1, 1}, {2, 3}, {5, 2}}), triangle, eInvalidTransformation},
        {"square, degree 2 terms", true, 1, square, square, eOk},
        {"unequal lists", true, 1, square, triangle, eInvalidParameter},
        {"a thousand on a line but for rounding", true, 1, rounded, mapped(rounded, shear), eInvalidTransformation},
        {"on a parabola, degree 2", true, 2, parabola, mapped(parabola, shear), eInvalidTransformation},
        {"a position whose squares no double holds", true, 1, far, mapped(far, shear), eInvalidTransformation},
        {"a target without a finite value", true, 1, square, infinite, eInvalidTransformation},
        {"a target without a value", true, 1, square, noValue, eInvalidTransformation},
        {"targets whose sums no double holds", true, 1, square, mapped(square, lifted), eInvalidTransformation},
        {"a source without a finite value", false, 1, infinite, square, eInvalidTransformation},
        {"three points far out (square system)", true, 1, farTriangle, mapped(farTriangle, shear), eOk},
    };
    for (const Case& c : cases) {
        VexiRsPolynomial polynomial(c.totalDegree);
        polynomial.setControlPoints(c.source, c.destination);
        // Degree 1 is accepted even with too few points or unequal lists, so those cases reach
        // fit, and it is fit that reports the problem.
        ASSERT_EQ(polynomial.setDegree(c.degree), eOk) << c.what;
        EXPECT_EQ(polynomial.fit(), c.status) << c.what;
        DrGePoint2d image;
        // After a failed fit transformPoint answers eInvalidTransformation whatever the reason
        // was, even where fit itself said eInvalidParameter.
        EXPECT_EQ(polynomial.transformPoint({1, 2}, image), c.status == eOk ? eOk : eInvalidTransformation) << c.what;
        if (c.status != eOk) {
            // A refused point comes back with -10 in x, so a caller who ignores the status does
            // not read a position inside the image.
            EXPECT_EQ(image.x, -10.0) << c.what;
            EXPECT_EQ(polynomial.prepareInverse(), c.status) << c.what;
        }
    }
}

// GDAL's GCP transformer fits the same least-squares polynomials (its pixel centres sit
// half a pixel in): at 8000 pixels, orders 1 to 3, 10 to 50 points, within 1e-6 pixel.
TEST(RubberSheetPolynomial, LeastSquaresFitsEqualGdaltransforms)
{
    std::mt19937 random(2026);
    // Noise with a deviation of 3 keeps the targets off any low-order polynomial, so where points
    // outnumber terms the two programs must agree on the least-squares solution, not just on an
    // exact fit.
    std::normal_distribution<double> noise(0.0, 3.0);
    // Working in u and v, fractions of 8000, keeps the bending terms to a few hundred pixels. The
    // u²v and uv² terms are cubic, so orders 1 and 2 can approximate this map but not reproduce
    // it.
    const Map warp = [](const DrGePoint2d& p) {
        const double u = p.x / 8000, v = p.y / 8000;
        return DrGePoint2d(150 + 0.97 * p.x - 0.12 * p.y + 300 * u * v - 90 * u * u + 40 * u * u * v,
                           -80 + 0.1 * p.x + 1.03 * p.y + 120 * v * v - 60 * u * v * v);
    };
    PixaTest::TemporaryFolder folder;
    const DrArray<DrGePoint2d> queries = randomPoints(random, 25, 8000.0);
    std::string queryText;
    for (const DrGePoint2d& q : queries)
        queryText += std::to_string(q.x + 0.5) + " " + std::to_string(q.y + 0.5) + "\n";
    // to_string keeps six decimals: the queries themselves are those values.
    DrArray<DrGePoint2d> asSent;
    // Rounding to six decimals moves a query by up to 5e-7, which would use up about half of the
    // 1e-6 tolerance. Reading the text back gives both programs the same input.
    for (const DrGePoint2d& q : queries)
        asSent.append({std::stod(std::to_string(q.x + 0.5)) - 0.5, std::stod(std::to_string(q.y + 0.5)) - 0.5});
    writeText(folder.file("queries.txt"), queryText);
    // Order 3 has ten terms, so with 10 points it passes through the noisy targets themselves,
    // while the other combinations leave residuals.
    for (int order = 1; order <= 3; ++order)
        for (int count : {10, 25, 50}) {
            const DrArray<DrGePoint2d> source = randomPoints(random, count, 8000.0);
            DrArray<DrGePoint2d> destination = mapped(source, warp);
            for (DrGePoint2d& p : destination)
                p += DrGeVector2d(noise(random), noise(random));
            std::ostringstream gcps;
            // Seventeen significant digits bring a double back unchanged, so both programs fit the
            // same control points.
            gcps.precision(17);
            // The half pixel is added before y is negated, and the checks below undo this in
            // reverse: a y of 10 is sent as -10.5 and read back as 10.5 - 0.5 = 10.
            for (int i = 0; i < count; ++i)
                gcps << " -gcp " << source[i].x + 0.5 << ' ' << source[i].y + 0.5 << ' ' << destination[i].x + 0.5
                     << ' ' << -(destination[i].y + 0.5);
            ASSERT_TRUE(PixaTest::runCommand("gdaltransform -order " + std::to_string(order) + gcps.str() + " < '" +
                                             folder.file("queries.txt") + "' > '" + folder.file("out.txt") + "'"));
            const std::vector<double> out = readNumbers(folder.file("out.txt"));
            // gdaltransform prints x, y and z for each query, hence the step of three below. The
            // assertion also keeps those indexes inside the vector if the command printed less.
            ASSERT_EQ(out.size(), size_t(3 * queries.length()));

            VexiRsPolynomial polynomial;
            polynomial.setControlPoints(source, destination);
            ASSERT_EQ(polynomial.setDegree(order), eOk);
            ASSERT_EQ(polynomial.fit(), eOk);
            for (int i = 0; i < asSent.length(); ++i) {
                DrGePoint2d image;
                ASSERT_EQ(polynomial.transformPoint(asSent[i], image), eOk);
                EXPECT_NEAR(image.x, out[size_t(3 * i)] - 0.5, 1e-6) << "order " << order << ", " << count << " points";
                EXPECT_NEAR(image.y, -out[size_t(3 * i + 1)] - 0.5, 1e-6) << "order " << order << ", " << count << " points";
            }
        }
}

// Prepared inverse: the output box is that of the border pixels' images; every output
// pixel maps back onto the source point whose image it is, and the tables give the
// exact evaluation's value.
TEST(RubberSheetPolynomial, PreparedInverseOverAWholeOutput)
{
    std::mt19937 random(11);
    const Map warp = [](const DrGePoint2d& p) {
        return DrGePoint2d(20 + 0.9 * p.x + 0.3 * p.y + 0.0007 * p.x * p.y, 5 - 0.25 * p.x + 1.1 * p.y + 0.0004 * p.y * p.y);
    };
    for (bool totalDegree : {true, false})
        for (int order = 1; order <= 3; ++order) {
            // Forty points are more than the sixteen terms of the alternative set at degree 3, the
            // largest system tried here.
            const DrArray<DrGePoint2d> source = randomPoints(random, 40, 300.0);
            VexiRsPolynomial polynomial(totalDegree);
            polynomial.setImageSize(300, 200);
            polynomial.setControlPoints(source, mapped(source, warp));
            ASSERT_EQ(polynomial.setDegree(order), eOk);
            PAPERRECT box;
            // The box is taken while the polynomial still maps source to output, and it is needed
            // later to shift points into output pixels. Neither this call nor prepareInverse needs
            // a call to fit before it.
            polynomial.getTransformedPixelExtents(box);
            ASSERT_EQ(polynomial.prepareInverse(), eOk);
            int width = 0, height = 0;
            polynomial.outputSize(width, height);
            EXPECT_EQ(width, int(box.maxX - box.minX + 1.5));
            EXPECT_EQ(height, int(box.maxY - box.minY + 1.5));
            // The largest difference is gathered over the whole output and checked once, so a bad
            // table gives one failure and not one per pixel.
            double worst = 0;
            for (int j = 0; j < height; ++j)
                for (int i = 0; i < width; ++i) {
                    DrGePoint2d exact, fast;
                    ASSERT_EQ(polynomial.transformPixel(i, j, exact), eOk);
                    ASSERT_EQ(polynomial.transformPixelFast(i, j, fast), eOk);
                    worst = std::max({worst, std::fabs(exact.x - fast.x), std::fabs(exact.y - fast.y)});
                }
            EXPECT_LE(worst, 1e-9) << totalDegree << " order " << order;
            // Past the tables the fast evaluation is the exact one.
            for (const auto& [i, j] : {std::pair(width, 0), std::pair(0, height), std::pair(width + 5, -3),
                                       std::pair(-1, height - 1)}) {
                // Column width and row height are the first indexes past the end; the other pairs
                // add negative ones. The values must be equal to the bit, not just close, because
                // no table value may be used here.
                DrGePoint2d exact, fast;
                polynomial.transformPixel(i, j, exact);
                polynomial.transformPixelFast(i, j, fast);
                EXPECT_EQ(exact.x, fast.x) << i << "," << j;
                EXPECT_EQ(exact.y, fast.y) << i << "," << j;
            }
            // The inverse undoes the warp near the middle of the image.
            const DrGePoint2d middle = warp({150, 100});
            DrGePoint2d back;
            // Output pixel (0, 0) lies at the lower corner of the box, so the box minimum is
            // subtracted before mapping back.
            polynomial.transformPoint({middle.x - box.minX, middle.y - box.minY}, back);
            // The inverse of a polynomial map is in general not a polynomial, so it is met only
            // approximately. An affine inverse cannot follow the xy and y² terms at all, hence the
            // wide tolerance for order 1.
            EXPECT_NEAR(back.x, 150, order == 1 ? 30 : 0.5) << totalDegree << " order " << order;
            EXPECT_NEAR(back.y, 100, order == 1 ? 30 : 0.5) << totalDegree << " order " << order;
        }
}

// The output holds the box of the border pixels' images plus one pixel, rounded: a
// 10 x 6 image scaled by 1.5 spans 13.5 by 7.5 pixel steps, so 15 by 9 pixels.
TEST(RubberSheetPolynomial, OutputSizeRoundsTheBoxPlusOnePixel)
{
    const DrArray<DrGePoint2d> source = pointList({{0, 0}, {10, 0}, {0, 10}});
    VexiRsPolynomial polynomial;
    // Border pixels lie at columns 0 to 9 and rows 0 to 5, so the box runs from 3 to 16.5 and from
    // 0 to 7.5. Adding one pixel gives 14.5 and 8.5, and halves round up.
    polynomial.setImageSize(10, 6);
    polynomial.setControlPoints(source, mapped(source, [](auto& p) { return DrGePoint2d(1.5 * p.x + 3, 1.5 * p.y); }));
    ASSERT_EQ(polynomial.prepareInverse(), eOk);
    int width = 0, height = 0;
    polynomial.outputSize(width, height);
    EXPECT_EQ(width, 15);
    EXPECT_EQ(height, 9);
}

TEST(RubberSheetPolynomial, OutputsAnIntCannotCountAreRefused)
{
    const DrArray<DrGePoint2d> source = pointList({{0, 0}, {10, 0}, {0, 10}});
    VexiRsPolynomial polynomial;
    // The last column, 10, lands at 3e9, beyond the largest 32-bit int of 2147483647. The height
    // stays at 11, so one side alone is enough for the refusal.
    polynomial.setImageSize(11, 11);
    polynomial.setControlPoints(source, mapped(source, [](auto& p) { return DrGePoint2d(p.x * 3e8, p.y); }));
    EXPECT_EQ(polynomial.prepareInverse(), eInvalidTransformation);
    // The control points are good here; it is the image size, never set, that leaves no border
    // pixels to span an output.
    VexiRsPolynomial empty;
    empty.setControlPoints(source, source);
    EXPECT_EQ(empty.prepareInverse(), eInvalidTransformation);
}

// Extents and outlines of a scale by 2 and a shift, through a pixel-to-model transform
// that doubles again and moves up by 1000.
TEST(RubberSheetPolynomial, ExtentsAndOutlines)
{
    const DrArray<DrGePoint2d> source = pointList({{0, 0}, {9, 0}, {0, 9}, {9, 9}});
    VexiRsPolynomial polynomial;
    polynomial.setImageSize(10, 6);
    polynomial.setControlPoints(source, mapped(source, [](auto& p) { return DrGePoint2d(2 * p.x + 1, 2 * p.y - 3); }));
    DrGeMatrix3d pixelToModel;
    pixelToModel.setToScaling(2.0);
    // Row 1, column 3 holds the shift in y, so a pixel (x, y) becomes the model point (2x, 2y +
    // 1000).
    pixelToModel.entry[1][3] = 1000;
    polynomial.setPixelToModel(pixelToModel);

    PAPERRECT box;
    polynomial.getTransformedPixelExtents(box);
    // Columns 0 to 9 map to 2·0 + 1 = 1 and 2·9 + 1 = 19, rows 0 to 5 to -3 and 7.
    EXPECT_NEAR(box.minX, 1, 1e-9);
    EXPECT_NEAR(box.minY, -3, 1e-9);
    EXPECT_NEAR(box.maxX, 19, 1e-9);
    EXPECT_NEAR(box.maxY, 7, 1e-9);

    DrDbExtents extents;
    polynomial.getTransformedExtents(extents);
    // The pixel box taken on into the model: x from 2·1 to 2·19, y from 2·(-3) + 1000 to 2·7 +
    // 1000.
    EXPECT_NEAR(extents.minPoint().x, 2, 1e-9);
    EXPECT_NEAR(extents.minPoint().y, 994, 1e-9);
    EXPECT_NEAR(extents.maxPoint().x, 38, 1e-9);
    EXPECT_NEAR(extents.maxPoint().y, 1014, 1e-9);

    // Degree 1 keeps its four corners however close they lie on the screen.
    DrArray<DrGePoint3d> outline;
    // At this view the whole outline, 36 by 20 model units, is smaller than one screen pixel, so
    // thinning by distance would have left a single point.
    polynomial.setScreenSize({100, 100});
    polynomial.setViewSize(10000);
    polynomial.getTransformedGeometry(outline);
    ASSERT_EQ(outline.length(), 4);
    EXPECT_NEAR(outline[2].x, 38, 1e-9);
    EXPECT_NEAR(outline[2].y, 1014, 1e-9);

    // Pixel centres at whole numbers: the source outline lies on the pixels' outer edges.
    polynomial.getSourceGeometry(outline);
    ASSERT_EQ(outline.length(), 4);
    // The edges are at -0.5 and at 9.5 by 5.5 pixels, which the matrix takes to (-1, 999) and (19,
    // 1011). The control points play no part, and these halves and doubles are exact, so the
    // comparison is too.
    EXPECT_EQ(outline[0].x, -1);
    EXPECT_EQ(outline[0].y, 999);
    EXPECT_EQ(outline[2].x, 19);
    EXPECT_EQ(outline[2].y, 1011);

    // A higher degree walks the whole border, leaving out what lies within two screen
    // pixels of the last point kept.
    DrArray<DrGePoint2d> more = source;
    // Two more points bring the count to six, the least that degree 2 accepts. The map stays
    // affine, so the outline keeps its shape.
    more.append({4, 4});
    more.append({2, 6});
    polynomial.setControlPoints(more, mapped(more, [](auto& p) { return DrGePoint2d(2 * p.x + 1, 2 * p.y - 3); }));
    ASSERT_EQ(polynomial.setDegree(2), eOk);
    // 200 model units a screen pixel: more than the whole outline.
    polynomial.getTransformedGeometry(outline);
    // The first point is kept and the rest of the border is too near to it.
    EXPECT_EQ(outline.length(), 1);
    // With a view of 1 over 100 screen pixels, border neighbours 4 model units apart are far more
    // than two screen pixels from each other, so none is dropped.
    polynomial.setViewSize(1);
    polynomial.getTransformedGeometry(outline);
    // All border pixels of the 10 by 6 image, 28 of them: the four sides count each corner twice,
    // so four are taken off.
    EXPECT_EQ(outline.length(), 2 * (10 + 6) - 4);
}

}  // namespace
