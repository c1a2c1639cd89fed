// The custom entity's records: the drawing file and its copies (DWG) and the exchange text
// (DXF). The host's entity files its common data before it asks its chain, so these carry
// the image's own data only.
#include "enabler/custom/raster_image.h"
#include "enabler/entity/raster_image_imp.h"
#include "host/drdb/filer.h"
#include "host/drdb/object_id.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/drpxsobj/raster_image_def.h"

namespace {

// An id group delivers an entity name in rlname, which has to be translated before it can be
// stored as an object id.
DrDbObjectId idOf(const resbuf& item)
{
    DrDbObjectId id;
    drdbGetObjectId(id, item.resval.rlname);
    return id;
}

}  // namespace

// The fields carry no tags, so their order and widths are the format: dwgInFields reads the same
// sequence, and a change to one side must be made in the other.
Drft::ErrorStatus VexiDbImpRasterImage::dwgOutFields(DrDbDwgFiler* filer) const
{
    self()->assertReadEnabled();
    filer->writeInt32(VexiDbRasterImage::mVersion);
    filer->writePoint3d(mOrigin);
    filer->writeVector3d(mUVector);
    filer->writeVector3d(mVVector);
    // The size in force is written, not just the cache, so that the reader can tell whether the
    // definition has changed since.
    filer->writeVector2d(self()->imageSize(0));
    filer->writeHardPointerId(imageDefId());
    filer->writeInt16(mDisplayOptions);
    filer->writeBool(isClipped() != 0);
    filer->writeInt8(brightness());
    filer->writeInt8(contrast());
    filer->writeInt8(fade());
    filer->writeHardOwnershipId(reactorId());
    mClipBoundary.dwgOutFields(filer);
    return filer->writeInt32(mColormap);
}

// Needs mImageDefId and mReactorId already read. The reactors are disabled for the duration, so
// that opening and changing the definition here does not set them off, and enabled again even if
// the definition could not be opened.
void VexiDbImpRasterImage::reattachReactor()
{
    DrDbRasterImageDefReactor::setEnable(0);
    if (DrDbRasterImageDef* definition = PXSUtils::openImageDef(mImageDefId, DrDb::kForWrite)) {
        definition->addPersistentReactor(mReactorId);
        definition->close();
    }
    DrDbRasterImageDefReactor::setEnable(1);
}

Drft::ErrorStatus VexiDbImpRasterImage::dwgInFields(DrDbDwgFiler* filer)
{
    self()->assertWriteEnabled(true, true);
    std::int32_t version = 0;
    if (const Drft::ErrorStatus status = filer->readInt32(&version))
        return status;
    // Refused before any field is changed, because the layout of a later version is unknown here.
    if (version > VexiDbRasterImage::mVersion)
        return Drft::eLaterVersion;
    filer->readPoint3d(&mOrigin);
    filer->readVector3d(&mUVector);
    filer->readVector3d(&mVVector);
    DrGeVector2d stored;
    filer->readVector2d(&stored);
    // The cache must be filled before setImageDefId, which compares it with the definition's size.
    mImageSize = stored;
    DrDbObjectId definitionId;
    filer->readHardPointerId(&definitionId);
    // A differing size makes this call reset the boundary and the clipped flag. Both are read
    // afterwards, so the filed values replace that reset.
    setImageDefId(definitionId);
    filer->readInt16(&mDisplayOptions);
    bool clipped = false;
    filer->readBool(&clipped);
    mClipped = clipped;
    std::int8_t brightness = 0, contrast = 0, fade = 0;
    filer->readInt8(&brightness);
    filer->readInt8(&contrast);
    filer->readInt8(&fade);
    // The setters refuse values outside 0 to 100, so a filed 120 leaves the present brightness in
    // place.
    setBrightness(brightness);
    setContrast(contrast);
    setFade(fade);
    DrDbObjectId reactor;
    filer->readHardOwnershipId(&reactor);
    setReactorId(reactor);
    // Translated ids may name other objects than before, so the definition is given the reactor
    // under its new id.
    if (filer->filerType() == DrDb::kIdXlateFiler)
        reattachReactor();
    mClipBoundary.dwgInFields(filer);
    // An image follows its definition when that changed size while the drawing was away;
    // an undo puts back exactly what was.
    if (filer->filerType() != DrDb::kUndoFiler)
        if (DrDbRasterImageDef* definition = PXSUtils::openImageDef(mImageDefId, DrDb::kForRead)) {
            DrGeVector2d size = definition->size();
            definition->close();
            if (size.x >= 1.0 && size.y >= 1.0) {
                // Stored 400 x 300 against a definition of 800 x 600 drops the clip and takes the
                // whole image. With equal sizes a clipped image keeps its boundary, and an
                // unclipped one has its rectangle rebuilt.
                if (stored != size || !mClipped)
                    setClipBoundaryToWholeImage(size);
                mImageSize = size;
            }
        }
    std::int32_t colormap = -1;
    const Drft::ErrorStatus status = filer->readInt32(&colormap);
    // A failed read leaves the colour map as it was instead of replacing it with -1.
    if (status == Drft::eOk)
        mColormap = colormap;
    return status;
}

Drft::ErrorStatus VexiDbImpRasterImage::dxfOutFields(DrDbDxfFiler* filer) const
{
    self()->assertReadEnabled();
    const DrGeVector2d size = self()->imageSize(0);
    // This subclass marker is what dxfInFields looks for through atSubclassData, so both must use
    // the same class name.
    filer->writeString(100, self()->isA()->name());
    filer->writeInt32(90, VexiDbRasterImage::mVersion);
    filer->writePoint3d(10, mOrigin);
    filer->writeVector3d(11, mUVector, 16);
    filer->writeVector3d(12, mVVector, 16);
    filer->writePoint2d(13, DrGePoint2d(size.x, size.y));
    filer->writeObjectId(340, imageDefId());
    filer->writeInt16(70, mDisplayOptions);
    filer->writeInt16(280, std::int16_t(isClipped()));
    filer->writeInt16(281, brightness());
    filer->writeInt16(282, contrast());
    filer->writeInt16(283, fade());
    filer->writeObjectId(360, reactorId());
    mClipBoundary.dxfOutFields(filer);
    return filer->writeInt32(90, mColormap);
}

// The first group 90 is the class version and a later one the colour-map id, as the writer
// puts them.
Drft::ErrorStatus VexiDbImpRasterImage::dxfInFields(DrDbDxfFiler* filer)
{
    // Starting values for a record that lacks group 11 or 12, so that the vectors still span a
    // plane.
    mUVector = {1, 0, 0};
    mVVector = {0, 1, 0};
    self()->assertWriteEnabled(true, true);
    // A missing marker can leave the filer's status at eOk; eFilerError then keeps the caller from
    // taking the record as read.
    if (!filer->atSubclassData(self()->isA()->name()))
        return filer->filerStatus() != Drft::eOk ? filer->filerStatus() : Drft::eFilerError;
    bool versionRead = false;
    resbuf item{};
    // The record may end with the filer's items: a read past them fails the whole filer.
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        const double* p = item.resval.rpoint;
        switch (item.restype) {
        case 10: mOrigin = {p[0], p[1], p[2]}; break;
        case 11: mUVector = {p[0], p[1], p[2]}; break;
        case 12: mVVector = {p[0], p[1], p[2]}; break;
        case 13: setCachedImageSize(p[0], p[1]); break;
        case 70: mDisplayOptions = item.resval.rint; break;
        case 71: {
            // The boundary reads its own groups, starting with this 71, so the item goes back
            // first.
            filer->pushBackItem();
            if (const Drft::ErrorStatus status = mClipBoundary.dxfInFields(filer))
                return status;
            break;
        }
        case 90:
            if (versionRead) {
                mColormap = item.resval.rlong;
                break;
            }
            if (item.resval.rlong > VexiDbRasterImage::mVersion)
                return Drft::eLaterVersion;
            versionRead = true;
            break;
        case 280: mClipped = item.resval.rint; break;
        case 281: setBrightness(std::int8_t(item.resval.rint)); break;
        case 282: setContrast(std::int8_t(item.resval.rint)); break;
        case 283: setFade(std::int8_t(item.resval.rint)); break;
        // The writer puts the size (13) before this group and the clip data (280 and 71) after it.
        // setImageDefId can thus compare sizes, and a reset it makes is overwritten by the filed
        // clip.
        case 340: setImageDefId(idOf(item)); break;
        case 360: setReactorId(idOf(item)); break;
        // An unknown group ends this class's data; it is returned to the filer for whoever reads
        // next.
        default: filer->pushBackItem(); return Drft::eOk;
        }
    }
    return filer->filerStatus();
}
