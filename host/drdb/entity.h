#pragma once
// Entities: drawing objects with graphics, owned by a block, with the common properties
// (layer, colour, linetype, linetype scale, lineweight, visibility).
#include "host/drdb/database.h"
#include "host/drdb/object.h"

class DrDbEntity;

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
    // 0 by block, 1-255, 256 by layer.
    std::uint16_t colorIndex() const;
    Drft::ErrorStatus setColorIndex(std::uint16_t index);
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
    // Marks the graphics changed: the close tells the entity's reactors.
    void recordGraphicsModified(bool setModified = true);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;
    // Erasing or restoring an entity changes what the drawing shows.
    Drft::ErrorStatus subErase(bool erasing) override;

    // Heard as a persistent reactor of another entity.
    virtual void modifiedGraphics(const DrDbEntity* entity);

protected:
    void notifyGraphicsModified() const override;

private:
    DrDbObjectId layer_, linetype_;
    std::uint16_t color_ = 256;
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

// A reference to a block at a position, so that block records know who shows them.
class DRDB_API DrDbBlockReference : public DrDbEntity {
public:
    DrDbBlockReference();
    DrDbBlockReference(const DrGePoint3d& position, DrDbObjectId block);
    ~DrDbBlockReference() override;
    DRRX_DECLARE_MEMBERS(DrDbBlockReference);

    DrDbObjectId blockTableRecord() const;
    Drft::ErrorStatus setBlockTableRecord(DrDbObjectId block);
    DrGePoint3d position() const;
    Drft::ErrorStatus setPosition(const DrGePoint3d& position);

    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;

private:
    friend DrDbObjectId drdb::blockOfReference(const DrDbBlockReference*);
    DrDbObjectId block_;
    DrGePoint3d position_;
};
