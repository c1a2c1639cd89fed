#include "host/drdb/entity.h"

#include "host/drdb/database_p.h"
#include "host/drdb/filer.h"
#include "host/drdb/rx_builtin_p.h"
#include "host/drdb/symbol_tables.h"

static DrRxObject* makeBlockReference() { return new DrDbBlockReference; }

DrRxClass* DrDbEntityReactor::isA() const { return desc(); }
DrRxClass* DrDbEntityReactor::desc() { return drrx::builtinClass("DrDbEntityReactor", "DrDbObjectReactor"); }
void DrDbEntityReactor::modifiedGraphics(const DrDbEntity*) {}
void DrDbEntityReactor::reservedEntityEvent19() {}

DrDbEntity::DrDbEntity() = default;
DrDbEntity::~DrDbEntity() = default;
DrRxClass* DrDbEntity::isA() const { return desc(); }
DrRxClass* DrDbEntity::desc() { return drrx::builtinClass("DrDbEntity", "DrDbObject"); }

void DrDbEntity::modifiedGraphics(const DrDbEntity*) {}

void DrDbEntity::notifyGraphicsModified() const
{
    forEachReactor(
        "modifiedGraphics",
        [&](DrDbObjectReactor* r) {
            if (auto* entityReactor = dynamic_cast<DrDbEntityReactor*>(r))
                entityReactor->modifiedGraphics(this);
        },
        [&](DrDbObject* r) {
            if (auto* entity = dynamic_cast<DrDbEntity*>(r))
                entity->modifiedGraphics(this);
        });
}

Drft::ErrorStatus drdbOpenDrDbEntity(DrDbEntity*& entity, DrDbObjectId id, DrDb::OpenMode mode,
                                     bool openErased)
{
    entity = nullptr;
    DrDbObject* object = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(object, id, DrDbEntity::desc(), mode, openErased))
        return status;
    entity = static_cast<DrDbEntity*>(object);
    return Drft::eOk;
}

DrDbObjectId DrDbEntity::blockId() const
{
    assertReadEnabled();
    return ownerId();
}

Drft::ErrorStatus DrDbEntity::subErase(bool erasing)
{
    setModifiedGraphics();
    return DrDbObject::subErase(erasing);
}

void DrDbEntity::recordGraphicsModified(bool setModified)
{
    assertWriteEnabled(false, setModified);
    setModifiedGraphics();
}

// A property id must name an object of the right class in the entity's own drawing.
static Drft::ErrorStatus checkReference(const DrDbEntity* entity, DrDbObjectId id, const DrRxClass* cls)
{
    return drdb::checkReference(entity->isDatabaseResident() ? entity->database() : nullptr, id, cls);
}

DrDbObjectId DrDbEntity::layerId() const
{
    assertReadEnabled();
    return layer_;
}
Drft::ErrorStatus DrDbEntity::setLayer(DrDbObjectId layer)
{
    if (Drft::ErrorStatus status = checkReference(this, layer, DrDbLayerTableRecord::desc()))
        return status;
    recordGraphicsModified();
    layer_ = layer;
    return Drft::eOk;
}
std::uint16_t DrDbEntity::colorIndex() const
{
    assertReadEnabled();
    return color_;
}
Drft::ErrorStatus DrDbEntity::setColorIndex(std::uint16_t index)
{
    if (index > 256)
        return Drft::eInvalidInput;
    recordGraphicsModified();
    color_ = index;
    return Drft::eOk;
}
DrDbObjectId DrDbEntity::linetypeId() const
{
    assertReadEnabled();
    return linetype_;
}
Drft::ErrorStatus DrDbEntity::setLinetype(DrDbObjectId linetype)
{
    if (Drft::ErrorStatus status = checkReference(this, linetype, DrDbLinetypeTableRecord::desc()))
        return status;
    recordGraphicsModified();
    linetype_ = linetype;
    return Drft::eOk;
}
double DrDbEntity::linetypeScale() const
{
    assertReadEnabled();
    return linetypeScale_;
}
Drft::ErrorStatus DrDbEntity::setLinetypeScale(double scale)
{
    if (!(scale > 0))
        return Drft::eInvalidInput;
    recordGraphicsModified();
    linetypeScale_ = scale;
    return Drft::eOk;
}
DrDb::LineWeight DrDbEntity::lineWeight() const
{
    assertReadEnabled();
    return lineWeight_;
}
Drft::ErrorStatus DrDbEntity::setLineWeight(DrDb::LineWeight weight)
{
    if (weight < DrDb::kLnWtByLwDefault || weight > DrDb::kLnWt211)
        return Drft::eInvalidInput;
    recordGraphicsModified();
    lineWeight_ = weight;
    return Drft::eOk;
}
DrDb::Visibility DrDbEntity::visibility() const
{
    assertReadEnabled();
    return visibility_;
}
Drft::ErrorStatus DrDbEntity::setVisibility(DrDb::Visibility visibility)
{
    if (visibility != DrDb::kVisible && visibility != DrDb::kInvisible)
        return Drft::eInvalidInput;
    recordGraphicsModified();
    visibility_ = visibility;
    return Drft::eOk;
}

void DrDbEntity::setDatabaseDefaults(DrDbDatabase* db)
{
    if (!db)
        return;
    assertWriteEnabled(false, true);
    layer_ = db->clayer();
    linetype_ = db->celtype();
    color_ = std::uint16_t(db->cecolor());
}

Drft::ErrorStatus DrDbEntity::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer))
        return status;
    filer->writeHardPointerId(layer_);
    filer->writeUInt16(color_);
    filer->writeHardPointerId(linetype_);
    filer->writeDouble(linetypeScale_);
    filer->writeInt16(std::int16_t(lineWeight_));
    filer->writeUInt8(std::uint8_t(visibility_));
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbEntity::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dwgInFields(filer))
        return status;
    DrDbObjectId layer, linetype;
    std::uint16_t color = 0;
    double scale = 0;
    std::int16_t weight = 0;
    std::uint8_t visibility = 0;
    filer->readHardPointerId(&layer);
    filer->readUInt16(&color);
    filer->readHardPointerId(&linetype);
    filer->readDouble(&scale);
    filer->readInt16(&weight);
    filer->readUInt8(&visibility);
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();
    layer_ = layer, linetype_ = linetype, color_ = color, linetypeScale_ = scale;
    lineWeight_ = DrDb::LineWeight(weight);
    visibility_ = visibility ? DrDb::kInvisible : DrDb::kVisible;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbEntity::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
        return status;
    filer->writeString(100, "DrDbEntity");
    filer->writeObjectId(348, layer_);
    filer->writeInt16(62, std::int16_t(color_));
    filer->writeObjectId(347, linetype_);
    filer->writeDouble(48, linetypeScale_);
    filer->writeInt16(370, std::int16_t(lineWeight_));
    filer->writeInt16(60, std::int16_t(visibility_));
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbEntity::dxfInFields(DrDbDxfFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbObject::dxfInFields(filer))
        return status;
    if (!filer->atSubclassData("DrDbEntity"))
        return filer->setError(Drft::eInvalidInput, "no entity data");
    resbuf item{};
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        const DrDbObjectId id(static_cast<std::uint32_t>(item.resval.rlname[0]));
        switch (item.restype) {
        case 348: layer_ = id; break;
        case 62: color_ = std::uint16_t(item.resval.rint); break;
        case 347: linetype_ = id; break;
        case 48: linetypeScale_ = item.resval.rreal; break;
        case 370: lineWeight_ = DrDb::LineWeight(item.resval.rint); break;
        case 60: visibility_ = item.resval.rint ? DrDb::kInvisible : DrDb::kVisible; break;
        default: filer->pushBackItem(); return filer->filerStatus();
        }
    }
    return filer->filerStatus();
}

DrDbBlockReference::DrDbBlockReference() = default;
DrDbBlockReference::DrDbBlockReference(const DrGePoint3d& position, DrDbObjectId block)
    : block_(block), position_(position)
{
}
DrDbBlockReference::~DrDbBlockReference() = default;
DrRxClass* DrDbBlockReference::isA() const { return desc(); }
DrRxClass* DrDbBlockReference::desc()
{
    return drrx::builtinClass("DrDbBlockReference", "DrDbEntity", makeBlockReference, "INSERT");
}

DrDbObjectId DrDbBlockReference::blockTableRecord() const
{
    assertReadEnabled();
    return block_;
}
Drft::ErrorStatus DrDbBlockReference::setBlockTableRecord(DrDbObjectId block)
{
    if (Drft::ErrorStatus status = checkReference(this, block, DrDbBlockTableRecord::desc()))
        return status;
    recordGraphicsModified();
    block_ = block;
    return Drft::eOk;
}
DrGePoint3d DrDbBlockReference::position() const
{
    assertReadEnabled();
    return position_;
}
Drft::ErrorStatus DrDbBlockReference::setPosition(const DrGePoint3d& position)
{
    recordGraphicsModified();
    position_ = position;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbBlockReference::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbEntity::dwgOutFields(filer))
        return status;
    filer->writeHardPointerId(block_);
    filer->writePoint3d(position_);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbBlockReference::dwgInFields(DrDbDwgFiler* filer)
{
    if (Drft::ErrorStatus status = DrDbEntity::dwgInFields(filer))
        return status;
    DrDbObjectId block;
    DrGePoint3d position;
    filer->readHardPointerId(&block);
    filer->readPoint3d(&position);
    if (filer->filerStatus() == Drft::eOk)
        block_ = block, position_ = position;
    return filer->filerStatus();
}

DrDbObjectId drdb::blockOfReference(const DrDbBlockReference* reference) { return reference->block_; }
