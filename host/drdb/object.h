#pragma once
// Drawing objects: opened by id for read, write or notification and closed again, filed
// through the filers, watched by reactors.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/base/dr_array.h"
#include "host/base/resbuf.h"
#include "host/drdb/object_id.h"
#include "host/drdb/gi_drawable.h"
#include "host/drdb/rx_object.h"

class DrDbDwgFiler;
class DrDbDxfFiler;
class DrDbObject;
class DrDbIdMapping;
class DrGeMatrix3d;
namespace drdb {
struct StoreAccess;
}

namespace DrDb {
enum OpenMode : int { kForRead = 0, kForWrite = 1, kForNotify = 2 };
}  // namespace DrDb

// The modes of an object's opens in force, the latest last. An object is open a few times at
// once at the most, as good as always: those modes are kept in place, two bits each, and
// only opens nested deeper than that take the heap.
class DRDB_API DrDbOpenModes {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    DrDb::OpenMode back() const { return at(size_ - 1); }
    void setBack(DrDb::OpenMode mode);
    void push_back(DrDb::OpenMode mode);
    void pop_back();
    std::size_t count(DrDb::OpenMode mode) const;
    bool contains(DrDb::OpenMode mode) const { return count(mode) != 0; }

private:
    static constexpr std::size_t kInPlace = 32;
    DrDb::OpenMode at(std::size_t i) const;

    std::uint64_t inPlace_ = 0;
    std::uint32_t size_ = 0;
    std::unique_ptr<std::vector<DrDb::OpenMode>> deeper_;
};

// Told of what happens to the objects it is added to. The transient kind is added by
// pointer; a drawing object can also listen persistently (addPersistentReactor), through
// the same notifications, which DrDbObject declares too.
class DRDB_API DrDbObjectReactor : public DrRxObject {
public:
    DRRX_DECLARE_MEMBERS(DrDbObjectReactor);
    virtual void cancelled(const DrDbObject* object);
    virtual void copied(const DrDbObject* object, const DrDbObject* copy);
    virtual void erased(const DrDbObject* object, bool erasing = true);
    virtual void goodbye(const DrDbObject* object);
    virtual void openedForModify(const DrDbObject* object);
    virtual void modified(const DrDbObject* object);
    virtual void subObjModified(const DrDbObject* object, const DrDbObject* subObject);
    virtual void modifyUndone(const DrDbObject* object);
    virtual void modifiedXData(const DrDbObject* object);
    virtual void unappended(const DrDbObject* object);
    virtual void reappended(const DrDbObject* object);
    virtual void objectClosed(DrDbObjectId id);
};

// A reactor entry of reactors(): a transient reactor's address, or a persistent reactor's
// id as its serial shifted left with bit 0 set.
DRDB_API bool drdbIsPersistentReactor(const void* entry);
DRDB_API DrDbObjectId drdbPersistentReactorObjectId(const void* entry);

// Opens an object by id. 16 for the null id, 80 for an erased object without openErased,
// 81 when the object is gone (deleted, or its drawing closed), 82 when it is open for
// write, 84 for a write while others read it. The caller closes what opened.
DRDB_API Drft::ErrorStatus drdbOpenDrDbObject(DrDbObject*& object, DrDbObjectId id,
                                              DrDb::OpenMode mode, bool openErased = false);

class DRDB_API DrDbObject : public DrGiDrawable {
public:
    DrDbObject();
    ~DrDbObject() override;
    DRRX_DECLARE_MEMBERS(DrDbObject);
    DrDbObject(const DrDbObject&) = delete;
    DrDbObject& operator=(const DrDbObject&) = delete;

    // A copy under no id, filed through a copy filer (type 1); the caller owns it. Null
    // when the copy cannot be made or read.
    DrRxObject* clone() const override;
    // Clones the object under the owner (a block takes an entity, a table a record, anything
    // else just owns it: a dictionary does not list the clone until the caller stores it
    // under a key, with setAt; a dictionary's own entries are stored under their keys in
    // its clone) and records the pair
    // (this id, the clone's id, cloned, primary as given) in the mapping; the objects it
    // owns (vertices, attributes, faces) clone along with pairs of their own. An object the
    // mapping already holds gives no clone and 0. The clone is handed back open for write.
    //
    // Named here: the argument form (owner, clone out, mapping, primary).
    virtual Drft::ErrorStatus deepClone(DrDbObject* owner, DrDbObject*& clone, DrDbIdMapping& mapping,
                                        bool isPrimary = true) const;
    // Takes over the data of an object of the same class through a copy filer; on a
    // failure the object keeps what it had and the filer's status is answered.
    Drft::ErrorStatus copyFrom(const DrRxObject* other) override;

    DrDbObjectId objectId() const { return id_; }
    DrDbObjectId ownerId() const { return owner_; }
    Drft::ErrorStatus setOwnerId(DrDbObjectId owner);
    DrDbDatabase* database() const;
    DrDbHandle getDrDbHandle() const { return id_.handle(); }
    bool isErased() const;
    bool isDatabaseResident() const { return !id_.isNull(); }
    bool isNewObject() const { return id_.isNull(); }

    // Open state. Opens nest; a close ends the latest one.
    bool isReadEnabled() const;
    bool isWriteEnabled() const;
    bool isNotifyEnabled() const;
    // The mode of the latest open still in force; kForWrite for an object of no drawing.
    DrDb::OpenMode openMode() const;
    // 83 when the latest open is for write already, 84 when others read beside it.
    Drft::ErrorStatus upgradeOpen();
    Drft::ErrorStatus downgradeOpen();
    // Ends the latest open. A write open that changed the object tells its reactors
    // (modified), every close tells objectClosed.
    Drft::ErrorStatus close();
    // Ends a write open and puts the object back as it was when it was opened.
    Drft::ErrorStatus cancel();

    // A reach past the open mode goes to the violation handler.
    void assertReadEnabled() const;
    void assertWriteEnabled(bool autoUndo = true, bool recordModified = true);
    void assertNotifyEnabled() const;
    bool isModified() const { return modified_; }
    bool isModifiedGraphics() const { return modifiedGraphics_; }

    Drft::ErrorStatus erase(bool erasing = true);
    // Trades ids with another object of the same drawing: each takes the other's id, handle
    // and owner, so every reference by id now names the other object. With the flags the
    // extended data and the extension dictionary stay with their ids as well. This object
    // must be open for write; the other is opened for write here and must not be open.
    Drft::ErrorStatus swapIdWith(DrDbObjectId otherId, bool swapXdata = false, bool swapExtensionDictionary = false);

    // Reactors.
    void addReactor(DrDbObjectReactor* reactor) const;
    void removeReactor(DrDbObjectReactor* reactor) const;
    void addPersistentReactor(DrDbObjectId reactorId);
    Drft::ErrorStatus removePersistentReactor(DrDbObjectId reactorId);
    const DrArray<void*>* reactors() const { return &reactorList(); }

    // Extended data: chains of (1001 application name, values) kept per application.
    // xData gives a copy (released with drutRelRb) of one application's data, or all.
    resbuf* xData(const char* appName = nullptr) const;
    Drft::ErrorStatus setXData(const resbuf* chain);
    // Moves the extended data's world values with the object: positions (1011) by the
    // matrix, displacements (1012) by its linear part, directions (1013) turned and kept of
    // unit length, distances (1041) and scale factors (1042) by its scale. 3 for a singular
    // matrix, with nothing changed.
    //
    // Named here: the argument form (matrix).
    Drft::ErrorStatus xDataTransformBy(const DrGeMatrix3d& matrix);
    DrDbObjectId extensionDictionary() const { return extensionDictionary_; }
    // 254 when there is one. The dictionary of an object held by a transaction is held by
    // it too (open for write until the transaction ends: get it through getObject).
    Drft::ErrorStatus createExtensionDictionary();
    bool isTransactionResident() const { return transactionResident_; }
    virtual bool isProxy() const;

    // Filing; the object's own data comes after the common data written here.
    virtual Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer);
    virtual Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const;
    virtual Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer);
    virtual Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const;

    // Called by erase before anything changes; a status other than 0 vetoes.
    virtual Drft::ErrorStatus subErase(bool erasing);
    // Called at every close, before the reactors hear of it.
    virtual Drft::ErrorStatus subClose();
    // Does the swap of swapIdWith; classes that keep ids of their own follow them here.
    virtual Drft::ErrorStatus subSwapIdWith(DrDbObjectId otherId, bool swapXdata, bool swapExtensionDictionary);
    virtual Drft::ErrorStatus subOpen(DrDb::OpenMode mode);

    // Notifications this object hears as a persistent reactor of another.
    virtual void cancelled(const DrDbObject* object);
    virtual void copied(const DrDbObject* object, const DrDbObject* copy);
    virtual void erased(const DrDbObject* object, bool erasing = true);
    virtual void goodbye(const DrDbObject* object);
    virtual void openedForModify(const DrDbObject* object);
    virtual void modified(const DrDbObject* object);
    virtual void subObjModified(const DrDbObject* object, const DrDbObject* subObject);
    virtual void modifyUndone(const DrDbObject* object);
    virtual void modifiedXData(const DrDbObject* object);
    virtual void unappended(const DrDbObject* object);
    virtual void reappended(const DrDbObject* object);
    virtual void objectClosed(DrDbObjectId id);

protected:
    // Entities mark their graphics changed; the close tells entity reactors.
    void setModifiedGraphics() { modifiedGraphics_ = true; }
    // Delivers a notification to every reactor over a snapshot of the list: a transient
    // one directly, a persistent one opened for notification around the call (one that
    // cannot be opened is passed over). The event log records it once.
    void forEachReactor(const char* event, const std::function<void(DrDbObjectReactor*)>& transient,
                        const std::function<void(DrDbObject*)>& persistent) const;
    // At the close of a write open that changed the graphics; entities tell their reactors.
    virtual void notifyGraphicsModified() const;

private:
    friend class DrDbDatabase;
    friend class DrDbTransactionManager;
    friend struct DrDbObjectAccess;
    friend struct drdb::StoreAccess;
    friend Drft::ErrorStatus drdbOpenDrDbObject(DrDbObject*&, DrDbObjectId, DrDb::OpenMode, bool);

    DrDbObjectId id_;
    DrDbObjectId owner_;
    DrDbObjectId extensionDictionary_;
    DrDbOpenModes opens_;
    bool modified_ = false;
    bool modifiedGraphics_ = false;
    bool toldOpenedForModify_ = false;
    bool snapshotDue_ = false;   // the write open keeps what it found at its first change
    bool appendedOpen_ = false;  // the open that added the object: appended, not modified
    bool transactionResident_ = false;
    // What few objects have: reactors, extended data, what a write open found. Made when
    // first needed, so that an object without them takes a pointer for all three: a
    // drawing may hold millions of objects.
    struct Extras {
        DrArray<void*> reactors;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> xdata;  // per application
        std::unique_ptr<std::vector<std::uint8_t>> snapshot;  // as the write open found it
    };
    mutable std::unique_ptr<Extras> extras_;
    Extras& extras() const;
    const DrArray<void*>& reactorList() const;
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& xdataList() const;

    void beginWriteOpen();
    void endWriteOpen(bool cancelling);
};

// The typed open: as above, and 34 (nothing left open) when the object is not of the class.
DRDB_API Drft::ErrorStatus drdbOpenDrDbObject(DrDbObject*& object, DrDbObjectId id,
                                              const DrRxClass* cls, DrDb::OpenMode mode,
                                              bool openErased = false);

// What to do when an object is used beyond its open mode: tests replace it; the host's
// ends the process.
using DrDbViolationHandler = void (*)(const char* what);
DRDB_API DrDbViolationHandler drdbSetViolationHandler(DrDbViolationHandler handler);

// Raw memory of drawing objects.
struct DRDB_API DrHeapOperators {
    static void* allocRawMem(std::size_t size);
    static void freeRawMem(void* memory);
};
