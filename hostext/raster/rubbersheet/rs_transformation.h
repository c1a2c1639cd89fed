#pragma once
// A rubber-sheet transformation: maps pixel positions of a source image to pixel
// positions of the image after rubber sheeting, fitted to pairs of control points (source,
// destination) in the source image's pixel coordinates. Fitted forward it answers
// questions about the result (extents, outline); prepared inverse it maps every output
// pixel back to where it comes from in the source.
#include "hostext/export.h"
#include "host/base/dr_array.h"
#include "host/drdb/extents.h"
#include "host/drdb/object.h"
#include "host/drge/matrix3d.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "kernel/draw/error_code.h"

class DrDbDatabase;
class DrDbViewportTableRecord;

// A box in destination pixel coordinates.
struct PAPERRECT {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
};

class VEXI_IB_API VexiRsTransformation {
public:
    VexiRsTransformation();
    virtual ~VexiRsTransformation();

    virtual VexErrorCode transformPoint(const DrGePoint2d& point, DrGePoint2d& result) = 0;
    virtual VexErrorCode transformPixel(int x, int y, DrGePoint2d& result) = 0;
    // The value of transformPixel from the tables of prepareInverse.
    virtual VexErrorCode transformPixelFast(int x, int y, DrGePoint2d& result) = 0;
    // Source to destination.
    virtual VexErrorCode fit() = 0;
    // Fits forward, works out the output, then fits an output pixel to its source position.
    virtual VexErrorCode prepareInverse() = 0;
    virtual void getControlPoints(DrArray<DrGePoint2d>& source, DrArray<DrGePoint2d>& destination) const;
    virtual void setControlPoints(const DrArray<DrGePoint2d>& source, const DrArray<DrGePoint2d>& destination);
    // In model space.
    virtual void getTransformedExtents(DrDbExtents& extents) = 0;
    virtual void getTransformedPixelExtents(PAPERRECT& extents) = 0;
    virtual void getTransformedGeometry(DrArray<DrGePoint3d>& points) = 0;
    virtual void getSourceGeometry(DrArray<DrGePoint3d>& points) = 0;
    virtual void setScreenSize(const DrGePoint2d& size);
    virtual void setViewSize(double size);
    // The record "*ACTIVE" of the drawing's viewport table (the working drawing's for
    // null), open in the mode given; null when there is none.
    virtual DrDbViewportTableRecord* openActiveViewport(DrDb::OpenMode mode, DrDbDatabase* database = nullptr);

    void setImageSize(int width, int height);
    void imageSize(int& width, int& height) const;
    void setPixelToModel(const DrGeMatrix3d& matrix);
    bool isAcceptable() const { return true; }

protected:
    DrGePoint3d toModel(const DrGePoint2d& pixel) const;

    DrArray<DrGePoint2d> mSource{0, 8};
    DrArray<DrGePoint2d> mDestination{0, 8};
    int mWidth = 0;
    int mHeight = 0;
    DrGeMatrix3d mPixelToModel;
    DrGePoint2d mScreenSize;
    double mViewSize = 0;
};
