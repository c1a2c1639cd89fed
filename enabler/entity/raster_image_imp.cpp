// The custom entity implementation's data and small accessors.
#include "enabler/entity/raster_image_imp.h"

#include "host/drdb/entity.h"
#include "host/drpxsobj/pxs_utils.h"

namespace {

constexpr const char kImplementationId[] = "VexiPixaDefImp";

}  // namespace

VexiDbRasterImageImp::~VexiDbRasterImageImp() = default;

VexiDbImpRasterImage::VexiDbImpRasterImage(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next)
    : VexiDbRasterImageImp(image, previous, next)
{
}

VexiDbImpRasterImage::~VexiDbImpRasterImage() = default;

const char* VexiDbImpRasterImage::rasterImageImpID() const { return kImplementationId; }

void VexiDbImpRasterImage::list() const
{
    self()->assertReadEnabled();
    // The qualified call goes straight to the entity's listing and bypasses the raster image's own
    // override.
    self()->DrDbEntity::list();
}

// Stretching is treated as grip editing, with the indices passed on unchanged as grip indices.
Drft::ErrorStatus VexiDbImpRasterImage::moveStretchPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset)
{
    self()->assertWriteEnabled(true, true);
    return self()->moveGripPointsAt(indices, offset);
}

// Swaps ids with another entity and then repairs the ownership of the definition reactors, which
// still name their owners by the old ids.
Drft::ErrorStatus VexiDbImpRasterImage::subSwapIdWith(DrDbObjectId other, bool swapXdata, bool swapExtensionDictionary)
{
    self()->assertWriteEnabled(true, true);
    DrDbObjectId otherReactor;
    // Read before the swap, because afterwards this id names a different entity. If the other is
    // no raster image, the id stays null and reown skips it.
    if (DrDbRasterImage* image = PXSUtils::openRasterEntity(other, DrDb::kForRead, true)) {
        otherReactor = image->reactorId();
        image->close();
    }
    // The id this entity leaves is the one the other entity takes.
    const DrDbObjectId mine = self()->objectId();
    if (const Drft::ErrorStatus status = self()->DrDbObject::subSwapIdWith(other, swapXdata, swapExtensionDictionary))
        return status;
    const auto reown = [](DrDbObjectId reactor, DrDbObjectId owner) {
        DrDbObject* object = nullptr;
        if (!reactor.isNull() && drdbOpenDrDbObject(object, reactor, DrDb::kForWrite, true) == Drft::eOk) {
            object->setOwnerId(owner);
            object->close();
        }
    };
    // Say this entity is 10 with reactor 20 and the other is 11 with reactor 21. After the swap
    // this one is 11, so reactor 20 gets owner 11 and reactor 21 gets owner 10.
    reown(mReactorId, other);
    reown(otherReactor, mine);
    return Drft::eOk;
}

DrDbObjectId VexiDbImpRasterImage::imageDefId() const
{
    self()->assertReadEnabled();
    return mImageDefId;
}

DrDbObjectId VexiDbImpRasterImage::reactorId() const
{
    self()->assertReadEnabled();
    return mReactorId;
}

// The reference is to the stored points themselves, so a later change of the boundary shows
// through it; copy them to keep the old ones.
const DrArray<DrGePoint2d>& VexiDbImpRasterImage::clipBoundary() const
{
    self()->assertReadEnabled();
    return mClipBoundary.points();
}

DrDbRasterImage::ClipBoundaryType VexiDbImpRasterImage::clipBoundaryType() const
{
    self()->assertReadEnabled();
    return DrDbRasterImage::ClipBoundaryType(mClipBoundary.type());
}

// Tells only whether a clip boundary was set. Whether it is shown also depends on the kClip
// display option.
int VexiDbImpRasterImage::isClipped() const
{
    self()->assertReadEnabled();
    return mClipped;
}

// Shared by brightness, contrast and fade, with the field passed by reference. 0 and 100 are both
// accepted; anything outside returns eInvalidInput and leaves the field unchanged.
Drft::ErrorStatus VexiDbImpRasterImage::setPercent(std::int8_t& field, std::int8_t value)
{
    self()->assertWriteEnabled(true, true);
    if (value < 0 || value > 100)
        return Drft::eInvalidInput;
    field = value;
    return Drft::eOk;
}

Drft::ErrorStatus VexiDbImpRasterImage::setBrightness(std::int8_t value) { return setPercent(mBrightness, value); }

std::int8_t VexiDbImpRasterImage::brightness() const
{
    self()->assertReadEnabled();
    return mBrightness;
}

Drft::ErrorStatus VexiDbImpRasterImage::setContrast(std::int8_t value) { return setPercent(mContrast, value); }

std::int8_t VexiDbImpRasterImage::contrast() const
{
    self()->assertReadEnabled();
    return mContrast;
}

Drft::ErrorStatus VexiDbImpRasterImage::setFade(std::int8_t value) { return setPercent(mFade, value); }

std::int8_t VexiDbImpRasterImage::fade() const
{
    self()->assertReadEnabled();
    return mFade;
}

void VexiDbImpRasterImage::setDisplayOpt(DrDbRasterImage::ImageDisplayOpt option, int on)
{
    self()->assertWriteEnabled(true, true);
    // Options are bits, so the others survive: with 5 stored, option 4 switched off leaves 1 and
    // switched on again gives 5.
    mDisplayOptions = std::int16_t(on ? mDisplayOptions | option : mDisplayOptions & ~option);
}

int VexiDbImpRasterImage::isSetDisplayOpt(DrDbRasterImage::ImageDisplayOpt option) const
{
    self()->assertReadEnabled();
    return (mDisplayOptions & option) ? 1 : 0;
}

// An id of -1 means no colour map, and the definition's own size and resolution then apply. The
// cached size and clip boundary are not adjusted here.
void VexiDbImpRasterImage::setColormap(int id) { mColormap = id; }

int VexiDbImpRasterImage::colormap() const { return mColormap; }

// Changes the cache alone; imageSize(0) turns to it only while the definition gives no usable
// size.
void VexiDbImpRasterImage::setCachedImageSize(double width, double height) { mImageSize = {width, height}; }

void VexiDbImpRasterImage::transformPixelPoint(const DrGeMatrix3d& matrix, const DrGePoint2d& pixel,
                                               DrGePoint3d& point)
{
    // The pixel is taken as a point at height 0, so with the pixel-to-model matrix the result lies
    // in the image plane.
    point = DrGePoint3d(pixel.x, pixel.y, 0).transformBy(matrix);
}
