/*
 * Implements the properties common to drawing entities, and the block reference built on them,
 * with their filing, listing and drawing. The property setters check their argument first, then
 * call recordGraphicsModified and only then assign, so a refused value neither changes nor marks
 * the entity. The filing methods come in pairs that must agree: what the out method writes, the in
 * method reads back. Drawing a reference opens its block, pushes the block transform and hands the
 * block's entities to the geometry, while a per-thread stack stops a block from being drawn inside
 * itself. Attributes follow once the transform is popped.
 */
#include "host/drdb/entity.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "host/drdb/database_p.h"
#include "host/drdb/entity_p.h"
#include "host/drdb/filer.h"
#include "host/drdb/gi.h"
#include "host/drdb/object_iterator.h"
#include "host/drdb/output.h"
#include "host/drdb/rx_builtin_p.h"
#include "host/drdb/symbol_tables.h"
#include "host/drdb/text.h"

static DrRxObject* makeBlockReference() { return new DrDbBlockReference; }

DrRxClass* DrDbEntityReactor::isA() const { return desc(); }
DrRxClass* DrDbEntityReactor::desc() { return drrx::builtinClass("DrDbEntityReactor", "DrDbObjectReactor"); }
void DrDbEntityReactor::modifiedGraphics(const DrDbEntity*) {}
void DrDbEntityReactor::reservedEntityEvent19() {}

DrDbEntity::DrDbEntity() = default;
DrDbEntity::~DrDbEntity() = default;
DrRxClass* DrDbEntity::isA() const { return desc(); }
DrRxClass* DrDbEntity::desc() { return drrx::builtinClass("DrDbEntity", "DrDbObject"); }

// Does nothing by default, so a class overrides it only when it wants to follow another entity's
// graphics.
void DrDbEntity::modifiedGraphics(const DrDbEntity*) {}

void DrDbEntity::notifyGraphicsModified() const
{
    // Listeners come in two kinds, reactor objects and database objects, with one callback for
    // each. The casts pass over a reactor that is no entity reactor and an object that is no
    // entity.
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
    // Cleared first, so a failed open leaves the caller with null and not with an old pointer.
    entity = nullptr;
    DrDbObject* object = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(object, id, DrDbEntity::desc(), mode, openErased))
        return status;
    // The open asked for DrDbEntity's class and succeeded, so the static cast needs no further
    // test.
    entity = static_cast<DrDbEntity*>(object);
    return Drft::eOk;
}

DrDbObjectId DrDbEntity::blockId() const
{
    assertReadEnabled();
    // An entity is owned by the block it belongs to, so the owner's id is the answer.
    return ownerId();
}

Drft::ErrorStatus DrDbEntity::subErase(bool erasing)
{
    setModifiedGraphics();
    return DrDbObject::subErase(erasing);
}

void DrDbEntity::recordGraphicsModified(bool setModified)
{
    // With setModified false the assertion is told so, but the graphics are marked all the same.
    assertWriteEnabled(false, setModified);
    setModifiedGraphics();
}

// A property id must name an object of the right class in the entity's own drawing.
static Drft::ErrorStatus checkReference(const DrDbEntity* entity, DrDbObjectId id, const DrRxClass* cls)
{
    // An entity that is not yet in a database has no drawing to compare the id's with, so null is
    // passed in its place.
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
std::uint16_t DrDbEntity::colorIndex() const { return color().colorIndex(); }
Drft::ErrorStatus DrDbEntity::setColorIndex(std::uint16_t index)
{
    // The colour class judges the index before the entity is touched; setColor then does the
    // marking and the assignment.
    DrCmColor color;
    if (Drft::ErrorStatus status = color.setColorIndex(index))
        return status;
    return setColor(color);
}
DrCmColor DrDbEntity::color() const
{
    assertReadEnabled();
    return DrCmColor(color_);
}
Drft::ErrorStatus DrDbEntity::setColor(const DrCmColor& color)
{
    // The word goes through a fresh DrCmColor so that its method byte is checked, and the checked
    // colour is what gets stored.
    DrCmColor checked;
    if (Drft::ErrorStatus status = checked.setColor(color.color()))
        return status;
    recordGraphicsModified();
    color_ = checked.entityColor();
    return Drft::eOk;
}
DrCmEntityColor DrDbEntity::entityColor() const
{
    assertReadEnabled();
    return color_;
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
    // Written as a negated comparison so that NaN is refused along with zero and negative scales;
    // a plain scale <= 0 would let NaN through.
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
    // The enum is based on int and can carry any number cast to it, so the two valid values are
    // tested by name.
    if (visibility != DrDb::kVisible && visibility != DrDb::kInvisible)
        return Drft::eInvalidInput;
    recordGraphicsModified();
    visibility_ = visibility;
    return Drft::eOk;
}

void DrDbEntity::setDatabaseDefaults(DrDbDatabase* db)
{
    // A null drawing leaves the entity as it is.
    if (!db)
        return;
    assertWriteEnabled(false, true);
    // Only the layer, linetype and colour are replaced; linetype scale, lineweight and visibility
    // keep their values.
    layer_ = db->clayer();
    linetype_ = db->celtype();
    DrCmColor color;
    color.setColorIndex(std::uint16_t(db->cecolor()));
    color_ = color.entityColor();
}

Drft::ErrorStatus DrDbEntity::setPropertiesFrom(const DrDbEntity* entity, bool)
{
    if (!entity)
        return Drft::eInvalidInput;
    const DrDbObjectId layer = entity->layerId(), linetype = entity->linetypeId();
    // A null id belongs to no drawing and passes. An entity outside any database takes ids from
    // whichever drawing the other one uses, as it has none of its own to conflict with.
    if (isDatabaseResident() && ((!layer.isNull() && layer.database() != database()) ||
                                 (!linetype.isNull() && linetype.database() != database())))
        return Drft::eWrongDatabase;
    // The other entity is read completely before this one is marked, so its read assertions come
    // before any change here.
    const DrCmEntityColor color = entity->entityColor();
    const double scale = entity->linetypeScale();
    const DrDb::LineWeight weight = entity->lineWeight();
    const DrDb::Visibility visibility = entity->visibility();
    recordGraphicsModified();
    layer_ = layer, linetype_ = linetype, color_ = color;
    linetypeScale_ = scale, lineWeight_ = weight, visibility_ = visibility;
    return Drft::eOk;
}

std::uint32_t DrDbEntity::setAttributes(DrGiDrawableTraits* traits)
{
    // The traits object does the work, taking what it needs from this entity. The result is 0 with
    // or without traits.
    if (traits)
        traits->setupForEntity(this);
    return 0;
}

void DrDbEntity::setTraitsOn(DrGiSubEntityTraits& traits, double thickness) const
{
    const DrCmColor color(color_);
    // For a colour by value this is the nearest palette index, and setTrueColor then adds the
    // exact colour. For the other colour methods the index says everything.
    traits.setColor(color.colorIndex());
    if (color.isByColor())
        traits.setTrueColor(color_);
    traits.setLayer(layer_);
    traits.setLineType(linetype_);
    traits.setLineTypeScale(linetypeScale_);
    traits.setLineWeight(lineWeight_);
    traits.setThickness(thickness);
}

namespace {

std::string colorText(const DrCmColor& color)
{
    if (color.isByLayer())
        return "BYLAYER";
    if (color.isByBlock())
        return "BYBLOCK";
    if (color.isNone())
        return "NONE";
    if (color.isByACI())
        return std::to_string(color.colorIndex());
    // What remains after the tests above is printed by its parts: red 255, green 128 and blue 0
    // give 255,128,0.
    return std::to_string(color.red()) + "," + std::to_string(color.green()) + "," + std::to_string(color.blue());
}

std::string weightText(DrDb::LineWeight weight)
{
    switch (weight) {
    case DrDb::kLnWtByLayer: return "BYLAYER";
    case DrDb::kLnWtByBlock: return "BYBLOCK";
    case DrDb::kLnWtByLwDefault: return "DEFAULT";
    default: break;
    }
    char text[32];
    // The number counts hundredths of a millimetre, so 25 prints as 0.25 mm. The named settings
    // were answered above and do not reach this division.
    std::snprintf(text, sizeof text, "%.2f mm", int(weight) / 100.0);
    return text;
}

}  // namespace

void DrDbEntity::list() const
{
    assertReadEnabled();
    const DrRxClass* cls = isA();
    // The heading is the DXF name if there is one, else the class name, and ENTITY when there is
    // no class at all. The null tests must come before the name is read.
    drutPrintf("\n%s", cls && cls->dxfName() && *cls->dxfName() ? cls->dxfName() : cls ? cls->name() : "ENTITY");
    drutPrintf("  Layer: %s\n", drdb::recordName(layer_).c_str());
    char handle[32] = "";
    getDrDbHandle().getIntoAsciiBuffer(handle, sizeof handle);
    drdb::listText("Handle", handle);
    drdb::listText("Color", colorText(DrCmColor(color_)));
    drdb::listText("Linetype", linetype_.isNull() ? "BYLAYER" : drdb::recordName(linetype_));
    drdb::listValue("Linetype scale", linetypeScale_);
    drdb::listText("Lineweight", weightText(lineWeight_));
    if (visibility_ == DrDb::kInvisible)
        drdb::listText("Visibility", "invisible");
}

Drft::ErrorStatus DrDbEntity::dwgOutFields(DrDbDwgFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer))
        return status;
    // The order and widths of these six values are the stored form. dwgInFields reads them back in
    // the same sequence, so a field added or moved here must be added or moved there too.
    filer->writeHardPointerId(layer_);
    filer->writeUInt32(color_.color());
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
    // The values are read into locals and reach the members only once the filer's status is known
    // to be good. A failed read therefore leaves these properties unchanged, though the base class
    // has already read its own fields.
    DrDbObjectId layer, linetype;
    std::uint32_t color = 0;
    double scale = 0;
    std::int16_t weight = 0;
    std::uint8_t visibility = 0;
    filer->readHardPointerId(&layer);
    filer->readUInt32(&color);
    filer->readHardPointerId(&linetype);
    filer->readDouble(&scale);
    filer->readInt16(&weight);
    filer->readUInt8(&visibility);
    DrCmColor checked;
    // The colour was filed as a raw word, so it is checked again on the way in. A bad one becomes
    // an error of the filer, which the next test then returns like a failed read.
    if (filer->filerStatus() == Drft::eOk && checked.setColor(color) != Drft::eOk)
        filer->setFilerStatus(Drft::eFilerError);
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();
    layer_ = layer, linetype_ = linetype, color_ = checked.entityColor(), linetypeScale_ = scale;
    lineWeight_ = DrDb::LineWeight(weight);
    // A byte other than 0 counts as invisible, so the member holds one of the two enum values.
    visibility_ = visibility ? DrDb::kInvisible : DrDb::kVisible;
    return Drft::eOk;
}

Drft::ErrorStatus DrDbEntity::dxfOutFields(DrDbDxfFiler* filer) const
{
    if (Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
        return status;
    // The marker separates these groups from the base class's; dxfInFields looks for it before it
    // reads further.
    filer->writeString(100, "DrDbEntity");
    filer->writeObjectId(348, layer_);
    // Group 62 is written for every colour and must come before 420. The reader lets the later
    // group win, so the exact colour replaces the nearest index.
    filer->writeInt16(62, std::int16_t(DrCmColor(color_).colorIndex()));
    // The mask drops the method byte in the top 8 bits and leaves red, green and blue.
    if (color_.colorMethod() == DrCmEntityColor::kByColor)
        filer->writeInt32(420, std::int32_t(color_.color() & 0xFFFFFF));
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
    drdb::CodesOnce once;
    // The groups may come in any order, and a property whose group is absent keeps its present
    // value. A failed read ends the loop, and the filer's status is returned below.
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        const DrDbObjectId id(static_cast<std::uint32_t>(item.resval.rlname[0]));
        switch (item.restype) {
        case 348: layer_ = id; break;
        case 62: {
            DrCmColor color;
            // A negative index turns into a large one through the cast, -1 into 65535, and is
            // refused like other indices above 257.
            if (color.setColorIndex(std::uint16_t(item.resval.rint)) != Drft::eOk)
                return filer->setError(Drft::eInvalidInput, "colour index %d", int(item.resval.rint));
            color_ = color.entityColor();
            break;
        }
        case 420: {
            DrCmColor color;
            // Red is in the highest of the three bytes: 0xFF8000 gives 255, 128 and 0. The casts
            // keep just the low 8 bits of each shifted value.
            color.setRGB(std::uint8_t(item.resval.rlong >> 16), std::uint8_t(item.resval.rlong >> 8),
                         std::uint8_t(item.resval.rlong));
            color_ = color.entityColor();
            break;
        }
        case 347: linetype_ = id; break;
        case 48: linetypeScale_ = item.resval.rreal; break;
        case 370: lineWeight_ = DrDb::LineWeight(item.resval.rint); break;
        case 60: visibility_ = item.resval.rint ? DrDb::kInvisible : DrDb::kVisible; break;
        // The first group that is not one of these is put back, so that a derived class can go on
        // reading from it.
        default: filer->pushBackItem(); return filer->filerStatus();
        }
        // Reached only for the groups handled above, since the default case has already returned;
        // a put-back group is not counted as seen.
        if (!once.first(item.restype))
            return filer->setError(Drft::eFilerError, "entity group %d twice", int(item.restype));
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
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return Drft::eInvalidInput;
    recordGraphicsModified();
    position_ = position;
    return Drft::eOk;
}
DrGeScale3d DrDbBlockReference::scaleFactors() const
{
    assertReadEnabled();
    return scale_;
}
Drft::ErrorStatus DrDbBlockReference::setScaleFactors(const DrGeScale3d& scale)
{
    // A zero factor would flatten the block and leave its transform without an inverse. Negative
    // factors pass, and mirror the block along that axis.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(scale[i]) || scale[i] == 0.0)
            return Drft::eInvalidInput;
    recordGraphicsModified();
    scale_ = scale;
    return Drft::eOk;
}
double DrDbBlockReference::rotation() const
{
    assertReadEnabled();
    return rotation_;
}
Drft::ErrorStatus DrDbBlockReference::setRotation(double angle)
{
    if (!std::isfinite(angle))
        return Drft::eInvalidInput;
    recordGraphicsModified();
    // Kept as given, not reduced to one turn: an angle of 5 pi / 2 is returned unchanged and
    // listed as 450 degrees.
    rotation_ = angle;
    return Drft::eOk;
}
DrGeVector3d DrDbBlockReference::normal() const
{
    assertReadEnabled();
    return normal_;
}
Drft::ErrorStatus DrDbBlockReference::setNormal(const DrGeVector3d& normal)
{
    // A component that is NaN or infinite makes the length non-finite too, so one test covers all
    // three. The lower limit keeps the division below away from zero.
    const double length = normal.length();
    if (!std::isfinite(length) || length < 1e-12)
        return Drft::eInvalidInput;
    recordGraphicsModified();
    // Stored at unit length, as blockTransform hands it straight to planeToWorld: (0, 0, 5)
    // becomes (0, 0, 1).
    normal_ = normal / length;
    return Drft::eOk;
}

namespace {

// The block's origin, read without leaving it open; the world origin when it cannot be read.
DrGePoint3d originOf(DrDbObjectId block)
{
    DrDbObject* object = nullptr;
    if (block.isNull() || drdbOpenDrDbObject(object, block, DrDbBlockTableRecord::desc(), DrDb::kForRead) != Drft::eOk)
        return DrGePoint3d::kOrigin;
    // Copied out before the close, because the record must not be used after it.
    const DrGePoint3d origin = static_cast<DrDbBlockTableRecord*>(object)->origin();
    object->close();
    return origin;
}

// The blocks whose references are being drawn, outermost first: a block met again inside
// itself is not drawn again.
thread_local std::vector<DrDbObjectId> g_blocksDrawn;

}  // namespace

DrGeMatrix3d DrDbBlockReference::blockTransform() const
{
    assertReadEnabled();
    // Block origin to the world origin, scaled, turned about z, into the plane of the normal
    // (arbitrary-axis rule), then moved to the position.
    const DrGePoint3d origin = originOf(block_);
    // The rightmost factor acts first. With block origin (1, 0, 0), scale 2, a quarter turn,
    // normal z and position (10, 0, 0), the block point (2, 0, 0) goes to (1, 0, 0), then (2, 0,
    // 0), then (0, 2, 0), and ends at (10, 2, 0).
    return DrGeMatrix3d::translation(position_.asVector()) * DrGeMatrix3d::planeToWorld(normal_) *
           DrGeMatrix3d::rotation(rotation_, DrGeVector3d(0, 0, 1)) * scale_.getMatrix() *
           DrGeMatrix3d::translation(-origin.asVector());
}

Drft::ErrorStatus DrDbBlockReference::appendAttribute(DrDbObjectId& id, DrDbAttribute* attribute)
{
    return appendSubObject(this, id, attribute);
}

Drft::ErrorStatus DrDbBlockReference::appendAttribute(DrDbAttribute* attribute)
{
    DrDbObjectId ignored;
    return appendAttribute(ignored, attribute);
}

DrDbObjectIterator* DrDbBlockReference::attributeIterator() const
{
    assertReadEnabled();
    return new DrDbObjectIterator(subObjectIds());
}

bool DrDbBlockReference::worldDraw(DrGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return true;
    DrGiWorldGeometry& geometry = draw->geometry();
    // Only the contents are skipped for a block already on the stack; this reference's attributes
    // are still drawn below. If block A shows B and B shows A, the stack holds A and B when the
    // inner reference to A is met, and the drawing goes no deeper.
    if (std::find(g_blocksDrawn.begin(), g_blocksDrawn.end(), block_) == g_blocksDrawn.end()) {
        DrDbObject* object = nullptr;
        if (!block_.isNull() &&
            drdbOpenDrDbObject(object, block_, DrDbBlockTableRecord::desc(), DrDb::kForRead) == Drft::eOk) {
            auto* block = static_cast<DrDbBlockTableRecord*>(object);
            if (DrDbBlockTableRecordIterator* it = block->newShownIterator()) {
                // Taken off again however the drawing ends, so the block can be drawn later.
                struct Drawing {
                    explicit Drawing(DrDbObjectId block) { g_blocksDrawn.push_back(block); }
                    // References drawn inside this one finish before it does, so the last entry is
                    // again this block when the destructor runs.
                    ~Drawing() { g_blocksDrawn.pop_back(); }
                } drawing(block_);
                // Pushed once for all the block's entities and popped after the loop. The two
                // calls must stay paired, or whatever is drawn next would be placed by this
                // block's transform.
                geometry.pushModelTransform(blockTransform());
                // The abort is asked for before each entity, and ends the loop without returning,
                // so the pop, the delete and the close below still run.
                for (; !it->done() && !draw->regenAbort(); it->step()) {
                    DrDbEntity* entity = nullptr;
                    if (it->getEntity(entity, DrDb::kForRead) != Drft::eOk)
                        continue;  // an entity that cannot be opened is not drawn
                    geometry.draw(entity);
                    entity->close();
                }
                geometry.popModelTransform();
                delete it;
            }
            block->close();
        }
    }
    // Attributes stand in world coordinates; invisible ones draw nothing of themselves.
    forEachSubObject([&](const DrDbObject* sub) {
        // Drawn after the pop, as the block transform must not move them. The const_cast is there
        // because the callback receives a const object and draw is given a non-const one.
        if (!draw->regenAbort())
            geometry.draw(const_cast<DrDbObject*>(sub));
    });
    return true;
}

void DrDbBlockReference::list() const
{
    // The base class prints first and asserts read access, so the members are read directly
    // afterwards.
    DrDbEntity::list();
    drdb::listText("Block", drdb::recordName(block_));
    drdb::listPoint("at point", position_);
    drdb::listValue("X scale factor", scale_.sx);
    drdb::listValue("Y scale factor", scale_.sy);
    drdb::listValue("Z scale factor", scale_.sz);
    // The rotation is held in radians and listed in degrees: pi / 2 prints as 90.
    drdb::listValue("rotation angle", rotation_ * 180.0 / M_PI);
    drdb::listVector("normal", normal_);
}

// Reads the member directly, as blockTableRecord would assert that the reference is open for read;
// this is what the friend declaration is for.
DrDbObjectId drdb::blockOfReference(const DrDbBlockReference* reference) { return reference->block_; }
