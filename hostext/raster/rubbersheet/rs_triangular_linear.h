#pragma once
// The triangular linear model: the control points are triangulated and each triangle
// maps by the plane through its three corners, so every control point lands exactly on
// its partner.
#include "hostext/raster/rubbersheet/delaunay.h"
#include "hostext/raster/rubbersheet/rs_transformation.h"
#include "hostext/raster/rubbersheet/vexi_matrix.h"
#include "host/drge/matrix2d.h"

#include <array>
#include <vector>

class VEXI_IB_API VexiRsTriangularLinear : public VexiRsTransformation {
public:
    VexiRsTriangularLinear();
    ~VexiRsTriangularLinear() override;

    // The first triangle in list order that holds the point (or has it as a corner) maps
    // it; outside every triangle (−10, −10) and -46.
    VexErrorCode transformPoint(const DrGePoint2d& point, DrGePoint2d& result) override;
    VexErrorCode transformPixel(int x, int y, DrGePoint2d& result) override;
    // The crossing test alone; (−10, −10) outside every triangle, without a code.
    VexErrorCode transformPixelFast(int x, int y, DrGePoint2d& result) override;
    VexErrorCode fit() override;
    VexErrorCode prepareInverse() override;
    void getTransformedExtents(DrDbExtents& extents) override;
    // The first and last pixel centre of the output in x and y: those among the destination
    // points, on the grid whose pixel corners stand where the source's are carried to.
    void getTransformedPixelExtents(PAPERRECT& extents) override;
    void getTransformedGeometry(DrArray<DrGePoint3d>& points) override;
    void getSourceGeometry(DrArray<DrGePoint3d>& points) override;

    const DrArray<VexiRsTriangle>& triangles() const { return mTriangles; }
    // The pairs (indexes of the control points) at the corners of the first triangle of the
    // last fit whose corners go round one way in the input and the other in the output:
    // the mapping turns it over, and draws what it holds mirrored over its neighbours.
    // False when no triangle of it does, or it failed. A triangle whose output corners lie
    // on one line within rounding is squeezed flat, not turned over.
    bool firstFold(int pairs[3]) const;
    // The index of the triangle the last transformPoint found, −1 for none.
    int foundTriangle() const { return mFound; }

private:
    // Triangulates the list and fits a plane pair per triangle from the working input
    // list to the working output list.
    VexErrorCode build(const DrArray<DrGePoint2d>& triangulated);
    // Input the destination points, output the source points.
    VexErrorCode buildSwapped();
    VexErrorCode plane(const DrGePoint2d corners[3], const double values[3], VexiMatrix& result) const;
    // Where the output's pixel centres stand between whole destination positions (0 to 1
    // in x and y), from the forward fit; 0, 0 and false when that fails.
    bool outputPhase(DrGePoint2d& phase);
    void buildIndex();
    // The first triangle holding the point, −1 for none.
    int locate(const DrGePoint2d& point, bool cornersCount) const;
    void evaluate(int triangle, const DrGePoint2d& point, DrGePoint2d& result) const;

    DrArray<DrGePoint2d> mInput{0, 8};
    DrArray<DrGePoint2d> mOutput{0, 8};
    DrArray<VexiRsTriangle> mTriangles{0, 8};
    // The control points at the corners of each triangle of mTriangles.
    std::vector<std::array<int, 3>> mPairs;
    DrArray<VexiMatrix> mXPlanes{0, 8};
    DrArray<VexiMatrix> mYPlanes{0, 8};
    DrArray<DrGePoint2d> mBoundary{0, 8};
    DrGeMatrix2d mTranslation;
    DrGePoint2d mQuery;
    int mFound = -1;

    // A grid over the triangles' boxes (grown by the corner tolerance): each cell lists,
    // in list order, the triangles whose box meets it, so the first of them holding a
    // point is the first of the whole list.
    double mGridX = 0, mGridY = 0, mCellWidth = 1, mCellHeight = 1;
    double mGridMaxX = -1, mGridMaxY = -1;
    int mColumns = 0, mRows = 0;
    std::vector<int> mCellStart;
    std::vector<int> mCellTriangles;
};
