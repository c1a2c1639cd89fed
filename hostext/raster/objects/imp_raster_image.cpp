/*
 * Gives a raster image entity position, size, rotation and scale by reading its origin and two
 * edge vectors, changing one part and writing all three back. Reads go through orientationOf() and
 * writes through orient(), so no geometry is cached and each call sees the entity as it stands.
 * The creator puts this implementation in front of whatever the installed creator builds, so that
 * creator must be set before entities are made. The remaining values are simply kept on the
 * object.
 */
#include "hostext/raster/objects/imp_raster_image.h"

#include "host/drdb/database.h"
#include "hostext/framework/utils/vexi_utils.h"

#include <cmath>
#include <new>
#include <numbers>

const char* const VexiImpRasterImage::kImpId = "VEXIIB";
RasterImageImpCreator VexiImpRasterImage::mpfnCreateNextImp = nullptr;

VexiImpRasterImage::VexiImpRasterImage(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next)
    : VexiImpBaseRasterImage(image, previous, next)
{
}

VexiImpRasterImage::~VexiImpRasterImage() = default;

const char* VexiImpRasterImage::rasterImageImpID() const { return kImpId; }

RasterImageImp* VexiImpRasterImage::create(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next)
{
    auto* made = new (std::nothrow) VexiImpRasterImage(image, previous, next);
    if (!made)
        return nullptr;
    // The next link is built after this one because it is handed this one as its previous. A next
    // given by the caller is used as it is, and with no creator installed the chain ends here.
    if (!next && mpfnCreateNextImp)
        made->setNextImageImp(mpfnCreateNextImp(image, made, nullptr));
    // The previous link is pointed here last, when the part behind this one is complete.
    if (previous)
        previous->setNextImageImp(made);
    return made;
}

RasterImageImpCreator VexiImpRasterImage::createNextImpPtr() { return mpfnCreateNextImp; }

VexErrorCode VexiImpRasterImage::setCreateNextImpPtr(RasterImageImpCreator creator)
{
    mpfnCreateNextImp = creator;
    return eOk;
}

namespace {

struct Orientation {
    DrGePoint3d origin;
    DrGeVector3d u;
    DrGeVector3d v;
};

Orientation orientationOf(const DrDbRasterImage* image)
{
    Orientation o;
    // Without an image the members keep their default construction, so the getters need no null
    // test of their own.
    if (image)
        image->getOrientation(o.origin, o.u, o.v);
    return o;
}

// The vector along its own direction with the length; a zero vector stays zero.
DrGeVector3d withLength(const DrGeVector3d& vector, double length)
{
    const double current = vector.length();
    // The test keeps a zero vector from dividing by zero. Otherwise (3, 4, 0) with length 10 is
    // scaled by 10 / 5 to (6, 8, 0). A negative length turns the vector round, and a length of 0
    // loses its direction.
    return current > 0.0 ? vector * (length / current) : vector;
}

}  // namespace

VexErrorCode VexiImpRasterImage::orient(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v)
{
    // The host answers 0 when it refuses the orientation. A missing owner gives the same error.
    if (!self() || self()->setOrientation(origin, u, v) == 0)
        return eUnknownError;
    return eOk;
}

DrGePoint3d VexiImpRasterImage::origin() const { return orientationOf(self()).origin; }

DrGeVector3d VexiImpRasterImage::normal() const
{
    if (!self())
        return DrGeVector3d::kZAxis;
    const Orientation o = orientationOf(self());
    // The order of the product matters: u to the right and v up give +Z, and a mirrored image
    // gives the opposite.
    return o.u.crossProduct(o.v).normal();
}

double VexiImpRasterImage::width() const { return orientationOf(self()).u.length(); }

double VexiImpRasterImage::height() const { return orientationOf(self()).v.length(); }

double VexiImpRasterImage::rotation() const
{
    const DrGeVector3d u = orientationOf(self()).u;
    const double angle = u.angleTo(DrGeVector3d::kXAxis);
    // angleTo() gives 0 to pi whichever side of the X axis u lies on, so the sign of y picks the
    // half turn. For u along -Y the angle is pi/2 and the result 3*pi/2.
    return u.y < 0.0 ? 2.0 * std::numbers::pi - angle : angle;
}

int VexiImpRasterImage::isLoaded() const
{
    VexiUtils* utils = VexiUtils::instance();
    DrDbRasterImageDef* definition =
        utils && self() ? utils->openDrDbRasterImageDef(self()->imageDefId(), DrDb::kForRead, false) : nullptr;
    if (!definition)
        return 0;
    // Read before the close, since the definition may not be used after it.
    const int loaded = definition->isLoaded();
    definition->close();
    return loaded;
}

VexErrorCode VexiImpRasterImage::setOrigin(const DrGePoint3d& origin)
{
    const Orientation o = orientationOf(self());
    return orient(origin, o.u, o.v);
}

VexErrorCode VexiImpRasterImage::setWidth(double width)
{
    const Orientation o = orientationOf(self());
    return orient(o.origin, withLength(o.u, width), o.v);
}

VexErrorCode VexiImpRasterImage::setHeight(double height)
{
    const Orientation o = orientationOf(self());
    return orient(o.origin, o.u, withLength(o.v, height));
}

VexErrorCode VexiImpRasterImage::setRotation(double rotationAngle)
{
    Orientation o = orientationOf(self());
    const DrGeVector3d axis = normal();
    // The host stores vectors and not an angle, so the turn is the difference from the present
    // one: from 30 to 90 degrees both edges turn by 60. Turning u and v together about the normal
    // keeps their lengths and the angle between them.
    const double by = rotationAngle - rotation();
    o.u.rotateBy(by, axis);
    o.v.rotateBy(by, axis);
    return orient(o.origin, o.u, o.v);
}

VexErrorCode VexiImpRasterImage::setScale(const DrGeVector2d& scale)
{
    VexiUtils* utils = VexiUtils::instance();
    if (!self() || !utils)
        return eOk;
    const DrGeVector2d resolution = resolutionMMPerPixel();
    const DrGeVector2d pixels = self()->imageSize(0);
    const DrDbRasterImageDef::Units units = resolutionUnits();
    Orientation o = orientationOf(self());
    const DrDbDatabase* database = self()->database();
    // A real-world size needs units on both sides: the image's pixels and the drawing's. If either
    // is missing, the scale is taken as the width itself.
    if (units != DrDbRasterImageDef::kNone && database && database->insunits() != DrDb::kUnitsUndefined) {
        const double w = utils->pixelsToDrft(int(pixels.x), resolution.x, DrDbRasterImageDef::kMillimeter) * scale.x;
        const double h = utils->pixelsToDrft(int(pixels.y), resolution.y, DrDbRasterImageDef::kMillimeter) * scale.y;
        o.u = withLength(o.u, w);
        o.v = withLength(o.v, h);
    } else {
        // Equal scales keep the aspect ratio of the vectors the entity has now.
        const double vLength = o.v.length();
        // With u 4 long and v 2 long, k is 2, so a scale of (3, 3) gives a width of 3 and a height
        // of 1.5. A v of zero length takes k as 1 to avoid the division.
        const double k = vLength > 0.0 ? o.u.length() / vLength : 1.0;
        o.u = withLength(o.u, scale.x);
        o.v = withLength(o.v, scale.y / k);
    }
    orient(o.origin, o.u, o.v);
    return eOk;
}

VexErrorCode VexiImpRasterImage::setIsLfxWorkAreaOn(int on)
{
    // This setter and the two after it change the object only and leave the entity's orientation
    // alone.
    m_isLfxWorkAreaOn = on;
    return eOk;
}

VexErrorCode VexiImpRasterImage::setCorrelationSource(const VexiRmCString& source)
{
    m_correlationSource = source;
    return eOk;
}

VexErrorCode VexiImpRasterImage::setName(const VexiRmCString& name)
{
    m_name = name;
    return eOk;
}
