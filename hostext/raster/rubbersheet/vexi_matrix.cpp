/*
 * Does dense matrix arithmetic on one row-major vector of doubles. Products and transposes are
 * built in a separate matrix first, so an operand may also be the target. Inverses, and
 * determinants past 3 x 3, share one path: ludcmp overwrites a copy with its triangular factors,
 * then either lubksb solves from them column by column or their diagonal is multiplied up. A
 * matrix without an inverse yields the empty kNull, which a caller can tell by its zero rows.
 */
#include "hostext/raster/rubbersheet/vexi_matrix.h"

#include <cmath>
#include <utility>

const VexiMatrix VexiMatrix::kNull;
const double VexiMatrix::kTiny = 1e-20;

VexiMatrix::VexiMatrix(int rows, int columns)
{
    setSize(rows, columns);
}

VexiMatrix::~VexiMatrix() = default;

void VexiMatrix::setSize(int rows, int columns)
{
    setRowLength(rows);
    setColumnLength(columns);
    // The lengths have been clamped by now: a negative count gives an empty matrix, not a huge
    // size_t.
    mData.assign(size_t(mRows) * size_t(mColumns), 0.0);
}

void VexiMatrix::setRowLength(int rows)
{
    mRows = rows > 0 ? rows : 0;
}

void VexiMatrix::setColumnLength(int columns)
{
    mColumns = columns > 0 ? columns : 0;
}

VexiMatrix VexiMatrix::transpose() const
{
    VexiMatrix result(mColumns, mRows);
    for (int r = 0; r < mRows; ++r)
        for (int c = 0; c < mColumns; ++c)
            result(c, r) = (*this)(r, c);
    return result;
}

VexiMatrix& VexiMatrix::transposeIt()
{
    *this = transpose();
    return *this;
}

VexiMatrix VexiMatrix::operator*(const VexiMatrix& right) const
{
    VexiMatrix result;
    result.setToProduct(*this, right);
    return result;
}

VexiMatrix& VexiMatrix::preMultBy(const VexiMatrix& left)
{
    return setToProduct(VexiMatrix(left), VexiMatrix(*this));
}

VexiMatrix& VexiMatrix::postMultBy(const VexiMatrix& right)
{
    return setToProduct(VexiMatrix(*this), VexiMatrix(right));
}

VexiMatrix& VexiMatrix::setToProduct(const VexiMatrix& a, const VexiMatrix& b)
{
    // Only the shared inner length is summed, so operands that do not conform read
    // nothing outside either of them.
    const int inner = a.mColumns < b.mRows ? a.mColumns : b.mRows;
    // Built apart from *this, which may itself be a or b, and moved in after the last element has
    // been read.
    VexiMatrix result(a.mRows, b.mColumns);
    for (int r = 0; r < a.mRows; ++r)
        for (int c = 0; c < b.mColumns; ++c) {
            double sum = 0.0;
            for (int k = 0; k < inner; ++k)
                sum += a(r, k) * b(k, c);
            result(r, c) = sum;
        }
    *this = std::move(result);
    return *this;
}

// Needs a square matrix. On success U lies on and above the diagonal and the multipliers of L
// below it, L's own diagonal of ones being implied. index[j] is the row exchanged with row j at
// step j, which lubksb replays in the same order. On true the matrix is left partly reduced, so
// the callers work on a copy.
bool VexiMatrix::ludcmp(std::vector<int>& index, double& parity)
{
    const int n = mRows;
    parity = 1.0;
    index.assign(size_t(n), 0);
    std::vector<double> scale(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            if (std::fabs((*this)(i, j)) > big)
                big = std::fabs((*this)(i, j));
        if (big == 0.0)
            return true;
        scale[size_t(i)] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = (*this)(i, j);
            for (int k = 0; k < i; ++k)
                sum -= (*this)(i, k) * (*this)(k, j);
            (*this)(i, j) = sum;
        }
        double big = 0.0;
        int pivotRow = j;
        for (int i = j; i < n; ++i) {
            double sum = (*this)(i, j);
            for (int k = 0; k < j; ++k)
                sum -= (*this)(i, k) * (*this)(k, j);
            (*this)(i, j) = sum;
            // Weighing by the row's largest original element keeps a row from winning by its scale
            // alone: for rows (1, 1000) and (1, 1) the figures are 0.001 and 1, so the second row
            // becomes the pivot.
            const double figure = scale[size_t(i)] * std::fabs(sum);
            if (figure >= big) {
                big = figure;
                pivotRow = i;
            }
        }
        if (pivotRow != j) {
            for (int k = 0; k < n; ++k)
                std::swap((*this)(pivotRow, k), (*this)(j, k));
            parity = -parity;
            // The old row j now sits at pivotRow and needs its own scale there; scale[j] is not
            // read again.
            scale[size_t(pivotRow)] = scale[size_t(j)];
        }
        index[size_t(j)] = pivotRow;
        // An exact zero is singular: a tiny stand-in would turn it into a huge inverse.
        if (!((*this)(j, j) != 0.0))
            return true;
        const double reciprocal = 1.0 / (*this)(j, j);
        for (int i = j + 1; i < n; ++i)
            (*this)(i, j) *= reciprocal;
    }
    return false;
}

// Needs the factors and index of a ludcmp that returned false, since the back substitution divides
// by each pivot. The solution replaces rhs.
void VexiMatrix::lubksb(const std::vector<int>& index, std::vector<double>& rhs) const
{
    const int n = mRows;
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const int row = index[size_t(i)];
        double sum = rhs[size_t(row)];
        rhs[size_t(row)] = rhs[size_t(i)];
        if (first >= 0) {
            for (int j = first; j < i; ++j)
                sum -= (*this)(i, j) * rhs[size_t(j)];
        } else if (sum != 0.0) {
            // Zeros ahead of the first nonzero element, common in the unit columns inverse passes,
            // add nothing to the sums and are skipped.
            first = i;
        }
        rhs[size_t(i)] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = rhs[size_t(i)];
        for (int j = i + 1; j < n; ++j)
            sum -= (*this)(i, j) * rhs[size_t(j)];
        rhs[size_t(i)] = sum / (*this)(i, i);
    }
}

bool VexiMatrix::isSingular(double) const
{
    if (mRows != mColumns || mRows == 0)
        return true;
    VexiMatrix copy(*this);
    std::vector<int> index;
    double parity = 1.0;
    return copy.ludcmp(index, parity);
}

VexiMatrix VexiMatrix::inverse() const
{
    if (mRows != mColumns || mRows == 0)
        return kNull;
    VexiMatrix lu(*this);
    std::vector<int> index;
    double parity = 1.0;
    if (lu.ludcmp(index, parity))
        return kNull;
    VexiMatrix result(mRows, mColumns);
    std::vector<double> column(static_cast<size_t>(mRows));
    for (int c = 0; c < mColumns; ++c) {
        column.assign(size_t(mRows), 0.0);
        // Column c of the inverse is the solution for unit vector c, so one decomposition serves
        // every column.
        column[size_t(c)] = 1.0;
        lu.lubksb(index, column);
        for (int r = 0; r < mRows; ++r)
            result(r, c) = column[size_t(r)];
    }
    return result;
}

VexiMatrix& VexiMatrix::invert()
{
    *this = inverse();
    return *this;
}

double VexiMatrix::determinant() const
{
    if (mRows != mColumns || mRows == 0)
        return 0.0;
    const VexiMatrix& a = *this;
    if (mRows == 1)
        return a(0, 0);
    if (mRows == 2)
        return a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
    if (mRows == 3)
        return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) - a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
               a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    // A cofactor expansion costs n! products: past 3 x 3 the decomposition gives the same
    // value in n³ steps.
    VexiMatrix lu(*this);
    std::vector<int> index;
    double parity = 1.0;
    if (lu.ludcmp(index, parity))
        return 0.0;
    // Each row exchange flips the sign: a diagonal of 2, 3, 1, 4 after one exchange gives -24.
    double product = parity;
    for (int i = 0; i < mRows; ++i)
        product *= lu(i, i);
    return product;
}
