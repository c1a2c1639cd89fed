#pragma once
// The polynomial model: x and y of the target each a least-squares polynomial in the x
// and y of the origin. The default terms are xᵖyᑫ with p + q <= degree; the alternative
// ones xᵖyᑫ with p <= degree and q <= degree.
#include "hostext/raster/rubbersheet/rs_transformation.h"
#include "hostext/raster/rubbersheet/vexi_matrix.h"
#include "host/drge/matrix2d.h"

#include <vector>

class VEXI_IB_API VexiRsPolynomial : public VexiRsTransformation {
public:
    explicit VexiRsPolynomial(bool totalDegreeTerms = true);
    ~VexiRsPolynomial() override;

    VexErrorCode transformPoint(const DrGePoint2d& point, DrGePoint2d& result) override;
    VexErrorCode transformPixel(int x, int y, DrGePoint2d& result) override;
    VexErrorCode transformPixelFast(int x, int y, DrGePoint2d& result) override;
    VexErrorCode fit() override;
    VexErrorCode prepareInverse() override;
    void setControlPoints(const DrArray<DrGePoint2d>& source, const DrArray<DrGePoint2d>& destination) override;
    void getTransformedExtents(DrDbExtents& extents) override;
    void getTransformedPixelExtents(PAPERRECT& extents) override;
    void getTransformedGeometry(DrArray<DrGePoint3d>& points) override;
    void getSourceGeometry(DrArray<DrGePoint3d>& points) override;

    // -2 for a degree above maxDegree (or below 0), which is then not taken.
    VexErrorCode setDegree(int degree);
    int degree() const { return mDegree; }
    // The highest degree the source points can determine.
    int maxDegree() const;
    bool totalDegreeTerms() const { return mTotalDegreeTerms; }
    // The output of the last prepareInverse.
    void outputSize(int& width, int& height) const;
    // One column each, in term order; empty without a fit.
    const VexiMatrix& xCoefficients() const { return mCx; }
    const VexiMatrix& yCoefficients() const { return mCy; }

private:
    struct Term {
        int xPower;
        int yPower;
    };
    void makeTerms();
    VexErrorCode fitPoints(const DrArray<DrGePoint2d>& from, const DrArray<DrGePoint2d>& to);
    // The box of the border pixels' images; false when the image has none or a pixel has
    // no image.
    bool borderBox(PAPERRECT& box);
    void forEachBorderPixel(bool cornersOnly, DrArray<DrGePoint2d>& images);
    void buildTables(double minX, double minY);

    int mDegree = 1;
    bool mTotalDegreeTerms = true;
    std::vector<Term> mTerms;
    int mOutputWidth = 0;
    int mOutputHeight = 0;
    VexiMatrix mCx;
    VexiMatrix mCy;
    DrGeMatrix2d mOffset;
    // Per output column and power of y, the coefficients' sum over the powers of x (for x'
    // and for y'); per output row the powers of y.
    int mPowers = 0;
    std::vector<double> mColumnX;
    std::vector<double> mColumnY;
    std::vector<double> mRowPowers;
};
