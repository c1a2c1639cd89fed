/*
 * Checks VexiMatrix in two ways: against numpy on random square matrices, and against small
 * matrices whose answers can be worked out by hand. For numpy, all inputs go into one flat file, a
 * Python script computes every answer, and the test walks the flat output with a single running
 * index. Both sides therefore have to keep the same order of matrices, results and elements.
 */
#include "hostext/raster/rubbersheet/vexi_matrix.h"

#include "tests/hostext/rubbersheet_oracles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace rubbersheettest;

// Fills row by row. The list must hold at least rows * columns values, since the iterator is not
// checked against its end.
VexiMatrix fromRows(int rows, int columns, std::initializer_list<double> values)
{
    VexiMatrix m(rows, columns);
    auto it = values.begin();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            m(r, c) = *it++;
    return m;
}

VexiMatrix randomMatrix(std::mt19937& random, int rows, int columns)
{
    std::uniform_real_distribution<double> value(-10.0, 10.0);
    VexiMatrix m(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            m(r, c) = value(random);
    return m;
}

void appendMatrix(std::vector<double>& out, const VexiMatrix& m)
{
    for (int r = 0; r < m.rows(); ++r)
        for (int c = 0; c < m.columns(); ++c)
            out.push_back(m(r, c));
}

// The allowance is relative for large scales and absolute below 1: a scale of 5000 permits 5e-6, a
// scale of 0.02 still permits 1e-9. A NaN on either side fails.
void expectRelativelyNear(double actual, double expected, double scale, const std::string& what)
{
    EXPECT_LE(std::fabs(actual - expected), 1e-9 * std::max(1.0, scale)) << what;
}

// numpy decides products (both orders of multiplying in place), inverses and
// determinants of random square matrices from 1 x 1 to 9 x 9.
TEST(RubberSheetMatrix, ProductsInversesAndDeterminantsEqualNumpys)
{
    std::mt19937 random(105);
    std::vector<VexiMatrix> as, bs;
    std::vector<double> input;
    for (int n = 1; n <= 9; ++n)
        for (int repeat = 0; repeat < 3; ++repeat) {
            as.push_back(randomMatrix(random, n, n));
            bs.push_back(randomMatrix(random, n, n));
            // The script slices a first, then b, so size 2 takes eight numbers per pair.
            appendMatrix(input, as.back());
            appendMatrix(input, bs.back());
        }
    PixaTest::TemporaryFolder folder;
    writeText(folder.file("in.txt"), numbersText(input));
    // The sizes and repeats here must match the C++ loops above. Each pair yields 3 * n * n + 1
    // numbers, 13 for size 2.
    ASSERT_TRUE(runPython(folder, R"(
import numpy as np
values = np.loadtxt('in.txt')
out = []
pos = 0
for n in range(1, 10):
    for repeat in range(3):
        a = values[pos:pos + n * n].reshape(n, n); pos += n * n
        b = values[pos:pos + n * n].reshape(n, n); pos += n * n
        out += list((a @ b).ravel()) + list((b @ a).ravel()) + list(np.linalg.inv(a).ravel()) + [np.linalg.det(a)]
np.savetxt('out.txt', np.array(out), fmt='%.17g')
)"));
    const std::vector<double> expected = readNumbers(folder.file("out.txt"));
    size_t at = 0;
    for (size_t i = 0; i < as.size(); ++i) {
        const VexiMatrix& a = as[i];
        const int n = a.rows();
        // Multiplying works in place, so copies keep a intact for the inverse and determinant
        // below.
        VexiMatrix post(a), pre(a);
        post.postMultBy(bs[i]);
        pre.preMultBy(bs[i]);
        const VexiMatrix inverse = a.inverse();
        ASSERT_EQ(inverse.rows(), n);
        // Same order as the script's output: a @ b, b @ a, then the inverse.
        for (const VexiMatrix* m : std::initializer_list<const VexiMatrix*>{&post, &pre, &inverse})
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c, ++at) {
                    ASSERT_LT(at, expected.size());
                    expectRelativelyNear((*m)(r, c), expected[at], std::fabs(expected[at]),
                                         "size " + std::to_string(n) + " element " + std::to_string(r) + "," +
                                             std::to_string(c));
                }
        expectRelativelyNear(a.determinant(), expected[at], std::fabs(expected[at]), "determinant " + std::to_string(n));
        ++at;
    }
    // Catches leftover numbers, which would mean the two sides disagree about the layout.
    EXPECT_EQ(at, expected.size());
}

// Singular means exactly singular: a row of zeros, or a pivot that the elimination
// makes exactly 0 (small integers), never a tiny stand-in that yields a huge inverse.
TEST(RubberSheetMatrix, ZeroRowsAndExactZeroPivotsAreSingular)
{
    // In the second case, eliminating with factor 1/2 leaves 2 - 0.5 * 4 = 0 exactly.
    const VexiMatrix cases[] = {
        fromRows(2, 2, {0, 0, 1, 2}),
        fromRows(2, 2, {2, 4, 1, 2}),
        fromRows(3, 3, {1, 2, 3, 2, 4, 6, 1, 0, 1}),
        fromRows(4, 4, {1, 0, 2, 0, 0, 1, 0, 3, 2, 0, 4, 0, 5, 1, 3, 2}),
    };
    for (const VexiMatrix& m : cases) {
        EXPECT_TRUE(m.isSingular(0.5));
        EXPECT_EQ(m.inverse().rows(), 0);
        VexiMatrix inverted(m);
        inverted.invert();
        EXPECT_EQ(inverted.rows(), 0);
        EXPECT_EQ(m.determinant(), 0.0);
    }
    // Nearly singular is not singular: the inverse is the true, large one.
    const VexiMatrix near = fromRows(2, 2, {1, 1, 1, 1 + 1e-12});
    EXPECT_FALSE(near.isSingular());
    // The determinant is about 1e-12, so this element is about 1e12. The tolerance is loose
    // because rounding 1 + 1e-12 to a double already shifts the difference by up to about one part
    // in 10^4.
    EXPECT_NEAR(near.inverse()(0, 0) * 1e-12, 1 + 1e-12, 1e-3);
}

TEST(RubberSheetMatrix, ShapesOfResults)
{
    EXPECT_EQ(fromRows(1, 1, {-3.5}).determinant(), -3.5);
    // A matrix that is not square gets determinant 0, counts as singular and has an inverse
    // without rows.
    EXPECT_EQ(fromRows(2, 3, {1, 2, 3, 4, 5, 6}).determinant(), 0.0);
    EXPECT_TRUE(fromRows(2, 3, {1, 2, 3, 4, 5, 6}).isSingular());
    EXPECT_EQ(fromRows(2, 3, {1, 2, 3, 4, 5, 6}).inverse().rows(), 0);

    const VexiMatrix a = fromRows(2, 3, {1, 2, 3, 4, 5, 6});
    const VexiMatrix t = a.transpose();
    ASSERT_EQ(t.rows(), 3);
    ASSERT_EQ(t.columns(), 2);
    EXPECT_EQ(t(2, 0), 3);
    EXPECT_EQ(t(0, 1), 4);
    const VexiMatrix product = a * t;  // 2 x 3 by 3 x 2
    ASSERT_EQ(product.rows(), 2);
    ASSERT_EQ(product.columns(), 2);
    // Row products of a: 1 + 4 + 9 = 14, 4 + 10 + 18 = 32, 16 + 25 + 36 = 77.
    EXPECT_EQ(product(0, 0), 14);
    EXPECT_EQ(product(0, 1), 32);
    EXPECT_EQ(product(1, 1), 77);
    VexiMatrix copy(a);
    copy.transposeIt();
    EXPECT_EQ(copy(1, 1), 5);
    copy.setSize(2, 2);
    // This element held 5 just before, so resizing does not keep old values.
    EXPECT_EQ(copy(1, 1), 0);
    EXPECT_EQ(VexiMatrix::kNull.rows(), 0);
    EXPECT_EQ(VexiMatrix::kTiny, 1e-20);
}

}  // namespace
