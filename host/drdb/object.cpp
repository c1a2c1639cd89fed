/*
 * Keeps the identity and open state of drawing objects and carries their common data. An id is a
 * serial that leads through a process-wide table to an entry with the object, its drawing and its
 * flags. Opening by id checks that entry, records a mode on the object and hands out the pointer;
 * close, cancel or downgradeOpen ends a write open and tells the reactors. Code that changes an
 * object calls assertWriteEnabled first, because the state for cancel and undo is filed there.
 * Cloning, copying and cancel move data through dwgOutFields and dwgInFields, which must therefore
 * agree item for item.
 */
#include "host/drdb/object.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <typeinfo>
#include <vector>

#include "host/base/list_snapshot.h"
#include "host/drdb/database.h"
#include "host/drdb/database_p.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/dynamic_linker.h"
#include "host/drdb/filer.h"
#include "host/drdb/hooks.h"
#include "host/drdb/output.h"
#include "host/drdb/resbuf_codec_p.h"
#include "host/drdb/rx_builtin_p.h"
#include "host/drdb/symbol_tables.h"

// ---- ids ------------------------------------------------------------------------------

namespace {

// Serials are handed out in order, each once for the process, so that an id kept past its
// object names nothing else. Their entries lie in pages of consecutive serials; a page goes
// once every drawing its ids belong to has gone, and its ids then name objects gone.
constexpr std::uint32_t kPageEntries = 1024;

// A page is held by a pointer of its own, so an entry keeps its address while the list of pages
// grows.
struct IdPage {
    drdb::IdEntry entries[kPageEntries];
    std::uint32_t held = 0;  // entries whose drawing has not gone
};

struct IdTable {
    // Page p holds the serials p * kPageEntries + 1 on; null once it went.
    std::vector<std::unique_ptr<IdPage>> pages;
    std::uint32_t issued = 0;  // the last serial handed out

    // The page can go when nothing of it is held and no serial of it is still to come. Its
    // last serial is held when handed out, so the release that empties a page finds it complete.
    void dropIfDone(size_t page)
    {
        // Page 0 can go once 1024 serials are issued and none of its entries is held. The product
        // is taken in 64 bits because the end of the last possible page, 4194304 * 1024, does not
        // fit in 32.
        if (page < pages.size() && pages[page] && pages[page]->held == 0 &&
            std::uint64_t(page + 1) * kPageEntries <= issued)
            pages[page].reset();
    }
};

IdTable& idTable()
{
    // The table is never deleted, so an object destroyed while the process exits can still look up
    // its entry.
    static auto* table = new IdTable;
    return *table;
}

// An error to be returned by a fault site: the first skip calls pass, the next count calls fail
// with status, and later ones pass again.
struct FaultPlan {
    Drft::ErrorStatus status = Drft::eOk;
    int count = 0;
    int skip = 0;
};
FaultPlan g_faults[int(drdb::FaultSite::count)];
std::vector<hosttest::DbEvent> g_dbEvents;
std::atomic<std::uint64_t> g_objectsOpened{0};
std::atomic<std::uint64_t> g_structureChanges{0};
bool g_recordingDbEvents = false;

// The default handler does not return. A handler set in its place may, so code that reports a
// violation must still behave sensibly afterwards.
void defaultViolation(const char* what)
{
    std::fprintf(stderr, "drawing object violation: %s\n", what);
    std::abort();
}
DrDbViolationHandler g_violation = defaultViolation;
std::uint64_t g_idsRebound = 0;

}  // namespace

std::uint64_t drdb::idsRebound() { return g_idsRebound; }
void drdb::idRebound() { ++g_idsRebound; }

// Serials start at 1, so serial 1 is entry 0 of page 0 and serial 1025 is entry 0 of page 1. Null
// comes back only for the null id and for serials not yet handed out; an id whose page went still
// gets an entry, marked gone.
drdb::IdEntry* drdb::idEntry(DrDbObjectId id)
{
    IdTable& table = idTable();
    if (id.isNull() || id.serial() > table.issued)
        return nullptr;
    const std::uint32_t index = id.serial() - 1;
    if (IdPage* page = table.pages[index / kPageEntries].get())
        return &page->entries[index % kPageEntries];
    // An id of a drawing that went: its object is gone, and what is written here is lost.
    thread_local IdEntry gone;
    gone = IdEntry{};
    gone.gone = true;
    gone.released = true;
    return &gone;
}

DrDbObjectId drdb::newId(DrDbDatabase* db, DrDbObject* object, std::uint64_t handle)
{
    IdTable& table = idTable();
    // Serials are not reused, so when the last one is spent the caller gets the null id.
    if (table.issued == UINT32_MAX)
        return DrDbObjectId::kNull;
    const std::uint32_t index = table.issued;
    // Every 1024th serial opens a new page. The last page is never dropped before it is full,
    // which is why pages.back() can be used below.
    if (index % kPageEntries == 0)
        table.pages.push_back(std::make_unique<IdPage>());
    IdPage& page = *table.pages.back();
    page.entries[index % kPageEntries] = {db, object, handle, false, false, false};
    ++page.held;
    // The serial counts as issued only after its entry is filled, as idEntry refuses serials
    // beyond issued.
    table.issued = index + 1;
    return DrDbObjectId(table.issued);
}

void drdb::releaseId(DrDbObjectId id)
{
    // A second release does nothing, so held is lowered once per id. An id whose page already went
    // gets an entry marked released and also stops here, before the null page would be used.
    IdEntry* entry = idEntry(id);
    if (!entry || entry->released)
        return;
    entry->released = true;
    entry->gone = true;
    entry->object = nullptr;
    IdTable& table = idTable();
    const size_t page = (id.serial() - 1) / kPageEntries;
    --table.pages[page]->held;
    // The entry may be freed by this call, so it must not be touched afterwards.
    table.dropIfDone(page);
}

namespace {

// Whether test answers true for an entry of a live object (its serial, the entry).
bool anyLiveEntry(const std::function<bool(std::uint32_t, const drdb::IdEntry&)>& test)
{
    // The walk stops at the first true answer; openObjects uses it as a plain loop by answering
    // false throughout. An entry with no object in memory is passed over.
    const IdTable& table = idTable();
    for (size_t p = 0; p < table.pages.size(); ++p)
        if (const IdPage* page = table.pages[p].get())
            for (std::uint32_t i = 0; i < kPageEntries; ++i)
                if (const drdb::IdEntry& entry = page->entries[i]; entry.object && !entry.gone)
                    if (test(std::uint32_t(p * kPageEntries + i + 1), entry))
                        return true;
    return false;
}

}  // namespace

long long hosttest::idEntriesHeld()
{
    // Counts whole pages, not used entries: a single id handed out already makes 1024.
    long long held = 0;
    for (const auto& page : idTable().pages)
        held += page ? kPageEntries : 0;
    return held;
}

namespace {

std::vector<DrRxObjectPartsFinder>& partsFinders()
{
    static auto* finders = new std::vector<DrRxObjectPartsFinder>;
    return *finders;
}

}  // namespace

void drrxAddObjectPartsFinder(DrRxObjectPartsFinder finder) { partsFinders().push_back(finder); }

// A type's description lies in the module whose code makes and runs its objects.
bool drdb::objectsRunModule(const void* moduleBase)
{
    // dladdr gives the load address of the module that contains the type description, so
    // moduleBase has to be such a load address and not just some address within the module.
    const auto inModule = [moduleBase](const std::type_info* type) {
        Dl_info info{};
        return dladdr(type, &info) && info.dli_fbase == moduleBase;
    };
    std::vector<const std::type_info*> types;
    return anyLiveEntry([&](std::uint32_t, const IdEntry& entry) {
        // The list starts over with the object's own dynamic type, and the finders may then add
        // types of parts that the object holds, so an object also counts when only a part comes
        // from the module.
        types.assign(1, &typeid(*entry.object));
        for (DrRxObjectPartsFinder finder : partsFinders())
            finder(entry.object, types);
        return std::any_of(types.begin(), types.end(), inModule);
    });
}

// With skip 2 and count 1, the first two calls return eOk, the third returns the planned status
// and the fourth returns eOk again, since count has reached 0.
Drft::ErrorStatus drdb::takeFault(FaultSite site)
{
    FaultPlan& plan = g_faults[int(site)];
    if (plan.count <= 0)
        return Drft::eOk;
    if (plan.skip > 0) {
        --plan.skip;
        return Drft::eOk;
    }
    --plan.count;
    return plan.status;
}

// Tests a reference by really opening the object for read, so an erased object, one of the wrong
// class and one open for write elsewhere are all refused. A null db leaves out the test for the
// same drawing.
Drft::ErrorStatus drdb::checkReference(const DrDbDatabase* db, DrDbObjectId id, const DrRxClass* cls)
{
    if (id.isNull())
        return Drft::eNullObjectId;
    if (db && id.database() != db)
        return Drft::eWrongDatabase;
    DrDbObject* object = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(object, id, cls, DrDb::kForRead))
        return status;
    object->close();
    return Drft::eOk;
}

void drdb::logEvent(const char* event, DrDbObjectId id)
{
    // The serial is logged and not the object, so the log can be read after the object has gone.
    if (g_recordingDbEvents)
        g_dbEvents.push_back({event, id.serial()});
}
void drdb::violation(const char* what) { g_violation(what); }
void drdbNoteStructureChange() { ++g_structureChanges; }
std::uint64_t drdbStructureChanges() { return g_structureChanges; }

DrDbViolationHandler drdbSetViolationHandler(DrDbViolationHandler handler)
{
    // A null handler brings back the default one. The previous handler is returned so that a
    // caller can restore it.
    DrDbViolationHandler previous = g_violation;
    g_violation = handler ? handler : defaultViolation;
    return previous;
}

const DrDbObjectId DrDbObjectId::kNull;

DrDbDatabase* DrDbObjectId::database() const
{
    const drdb::IdEntry* entry = drdb::idEntry(*this);
    // Answers null once the object is gone, even while the entry still holds the drawing's
    // pointer.
    return entry && !entry->gone ? entry->db : nullptr;
}
DrDbHandle DrDbObjectId::handle() const
{
    // The handle can still be read after the object has gone, for as long as its page is kept.
    const drdb::IdEntry* entry = drdb::idEntry(*this);
    return DrDbHandle(entry ? entry->handle : 0);
}
bool DrDbObjectId::isErased() const
{
    const drdb::IdEntry* entry = drdb::idEntry(*this);
    return entry && entry->erased;
}
bool DrDbObjectId::isValid() const
{
    const drdb::IdEntry* entry = drdb::idEntry(*this);
    // An entry whose object is not in memory also answers false, although an open by id may still
    // page it in.
    return entry && !entry->gone && entry->object;
}

DrDbHandle::DrDbHandle(const char* hex)
{
    // Sixteen hex digits fill the 64 bits, so longer text is refused rather than losing its
    // leading digits.
    if (!hex || !*hex || std::strlen(hex) > 16)
        return;
    std::uint64_t value = 0;
    for (const char* c = hex; *c; ++c) {
        int digit;
        if (*c >= '0' && *c <= '9')
            digit = *c - '0';
        else if (*c >= 'a' && *c <= 'f')
            digit = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F')
            digit = *c - 'A' + 10;
        else
            return;
        // Each digit moves the earlier ones up by four bits: "1F" gives 1, then 16 | 15 = 31. The
        // member is set only after the loop, so text with a bad character leaves it as it was.
        value = value << 4 | std::uint64_t(digit);
    }
    value_ = value;
}

bool DrDbHandle::getIntoAsciiBuffer(char* buffer, int length) const
{
    // Room for the 16 digits of a full 64-bit handle and the closing null.
    char text[17];
    const int n = std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value_));
    // n does not count the closing null, so the handle 1F needs a length of at least 3. Nothing is
    // written to a buffer that is too short.
    if (!buffer || n >= length)
        return false;
    std::memcpy(buffer, text, size_t(n) + 1);
    return true;
}

Drft::ErrorStatus drdbGetAdsName(std::int32_t (&name)[2], DrDbObjectId id)
{
    if (id.isNull())
        return Drft::eNullObjectId;
    // A serial above the signed range becomes negative here, and the cast back in drdbGetObjectId
    // restores the same bits.
    name[0] = static_cast<std::int32_t>(id.serial());
    name[1] = 0;
    return Drft::eOk;
}

Drft::ErrorStatus drdbGetObjectId(DrDbObjectId& id, const std::int32_t* name)
{
    if (!name || name[0] == 0)
        return Drft::eNullObjectId;
    const DrDbObjectId found(static_cast<std::uint32_t>(name[0]));
    // Only serials never handed out are refused. The id of an object that has gone is still
    // returned, and the later open reports it. On failure id keeps its old value.
    if (!drdb::idEntry(found))
        return Drft::eInvalidInput;
    id = found;
    return Drft::eOk;
}

// ---- hooks ----------------------------------------------------------------------------

const DrDbOpenModes& DrDbObjectAccess::opens(const DrDbObject* object) { return object->opens_; }

std::vector<hosttest::OpenObject> hosttest::openObjects()
{
    std::vector<OpenObject> open;
    anyLiveEntry([&](std::uint32_t serial, const drdb::IdEntry& entry) {
        // The mode reported is the latest one, next to the number of opens.
        if (const auto& opens = DrDbObjectAccess::opens(entry.object); !opens.empty())
            open.push_back({serial, int(opens.back()), int(opens.size())});
        return false;
    });
    return open;
}

void hosttest::failDatabase(DbFault site, Drft::ErrorStatus status, int count, int skip)
{
    // A new plan replaces whatever was left of the site's old one. The two enums for the sites
    // index the same array, so their values have to agree.
    g_faults[int(site)] = {status, count, skip};
}
void hosttest::clearDatabaseFaults()
{
    for (FaultPlan& plan : g_faults)
        plan = {};
}
std::vector<hosttest::DbEvent> hosttest::dbEvents() { return g_dbEvents; }
void hosttest::recordDbEvents(bool keep)
{
    // The log is emptied both when recording starts and when it stops, so events must be fetched
    // before recording is turned off.
    std::vector<hosttest::DbEvent>().swap(g_dbEvents);
    g_recordingDbEvents = keep;
}

// ---- reactors -------------------------------------------------------------------------

DrRxClass* DrDbObjectReactor::isA() const { return desc(); }
DrRxClass* DrDbObjectReactor::desc() { return drrx::builtinClass("DrDbObjectReactor", "DrRxObject"); }
// The callbacks do nothing by default, so a reactor overrides just those it wants to hear.
void DrDbObjectReactor::cancelled(const DrDbObject*) {}
void DrDbObjectReactor::copied(const DrDbObject*, const DrDbObject*) {}
void DrDbObjectReactor::erased(const DrDbObject*, bool) {}
void DrDbObjectReactor::goodbye(const DrDbObject*) {}
void DrDbObjectReactor::openedForModify(const DrDbObject*) {}
void DrDbObjectReactor::modified(const DrDbObject*) {}
void DrDbObjectReactor::subObjModified(const DrDbObject*, const DrDbObject*) {}
void DrDbObjectReactor::modifyUndone(const DrDbObject*) {}
void DrDbObjectReactor::modifiedXData(const DrDbObject*) {}
void DrDbObjectReactor::unappended(const DrDbObject*) {}
void DrDbObjectReactor::reappended(const DrDbObject*) {}
void DrDbObjectReactor::objectClosed(DrDbObjectId) {}

bool drdbIsPersistentReactor(const void* entry)
{
    // The list holds two kinds of entry in one pointer type. A pointer to a reactor object is
    // aligned and so has a low bit of 0; an odd value carries an id instead.
    return (reinterpret_cast<std::uintptr_t>(entry) & 1) != 0;
}

DrDbObjectId drdbPersistentReactorObjectId(const void* entry)
{
    if (!drdbIsPersistentReactor(entry))
        return DrDbObjectId::kNull;
    // The reverse of persistentEntry: serial 5 is stored as 5 << 1 | 1 = 11, and 11 >> 1 gives 5.
    return DrDbObjectId(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(entry) >> 1));
}

static void* persistentEntry(DrDbObjectId id)
{
    return reinterpret_cast<void*>(std::uintptr_t(id.serial()) << 1 | 1);
}

// ---- open modes -----------------------------------------------------------------------

DrDb::OpenMode DrDbOpenModes::at(std::size_t i) const
{
    // The first kInPlace modes are packed two bits each, so mode 3 sits at bits 6 and 7; nothing
    // is allocated until opens nest deeper than that. The index must be below size_.
    return i < kInPlace ? DrDb::OpenMode(inPlace_ >> (2 * i) & 3) : (*deeper_)[i - kInPlace];
}

void DrDbOpenModes::setBack(DrDb::OpenMode mode)
{
    // Needs at least one open, since size_ - 1 would wrap at zero.
    const std::size_t i = size_ - 1;
    if (i >= kInPlace)
        (*deeper_)[i - kInPlace] = mode;
    else
        inPlace_ = (inPlace_ & ~(std::uint64_t(3) << (2 * i))) | std::uint64_t(mode) << (2 * i);
}

void DrDbOpenModes::push_back(DrDb::OpenMode mode)
{
    if (size_ >= kInPlace) {
        if (!deeper_)
            deeper_ = std::make_unique<std::vector<DrDb::OpenMode>>();
        // The vector must grow before setBack runs, because setBack writes to an existing element.
        deeper_->push_back(mode);
    }
    // size_ goes up first so that setBack addresses the new mode and not the one before it.
    ++size_;
    setBack(mode);
}

void DrDbOpenModes::pop_back()
{
    if (size_ > kInPlace)
        deeper_->pop_back();
    // The two bits of a removed in-place mode stay behind, which does no harm: reads stop at size_
    // and setBack clears them before the next mode is written.
    --size_;
}

std::size_t DrDbOpenModes::count(DrDb::OpenMode mode) const
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < size_; ++i)
        n += at(i) == mode ? 1 : 0;
    return n;
}

// ---- objects --------------------------------------------------------------------------

DrDbObject::DrDbObject() = default;

// Cuts the id loose from the memory, so that a later open reports eObjectGone. The id is not
// released here; its page stays held until releaseId. An object that never joined a drawing has a
// null id and no entry.
DrDbObject::~DrDbObject()
{
    if (drdb::IdEntry* entry = drdb::idEntry(id_)) {
        entry->object = nullptr;
        entry->gone = true;
    }
}

DrRxClass* DrDbObject::isA() const { return desc(); }
DrRxClass* DrDbObject::desc() { return drrx::builtinClass("DrDbObject", "DrGiDrawable"); }

// The rarely used parts, which are reactors, xdata and the cancel snapshot, are allocated at first
// use. Code that only reads goes through reactorList and xdataList, which answer with a shared
// empty list and allocate nothing.
DrDbObject::Extras& DrDbObject::extras() const
{
    if (!extras_)
        extras_ = std::make_unique<Extras>();
    return *extras_;
}

const DrArray<void*>& DrDbObject::reactorList() const
{
    static const DrArray<void*> none;
    return extras_ ? extras_->reactors : none;
}

const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& DrDbObject::xdataList() const
{
    static const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> none;
    return extras_ ? extras_->xdata : none;
}

DrDbDatabase* DrDbObject::database() const { return id_.database(); }
bool DrDbObject::isErased() const { return id_.isErased(); }
bool DrDbObject::isProxy() const { return false; }

Drft::ErrorStatus DrDbObject::setOwnerId(DrDbObjectId owner)
{
    assertWriteEnabled(false, true);
    // A null owner is allowed, and an object not yet in a drawing may take any owner.
    if (!owner.isNull() && isDatabaseResident() && owner.database() != database())
        return Drft::eWrongDatabase;
    owner_ = owner;
    return Drft::eOk;
}

// An object outside a drawing counts as open, which lets it be filled in before it is added.
bool DrDbObject::isReadEnabled() const { return !isDatabaseResident() || !opens_.empty(); }
bool DrDbObject::isWriteEnabled() const { return openMode() == DrDb::kForWrite; }
bool DrDbObject::isNotifyEnabled() const
{
    return opens_.contains(DrDb::kForNotify);
}
DrDb::OpenMode DrDbObject::openMode() const
{
    // Outside a drawing the object counts as open for write. A resident object that nobody has
    // open answers kForRead, so this alone does not tell whether it is open.
    if (!isDatabaseResident())
        return DrDb::kForWrite;
    return opens_.empty() ? DrDb::kForRead : opens_.back();
}

void DrDbObject::assertReadEnabled() const
{
    if (!isReadEnabled())
        drdb::violation("object read while not open");
}

void DrDbObject::assertWriteEnabled(bool autoUndo, bool recordModified)
{
    // Only the latest open counts, so a notify open on top of a write open also fails this test.
    // The handler may return, in which case nothing is recorded.
    if (isDatabaseResident() && (opens_.empty() || opens_.back() != DrDb::kForWrite)) {
        drdb::violation("object changed while not open for write");
        return;
    }
    // What the write open found is kept at its first change, the last moment it is still
    // so: an open that changes nothing files nothing out. Undo records the same state.
    const std::vector<std::uint8_t>* found = nullptr;
    if (snapshotDue_ && isDatabaseResident()) {
        // Cleared before the filing, so the snapshot is tried once per write open even if
        // dwgOutFields fails. Without a snapshot, found stays null and a cancel has nothing to put
        // back.
        snapshotDue_ = false;
        DrDbDwgMemoryFiler keep(DrDb::kUndoFiler);
        if (dwgOutFields(&keep) == Drft::eOk) {
            extras().snapshot = std::make_unique<std::vector<std::uint8_t>>(keep.bytes());
            found = extras_->snapshot.get();
        }
    }
    if (autoUndo && isDatabaseResident())
        drdb::recordModification(this, found);
    if (recordModified)
        modified_ = true;
}

void DrDbObject::assertNotifyEnabled() const
{
    if (!isNotifyEnabled())
        drdb::violation("object not open for notification");
}

void DrDbObject::forEachReactor(const char* event,
                                const std::function<void(DrDbObjectReactor*)>& transient,
                                const std::function<void(DrDbObject*)>& persistent) const
{
    drdb::logEvent(event, id_);
    // The walk goes over a snapshot because a callback may add or remove reactors on this very
    // object.
    const ListSnapshot<void*> snapshot(reactorList());
    for (void* entry : snapshot) {
        if (!drdbIsPersistentReactor(entry)) {
            transient(static_cast<DrDbObjectReactor*>(entry));
            continue;
        }
        DrDbObject* reactor = nullptr;
        // A persistent reactor is opened for notify, which is admitted even while it is open for
        // write. One that is erased, gone or otherwise cannot be opened is skipped without an
        // error.
        if (drdbOpenDrDbObject(reactor, drdbPersistentReactorObjectId(entry), DrDb::kForNotify) != Drft::eOk)
            continue;
        persistent(reactor);
        reactor->close();
    }
}

// Opens in a mode, after the checks of drdbOpenDrDbObject.
static Drft::ErrorStatus admit(const DrDbOpenModes& opens, DrDb::OpenMode mode)
{
    // Notify opens neither are blocked nor block others. Of the rest, any number of reads may
    // stand together, while a write must be the only one.
    if (mode == DrDb::kForNotify)
        return Drft::eOk;
    const bool writer = opens.contains(DrDb::kForWrite);
    const bool reader = opens.contains(DrDb::kForRead);
    if (writer)
        return Drft::eOpenForWriteElsewhere;
    if (mode == DrDb::kForWrite && reader)
        return Drft::eWriteRefusedWhileRead;
    return Drft::eOk;
}

Drft::ErrorStatus drdbOpenDrDbObject(DrDbObject*& object, DrDbObjectId id, DrDb::OpenMode mode,
                                     bool openErased)
{
    object = nullptr;
    if (id.isNull())
        return Drft::eNullObjectId;
    if (Drft::ErrorStatus fault = drdb::takeFault(drdb::FaultSite::openById))
        return fault;
    const drdb::IdEntry* entry = drdb::idEntry(id);
    if (!entry)
        return Drft::eInvalidInput;
    if (entry->gone)
        return Drft::eObjectGone;
    // An entry without an object may stand for one that is paged out, so it is brought back before
    // the erased flag and the modes are looked at. The object pointer is read from the entry only
    // after that.
    if (!entry->object && !drdb::pageInIfPaged(id))
        return Drft::eNullObjectPointer;
    if (entry->erased && !openErased)
        return Drft::eWasErased;
    if (mode != DrDb::kForRead && mode != DrDb::kForWrite && mode != DrDb::kForNotify)
        return Drft::eInvalidInput;
    DrDbObject* found = entry->object;
    if (Drft::ErrorStatus refused = admit(DrDbObjectAccess::opens(found), mode))
        return refused;
    // The class gets its say before the mode is recorded, so a refusal leaves the object's open
    // state unchanged.
    if (Drft::ErrorStatus refused = found->subOpen(mode))
        return refused;
    // The mode goes on the list before beginWriteOpen, whose callbacks should already find the
    // object open for write.
    found->opens_.push_back(mode);
    if (mode == DrDb::kForWrite)
        found->beginWriteOpen();
    object = found;
    ++g_objectsOpened;
    return Drft::eOk;
}

std::uint64_t hosttest::objectsOpened() { return g_objectsOpened; }

Drft::ErrorStatus drdbOpenDrDbObject(DrDbObject*& object, DrDbObjectId id, const DrRxClass* cls,
                                 DrDb::OpenMode mode, bool openErased)
{
    object = nullptr;
    // An open by class passes two fault sites, this one and openById in the call below, and either
    // can make it fail.
    if (Drft::ErrorStatus fault = drdb::takeFault(drdb::FaultSite::openByClass))
        return fault;
    DrDbObject* found = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(found, id, mode, openErased))
        return status;
    // The class is known only once the object is open, so a mismatch closes it again. With
    // kForWrite the reactors then hear of an open and a close for an object the caller never
    // received. A null class accepts any object.
    if (cls && !found->isKindOf(cls)) {
        found->close();
        return Drft::eWrongObjectType;
    }
    object = found;
    return Drft::eOk;
}

// The first write open tells the reactors; the object as it was, for cancel, is kept at
// its first change.
void DrDbObject::beginWriteOpen()
{
    // Reactors are told once per write open; endWriteOpen clears the flag for the next one.
    if (toldOpenedForModify_)
        return;
    toldOpenedForModify_ = true;
    // Nothing is filed here: the flag makes the first assertWriteEnabled do it.
    snapshotDue_ = true;
    if (DrDbDatabase* db = database())
        db->notify("objectOpenedForModify", id_,
                   [&](DrDbDatabaseReactor* r) { r->objectOpenedForModify(db, this); });
    forEachReactor(
        "openedForModify", [&](DrDbObjectReactor* r) { r->openedForModify(this); },
        [&](DrDbObject* r) { r->openedForModify(this); });
}

void DrDbObject::endWriteOpen(bool cancelling)
{
    if (cancelling) {
        // No snapshot means that nothing was changed or that the state could not be filed, and the
        // object is left as it is.
        if (extras_ && extras_->snapshot) {
            DrDbDwgMemoryFiler keep(DrDb::kUndoFiler);
            keep.setBytes(*extras_->snapshot);
            // Runs while the object is still open for write, as dwgInFields asserts that. This is
            // why cancel removes the mode only after endWriteOpen.
            dwgInFields(&keep);
        }
        forEachReactor(
            "cancelled", [&](DrDbObjectReactor* r) { r->cancelled(this); },
            [&](DrDbObject* r) { r->cancelled(this); });
    } else if (modified_ && !appendedOpen_) {
        // The object's own reactors hear of the change before those of the drawing. An object
        // still in the open it was appended with reports no modification.
        forEachReactor(
            "modified", [&](DrDbObjectReactor* r) { r->modified(this); },
            [&](DrDbObject* r) { r->modified(this); });
        // An entity that changed shows otherwise; what it is and holds changes by appends,
        // erasures and its extension records (and the image entity's definition, which its
        // host counts).
        if (isKindOf(DrDbDictionary::desc()) || isKindOf(DrDbXrecord::desc()) ||
            isKindOf(DrDbBlockTableRecord::desc()))
            drdbNoteStructureChange();
        if (DrDbDatabase* db = database())
            db->notify("objectModified", id_, [&](DrDbDatabaseReactor* r) { r->objectModified(db, this); });
        if (modifiedGraphics_)
            notifyGraphicsModified();
    }
    // The flags are reset after the callbacks, so a change that a callback makes under this same
    // open is not announced a second time.
    modified_ = modifiedGraphics_ = toldOpenedForModify_ = snapshotDue_ = appendedOpen_ = false;
    if (extras_)
        extras_->snapshot.reset();
}

void DrDbObject::notifyGraphicsModified() const {}

Drft::ErrorStatus DrDbObject::upgradeOpen()
{
    if (!isDatabaseResident() || opens_.empty())
        return Drft::eInvalidInput;
    if (Drft::ErrorStatus fault = drdb::takeFault(drdb::FaultSite::upgradeOpen))
        return fault;
    // An object already open for write is reported with its own status, so that a caller can tell
    // this from a refusal.
    if (opens_.back() == DrDb::kForWrite)
        return Drft::eWasOpenForWrite;
    if (opens_.back() == DrDb::kForNotify)
        return Drft::eInvalidInput;
    // This read open becomes the write open: nobody else may hold the object.
    if (opens_.count(DrDb::kForRead) > 1)
        return Drft::eWriteRefusedWhileRead;
    // The top mode is replaced rather than a second one added, so a single close still ends the
    // open.
    opens_.setBack(DrDb::kForWrite);
    beginWriteOpen();
    return Drft::eOk;
}

Drft::ErrorStatus DrDbObject::downgradeOpen()
{
    if (!isDatabaseResident() || opens_.empty() || opens_.back() != DrDb::kForWrite)
        return Drft::eInvalidInput;
    // Changes are announced while the mode is still write; the read open that remains is closed by
    // the caller as usual.
    endWriteOpen(false);
    opens_.setBack(DrDb::kForRead);
    return Drft::eOk;
}

Drft::ErrorStatus DrDbObject::close()
{
    // Closing an object outside a drawing is allowed and does nothing, so code can close without
    // knowing whether the object was ever added.
    if (!isDatabaseResident())
        return Drft::eOk;
    if (opens_.empty()) {
        drdb::violation("object closed while not open");
        return Drft::eInvalidInput;
    }
    subClose();
    if (opens_.back() == DrDb::kForWrite)
        endWriteOpen(false);
    // The mode is removed before objectClosed is sent, so a reactor can open the object again by
    // the id it receives.
    opens_.pop_back();
    const DrDbObjectId id = id_;
    forEachReactor(
        "objectClosed", [&](DrDbObjectReactor* r) { r->objectClosed(id); },
        [&](DrDbObject* r) { r->objectClosed(id); });
    return Drft::eOk;
}

Drft::ErrorStatus DrDbObject::cancel()
{
    if (!isDatabaseResident() || opens_.empty() || opens_.back() != DrDb::kForWrite)
        return Drft::eInvalidInput;
    // The old state is put back first and the "cancelled" reactors then see it; no "modified" is
    // sent.
    endWriteOpen(true);
    opens_.pop_back();
    const DrDbObjectId id = id_;
    forEachReactor(
        "objectClosed", [&](DrDbObjectReactor* r) { r->objectClosed(id); },
        [&](DrDbObject* r) { r->objectClosed(id); });
    return Drft::eOk;
}

// These three do nothing by default. An error from subOpen refuses the open, and one from subErase
// vetoes the erasure before anything is recorded.
Drft::ErrorStatus DrDbObject::subOpen(DrDb::OpenMode) { return Drft::eOk; }
Drft::ErrorStatus DrDbObject::subClose() { return Drft::eOk; }
Drft::ErrorStatus DrDbObject::subErase(bool) { return Drft::eOk; }

// Passing false brings an erased object back. Only the flag in the id entry changes: the object
// stays in memory and can be opened with openErased.
Drft::ErrorStatus DrDbObject::erase(bool erasing)
{
    drdb::IdEntry* entry = drdb::idEntry(id_);
    if (!entry)
        return Drft::eInvalidInput;  // only objects of a drawing are erased
    assertWriteEnabled(true, true);
    if (entry->erased == erasing)
        return Drft::eOk;
    if (Drft::ErrorStatus veto = subErase(erasing))
        return veto;
    // Must come before the flag changes, because undo needs the value that held until now.
    drdb::recordErase(this, entry->erased);
    entry->erased = erasing;
    forEachReactor(
        "erased", [&](DrDbObjectReactor* r) { r->erased(this, erasing); },
        [&](DrDbObject* r) { r->erased(this, erasing); });
    if (DrDbDatabase* db = database())
        db->notify("objectErased", id_, [&](DrDbDatabaseReactor* r) { r->objectErased(db, this, erasing); });
    return Drft::eOk;
}

Drft::ErrorStatus DrDbObject::swapIdWith(DrDbObjectId otherId, bool swapXdata, bool swapExtensionDictionary)
{
    assertWriteEnabled(false, true);
    return subSwapIdWith(otherId, swapXdata, swapExtensionDictionary);
}

// After the call each id leads to the other object. This object has to be open for write already,
// while the other one is opened and closed here.
Drft::ErrorStatus DrDbObject::subSwapIdWith(DrDbObjectId otherId, bool swapXdata, bool swapExtensionDictionary)
{
    drdb::IdEntry* mine = drdb::idEntry(id_);
    drdb::IdEntry* theirs = drdb::idEntry(otherId);
    if (!mine || !theirs || otherId == id_)
        return Drft::eInvalidInput;
    if (mine->erased)
        return Drft::eWasErased;
    if (theirs->db != mine->db)
        return Drft::eWrongDatabase;
    DrDbObject* other = nullptr;
    if (Drft::ErrorStatus status = drdbOpenDrDbObject(other, otherId, DrDb::kForWrite))
        return status;
    // Opened here and nowhere else: a second open would close under the wrong id.
    if (other->opens_.size() != 1) {
        other->close();
        return Drft::eOpenForWriteElsewhere;
    }
    std::swap(mine->object, theirs->object);
    drdb::idRebound();
    // The entries and the ids kept in the objects have to be exchanged together: each object must
    // be found under its own id_, or the close below would work on the wrong entry.
    std::swap(id_, other->id_);
    // As the objects have changed places, swapping a member between them leaves its value with the
    // id it belonged to. This holds for the owner in every case, and for the xdata and the
    // extension dictionary on request.
    std::swap(owner_, other->owner_);
    if (swapXdata)
        std::swap(extras().xdata, other->extras().xdata);
    if (swapExtensionDictionary)
        std::swap(extensionDictionary_, other->extensionDictionary_);
    other->close();
    return Drft::eOk;
}

void DrDbObject::addReactor(DrDbObjectReactor* reactor) const
{
    // A null reactor or one already listed is ignored, so adding twice still takes a single
    // removal. No write open is needed, since transient reactors are not filed with the object.
    if (reactor && !reactorList().contains(reactor))
        extras().reactors.append(reactor);
}

void DrDbObject::removeReactor(DrDbObjectReactor* reactor) const
{
    if (extras_)
        extras_->reactors.remove(reactor);
}

void DrDbObject::addPersistentReactor(DrDbObjectId reactorId)
{
    assertWriteEnabled(false, true);
    // The tagged form of an id is the same each time, so comparing entries is enough to find a
    // duplicate.
    void* entry = persistentEntry(reactorId);
    if (!reactorId.isNull() && !reactorList().contains(entry))
        extras().reactors.append(entry);
}

Drft::ErrorStatus DrDbObject::removePersistentReactor(DrDbObjectId reactorId)
{
    assertWriteEnabled(false, true);
    return extras_ && extras_->reactors.remove(persistentEntry(reactorId)) ? Drft::eOk : Drft::eKeyNotFound;
}

Drft::ErrorStatus DrDbObject::createExtensionDictionary()
{
    DrDbDatabase* db = database();
    if (!db)
        return Drft::eNoDatabase;
    // An erased dictionary does not count; it is replaced by a new one.
    if (!extensionDictionary_.isNull() && !extensionDictionary_.isErased())
        return Drft::eAlreadyLoaded;
    assertWriteEnabled(false, true);
    auto* dictionary = new DrDbDictionary;
    DrDbObjectId id;
    if (Drft::ErrorStatus status = db->addDrDbObject(id, dictionary)) {
        // Until the drawing has accepted it the dictionary belongs to this function; afterwards it
        // must not be deleted here.
        delete dictionary;
        return status;
    }
    // Needs the dictionary open for write, so it has to come before the close below.
    dictionary->setOwnerId(id_);
    // Made for an object held by a transaction, the dictionary is the transaction's too:
    // an abort takes it away with the object's change, rather than leaving it owned by an
    // object that no longer knows it.
    if (!transactionResident_ || db->transactionManager()->addNewlyCreatedDrDbObject(dictionary) != Drft::eOk)
        dictionary->close();
    extensionDictionary_ = id;
    return Drft::eOk;
}

// Builds a new chain for the caller to release: for each application a 1001 buffer with its name,
// followed by its data. A null name asks for all applications, and names are compared without
// regard to case. Null means no match or a failure.
resbuf* DrDbObject::xData(const char* appName) const
{
    assertReadEnabled();
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (const auto& [app, bytes] : xdataList()) {
        if (appName && strcasecmp(app.c_str(), appName) != 0)
            continue;
        resbuf* name = drutNewRb(1001);
        resbuf* section = nullptr;
        if (!name || !(name->resval.rstring = drutNewString(app.c_str())) ||
            drdb::decodeChain(bytes, section) != Drft::eOk) {
            // Where memory has run out the data is none rather than part of it.
            drutRelRb(name);
            drutRelRb(head);
            return nullptr;
        }
        *tail = name;
        // tail points at the link to be filled next: the one after the name here, and after the
        // loop below the one behind the section's last buffer, where the next application goes.
        tail = &name->rbnext;
        *tail = section;
        while (*tail)
            tail = &(*tail)->rbnext;
    }
    return head;
}

// Replaces xdata per application and leaves that of applications not named in the chain alone. The
// chain remains the caller's.
Drft::ErrorStatus DrDbObject::setXData(const resbuf* chain)
{
    assertWriteEnabled(true, true);
    // Check the whole chain before anything changes.
    if (!chain || chain->restype != 1001 || !chain->resval.rstring)
        return Drft::eInvalidInput;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sections;
    for (const resbuf* node = chain; node;) {
        if (node->restype != 1001 || !node->resval.rstring || !*node->resval.rstring)
            return Drft::eInvalidInput;
        const resbuf* first = node->rbnext;
        const resbuf* end = first;
        // A section runs up to the next 1001 or the end of the chain. For 1001, 1000, 1070, 1001
        // the first section is the two middle items and the second is empty.
        while (end && end->restype != 1001) {
            if (end->restype < 1000 || end->restype > 1071)
                return Drft::eInvalidInput;
            end = end->rbnext;
        }
        std::vector<std::uint8_t> bytes;
        if (Drft::ErrorStatus status = drdb::encodeChain(first, end, bytes))
            return status;
        sections.emplace_back(node->resval.rstring, std::move(bytes));
        node = end;
    }
    auto& xdata = extras().xdata;
    for (auto& section : sections) {
        const std::string& app = section.first;
        auto same = std::find_if(xdata.begin(), xdata.end(),
                                 [&](const auto& held) { return strcasecmp(held.first.c_str(), app.c_str()) == 0; });
        // The old section goes in either case; one that encodes to nothing is not added again,
        // which is how an application's xdata is removed. If the chain names an application twice,
        // the later section wins.
        if (same != xdata.end())
            xdata.erase(same);
        if (!section.second.empty())
            xdata.emplace_back(app, std::move(section.second));
    }
    forEachReactor(
        "modifiedXData", [&](DrDbObjectReactor* r) { r->modifiedXData(this); },
        [&](DrDbObject* r) { r->modifiedXData(this); });
    return Drft::eOk;
}

// Common data of every object: owner, persistent reactors, extension dictionary, xdata.
Drft::ErrorStatus DrDbObject::dwgOutFields(DrDbDwgFiler* filer) const
{
    // The order of the writes is the format: dwgInFields reads the same items in the same order,
    // so a change here needs its match there.
    assertReadEnabled();
    filer->writeSoftPointerId(owner_);
    std::vector<DrDbObjectId> persistent;
    // Transient reactors are plain addresses in this process and are left out; only those held by
    // id are filed.
    for (void* entry : reactorList())
        if (drdbIsPersistentReactor(entry))
            persistent.push_back(drdbPersistentReactorObjectId(entry));
    filer->writeUInt32(std::uint32_t(persistent.size()));
    for (DrDbObjectId id : persistent)
        filer->writeSoftPointerId(id);
    filer->writeHardOwnershipId(extensionDictionary_);
    filer->writeUInt32(std::uint32_t(xdataList().size()));
    for (const auto& [app, bytes] : xdataList()) {
        filer->writeString(app.c_str());
        drdb::writeChain(filer, bytes);
    }
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbObject::dwgInFields(DrDbDwgFiler* filer)
{
    // Both flags are false because this also restores state for a cancel, which must neither add
    // an undo record nor count as a modification.
    assertWriteEnabled(false, false);
    // Everything is read into locals and stored only after the last status check, so a damaged
    // stream leaves the owner, reactors, dictionary and xdata as they were.
    DrDbObjectId owner, dictionary;
    std::uint32_t count = 0;
    std::vector<void*> persistent;
    filer->readSoftPointerId(&owner);
    if (filer->readUInt32(&count) != Drft::eOk)
        return filer->filerStatus();
    // Each entry is an item of the stream: a damaged count ends at the stream's end.
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Drft::eOk; ++i) {
        DrDbObjectId id;
        if (filer->readSoftPointerId(&id) == Drft::eOk)
            persistent.push_back(persistentEntry(id));
    }
    filer->readHardOwnershipId(&dictionary);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> xdata;
    if (filer->readUInt32(&count) != Drft::eOk)
        return filer->filerStatus();
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Drft::eOk; ++i) {
        char* app = nullptr;
        resbuf* chain = nullptr;
        std::vector<std::uint8_t> bytes;
        if (filer->readString(&app) == Drft::eOk && drdb::readChain(filer, chain) == Drft::eOk) {
            if (drdb::encodeChain(chain, nullptr, bytes) == Drft::eOk)
                xdata.emplace_back(app ? app : "", std::move(bytes));
            else
                filer->setFilerStatus(Drft::eFilerError);
        }
        // The chain and the name are released whether or not the section was kept, as xdata holds
        // its own encoded copy.
        drutRelRb(chain);
        drutDelString(app);
    }
    if (filer->filerStatus() != Drft::eOk)
        return filer->filerStatus();
    owner_ = owner;
    extensionDictionary_ = dictionary;
    DrArray<void*> reactors;
    // The transient reactors of this object survive the read, while the persistent ones are
    // replaced by those from the stream.
    for (void* entry : reactorList())
        if (!drdbIsPersistentReactor(entry))
            reactors.append(entry);
    for (void* entry : persistent)
        reactors.append(entry);
    // An object that has extras is written even when both lists are empty, since otherwise its old
    // xdata and reactors would remain. One without extras gets none allocated for nothing.
    if (extras_ || !reactors.isEmpty() || !xdata.empty()) {
        extras().reactors = reactors;
        extras_->xdata = std::move(xdata);
    }
    return Drft::eOk;
}

Drft::ErrorStatus DrDbObject::dxfOutFields(DrDbDxfFiler* filer) const
{
    assertReadEnabled();
    // The owner is written even when null, because the reader takes the first 330 as the owner and
    // each later one as a reactor.
    filer->writeObjectId(330, owner_);
    for (void* entry : reactorList())
        if (drdbIsPersistentReactor(entry))
            filer->writeObjectId(330, drdbPersistentReactorObjectId(entry));
    if (!extensionDictionary_.isNull())
        filer->writeObjectId(360, extensionDictionary_);
    return filer->filerStatus();
}

Drft::ErrorStatus DrDbObject::dxfInFields(DrDbDxfFiler* filer)
{
    assertWriteEnabled(false, false);
    resbuf item{};
    bool first = true, dictionary = false;
    DrArray<void*> reactors;
    for (void* entry : reactorList())
        if (!drdbIsPersistentReactor(entry))
            reactors.append(entry);
    while (!filer->atEOF() && filer->readItem(&item) == Drft::eOk) {
        // Taken from the item before its code is known, and used only for the codes 330 and 360,
        // which carry ids.
        const DrDbObjectId id(static_cast<std::uint32_t>(item.resval.rlname[0]));
        if (item.restype == 330 && first)
            owner_ = id;
        else if (item.restype == 330)
            reactors.append(persistentEntry(id));
        else if (item.restype == 360 && !dictionary)
            extensionDictionary_ = id, dictionary = true;
        else if (item.restype == 360)
            return filer->setError(Drft::eFilerError, "a second extension dictionary");
        else {
            // The first item of another kind belongs to the derived class, so it goes back for
            // that class to read.
            filer->pushBackItem();
            break;
        }
        first = false;
    }
    if (extras_ || !reactors.isEmpty())
        extras().reactors = reactors;
    return filer->filerStatus();
}

// The caller owns the copy, and gets null when the class cannot create an object or the data could
// not be taken over.
DrRxObject* DrDbObject::clone() const
{
    DrDbObject* copy = nullptr;
    DrDbObjectAccess::clone(this, copy);
    return copy;
}

namespace {

// An in-memory record may hand over what it names: an address whose object the reader
// takes, as a definition hands over its image. A record written whole that nobody is to
// read is read by a scratch object of the class, which lets those objects go with itself.
// (A write that failed kept what it named.)
void letGoOf(const DrDbObject& writer, DrDbDwgMemoryFiler& record)
{
    record.rewind();
    const std::unique_ptr<DrRxObject> made(writer.isA() ? writer.isA()->create() : nullptr);
    if (auto* scratch = dynamic_cast<DrDbObject*>(made.get()))
        scratch->dwgInFields(&record);
}

// The source's data into the target through a copy filer; with keep, a target that cannot
// take it keeps what it had.
Drft::ErrorStatus copyInto(const DrDbObject& source, DrDbObject& target, bool keep)
{
    // The class descriptors must be identical; a derived class is not accepted, as its record has
    // other fields.
    if (source.isA() != target.isA())
        return Drft::eWrongObjectType;
    target.assertWriteEnabled(true, true);
    DrDbDwgMemoryFiler kept(DrDb::kCopyFiler);
    const bool keeping = keep && target.dwgOutFields(&kept) == Drft::eOk;
    DrDbDwgMemoryFiler copy(DrDb::kCopyFiler);
    if (Drft::ErrorStatus status = source.dwgOutFields(&copy)) {
        // Once written, kept must be read exactly once. Here and on success a scratch object reads
        // it, and after a failed read the target itself does, taking back what it had.
        if (keeping)
            letGoOf(target, kept);
        return status;
    }
    copy.rewind();
    if (Drft::ErrorStatus status = target.dwgInFields(&copy)) {
        if (keeping) {
            kept.rewind();
            target.dwgInFields(&kept);
        }
        return status;
    }
    if (keeping)
        letGoOf(target, kept);
    return Drft::eOk;
}

}  // namespace

Drft::ErrorStatus DrDbObjectAccess::clone(const DrDbObject* object, DrDbObject*& copy)
{
    object->assertReadEnabled();
    copy = nullptr;
    DrRxObject* made = object->isA() ? object->isA()->create() : nullptr;
    // Owns the new object until the copy has succeeded, so each early return destroys it. If the
    // cast fails, made is not owned here and is deleted by hand.
    std::unique_ptr<DrDbObject> taken(dynamic_cast<DrDbObject*>(made));
    if (!taken) {
        delete made;
        return Drft::eFilerError;
    }
    // A new object has nothing of its own to keep.
    if (const Drft::ErrorStatus status = copyInto(*object, *taken, false))
        return status;
    copy = taken.release();
    // The source's reactors are told, and only once the copy is complete. The copy has taken over
    // the owner and the persistent reactors of the source with its data, but none of the transient
    // ones.
    object->forEachReactor(
        "copied", [&](DrDbObjectReactor* r) { r->copied(object, copy); },
        [&](DrDbObject* r) { r->copied(object, copy); });
    return Drft::eOk;
}

// Takes over another object's data through a copy filer; on failure this object keeps
// what it had, and on success gives back what it had.
Drft::ErrorStatus DrDbObject::copyFrom(const DrRxObject* other)
{
    // A null pointer fails the cast as well and is answered with eWrongObjectType.
    const auto* source = dynamic_cast<const DrDbObject*>(other);
    if (!source)
        return Drft::eWrongObjectType;
    return copyInto(*source, *this, true);
}

// Any object can be listed as a persistent reactor, so each callback has an empty version here for
// classes that do not listen.
void DrDbObject::cancelled(const DrDbObject*) {}
void DrDbObject::copied(const DrDbObject*, const DrDbObject*) {}
void DrDbObject::erased(const DrDbObject*, bool) {}
void DrDbObject::goodbye(const DrDbObject*) {}
void DrDbObject::openedForModify(const DrDbObject*) {}
void DrDbObject::modified(const DrDbObject*) {}
void DrDbObject::subObjModified(const DrDbObject*, const DrDbObject*) {}
void DrDbObject::modifyUndone(const DrDbObject*) {}
void DrDbObject::modifiedXData(const DrDbObject*) {}
void DrDbObject::unappended(const DrDbObject*) {}
void DrDbObject::reappended(const DrDbObject*) {}
void DrDbObject::objectClosed(DrDbObjectId) {}

namespace {

// Guards the set of blocks, which may be reached from several threads; the memory itself is
// allocated and freed outside the lock.
std::mutex g_heapLock;
std::set<const void*>& heapBlocks()
{
    static std::set<const void*> blocks;
    return blocks;
}

}  // namespace

void* DrHeapOperators::allocRawMem(std::size_t size)
{
    void* memory = ::operator new(size);
    const std::lock_guard<std::mutex> hold(g_heapLock);
    heapBlocks().insert(memory);
    return memory;
}

void DrHeapOperators::freeRawMem(void* memory)
{
    {
        // The address leaves the set before the memory is freed. In the other order another thread
        // could be given the same address and enter it, and this erase would then remove the new
        // block's entry.
        const std::lock_guard<std::mutex> hold(g_heapLock);
        heapBlocks().erase(memory);
    }
    ::operator delete(memory);
}

bool hosttest::isHostHeapBlock(const void* memory)
{
    const std::lock_guard<std::mutex> hold(g_heapLock);
    // Only the exact address returned by allocRawMem is found; a pointer into the middle of a
    // block answers false.
    return heapBlocks().count(memory) != 0;
}
