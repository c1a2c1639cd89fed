#pragma once
// The implementation behind the enabler's own image entities. It keeps every piece of the
// entity's image data itself and files it, so the host's implementation behind it in the
// chain holds nothing; what it does not answer goes on down the chain.
#include <cstdint>

#include "enabler/export.h"
#include "host/drge/plane.h"
#include "host/drpxsobj/clip_bndy.h"
#include "host/drpxsobj/raster_image.h"

// The entity implementation with the colour-map selection the custom entity adds.
class VEXI_ENABLER_API VexiDbRasterImageImp : public RasterImageImp {
public:
    using RasterImageImp::RasterImageImp;
    ~VexiDbRasterImageImp() override;

    virtual void setColormap(int id) = 0;
    virtual int colormap() const = 0;
};

class VEXI_ENABLER_API VexiDbImpRasterImage : public VexiDbRasterImageImp {
public:
    VexiDbImpRasterImage(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next);
    ~VexiDbImpRasterImage() override;

    const char* rasterImageImpID() const override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;
    // The two entities' reactors follow their entities to their new ids.
    Drft::ErrorStatus subSwapIdWith(DrDbObjectId other, bool swapXdata, bool swapExtensionDictionary) override;
    void list() const override;
    // Snap, grips and stretching, placement, copies, explode, parts of the outline and
    // intersections: entity_snap.cpp, entity_grips.cpp, entity_transform.cpp,
    // entity_intersect.cpp.
    Drft::ErrorStatus getOsnapPoints(DrDb::OsnapMode mode, int marker, const DrGePoint3d& pick,
                                     const DrGePoint3d& last, const DrGeMatrix3d& view, DrArray<DrGePoint3d>& points,
                                     DrArray<int>& geometryIds) const override;
    Drft::ErrorStatus getGripPoints(DrArray<DrGePoint3d>& points, DrArray<int>& snapModes,
                                    DrArray<int>& geometryIds) const override;
    Drft::ErrorStatus moveGripPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset) override;
    Drft::ErrorStatus getStretchPoints(DrArray<DrGePoint3d>& points) const override;
    Drft::ErrorStatus moveStretchPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset) override;
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& matrix) override;
    Drft::ErrorStatus getTransformedCopy(const DrGeMatrix3d& matrix, DrDbEntity*& copy) const override;
    Drft::ErrorStatus explode(DrArray<void*>& entities) const override;
    Drft::ErrorStatus getGeomExtents(DrDbExtents& extents) const override;
    Drft::ErrorStatus getSubentPathsAtGsMarker(int type, int marker, const DrGePoint3d& pick,
                                               const DrGeMatrix3d& view, int& count, DrDbFullSubentPath*& paths,
                                               int insertCount, DrDbObjectId* insertIds) const override;
    Drft::ErrorStatus getGsMarkersAtSubentPath(const DrDbFullSubentPath& path, DrArray<int>& markers) const override;
    DrDbEntity* subentPtr(const DrDbFullSubentPath& path) const override;
    void saveAs(DrGiWorldDraw* draw, DrDb::SaveType type) override;
    Drft::ErrorStatus intersectWith(const DrDbEntity* other, DrDb::Intersect type, const DrGePlane& plane,
                                    DrArray<DrGePoint3d>& points, int thisMarker, int otherMarker) const override;
    Drft::ErrorStatus intersectWith(const DrDbEntity* other, DrDb::Intersect type, DrArray<DrGePoint3d>& points,
                                    int thisMarker, int otherMarker) const override;
    Drft::ErrorStatus setImageDefId(DrDbObjectId id) override;
    DrDbObjectId imageDefId() const override;
    void setReactorId(DrDbObjectId id) override;
    DrDbObjectId reactorId() const override;
    DrGeVector2d imageSize(int fromCache) const override;
    const DrArray<DrGePoint2d>& clipBoundary() const override;
    DrDbRasterImage::ClipBoundaryType clipBoundaryType() const override;
    int isClipped() const override;
    Drft::ErrorStatus setBrightness(std::int8_t value) override;
    std::int8_t brightness() const override;
    Drft::ErrorStatus setContrast(std::int8_t value) override;
    std::int8_t contrast() const override;
    Drft::ErrorStatus setFade(std::int8_t value) override;
    std::int8_t fade() const override;
    void setDisplayOpt(DrDbRasterImage::ImageDisplayOpt option, int on) override;
    int isSetDisplayOpt(DrDbRasterImage::ImageDisplayOpt option) const override;
    int setOrientation(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v) override;
    void getOrientation(DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v) const override;
    DrGeVector2d scale() const override;
    Drft::ErrorStatus setClipBoundaryToWholeImage(DrGeVector2d& size) override;
    Drft::ErrorStatus setClipBoundary(DrDbRasterImage::ClipBoundaryType type,
                                      const DrArray<DrGePoint2d>& points) override;
    Drft::ErrorStatus getVertices(DrArray<DrGePoint3d>& vertices) const override;
    Drft::ErrorStatus getPixelToModelTransform(DrGeMatrix3d& matrix) const override;
    void setColormap(int id) override;
    int colormap() const override;

    // The plane of the image, spanned by its whole width and height from its origin.
    void getImagePlane(DrGeBoundedPlane& plane) const;
    void setCachedImageSize(double width, double height);
    static void transformPixelPoint(const DrGeMatrix3d& matrix, const DrGePoint2d& pixel, DrGePoint3d& point);

private:
    Drft::ErrorStatus setPercent(std::int8_t& field, std::int8_t value);
    // The size in pixels the definition (through the selected colour map when it has
    // them) reports; (0, 0) when it cannot be opened.
    DrGeVector2d definitionSize() const;
    // The definition's resolution in millimetres per pixel and its unit (0 for none),
    // through a band assignment's when the entity shows one; false when the definition
    // cannot be opened.
    bool definitionResolution(DrGeVector2d& resolution, int& units) const;
    // Puts the reactor back on the definition, as an id translation leaves it detached.
    void reattachReactor();
    // The plane the grips are dragged in: the image's, or that of the shown clip boundary's
    // extent.
    Drft::ErrorStatus getBoundedPlane(DrGeBoundedPlane& plane) const;
    Drft::ErrorStatus moveFrameCorner(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v,
                                      const DrArray<DrGePoint3d>& vertices, int index, const DrGeVector3d& offset);
    Drft::ErrorStatus moveClipVertex(int index, const DrGeVector3d& offset);

    DrDbObjectId mImageDefId;
    DrDbObjectId mReactorId;
    DrGePoint3d mOrigin;
    DrGeVector3d mUVector{1, 0, 0};
    DrGeVector3d mVVector{0, 1, 0};
    DrGeVector2d mImageSize;
    ClipBndy mClipBoundary;
    std::int16_t mDisplayOptions = DrDbRasterImage::kShow | DrDbRasterImage::kShowUnAligned | DrDbRasterImage::kClip;
    int mClipped = 0;
    std::int8_t mBrightness = 50;
    std::int8_t mContrast = 50;
    std::int8_t mFade = 0;
    int mColormap = -1;
};
