#pragma once
// Id mappings: what a deep clone made of what. A pair maps the id of a source object (the
// key) to the id that stands for it in the destination (the value), with whether the value
// was cloned in this operation, whether the key was one of the objects asked for (primary)
// and whether the value's owner has been translated yet.
//
// Named here: DrDb::DeepCloneType and its values, DrDbIdMapping's setters (setDestDb,
// setDeepCloneContext) and del, and Drft::eAlreadyMapped (10).
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "host/base/error_status.h"
#include "host/base/export.h"
#include "host/drdb/object_id.h"

class DrDbDatabase;

namespace DrDb {
// Why objects are cloned: the numbers the host gives its flows (copies within a drawing 1,
// exploding 2, binding an external reference 3, objects into another drawing 8, inserting
// a drawing or an external reference 9, writing objects out 11).
enum DeepCloneType : int {
    kDcCopy = 1,
    kDcExplode = 2,
    kDcXrefBind = 3,
    kDcObjects = 8,
    kDcInsert = 9,
    kDcWblkObjects = 11,
};
}  // namespace DrDb

class DRDB_API DrDbIdPair {
public:
    DrDbIdPair() = default;
    DrDbIdPair(DrDbObjectId key, DrDbObjectId value, bool isCloned, bool isPrimary = false, bool isOwnerXlated = true)
        : key_(key), value_(value), cloned_(isCloned), primary_(isPrimary), ownerXlated_(isOwnerXlated)
    {
    }
    DrDbObjectId key() const { return key_; }
    DrDbObjectId value() const { return value_; }
    bool isCloned() const { return cloned_; }
    bool isPrimary() const { return primary_; }
    bool isOwnerXlated() const { return ownerXlated_; }
    void setKey(DrDbObjectId key) { key_ = key; }
    void setValue(DrDbObjectId value) { value_ = value; }
    void setIsCloned(bool cloned) { cloned_ = cloned; }
    void setIsPrimary(bool primary) { primary_ = primary; }
    void setIsOwnerXlated(bool translated) { ownerXlated_ = translated; }

private:
    DrDbObjectId key_, value_;
    bool cloned_ = false, primary_ = false, ownerXlated_ = true;
};

class DRDB_API DrDbIdMapping {
public:
    DrDbIdMapping();
    virtual ~DrDbIdMapping();
    DrDbIdMapping(const DrDbIdMapping&) = delete;
    DrDbIdMapping& operator=(const DrDbIdMapping&) = delete;

    // Adds the pair; 10 (nothing changed) when a pair of that key is there, 16 for a null key.
    virtual Drft::ErrorStatus assign(const DrDbIdPair& pair);
    // Fills the pair of the given pair's key; false when the mapping has none.
    virtual bool compute(DrDbIdPair& pair) const;
    // Replaces the pair of that key, in its place; false when the mapping has none.
    virtual bool change(const DrDbIdPair& pair);
    // Takes the pair of the key out; false when the mapping has none.
    virtual bool del(DrDbObjectId key);

    // The drawing the clones go to; 124 (null) before one is set.
    Drft::ErrorStatus destDb(DrDbDatabase*& db) const;
    void setDestDb(DrDbDatabase* db) { dest_ = db; }
    // The drawing the keys come from; 124 (null) before one is set.
    Drft::ErrorStatus origDb(DrDbDatabase*& db) const;
    void setOrigDb(DrDbDatabase* db) { orig_ = db; }
    DrDb::DeepCloneType deepCloneContext() const { return context_; }
    void setDeepCloneContext(DrDb::DeepCloneType context) { context_ = context; }
    int numPairs() const { return int(index_.size()); }

private:
    friend class DrDbIdMappingIter;
    std::vector<DrDbIdPair> pairs_;  // in the order assigned; taken out ones are left as holes
    std::vector<bool> live_;
    std::unordered_map<std::uint32_t, std::size_t> index_;  // by the key's serial
    DrDbDatabase* dest_ = nullptr;
    DrDbDatabase* orig_ = nullptr;
    DrDb::DeepCloneType context_ = DrDb::kDcCopy;
};

// Walks a mapping's pairs in the order they were assigned; pairs assigned during the walk
// are met too, pairs taken out are passed over.
class DRDB_API DrDbIdMappingIter {
public:
    explicit DrDbIdMappingIter(const DrDbIdMapping& mapping);
    virtual ~DrDbIdMappingIter();
    virtual void start();
    virtual bool done();
    virtual void next();
    // The current pair; false when done.
    virtual bool getMap(DrDbIdPair& pair);

private:
    void skipHoles();
    const DrDbIdMapping& mapping_;
    std::size_t at_ = 0;
};
