#pragma once
// What the drawing database's parts share inside the library: the table of ids, the
// injected faults and the event log.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/drdb/object.h"

class DrDbIdMapping;

// What the host's own code does with objects beside their interface.
struct DrDbObjectAccess {
    static const DrDbOpenModes& opens(const DrDbObject* object);
    // clone() with why the copy was not made: 90 for a class that makes no drawing object,
    // or what the copy filer answered.
    static Drft::ErrorStatus clone(const DrDbObject* object, DrDbObject*& copy);
};

namespace drdb {

// What an id names. An id outlives its object: its entry tells the drawing and whether the
// object was erased for as long as the drawing is open; once the drawing went, only that
// the object is gone.
struct IdEntry {
    DrDbDatabase* db = nullptr;
    DrDbObject* object = nullptr;
    std::uint64_t handle = 0;
    bool erased = false;
    bool gone = false;      // deleted, or its drawing closed
    bool released = false;  // its drawing went: the entry is kept no longer
};

// The entry of an id handed out (one telling only "gone" once its drawing went), or null.
IdEntry* idEntry(DrDbObjectId id);
// How often an id in use came to hold another live object (a swap): what keeps objects
// found through their ids compares it to know it is stale. An object that goes, or comes
// back from paging, is met as such by whoever looks.
std::uint64_t idsRebound();
void idRebound();
// A new id of the drawing; the null id once every serial was handed out.
DrDbObjectId newId(DrDbDatabase* db, DrDbObject* object, std::uint64_t handle);
// The drawing of the id goes: its entry need not be kept (each id of the drawing once).
void releaseId(DrDbObjectId id);
// Whether a live object of a drawing, or a part a finder names, has its type in the module
// mapped at the base.
bool objectsRunModule(const void* moduleBase);

// Consumes one injected fault of the kind: its status, or eOk when none is due.
enum class FaultSite {
    openById, openByClass, addObject, dictionarySetAt, upgradeOpen, filerItem, fileOpen, fileSave,
    count
};
Drft::ErrorStatus takeFault(FaultSite site);

void logEvent(const char* event, DrDbObjectId id);

// The group codes an exchange reader keeps one value of: a code given again is an item more
// than the object holds, and the text is damaged.
class CodesOnce {
public:
    bool first(short code)
    {
        if (std::find(seen_.begin(), seen_.end(), code) != seen_.end())
            return false;
        seen_.push_back(code);
        return true;
    }

private:
    std::vector<short> seen_;
};

// A reference an object keeps (a layer, a linetype, a block) must name a live object of
// the class in the given drawing (any drawing when it is null): 16, 35, or the open's
// status otherwise.
Drft::ErrorStatus checkReference(const DrDbDatabase* db, DrDbObjectId id, const DrRxClass* cls);
void violation(const char* what);

// Undo and paging (undo_paging.cpp). A write open with undo asked for, an append and an
// erase are recorded while an undo group of the object's drawing is open, except while
// the host files an object in (a page-in, a drawing read, an undo). found: the object as
// it is, filed out already, or null.
void recordModification(const DrDbObject* object, const std::vector<std::uint8_t>* found = nullptr);
// Whether an object is being filed in under the host's quiet open (drawing_store.cpp).
bool filingIn();
void recordAppend(const DrDbObject* object);
void recordErase(const DrDbObject* object, bool wasErased);
// Brings a paged-out object back; false when the id names none.
bool pageInIfPaged(DrDbObjectId id);
// The id of the object paged out of the drawing's slot (objects keep their order).
DrDbObjectId pagedIdAt(const DrDbDatabase* db, size_t slot);
// Before a drawing goes: its paged objects come back (so they free what they hold), its
// undo records go.
void forgetDrawing(DrDbDatabase* db);
// The drawings a host drawing's external references read, let go with it.
void forgetXrefs(const DrDbDatabase* host);
// The file an xref path of a drawing names: a relative path is taken from the drawing's
// names folder (drdbNamesFolder; the process's working folder for a drawing not read from a
// file).
std::string xrefFile(const std::string& path, const DrDbDatabase* db);
// A record bound into its drawing refers to nothing any more.
void forgetXrefRecord(DrDbObjectId record);
// The xref block records the mapping cloned into the host (those of a drawing bound) refer
// from the host to the drawings they referred to where they came from (read already, or
// unresolved as they were there).
void adoptClonedXrefs(DrDbDatabase* host, const DrDbIdMapping& mapping);
// How reading the drawing of an xref block record went: 0, the read's failure (72 for a
// file missing, 90 for a damaged one), 22 for a record never resolved.
Drft::ErrorStatus xrefStatus(DrDbObjectId record);

}  // namespace drdb
