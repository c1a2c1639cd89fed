#pragma once
// Walks the objects an entity owns (a polyline's vertices, a mesh's vertices and faces, a
// block reference's attributes) by id, in the order they were appended. Named here:
// start and seek beside done, objectId and step; DrDbSubObjectOwner.
#include <memory>
#include <vector>

#include "host/drdb/object.h"

class DrDbDwgFiler;
class DrDbDxfFiler;

class DRDB_API DrDbObjectIterator {
public:
    explicit DrDbObjectIterator(std::vector<DrDbObjectId> ids);
    // To the first object (or the last), erased ones passed over.
    void start(bool atEnd = false);
    bool done() const;
    // To the next object (the previous one backwards); erased ones are passed over unless
    // skipErased is false.
    void step(bool backwards = false, bool skipErased = true);
    // The current object's id; null when done.
    DrDbObjectId objectId() const;
    // To the object of the id; false (and done) when it is not among them.
    bool seek(DrDbObjectId id);

private:
    std::vector<DrDbObjectId> ids_;
    long at_ = 0;
};

// An object that owns sub-objects: they join the owner's drawing with it, owned by it.
class DRDB_API DrDbSubObjectOwner {
public:
    DrDbSubObjectOwner();
    virtual ~DrDbSubObjectOwner();
    DrDbSubObjectOwner(const DrDbSubObjectOwner&) = delete;
    DrDbSubObjectOwner& operator=(const DrDbSubObjectOwner&) = delete;
    // Called when the owner has joined a drawing: the sub-objects kept until then join it
    // too and are closed. The first failure is answered; what failed stays kept.
    Drft::ErrorStatus joinPending(DrDbObject* owner);
    // Copies of the other owner's sub-objects, kept as this owner's until it joins a
    // drawing; 15 (nothing kept) when one cannot be copied.
    Drft::ErrorStatus copySubObjectsFrom(const DrDbSubObjectOwner& other);
    // The ids of the sub-objects that joined, in order.
    const std::vector<DrDbObjectId>& ownedIds() const { return ids_; }
    // The sub-objects' ids as hard owners: a count, then the ids. Copy filers carry none, so
    // a copy gets sub-objects of its own; reading replaces the ids.
    Drft::ErrorStatus dwgOutSubObjects(DrDbDwgFiler* filer) const;
    Drft::ErrorStatus dwgInSubObjects(DrDbDwgFiler* filer);
    // In the exchange text: group 90 with the count, then a group 360 per id.
    Drft::ErrorStatus dxfOutSubObjects(DrDbDxfFiler* filer) const;
    Drft::ErrorStatus dxfInSubObjects(DrDbDxfFiler* filer);

protected:
    // Appends a sub-object of no drawing: into the owner's drawing at once when the owner
    // is in one (the sub-object then stays open for write), else kept until the owner joins.
    // 3 for an object already in a drawing.
    Drft::ErrorStatus appendSubObject(DrDbObject* owner, DrDbObjectId& id, DrDbObject* sub);
    // The ids of the sub-objects that joined, in order.
    const std::vector<DrDbObjectId>& subObjectIds() const { return ids_; }
    // The sub-objects kept while the owner has no drawing, in order.
    std::vector<const DrDbObject*> pendingSubObjects() const;
    // Calls the function with every sub-object, opened for read (joined ones) or as kept;
    // one that cannot be opened is passed over. Nothing stays open.
    void forEachSubObject(const std::function<void(const DrDbObject*)>& fn) const;
    // The same with each sub-object open for write; the first status other than 0 (of an
    // open or of the function) ends the walk and is answered.
    Drft::ErrorStatus forEachSubObjectForWrite(const std::function<Drft::ErrorStatus(DrDbObject*)>& fn);

private:
    std::vector<DrDbObjectId> ids_;
    std::vector<std::unique_ptr<DrDbObject>> pending_;
};
