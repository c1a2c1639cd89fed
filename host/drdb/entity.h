#pragma once
// Entities: drawing objects with graphics, owned by a block, with the common properties
// (layer, colour, linetype, linetype scale, lineweight, visibility).
#include <vector>

#include "host/base/dr_array.h"
#include "host/drdb/cm_color.h"
#include "host/drdb/database.h"
#include "host/drdb/extents.h"
#include "host/drdb/object.h"
#include "host/drdb/object_iterator.h"
#include "host/drge/matrix3d.h"
#include "host/drge/scale3d.h"

class DrDbEntity;
class DrDbAttribute;
class DrDbObjectIterator;
class DrGiSubEntityTraits;
class DrGePlane;
namespace drdb {
struct Access;
}  // namespace drdb

namespace DrDb {
enum Visibility : int { kVisible = 0, kInvisible = 1 };
}  // namespace DrDb

class DRDB_API DrDbEntityReactor : public DrDbObjectReactor {
public:
    DRRX_DECLARE_MEMBERS(DrDbEntityReactor);
    virtual void modifiedGraphics(const DrDbEntity* entity);
    virtual void reservedEntityEvent19();
};

class DRDB_API DrDbEntity : public DrDbObject {
public:
    DrDbEntity();
    ~DrDbEntity() override;
    DRRX_DECLARE_MEMBERS(DrDbEntity);

    // The block the entity belongs to.
    DrDbObjectId blockId() const;
    DrDbObjectId layerId() const;
    // 35 for a layer of another drawing, 34 for what is no layer.
    Drft::ErrorStatus setLayer(DrDbObjectId layer);
    // 0 by block, 1-255, 256 by layer, 257 none (shown as by block); a colour by value
    // answers the nearest index of the host's palette.
    std::uint16_t colorIndex() const;
    // 3 above 257.
    Drft::ErrorStatus setColorIndex(std::uint16_t index);
    DrCmColor color() const;
    // 3 for a word whose method byte is no colour method.
    Drft::ErrorStatus setColor(const DrCmColor& color);
    DrCmEntityColor entityColor() const;
    DrDbObjectId linetypeId() const;
    Drft::ErrorStatus setLinetype(DrDbObjectId linetype);
    double linetypeScale() const;
    Drft::ErrorStatus setLinetypeScale(double scale);
    DrDb::LineWeight lineWeight() const;
    Drft::ErrorStatus setLineWeight(DrDb::LineWeight weight);
    DrDb::Visibility visibility() const;
    Drft::ErrorStatus setVisibility(DrDb::Visibility visibility);
    // The drawing's current layer, colour and linetype.
    void setDatabaseDefaults(DrDbDatabase* db);
    // Takes over the other entity's layer, colour, linetype, linetype scale, lineweight and
    // visibility; 35 when the layer or linetype belongs to another drawing than this one's.
    Drft::ErrorStatus setPropertiesFrom(const DrDbEntity* entity, bool doSubents = true);
    // Prints the entity's data on the command line: the common properties, then the class's
    // own (each class adds its lines after its parent's).
    virtual void list() const;
    // Marks the graphics changed: the close tells the entity's reactors.
    void recordGraphicsModified(bool setModified = true);

    // Geometry, in the argument forms of the raster entity's implementation. What an entity
    // cannot do answers 3 and changes nothing.
    //
    // Named here: the operations below as DrDbEntity's own virtual operations.
    //
    // The box of what the entity draws (exact for lines, arcs, ellipses and what is made of
    // them; splines by samples); 3 when it draws nothing. Block references give the box of
    // their contents as placed, and a block met again inside itself adds nothing.
    virtual Drft::ErrorStatus getGeomExtents(DrDbExtents& extents) const;
    // Moves the entity by the matrix; 3 for a singular matrix and for what the class cannot
    // hold (a circle or arc of a matrix that does not keep it round, text or a block
    // reference sheared): the entity is then unchanged.
    virtual Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform);
    // A new entity of no drawing, moved by the matrix, for the caller to delete or add.
    // Where transformBy refuses a matrix that does not keep circles round, circles and arcs
    // give an ellipse instead; vertices and attributes are copied with their owner.
    virtual Drft::ErrorStatus getTransformedCopy(const DrGeMatrix3d& transform, DrDbEntity*& copy) const;
    // Appends new entities of no drawing (the caller's) that together show the entity:
    // polylines give lines and arcs, block references transformed copies of their
    // contents. 3, and nothing appended, for the classes that break into nothing simpler.
    virtual Drft::ErrorStatus explode(DrArray<void*>& entities) const;
    // Mode 10 (nearest): the point of the entity nearest the pick point as seen along the
    // view direction (the image of z under the inverse of the view matrix). Other modes
    // answer 3; the geometry ids are left alone.
    virtual Drft::ErrorStatus getOsnapPoints(DrDb::OsnapMode mode, int marker, const DrGePoint3d& pick,
                                             const DrGePoint3d& last, const DrGeMatrix3d& view,
                                             DrArray<DrGePoint3d>& points, DrArray<int>& geometryIds) const;
    // Appends the points where the two entities meet, as points of this one, in the order of
    // this entity's pieces. Type 1 extends this entity, 2 the other, 3 both: a line to the
    // infinite line, an arc or elliptical arc to its whole curve, the end segments of an open
    // polyline beyond their ends; closed curves, splines and what is not a curve stay as
    // they are. 3 for a null or degenerate entity (a line of no length, a polyline of fewer
    // than two vertices). The markers are not used.
    virtual Drft::ErrorStatus intersectWith(const DrDbEntity* other, DrDb::Intersect type,
                                            DrArray<DrGePoint3d>& points, int thisMarker = 0,
                                            int otherMarker = 0) const;
    // The same as seen along the plane's normal (apparent crossings): the points are this
    // entity's points that line up with the other's.
    virtual Drft::ErrorStatus intersectWith(const DrDbEntity* other, DrDb::Intersect type, const DrGePlane& plane,
                                            DrArray<DrGePoint3d>& points, int thisMarker = 0,
                                            int otherMarker = 0) const;

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;
    // Erasing or restoring an entity changes what the drawing shows.
    Drft::ErrorStatus subErase(bool erasing) override;
    // The entity's own properties become the traits of what it draws.
    std::uint32_t setAttributes(DrGiDrawableTraits* traits) override;

    // Heard as a persistent reactor of another entity.
    virtual void modifiedGraphics(const DrDbEntity* entity);

protected:
    void notifyGraphicsModified() const override;
    // Sets the entity's properties on the traits before a piece is drawn, with the thickness
    // of the piece.
    void setTraitsOn(DrGiSubEntityTraits& traits, double thickness = 0.0) const;

private:
    DrDbObjectId layer_, linetype_;
    DrCmEntityColor color_{std::uint32_t(DrCmEntityColor::kByLayer) << 24};
    double linetypeScale_ = 1.0;
    DrDb::LineWeight lineWeight_ = DrDb::kLnWtByLayer;
    DrDb::Visibility visibility_ = DrDb::kVisible;
};

// Opens an entity by id: the statuses of drdbOpenDrDbObject, and 34 for an object that is
// no entity.
DRDB_API Drft::ErrorStatus drdbOpenDrDbEntity(DrDbEntity*& entity, DrDbObjectId id,
                                              DrDb::OpenMode mode, bool openErased = false);

class DrDbBlockReference;
namespace drdb {
// The block a reference shows, read without opening it.
DrDbObjectId blockOfReference(const DrDbBlockReference* reference);
}  // namespace drdb

// A reference to a block: the block's contents shown at a position, scaled, turned about
// the normal and laid in the plane of the normal, with the attributes it owns.
class DRDB_API DrDbBlockReference : public DrDbEntity, public DrDbSubObjectOwner {
    friend struct drdb::Access;

public:
    DrDbBlockReference();
    DrDbBlockReference(const DrGePoint3d& position, DrDbObjectId block);
    ~DrDbBlockReference() override;
    DRRX_DECLARE_MEMBERS(DrDbBlockReference);

    DrDbObjectId blockTableRecord() const;
    Drft::ErrorStatus setBlockTableRecord(DrDbObjectId block);
    DrGePoint3d position() const;
    Drft::ErrorStatus setPosition(const DrGePoint3d& position);
    DrGeScale3d scaleFactors() const;
    // 3 for a factor that is 0 or not finite.
    Drft::ErrorStatus setScaleFactors(const DrGeScale3d& scale);
    // In radians, about the normal, in the plane of the normal.
    double rotation() const;
    Drft::ErrorStatus setRotation(double angle);
    DrGeVector3d normal() const;
    Drft::ErrorStatus setNormal(const DrGeVector3d& normal);  // 3 for a zero vector
    // Block coordinates to world: the block's origin to the position, scaled, turned and
    // laid in the plane of the normal.
    DrGeMatrix3d blockTransform() const;

    // Appends an attribute of no drawing, owned by the reference: it joins the reference's
    // drawing now, or with the reference. It stays open for write for the caller to close.
    Drft::ErrorStatus appendAttribute(DrDbAttribute* attribute);
    Drft::ErrorStatus appendAttribute(DrDbObjectId& id, DrDbAttribute* attribute);
    // Over the attributes' ids in the order they were appended; deleted by the caller.
    DrDbObjectIterator* attributeIterator() const;

    // Pushes the block transform and draws the block's entities (an external reference's:
    // the model space of the drawing it stands for), then the attributes, through the
    // geometry's draw. A block met again inside itself is not drawn again.
    bool worldDraw(DrGiWorldDraw* draw) override;
    void list() const override;
    // The new block transform is the matrix after the old one; 3 when that shears the
    // block's axes (no position, scale, rotation and normal give it). The attributes move
    // with the reference.
    Drft::ErrorStatus transformBy(const DrGeMatrix3d& transform) override;
    Drft::ErrorStatus explode(DrArray<void*>& entities) const override;

    // The attributes' ids are filed with the reference (not on copy filers: a copy has
    // attributes of its own).
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

private:
    friend DrDbObjectId drdb::blockOfReference(const DrDbBlockReference*);
    DrDbObjectId block_;
    DrGePoint3d position_;
    DrGeScale3d scale_;
    double rotation_ = 0.0;
    DrGeVector3d normal_{0, 0, 1};
};
