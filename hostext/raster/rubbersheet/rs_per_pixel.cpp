/*
 * Passes calls on to the transformation object handed to the constructor, which is not deleted
 * here and so must outlive this one. With no object, the mapping and fitting calls answer
 * eInvalidTransformation, and the extents, geometry and origin calls leave their outputs as they
 * came. Control points, screen size and view size go to the base class first and then to the
 * object, so both are given the same values.
 */
#include "hostext/raster/rubbersheet/rs_per_pixel.h"

VexiRsPerPixelObject::~VexiRsPerPixelObject() = default;

VexiRsPerPixel::VexiRsPerPixel(VexiRsPerPixelObject* object) : mObject(object) {}
VexiRsPerPixel::~VexiRsPerPixel() = default;

VexErrorCode VexiRsPerPixel::transformPoint(const DrGePoint2d& point, DrGePoint2d& result)
{
    return mObject ? mObject->transformPoint(point, result) : eInvalidTransformation;
}

VexErrorCode VexiRsPerPixel::transformPixel(int x, int y, DrGePoint2d& result)
{
    return mObject ? mObject->transformPixel(x, y, result) : eInvalidTransformation;
}

VexErrorCode VexiRsPerPixel::transformPixelFast(int x, int y, DrGePoint2d& result)
{
    return mObject ? mObject->transformPixelFast(x, y, result) : eInvalidTransformation;
}

VexErrorCode VexiRsPerPixel::fit()
{
    return mObject ? mObject->fit() : eInvalidTransformation;
}

VexErrorCode VexiRsPerPixel::prepareInverse()
{
    return mObject ? mObject->prepareInverse() : eInvalidTransformation;
}

void VexiRsPerPixel::getControlPoints(DrArray<DrGePoint2d>& source, DrArray<DrGePoint2d>& destination) const
{
    // The object's own points take precedence; what the base class holds is the answer only when
    // there is no object, so control points set without one can still be read back.
    if (mObject)
        mObject->getControlPoints(source, destination);
    else
        VexiRsTransformation::getControlPoints(source, destination);
}

void VexiRsPerPixel::setControlPoints(const DrArray<DrGePoint2d>& source, const DrArray<DrGePoint2d>& destination)
{
    VexiRsTransformation::setControlPoints(source, destination);
    if (mObject)
        mObject->setControlPoints(source, destination);
}

void VexiRsPerPixel::getTransformedExtents(DrDbExtents& extents)
{
    // No status tells the caller that the object is null: the extents keep what they held before
    // the call.
    if (mObject)
        mObject->getTransformedExtents(extents);
}

void VexiRsPerPixel::getTransformedPixelExtents(PAPERRECT& extents)
{
    if (mObject)
        mObject->getTransformedPixelExtents(extents);
}

void VexiRsPerPixel::getTransformedGeometry(DrArray<DrGePoint3d>& points)
{
    if (mObject)
        mObject->getTransformedGeometry(points);
}

void VexiRsPerPixel::getSourceGeometry(DrArray<DrGePoint3d>&) {}

void VexiRsPerPixel::setScreenSize(const DrGePoint2d& size)
{
    VexiRsTransformation::setScreenSize(size);
    if (mObject)
        mObject->setScreenSize(size);
}

void VexiRsPerPixel::setViewSize(double size)
{
    VexiRsTransformation::setViewSize(size);
    if (mObject)
        mObject->setViewSize(size);
}

void VexiRsPerPixel::newImageOrigin(DrGePoint3d& origin)
{
    if (mObject)
        mObject->newImageOrigin(origin);
}
