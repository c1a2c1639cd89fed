#pragma once
// Walks the objects an entity owns (a polyline's vertices, a mesh's vertices and faces, a
// block reference's attributes) by id, in the order they were appended. Named here:
// start and seek beside done, objectId and step; DrDbSubObjectOwner.
#include <memory>
#include <vector>

#include "host/drdb/object.h"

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

private:
    std::vector<DrDbObjectId> ids_;
    std::vector<std::unique_ptr<DrDbObject>> pending_;
};
