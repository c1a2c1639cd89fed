// Drawing objects: opening and naming, class checks, references and clones.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/database.h"
#include "host/drdb/entity.h"
#include "host/drdb/id_mapping.h"
#include "host/drdb/output.h"
#include "host/drdb/symbol_tables.h"
#include "host/drge/matrix3d.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "hostext/framework/vexi/working_drawing_p.h"

#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned kNoSuchHandle = 14036;

// Closes the object when the scope ends.
struct Closing {
    DrDbObject* object;
    ~Closing()
    {
        if (object)
            object->close();
    }
};

// Clones into the working drawing; the clones of the given objects move by the transform
// when there is one.
int cloneInto(const DrArray<DrDbObjectId>& ids, const DrDbObjectId& owner, const DrGeMatrix3d* transform, int report)
{
    DrDbDatabase* db = hostext::drawingOrWorking(nullptr);
    if (!db)
        return Drft::eInvalidInput;
    DrDbIdMapping mapping;
    if (const Drft::ErrorStatus status = db->deepCloneObjects(ids, owner, mapping)) {
        Vexi::rxErrorMsg(status);
        return status;
    }
    // The clones exist by now; the walk below serves only to move or report them.
    if (!transform && !report)
        return Drft::eOk;
    DrDbIdMappingIter pairs(mapping);
    for (pairs.start(); !pairs.done(); pairs.next()) {
        DrDbIdPair pair;
        // Stops the walk with an error, but the clones made so far stay in the drawing, and those
        // already visited stay moved.
        if (!pairs.getMap(pair))
            return Drft::eInvalidInput;
        // The mapping can also hold pairs for objects that were not cloned, and those must be
        // neither moved nor reported.
        if (!pair.isCloned())
            continue;
        DrDbEntity* clone = nullptr;
        // A clone that cannot be opened is reported and passed over; it stays in the drawing at
        // the place of its source.
        if (const Drft::ErrorStatus status = drdbOpenDrDbEntity(clone, pair.value(), DrDb::kForWrite)) {
            Vexi::rxErrorMsg(status);
            continue;
        }
        // What a primary clone owns (vertices, attributes) moves with it.
        if (transform && pair.isPrimary()) {
            if (report)
                drutPrintf("\nCloned And Transformed: %s", Vexi::objToClassStr(clone));
            clone->transformBy(*transform);
        } else if (report) {
            drutPrintf("\nCloned: %s", Vexi::objToClassStr(clone));
        }
        clone->close();
    }
    return Drft::eOk;
}

// Wraps a single id so that the one-object overloads share cloneInto with the array ones.
DrArray<DrDbObjectId> oneId(const DrDbObjectId& id)
{
    DrArray<DrDbObjectId> ids;
    ids.append(id);
    return ids;
}

}  // namespace

// ---- Opening and naming ----------------------------------------------------------------

DrDbEntity* Vexi::openDrDbEntity(const DrDbObjectId& id, DrDb::OpenMode mode)
{
    DrDbEntity* entity = nullptr;
    if (const Drft::ErrorStatus status = drdbOpenDrDbEntity(entity, id, mode)) {
        rxErrorMsg(status);
        return nullptr;
    }
    return entity;
}

// Only the conversion of the entity name is reported here; the overload for ids reports its own
// failure, so one failure prints one message.
DrDbEntity* Vexi::openDrDbEntity(std::int32_t* ename, DrDb::OpenMode mode)
{
    DrDbObjectId id;
    if (const Drft::ErrorStatus status = drdbGetObjectId(id, ename)) {
        rxErrorMsg(status);
        return nullptr;
    }
    return openDrDbEntity(id, mode);
}

DrDbObject* Vexi::openDrDbObject(const DrDbObjectId& id, DrDb::OpenMode mode)
{
    DrDbObject* object = nullptr;
    if (const Drft::ErrorStatus status = drdbOpenDrDbObject(object, id, mode)) {
        rxErrorMsg(status);
        return nullptr;
    }
    return object;
}

// Prints nothing and leaves the reporting to the caller. object is null on the early returns, and
// a null id is told apart by eNullObjectId before the transaction manager is asked for.
int Vexi::openInTrans(DrDbObject*& object, const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased)
{
    object = nullptr;
    if (id.isNull())
        return Drft::eNullObjectId;
    DrDbTransactionManager* transactions = s_pServices ? s_pServices->transactionManager() : nullptr;
    if (!transactions)
        return Drft::eInvalidInput;
    return transactions->getObject(object, id, mode, openErased);
}

int Vexi::objIdToEname(const DrDbObjectId& id, std::int32_t (&ename)[2])
{
    const Drft::ErrorStatus status = drdbGetAdsName(ename, id);
    // Prints nothing for eOk, so the status needs no test here.
    rxErrorMsg(status);
    return status;
}

int Vexi::enameToObjId(std::int32_t* ename, DrDbObjectId& id)
{
    const Drft::ErrorStatus status = drdbGetObjectId(id, ename);
    rxErrorMsg(status);
    return status;
}

// Looks in the working drawing alone. Whatever the host's status, a failed look-up answers
// eInvalidInput; the real status is seen only in the text printed when report is nonzero.
int Vexi::handleStrToObjId(const char* handle, DrDbObjectId& id, int report)
{
    DrDbDatabase* db = hostext::drawingOrWorking(nullptr);
    if (!db)
        return Drft::eInvalidInput;
    const Drft::ErrorStatus status = db->getDrDbObjectId(id, false, DrDbHandle(handle));
    if (status == Drft::eOk)
        return Drft::eOk;
    if (report) {
        rxErrorMsg(status);
        hostext::printModuleText(kNoSuchHandle);
    }
    return Drft::eInvalidInput;
}

// The returned pointer is into text, so it is good only while the caller keeps that string alive
// and unchanged. An object that cannot be opened gives an empty string, with no message.
const char* Vexi::objIdToHandleStr(const DrDbObjectId& id, VexiRmCString& text)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, id, DrDb::kForRead) != Drft::eOk) {
        text.Empty();
        return text;
    }
    objToHandleStr(object, text);
    object->close();
    return text;
}

// false also stands for no drawing and for a block that could not be opened, so it does not prove
// that the current space is an ordinary block.
bool Vexi::isCurrentSpaceALayout(DrDbDatabase* db)
{
    db = hostext::drawingOrWorking(db);
    DrDbObject* block = nullptr;
    if (!db || drdbOpenDrDbObject(block, db->currentSpaceId(), DrDbBlockTableRecord::desc(), DrDb::kForRead))
        return false;
    const bool layout = static_cast<DrDbBlockTableRecord*>(block)->isLayout();
    block->close();
    return layout;
}

// ---- Class checks and references -------------------------------------------------------

int Vexi::isClassType(const DrDbObjectId& id, const DrRxClass* cls)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, id, DrDb::kForNotify, true) != Drft::eOk)
        return 0;
    const DrRxClass* own = object->isA();
    // An object without a class description cannot be checked and is let through as a match.
    const int kind = !own || own->isDerivedFrom(cls);
    object->close();
    return kind;
}

int Vexi::isClassType(const DrDbObjectId&, const DrArray<void*>&) { return 1; }

int Vexi::verifyClassType(const DrDbObject* object, DrRxClass* cls)
{
    if (!object)
        return Drft::eInvalidInput;
    // A proxy stands in for an object whose own class is not loaded, so its kind cannot be tested;
    // it passes for every cls.
    if (object->isProxy())
        return Drft::eOk;
    return object->isKindOf(cls) ? Drft::eOk : Drft::eWrongObjectType;
}

// Checks in order that the reference is set, can be opened, lies in the owner's drawing and is of
// the class; the first failure is the answer. A null cls skips the class check. Nothing is
// printed.
int Vexi::verifySymbolReference(const DrDbObject* owner, const DrDbObjectId& ref, DrRxClass* cls, int allowNull,
                                int allowErased)
{
    if (!owner)
        return Drft::eInvalidInput;
    if (ref.isNull())
        return allowNull ? Drft::eOk : Drft::eNullObjectId;
    DrDbObject* object = nullptr;
    // An erased object fails to open, so when allowErased lets it pass, neither its drawing nor
    // its class has been checked.
    if (const Drft::ErrorStatus status = drdbOpenDrDbObject(object, ref, DrDb::kForRead))
        return status == Drft::eWasErased && allowErased ? Drft::eOk : status;
    const Closing closing{object};
    if (object->database() != owner->database())
        return Drft::eWrongDatabase;
    return cls ? verifyClassType(object, cls) : Drft::eOk;
}

// Adds one rule to those of verifySymbolReference: owner and referenced entity must lie in the
// same block. An entity in another block of the same drawing gives eWrongBlock.
int Vexi::verifyEntityReference(const DrDbEntity* owner, const DrDbObjectId& ref, DrRxClass* cls, int allowNull,
                                int allowErased)
{
    if (!owner)
        return Drft::eInvalidInput;
    if (ref.isNull())
        return allowNull ? Drft::eOk : Drft::eNullObjectId;
    DrDbEntity* entity = nullptr;
    if (const Drft::ErrorStatus status = drdbOpenDrDbEntity(entity, ref, DrDb::kForRead))
        return status == Drft::eWasErased && allowErased ? Drft::eOk : status;
    const Closing closing{entity};
    // The drawings are compared before the blocks, so a reference into another drawing gives
    // eWrongDatabase and not eWrongBlock.
    if (entity->database() != owner->database())
        return Drft::eWrongDatabase;
    if (entity->blockId() != owner->blockId())
        return Drft::eWrongBlock;
    return cls ? verifyClassType(entity, cls) : Drft::eOk;
}

// Answers 1 for a usable reference and 0 otherwise. Erased and vanished objects are judged by
// allowErased without a message; other failures to open are printed and count as not valid.
int Vexi::isValidStandardReference(const DrDbEntity* entity, const DrDbObjectId& ref, int allowErased)
{
    if (!entity)
        return 0;
    DrDbObject* object = nullptr;
    if (const Drft::ErrorStatus status = drdbOpenDrDbObject(object, ref, DrDb::kForRead)) {
        if (status == Drft::eWasErased || status == Drft::eObjectGone)
            return allowErased ? 1 : 0;
        rxErrorMsg(status);
        return 0;
    }
    const Closing closing{object};
    if (object->database() != entity->database())
        return 0;
    // Only entities lie in a block, so the block is compared for them alone; for another object,
    // such as a layer record, the same drawing is enough.
    if (const auto* other = dynamic_cast<const DrDbEntity*>(object))
        return other->blockId() == entity->blockId() ? 1 : 0;
    return 1;
}

// Nulls and repeats do not count. With no class left the answer is null; with one it is that class
// itself; classes that share nothing below the root give the root.
DrRxClass* Vexi::commonClass(const DrArray<DrRxClass*>& classes)
{
    DrRxClass* const root = DrRxObject::desc();
    std::vector<DrRxClass*> distinct;
    std::unordered_map<const DrRxClass*, int> met;
    for (DrRxClass* cls : classes)
        if (cls && met.emplace(cls, 0).second)
            distinct.push_back(cls);
    if (distinct.empty())
        return nullptr;
    // Each distinct class counts once on itself and on every parent below the root: the
    // first class on the first one's way up that all of them counted on is the answer.
    for (DrRxClass* cls : distinct)
        for (DrRxClass* up = cls; up && up != root; up = up->myParent())
            ++met[up];
    const int all = int(distinct.size());
    // One class's way up is enough, because a shared parent lies on the way up of every class;
    // going from the bottom finds the most derived one first.
    for (DrRxClass* up = distinct.front(); up && up != root; up = up->myParent())
        if (met[up] == all)
            return up;
    return root;
}

DrRxClass* Vexi::commonClass(const DrArray<DrDbObject*>& objects)
{
    DrArray<DrRxClass*> classes;
    for (DrDbObject* object : objects)
        if (object)
            classes.append(object->isA());
    return commonClass(classes);
}

DrRxClass* Vexi::commonClass(const DrArray<DrDbObjectId>& ids)
{
    DrArray<DrRxClass*> classes;
    // An object that cannot be opened is reported by openDrDbObject and left out, so the answer
    // covers only those that opened.
    for (const DrDbObjectId& id : ids)
        if (DrDbObject* object = openDrDbObject(id, DrDb::kForRead)) {
            classes.append(object->isA());
            object->close();
        }
    return commonClass(classes);
}

// ---- Clones ----------------------------------------------------------------------------

int Vexi::cloneObjects(const DrArray<DrDbObjectId>& ids, const DrDbObjectId& owner, int report)
{
    return cloneInto(ids, owner, nullptr, report);
}

int Vexi::cloneObjects(const DrDbObjectId& id, const DrDbObjectId& owner, int report)
{
    return cloneInto(oneId(id), owner, nullptr, report);
}

int Vexi::cloneAndXformObjects(const DrArray<DrDbObjectId>& ids, const DrDbObjectId& owner,
                               const DrGeMatrix3d& transform, int report)
{
    // The address is never null, so the clones are walked and moved even when report is 0.
    return cloneInto(ids, owner, &transform, report);
}

int Vexi::cloneAndXformObjects(const DrDbObjectId& id, const DrDbObjectId& owner, const DrGeMatrix3d& transform,
                               int report)
{
    return cloneInto(oneId(id), owner, &transform, report);
}
