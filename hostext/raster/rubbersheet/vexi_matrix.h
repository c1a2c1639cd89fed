#pragma once
// A small dense matrix of doubles, row-major, as the polynomial fit needs it: products,
// transposes, inverses through Crout's LU decomposition, and determinants.
#include "hostext/export.h"

#include <cstddef>
#include <vector>

class VEXI_IB_API VexiMatrix {
public:
    static const VexiMatrix kNull;
    // Kept for callers that compare with it; no operation of the class uses it.
    static const double kTiny;

    VexiMatrix() = default;
    VexiMatrix(int rows, int columns);
    VexiMatrix(const VexiMatrix&) = default;
    VexiMatrix& operator=(const VexiMatrix&) = default;
    virtual ~VexiMatrix();

    int rows() const { return mRows; }
    int columns() const { return mColumns; }
    double& operator()(int row, int column) { return mData[std::size_t(row) * std::size_t(mColumns) + std::size_t(column)]; }
    double operator()(int row, int column) const { return mData[std::size_t(row) * std::size_t(mColumns) + std::size_t(column)]; }

    // Discards the contents; the new elements are 0.
    void setSize(int rows, int columns);

    VexiMatrix transpose() const;
    VexiMatrix& transposeIt();

    // Operands must be conformable: the left's columns equal the right's rows.
    VexiMatrix operator*(const VexiMatrix& right) const;
    VexiMatrix& operator*=(const VexiMatrix& right) { return postMultBy(right); }
    VexiMatrix& preMultBy(const VexiMatrix& left);
    VexiMatrix& postMultBy(const VexiMatrix& right);
    VexiMatrix& setToProduct(const VexiMatrix& a, const VexiMatrix& b);

    // kNull for a singular or non-square matrix.
    VexiMatrix inverse() const;
    // A singular or non-square matrix becomes kNull.
    VexiMatrix& invert();
    double determinant() const;
    // Exact: a row of zeros or a pivot of exactly 0. The tolerance is not used.
    bool isSingular(double tolerance = 0.0) const;
    void dump() const {}

private:
    // Crout's decomposition in place with implicit partial pivoting; true when singular.
    bool ludcmp(std::vector<int>& index, double& parity);
    void lubksb(const std::vector<int>& index, std::vector<double>& rhs) const;
    void setRowLength(int rows);
    void setColumnLength(int columns);

    int mRows = 0;
    int mColumns = 0;
    std::vector<double> mData;
};
