#pragma once
// The per-pixel model: a forwarder to a transformation supplied from outside the system
// (the system never makes one). Without that object nothing is mapped.
#include "hostext/raster/rubbersheet/rs_transformation.h"

// What an outside per-pixel transformation offers: the roles of a transformation, the
// origin of the new image, and what the rubber-sheet edit hands it when control points
// are set.
class VEXI_IB_API VexiRsPerPixelObject : public VexiRsTransformation {
public:
    ~VexiRsPerPixelObject() override;
    virtual void newImageOrigin(DrGePoint3d& origin) = 0;
    virtual void setDestinationPoints(const DrArray<DrGePoint3d>& modelPoints) = 0;
    virtual void setModelToPixel(const DrGeMatrix3d& matrix) = 0;
    virtual VexErrorCode prepare() = 0;
};

class VEXI_IB_API VexiRsPerPixel : public VexiRsTransformation {
public:
    // Not owned.
    explicit VexiRsPerPixel(VexiRsPerPixelObject* object);
    ~VexiRsPerPixel() override;

    VexErrorCode transformPoint(const DrGePoint2d& point, DrGePoint2d& result) override;
    VexErrorCode transformPixel(int x, int y, DrGePoint2d& result) override;
    VexErrorCode transformPixelFast(int x, int y, DrGePoint2d& result) override;
    VexErrorCode fit() override;
    VexErrorCode prepareInverse() override;
    void getControlPoints(DrArray<DrGePoint2d>& source, DrArray<DrGePoint2d>& destination) const override;
    void setControlPoints(const DrArray<DrGePoint2d>& source, const DrArray<DrGePoint2d>& destination) override;
    void getTransformedExtents(DrDbExtents& extents) override;
    void getTransformedPixelExtents(PAPERRECT& extents) override;
    void getTransformedGeometry(DrArray<DrGePoint3d>& points) override;
    // The outside object has no source outline to give: nothing is added.
    void getSourceGeometry(DrArray<DrGePoint3d>& points) override;
    void setScreenSize(const DrGePoint2d& size) override;
    void setViewSize(double size) override;
    virtual void newImageOrigin(DrGePoint3d& origin);

    VexiRsPerPixelObject* object() const { return mObject; }

private:
    VexiRsPerPixelObject* mObject;
};
