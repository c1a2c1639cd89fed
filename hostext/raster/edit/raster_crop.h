#pragma once
// Crops the image of one raster image entity to a shape: the part inside the shape's box
// is kept, the pixels outside the shape in the edit colour, and the entity moved so that
// they stay where they were; or to a rectangle of any rotation, which the image is turned
// to make axis-aligned, the entity then covering the rectangle.
#include "hostext/raster/edit/raster_rub.h"

class VEXI_IB_API VexiRasterCrop : public VexiRasterRub {
public:
    VexiRasterCrop();
    VexiRasterCrop(const DrDbObjectId& imageId, const double& width);
    ~VexiRasterCrop() override;

    // The four corners in any order, in model coordinates. -39 when the entity does not
    // open; -8 when the rectangle keeps nothing of the image.
    virtual VexErrorCode orthoAlignedRectangle(const DrArray<DrGePoint3d>& points);

protected:
    bool checkForIntersection(const DrDbObjectId& imageId, const DrGeCircArc3d& arc) const override;
    bool checkForIntersection(const DrDbObjectId& imageId, const DrArray<DrGePoint3d>& points) const override;
    VexErrorCode drawCommon(PixaFilters::SpanProviderInterface* shape) override;
    // Corners a, b, c, d counter-clockwise in pixels.
    virtual VexErrorCode drawOrthoAlignedRectangle(const DrGePoint2d corners[4]);
};
