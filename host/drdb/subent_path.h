#pragma once
// Names of the parts of an entity (its edges, vertices and faces): the path of object ids
// from the outermost block reference down to the entity, and the part's kind and number.
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"

namespace DrDb {
enum SubentType : int { kNullSubentType = 0, kFaceSubentType = 1, kEdgeSubentType = 2, kVertexSubentType = 3 };
}  // namespace DrDb

class DrDbSubentId {
public:
    DrDbSubentId() = default;
    DrDbSubentId(DrDb::SubentType type, long index) : type_(type), index_(index) {}
    DrDb::SubentType type() const { return type_; }
    void setType(DrDb::SubentType type) { type_ = type; }
    long index() const { return index_; }
    void setIndex(long index) { index_ = index; }
    friend bool operator==(const DrDbSubentId&, const DrDbSubentId&) = default;

private:
    DrDb::SubentType type_ = DrDb::kNullSubentType;
    long index_ = 0;
};

class DrDbFullSubentPath {
public:
    DrDbFullSubentPath() = default;
    DrDbFullSubentPath(DrDbObjectId entity, DrDb::SubentType type, long index) : subent_(type, index)
    {
        ids_.append(entity);
    }
    DrDbFullSubentPath(const DrArray<DrDbObjectId>& ids, const DrDbSubentId& subent) : ids_(ids), subent_(subent) {}

    DrArray<DrDbObjectId>& objectIds() { return ids_; }
    const DrArray<DrDbObjectId>& objectIds() const { return ids_; }
    DrDbSubentId& subentId() { return subent_; }
    const DrDbSubentId& subentId() const { return subent_; }

private:
    DrArray<DrDbObjectId> ids_;
    DrDbSubentId subent_;
};
