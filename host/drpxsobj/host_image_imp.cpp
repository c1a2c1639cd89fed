// The host's own implementation of image entities, at the tail of every chain: placement,
// clip boundary, display settings, the frame geometry, and scan lines asked of the
// definition.
#include <cmath>
#include <new>

#include "host/drdb/filer.h"
#include "host/drpxsobj/clip_bndy.h"
#include "host/drpxsobj/pxs_utils.h"
#include "host/drpxsobj/raster_image.h"
#include "host/drpxsobj/raster_image_draw_p.h"

namespace {

// The fields keep one pixel's vectors in u_ and v_, and the image size and clip outline in pixels.
// Whole-image vectors, vertices and the pixel-to-model matrix are worked out from these on
// request, so a change of size changes them too. Calls through self() go by way of the image
// entity, while a bare call such as isClipped() in getVertices stays in this object.
class HostRasterImageImp : public RasterImageImp {
public:
    using RasterImageImp::RasterImageImp;

    const char* rasterImageImpID() const override { return "PXS"; }
    Drft::ErrorStatus subSwapIdWith(DrDbObjectId other, bool xdata, bool dictionary) override
    {
        // The qualified name picks DrDbEntity's version directly; a plain call could be dispatched
        // back to an override in the image's own class.
        return self()->DrDbEntity::subSwapIdWith(other, xdata, dictionary);
    }

    bool worldDraw(DrGiWorldDraw* draw) override { return drpxs::rasterImageWorldDraw(*this, draw); }
    void viewportDraw(DrGiViewportDraw* draw) override { drpxs::rasterImageViewportDraw(*this, draw); }

    // The order of reads must match dwgOutFields item for item, widths included. The first read
    // that fails ends the condition, so nothing after it is read.
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override
    {
        DrGeVector2d size;
        std::int16_t options = 0;
        std::int32_t clipped = 0;
        std::int8_t brightness = 0, contrast = 0, fade = 0;
        ClipBndy clip;
        if (filer->readPoint3d(&origin_) != Drft::eOk || filer->readVector3d(&u_) != Drft::eOk ||
            filer->readVector3d(&v_) != Drft::eOk || filer->readVector2d(&size) != Drft::eOk ||
            filer->readHardPointerId(&definition_) != Drft::eOk || filer->readSoftPointerId(&reactor_) != Drft::eOk ||
            filer->readInt16(&options) != Drft::eOk || filer->readInt32(&clipped) != Drft::eOk ||
            filer->readInt8(&brightness) != Drft::eOk || filer->readInt8(&contrast) != Drft::eOk ||
            filer->readInt8(&fade) != Drft::eOk || clip.dwgInFields(filer) != Drft::eOk)
            return filer->filerStatus();
        // Size, settings and clip wait in locals until the whole record has been read, boundary
        // included, and only then replace the fields. A nonzero clipped value becomes 1.
        size_ = size;
        options_ = options;
        clipped_ = clipped != 0;
        brightness_ = brightness;
        contrast_ = contrast;
        fade_ = fade;
        clip_ = clip;
        return Drft::eOk;
    }

    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override
    {
        filer->writePoint3d(origin_);
        filer->writeVector3d(u_);
        filer->writeVector3d(v_);
        filer->writeVector2d(size_);
        filer->writeHardPointerId(definition_);
        filer->writeSoftPointerId(reactor_);
        filer->writeInt16(options_);
        filer->writeInt32(clipped_);
        filer->writeInt8(brightness_);
        filer->writeInt8(contrast_);
        filer->writeInt8(fade_);
        clip_.dwgOutFields(filer);
        return filer->filerStatus();
    }

    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override
    {
        // A missing marker is an error even when the filer reports none: eFilerError stands in, so
        // the caller can't take unread fields for a loaded image.
        if (!filer->atSubclassData("DrDbRasterImage"))
            return filer->filerStatus() != Drft::eOk ? filer->filerStatus() : Drft::eFilerError;
        // The record ends with the object's items: reading past them would be damage.
        resbuf item{};
        while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
            const double* p = item.resval.rpoint;
            switch (item.restype) {
            case 10: origin_ = {p[0], p[1], p[2]}; break;
            case 11: u_ = {p[0], p[1], p[2]}; break;
            case 12: v_ = {p[0], p[1], p[2]}; break;
            case 13: size_ = {p[0], p[1]}; break;
            case 340: definition_ = DrDbObjectId(std::uint32_t(item.resval.rlname[0])); break;
            case 360: reactor_ = DrDbObjectId(std::uint32_t(item.resval.rlname[0])); break;
            case 70: options_ = item.resval.rint; break;
            case 280: clipped_ = item.resval.rint != 0; break;
            case 281: brightness_ = std::int8_t(item.resval.rint); break;
            case 282: contrast_ = std::int8_t(item.resval.rint); break;
            case 283: fade_ = std::int8_t(item.resval.rint); break;
            // Group 71 belongs to the clip boundary. It is put back so that ClipBndy reads its
            // items from the first one on, and clip_ is replaced only if that read succeeds.
            case 71: {
                filer->pushBackItem();
                ClipBndy clip;
                const Drft::ErrorStatus status = clip.dxfInFields(filer);
                if (status != Drft::eOk)
                    return status;
                clip_ = clip;
                break;
            }
            // A code that isn't the image's ends its part of the record. It goes back for whoever
            // reads next, and the result is success.
            default: filer->pushBackItem(); return Drft::eOk;
            }
        }
        // The loop ends here at the end of the data or on a failed read; the filer's status tells
        // which.
        return filer->filerStatus();
    }

    // Each group code here has its case in dxfInFields, so a change to one needs the same change
    // in the other. The clip's items go out last, as one run.
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override
    {
        filer->writeString(100, "DrDbRasterImage");
        filer->writePoint3d(10, origin_);
        filer->writeVector3d(11, u_);
        filer->writeVector3d(12, v_);
        filer->writePoint2d(13, DrGePoint2d(size_.x, size_.y));
        filer->writeObjectId(340, definition_);
        filer->writeObjectId(360, reactor_);
        filer->writeInt16(70, options_);
        // Narrowing is harmless because clipped_ is only ever 0 or 1.
        filer->writeInt16(280, std::int16_t(clipped_));
        filer->writeInt16(281, brightness_);
        filer->writeInt16(282, contrast_);
        filer->writeInt16(283, fade_);
        clip_.dxfOutFields(filer);
        return filer->filerStatus();
    }

    // Only the placement changes. Size and clip outline are in pixels and follow the new placement
    // when getPixelToModelTransform maps them.
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& m) override
    {
        self()->assertWriteEnabled();
        origin_.transformBy(m);
        u_.transformBy(m);
        v_.transformBy(m);
        return Drft::eOk;
    }

    // Adds to the extents passed in without resetting them, so a caller can gather several
    // entities in one box. A clipped image counts only its outline, as getVertices returns that.
    Drft::ErrorStatus getGeomExtents(DrDbExtents& extents) const override
    {
        self()->assertReadEnabled();
        DrArray<DrGePoint3d> vertices;
        const Drft::ErrorStatus status = self()->getVertices(vertices);
        if (status != Drft::eOk)
            return status;
        for (const DrGePoint3d& p : vertices)
            extents.addPoint(p);
        return Drft::eOk;
    }

    // The definition makes the pixels, open for read while it does.
    DrGiSentScanLines* getScanLines(const DrGiRequestScanLines& request) const override
    {
        DrDbRasterImageDef* definition = PXSUtils::openImageDef(self()->imageDefId(), DrDb::kForRead);
        if (!definition)
            return nullptr;
        DrGeMatrix2d pixelToScreen = request.requestTransform;
        DrArray<DrGePoint2d> clip = clip_.points();
        // Clipping needs both the entity's clipped state and the kClip display option. With either
        // one off a null outline is passed, though the stored boundary stays as it is.
        const bool clipping = clipped_ && (options_ & DrDbRasterImage::kClip);
        DrGiSentScanLines* lines = definition->makeScanLines(
            &request, pixelToScreen, clipping ? &clip : nullptr, 0,
            (options_ & DrDbRasterImage::kTransparent) ? 1 : 0, brightness_, contrast_, fade_);
        // The definition is closed before returning, or it would stay open for read and block a
        // later open for write. The scan lines belong to the caller, who returns them through
        // freeScanLines.
        definition->close();
        return lines;
    }

    // The buffer must come from new[] and the structure from new, to match these deletes. The
    // buffer goes first because its pointer is lost with the structure. Null frees nothing and
    // gives false.
    bool freeScanLines(DrGiSentScanLines* lines) const override
    {
        if (!lines)
            return false;
        delete[] lines->pixelBuffer;
        delete lines;
        return true;
    }

    Drft::ErrorStatus setImageDefId(DrDbObjectId id) override
    {
        self()->assertWriteEnabled();
        // The id is stored before the sizes are compared, because imageSize(0) opens the
        // definition through imageDefId() and must find the new one.
        definition_ = id;
        const DrGeVector2d cached = self()->imageSize(1);
        const DrGeVector2d read = self()->imageSize(0);
        // If 640 x 480 was cached and the new definition is 800 x 600, size_ becomes 800 x 600 and
        // the clip is reset to the whole image, unclipped. With equal sizes the old clip stays. A
        // definition that can't be opened also compares equal, since imageSize(0) then falls back
        // to size_.
        if (cached != read) {
            size_ = read;
            DrGeVector2d whole;
            return self()->setClipBoundaryToWholeImage(whole);
        }
        return Drft::eOk;
    }
    DrDbObjectId imageDefId() const override
    {
        self()->assertReadEnabled();
        return definition_;
    }
    void setReactorId(DrDbObjectId id) override
    {
        self()->assertWriteEnabled();
        reactor_ = id;
    }
    DrDbObjectId reactorId() const override
    {
        self()->assertReadEnabled();
        return reactor_;
    }

    // A nonzero fromCache gives the stored size without opening anything. Zero asks the
    // definition, and uses the stored size if it can't be opened or either of its dimensions is 0.
    DrGeVector2d imageSize(int fromCache) const override
    {
        self()->assertReadEnabled();
        if (fromCache)
            return size_;
        DrGeVector2d size;
        if (DrDbRasterImageDef* definition = PXSUtils::openImageDef(self()->imageDefId(), DrDb::kForRead)) {
            size = definition->size();
            definition->close();
        }
        return size.x == 0 || size.y == 0 ? size_ : size;
    }

    // The reference is to this object's own array, so it shows later changes of the boundary and
    // must not outlive the object.
    const DrArray<DrGePoint2d>& clipBoundary() const override
    {
        self()->assertReadEnabled();
        return clip_.points();
    }
    DrDbRasterImage::ClipBoundaryType clipBoundaryType() const override
    {
        self()->assertReadEnabled();
        // A plain cast, so ClipBndy's type numbers have to agree with those of ClipBoundaryType.
        return DrDbRasterImage::ClipBoundaryType(clip_.type());
    }
    int isClipped() const override
    {
        self()->assertReadEnabled();
        return clipped_;
    }

    Drft::ErrorStatus setBrightness(std::int8_t value) override { return setPercent(brightness_, value); }
    std::int8_t brightness() const override { return brightness_; }
    Drft::ErrorStatus setContrast(std::int8_t value) override { return setPercent(contrast_, value); }
    std::int8_t contrast() const override { return contrast_; }
    Drft::ErrorStatus setFade(std::int8_t value) override { return setPercent(fade_, value); }
    std::int8_t fade() const override { return fade_; }

    void setDisplayOpt(DrDbRasterImage::ImageDisplayOpt option, int on) override
    {
        self()->assertWriteEnabled();
        // Only the given option's bits change. With options_ at 7 and an option of 4, off gives 3
        // and on leaves 7.
        options_ = std::int16_t(on ? options_ | option : options_ & ~option);
    }
    int isSetDisplayOpt(DrDbRasterImage::ImageDisplayOpt option) const override
    {
        self()->assertReadEnabled();
        return (options_ & option) ? 1 : 0;
    }

    // U and V span the whole image; one pixel's vectors are kept.
    int setOrientation(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v) override
    {
        self()->assertWriteEnabled();
        const DrGeVector2d size = self()->imageSize(0);
        // A size of at least 1 keeps the divisions below away from zero, and parallel vectors
        // would span no area. On refusal the result is 0 and the old placement stays.
        if (u.isZeroLength() || v.isZeroLength() || size.x < 1.0 || size.y < 1.0 || u.isParallelTo(v))
            return 0;
        origin_ = origin;
        // A U of length 6.4 over 640 pixels is kept as 0.01 per pixel; getOrientation multiplies
        // it back to 6.4.
        u_ = u / size.x;
        v_ = v / size.y;
        return 1;
    }
    void getOrientation(DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v) const override
    {
        self()->assertReadEnabled();
        const DrGeVector2d size = self()->imageSize(0);
        origin = origin_;
        u = u_ * size.x;
        v = v_ * size.y;
    }

    // In drawing units: the image's whole width and height.
    DrGeVector2d scale() const override
    {
        self()->assertReadEnabled();
        const DrGeVector2d size = self()->imageSize(0);
        return {u_.length() * size.x, v_.length() * size.y};
    }

    // A size of at least 1 both ways is also stored as the new size_. Anything smaller, such as
    // the empty vector from setImageDefId, means the current size. The argument itself is not
    // written to.
    Drft::ErrorStatus setClipBoundaryToWholeImage(DrGeVector2d& size) override
    {
        self()->assertWriteEnabled();
        DrGeVector2d use = size;
        if (size.x >= 1.0 && size.y >= 1.0)
            size_ = size;
        else
            use = self()->imageSize(0);
        // Pixel centres are whole numbers, so the edges lie half a pixel outside them: 640 x 480
        // gives corners (-0.5, -0.5) and (639.5, 479.5).
        clip_.setRectangle({-0.5, -0.5}, {use.x - 0.5, use.y - 0.5});
        clipped_ = 0;
        return Drft::eOk;
    }

    Drft::ErrorStatus setClipBoundary(DrDbRasterImage::ClipBoundaryType type, const DrArray<DrGePoint2d>& points) override
    {
        self()->assertWriteEnabled();
        if (type == DrDbRasterImage::kRect) {
            // A rectangle comes as four corners with the first repeated. The loop below reads
            // points[4], so the count has to be checked first.
            if (points.length() != 5)
                return Drft::eInvalidInput;
            DrGeVector2d edges[4];
            for (int i = 0; i < 4; ++i) {
                edges[i] = points[i + 1] - points[i];
                if (edges[i].isZeroLength())
                    return Drft::eInvalidInput;
            }
            // For (0,0), (10,0), (10,5), (0,5), (0,0) the edges are (10,0), (0,5), (-10,0),
            // (0,-5), and both pairs are perpendicular. Other boundary types skip these tests.
            if (!edges[0].isPerpendicularTo(edges[1]) || !edges[2].isPerpendicularTo(edges[3]))
                return Drft::eInvalidInput;
        }
        Drft::ErrorStatus status = clip_.setBoundary(points);
        // clipped_ is set only after both the points and the type are accepted. The kClip option
        // isn't touched, so it still decides whether the boundary takes effect.
        if (status == Drft::eOk && (status = clip_.setType(type)) == Drft::eOk)
            clipped_ = 1;
        return status;
    }

    // Appends to the array without clearing it. Clipped, the result is the outline mapped to the
    // model; otherwise it is the four corners with the origin repeated to close the loop.
    Drft::ErrorStatus getVertices(DrArray<DrGePoint3d>& vertices) const override
    {
        if (isClipped() && isSetDisplayOpt(DrDbRasterImage::kClip)) {
            DrGeMatrix3d toModel;
            const Drft::ErrorStatus status = self()->getPixelToModelTransform(toModel);
            if (status != Drft::eOk)
                return status;
            for (const DrGePoint2d& p : clip_.points())
                vertices.append(DrGePoint3d(p.x, p.y, 0).transformBy(toModel));
            return Drft::eOk;
        }
        DrGePoint3d origin;
        DrGeVector3d u, v;
        self()->getOrientation(origin, u, v);
        vertices.append(origin);
        vertices.append(origin + v);
        vertices.append(origin + v + u);
        vertices.append(origin + u);
        vertices.append(origin);
        return Drft::eOk;
    }

    // Pixel centres at whole numbers, x along U, y down along -V: (-0.5, -0.5) is the
    // top-left corner, origin + V.
    Drft::ErrorStatus getPixelToModelTransform(DrGeMatrix3d& matrix) const override
    {
        const DrGeVector2d size = self()->imageSize(0);
        DrGePoint3d origin;
        DrGeVector3d u, v;
        self()->getOrientation(origin, u, v);
        DrGeMatrix3d fromPixels, toModel;
        fromPixels.setCoordSystem({-0.5, -0.5, 0}, {size.x, 0, 0}, {0, size.y, 0}, {0, 0, 1});
        toModel.setCoordSystem(origin + v, u, -v, u.normal().crossProduct(v.normal()));
        // The inverse takes pixels to fractions of the image, and toModel lays those along U and
        // down from origin + V. With the origin at 0, U (6.4,0,0), V (0,4.8,0) and 640 x 480
        // pixels, pixel (319.5, 239.5) becomes (0.5, 0.5) and then (3.2, 2.4, 0), the middle of
        // the image.
        matrix = toModel * fromPixels.inverse();
        return Drft::eOk;
    }

private:
    // Shared by brightness, contrast and fade, whose range is 0 to 100. A value outside it leaves
    // the field as it was, but the entity must be open for write even then.
    Drft::ErrorStatus setPercent(std::int8_t& field, std::int8_t value)
    {
        self()->assertWriteEnabled();
        if (value < 0 || value > 100)
            return Drft::eInvalidInput;
        field = value;
        return Drft::eOk;
    }

    // The definition is filed as a hard pointer and the reactor as a soft one.
    DrDbObjectId definition_, reactor_;
    DrGePoint3d origin_;
    DrGeVector3d u_{1, 0, 0}, v_{0, 1, 0};
    // The cached size in pixels, which imageSize falls back on when the definition gives none.
    DrGeVector2d size_;
    ClipBndy clip_;
    std::int16_t options_ = DrDbRasterImage::kShow | DrDbRasterImage::kShowUnAligned | DrDbRasterImage::kClip;
    std::int32_t clipped_ = 0;
    std::int8_t brightness_ = 50, contrast_ = 50, fade_ = 0;
};

}  // namespace

RasterImageImp* RasterImageImpCreatorMgr::hostCreateInstance(DrDbRasterImage* image, RasterImageImp* previous,
                                                             RasterImageImp* next)
{
    auto* imp = new (std::nothrow) HostRasterImageImp(image, previous, next);
    // The new object is linked behind its predecessor only if the allocation worked. On failure
    // the result is null and the existing chain is unchanged.
    if (imp && previous)
        previous->setNextImageImp(imp);
    return imp;
}
