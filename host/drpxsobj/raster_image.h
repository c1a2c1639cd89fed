/*
 * An image entity here holds just a pointer to the head of a linked list of implementation objects
 * and passes its operations to that head. An implementation overrides what it wants to handle and
 * lets the base class hand the rest on, so a call travels towards the tail until something answers
 * it. The list is built while the entity is constructed, by the creator function the manager holds
 * at that moment, and is deleted with the entity. When a creator stops being valid, the manager
 * must be told; it switches to another creator and informs the registered reactors.
 */
#pragma once
// Raster image entities: placed images of a definition, drawn through a chain of
// implementations built by the installed creator.
#include <cstdint>

#include "host/base/dr_array.h"
#include "host/drdb/entity.h"
#include "host/drdb/extents.h"
#include "host/drge/matrix3d.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drge/vector2d.h"
#include "host/drge/vector3d.h"
#include "host/drpxsobj/scan_lines.h"

class RasterImageImp;
class DrGiWorldDraw;
class DrGiViewportDraw;
class DrGePlane;

// Apart from its base class the entity has no state of its own: definition id, orientation,
// clipping and display values are all asked of the chain. A new operation therefore needs a
// forwarder here, a virtual in RasterImageImp and a default for each.
class DRPXS_API DrDbRasterImage : public DrDbEntity {
public:
    // kInvalid is zero and is also what clipBoundaryType returns when nothing in the chain
    // answers.
    enum ClipBoundaryType : int { kInvalid = 0, kRect = 1, kPoly = 2 };
    // The values are separate bits and can be combined in an integer: kShow with kClip gives 5.
    // setDisplayOpt takes the option together with an on or off flag, so other options need not be
    // passed along.
    enum ImageDisplayOpt : int { kShow = 1, kShowUnAligned = 2, kClip = 4, kTransparent = 8 };

    // Calls the installed creator with (this, null, null) for its chain.
    DrDbRasterImage();
    ~DrDbRasterImage() override;
    DRRX_DECLARE_MEMBERS(DrDbRasterImage);

    RasterImageImp* imageImp() const { return imp_; }
    // Replaces the head without deleting the old one or linking to it. To put an implementation in
    // front, give it the old head as its next first; otherwise the destructor no longer reaches
    // the old chain.
    void setImageImp(RasterImageImp* imp) { imp_ = imp; }

    // The implementation chain's operations, asked of its first implementation.
    Drft::ErrorStatus setImageDefId(DrDbObjectId id);
    DrDbObjectId imageDefId() const;
    void setReactorId(DrDbObjectId id);
    DrDbObjectId reactorId() const;
    DrGeVector2d imageSize(int fromCache = 0) const;
    // A reference, not a copy: it refers to an array held by the implementation that answers, or
    // to a shared empty one. Copy it before changing the boundary.
    const DrArray<DrGePoint2d>& clipBoundary() const;
    ClipBoundaryType clipBoundaryType() const;
    int isClipped() const;
    Drft::ErrorStatus setBrightness(std::int8_t value);
    std::int8_t brightness() const;
    Drft::ErrorStatus setContrast(std::int8_t value);
    std::int8_t contrast() const;
    Drft::ErrorStatus setFade(std::int8_t value);
    std::int8_t fade() const;
    void setDisplayOpt(ImageDisplayOpt option, int on);
    int isSetDisplayOpt(ImageDisplayOpt option) const;
    int setOrientation(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v);
    void getOrientation(DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v) const;
    DrGeVector2d scale() const;
    // The size is taken by non-const reference, so the implementation can write to it; pass a
    // variable whose change does not matter.
    Drft::ErrorStatus setClipBoundaryToWholeImage(DrGeVector2d& size);
    Drft::ErrorStatus setClipBoundary(ClipBoundaryType type, const DrArray<DrGePoint2d>& points);
    Drft::ErrorStatus getVertices(DrArray<DrGePoint3d>& vertices) const;
    Drft::ErrorStatus getPixelToModelTransform(DrGeMatrix3d& matrix) const;
    // The entity's geometry goes down its implementation chain.
    Drft::ErrorStatus getGeomExtents(DrDbExtents& extents) const override;
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus getTransformedCopy(const DrGeMatrix3d& transform, DrDbEntity*& copy) const override;
    Drft::ErrorStatus explode(DrArray<void*>& entities) const override;
    Drft::ErrorStatus getOsnapPoints(DrDb::OsnapMode mode, int marker, const DrGePoint3d& pick, const DrGePoint3d& last,
                                     const DrGeMatrix3d& view, DrArray<DrGePoint3d>& points,
                                     DrArray<int>& geometryIds) const override;
    // The zero defaults for the markers exist only on the entity. The virtuals of RasterImageImp
    // have none, so an implementation always receives both values explicitly.
    Drft::ErrorStatus intersectWith(const DrDbEntity* other, DrDb::Intersect type, DrArray<DrGePoint3d>& points,
                                    int thisMarker = 0, int otherMarker = 0) const override;
    Drft::ErrorStatus intersectWith(const DrDbEntity* other, DrDb::Intersect type, const DrGePlane& plane,
                                    DrArray<DrGePoint3d>& points, int thisMarker = 0,
                                    int otherMarker = 0) const override;
    // Grips, stretching, the parts of the outline and saving to older forms, asked of the
    // chain like the rest (raster_image_edit.cpp).
    Drft::ErrorStatus getGripPoints(DrArray<DrGePoint3d>& points, DrArray<int>& snapModes,
                                    DrArray<int>& geometryIds) const;
    Drft::ErrorStatus moveGripPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset);
    Drft::ErrorStatus getStretchPoints(DrArray<DrGePoint3d>& points) const;
    Drft::ErrorStatus moveStretchPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset);
    // The count and the array pointer are outputs. They are not set when the chain has no answer,
    // so look at the status first.
    Drft::ErrorStatus getSubentPathsAtGsMarker(int type, int marker, const DrGePoint3d& pick, const DrGeMatrix3d& view,
                                               int& count, DrDbFullSubentPath*& paths, int insertCount = 0,
                                               DrDbObjectId* insertIds = nullptr) const;
    Drft::ErrorStatus getGsMarkersAtSubentPath(const DrDbFullSubentPath& path, DrArray<int>& markers) const;
    DrDbEntity* subentPtr(const DrDbFullSubentPath& path) const;
    void saveAs(DrGiWorldDraw* draw, DrDb::SaveType type);
    bool worldDraw(DrGiWorldDraw* draw) override;
    void viewportDraw(DrGiViewportDraw* draw) override;
    DrGiSentScanLines* getScanLines(const DrGiRequestScanLines& request) const;
    bool freeScanLines(DrGiSentScanLines* lines) const;

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;
    // With a chain in place this goes to the chain instead of the base class.
    Drft::ErrorStatus subSwapIdWith(DrDbObjectId otherId, bool swapXdata, bool swapExtensionDictionary) override;

private:
    // Head of the owned chain; null if the creator returned null, which is why the forwarders test
    // it before each call.
    RasterImageImp* imp_ = nullptr;
};

// An implementation of an entity; as for definitions, what it does not take over goes to
// the next implementation, and the host's own at the tail does the work.
class DRPXS_API RasterImageImp {
public:
    // Takes the entity and both neighbours; null for either neighbour marks an end of the chain.
    // The signature matches the creator's, so a creator can pass its arguments straight through.
    RasterImageImp(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next);
    // Virtual because chainDelete deletes through this base class; without it a derived
    // implementation's destructor would not run.
    virtual ~RasterImageImp();
    // Virtual so that an implementation can release itself in another way. An override must still
    // fetch the next pointer before it goes and pass the call on, or the rest of the chain is
    // never released.
    virtual void chainDelete();
    virtual const char* rasterImageImpID() const;
    virtual Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer);
    virtual Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const;
    virtual Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer);
    virtual Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const;
    virtual Drft::ErrorStatus subSwapIdWith(DrDbObjectId other, bool swapXdata, bool swapExtensionDictionary);
    virtual bool worldDraw(DrGiWorldDraw* draw);
    virtual void viewportDraw(DrGiViewportDraw* draw);
    virtual void list() const;
    virtual Drft::ErrorStatus getOsnapPoints(DrDb::OsnapMode mode, int marker, const DrGePoint3d& pick,
                                             const DrGePoint3d& last, const DrGeMatrix3d& view,
                                             DrArray<DrGePoint3d>& points, DrArray<int>& geometryIds) const;
    virtual Drft::ErrorStatus getGripPoints(DrArray<DrGePoint3d>& points, DrArray<int>& snapModes,
                                            DrArray<int>& geometryIds) const;
    virtual Drft::ErrorStatus moveGripPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset);
    virtual Drft::ErrorStatus getStretchPoints(DrArray<DrGePoint3d>& points) const;
    virtual Drft::ErrorStatus moveStretchPointsAt(const DrArray<int>& indices, const DrGeVector3d& offset);
    virtual Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform);
    virtual Drft::ErrorStatus getTransformedCopy(const DrGeMatrix3d& transform, DrDbEntity*& copy) const;
    virtual Drft::ErrorStatus explode(DrArray<void*>& entities) const;
    virtual Drft::ErrorStatus getGeomExtents(DrDbExtents& extents) const;
    virtual Drft::ErrorStatus getSubentPathsAtGsMarker(int type, int marker, const DrGePoint3d& pick,
                                                       const DrGeMatrix3d& view, int& count,
                                                       DrDbFullSubentPath*& paths, int insertCount,
                                                       DrDbObjectId* insertIds) const;
    virtual Drft::ErrorStatus getGsMarkersAtSubentPath(const DrDbFullSubentPath& path, DrArray<int>& markers) const;
    virtual DrDbEntity* subentPtr(const DrDbFullSubentPath& path) const;
    virtual void saveAs(DrGiWorldDraw* draw, DrDb::SaveType type);
    // The markers arrive in the order this image, other entity, as in the entity's overloads.
    virtual Drft::ErrorStatus intersectWith(const DrDbEntity* other, DrDb::Intersect type, const DrGePlane& plane,
                                            DrArray<DrGePoint3d>& points, int thisMarker, int otherMarker) const;
    virtual Drft::ErrorStatus intersectWith(const DrDbEntity* other, DrDb::Intersect type,
                                            DrArray<DrGePoint3d>& points, int thisMarker, int otherMarker) const;
    virtual DrGiSentScanLines* getScanLines(const DrGiRequestScanLines& request) const;
    // Travels from the head just as getScanLines does, so an implementation that hands out its own
    // lines should recognise them here and forward those it did not make.
    virtual bool freeScanLines(DrGiSentScanLines* lines) const;
    virtual Drft::ErrorStatus setImageDefId(DrDbObjectId id);
    virtual DrDbObjectId imageDefId() const;
    virtual void setReactorId(DrDbObjectId id);
    virtual DrDbObjectId reactorId() const;
    virtual DrGeVector2d imageSize(int fromCache) const;
    virtual const DrArray<DrGePoint2d>& clipBoundary() const;
    virtual DrDbRasterImage::ClipBoundaryType clipBoundaryType() const;
    virtual int isClipped() const;
    virtual Drft::ErrorStatus setBrightness(std::int8_t value);
    virtual std::int8_t brightness() const;
    virtual Drft::ErrorStatus setContrast(std::int8_t value);
    virtual std::int8_t contrast() const;
    virtual Drft::ErrorStatus setFade(std::int8_t value);
    virtual std::int8_t fade() const;
    virtual void setDisplayOpt(DrDbRasterImage::ImageDisplayOpt option, int on);
    virtual int isSetDisplayOpt(DrDbRasterImage::ImageDisplayOpt option) const;
    virtual int setOrientation(const DrGePoint3d& origin, const DrGeVector3d& u, const DrGeVector3d& v);
    virtual void getOrientation(DrGePoint3d& origin, DrGeVector3d& u, DrGeVector3d& v) const;
    virtual DrGeVector2d scale() const;
    virtual Drft::ErrorStatus setClipBoundaryToWholeImage(DrGeVector2d& size);
    virtual Drft::ErrorStatus setClipBoundary(DrDbRasterImage::ClipBoundaryType type,
                                              const DrArray<DrGePoint2d>& points);
    virtual Drft::ErrorStatus getVertices(DrArray<DrGePoint3d>& vertices) const;
    virtual Drft::ErrorStatus getPixelToModelTransform(DrGeMatrix3d& matrix) const;
    virtual DrDbRasterImage* self() const;

    // The links are plain pointers and each setter changes one side only. To insert N between A
    // and B, construct N with previous A and next B, then call setNextImageImp(N) on A and
    // setPrevImageImp(N) on B.
    RasterImageImp* nextImageImp() const { return next_; }
    RasterImageImp* prevImageImp() const { return prev_; }
    void setNextImageImp(RasterImageImp* next) { next_ = next; }
    void setPrevImageImp(RasterImageImp* previous) { prev_ = previous; }

    // A copy would share next_ with the original, so deleting both chains would delete the same
    // implementations twice.
    RasterImageImp(const RasterImageImp&) = delete;
    RasterImageImp& operator=(const RasterImageImp&) = delete;

private:
    // The image being served, not owned: the image deletes its chain, not the other way round.
    DrDbRasterImage* self_;
    // Kept for those who walk or relink the chain; forwarding and deletion use only next_.
    RasterImageImp* prev_;
    RasterImageImp* next_;
};

using RasterImageImpCreator = RasterImageImp* (*)(DrDbRasterImage* image, RasterImageImp* previous,
                                                 RasterImageImp* next);

// Derive from this to learn that a creator is about to become invalid, for example to drop
// implementations it had built.
class DRPXS_API RasterImageImpCreateInstanceReactor {
public:
    virtual ~RasterImageImpCreateInstanceReactor();
    virtual void CreateInstanceInvalid(RasterImageImpCreator going, RasterImageImpCreator replacement);
};

// Static functions over one process-wide creator and reactor list, so a change applies to every
// drawing. Code that installs a creator should call createInstanceGoingInvalid before that
// function goes away, since the next image constructed would call it.
class DRPXS_API RasterImageImpCreatorMgr {
public:
    // Never null, because a missing creator is replaced by the host's.
    static RasterImageImpCreator getCreateInstance();
    static void setCreateInstance(RasterImageImpCreator creator);
    static void registerReactor(RasterImageImpCreateInstanceReactor* reactor);
    static void unregisterReactor(RasterImageImpCreateInstanceReactor* reactor);
    static void createInstanceGoingInvalid(RasterImageImpCreator going, RasterImageImpCreator replacement);
    // Has the creator signature and serves as both the starting creator and the fallback. Another
    // creator can call it with its own implementation as previous to obtain the host's one for the
    // tail.
    static RasterImageImp* hostCreateInstance(DrDbRasterImage* image, RasterImageImp* previous, RasterImageImp* next);
};
