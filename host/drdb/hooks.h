#pragma once
// Test hooks of drdb16, gathered for tests by host/testkit/hosttest.h.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/base/error_status.h"
#include "host/base/export.h"
#include "host/drdb/object_id.h"

class DrDbDatabase;
class DrDbTransactionManager;

namespace hosttest {

// The module file the linker loads for an application name (empty: its own search again).
DRDB_API void setAppFile(const std::string& appName, const std::string& file);
// The next loads of the application fail: answered false, or thrown as std::runtime_error.
enum class LoadFault { none, fail, throwing };
DRDB_API void failLoad(const std::string& appName, LoadFault fault, int count = 1);
// The next unloads of the application answer false.
DRDB_API void failUnload(const std::string& appName, int count = 1);

// Every message the linker sent to a module, in order.
struct LinkerMessage {
    std::string app;
    int message;
    const void* appPtr;
};
DRDB_API std::vector<LinkerMessage> linkerMessages();
DRDB_API void clearLinkerMessages();
// The next count calls of drrxLockApplication and drrxUnlockApplication answer false and
// change nothing.
DRDB_API void failLock(int count = 1);

// What the host's runtime did for the modules, in order: "class+" and "class-" (a class
// descriptor made or deleted), "hierarchy" (the class hierarchy rebuilt), "registry+" and
// "registry-" (an entry of the system registry), "service+" and "service-" (an entry of the
// service dictionary), "load" and "unload" (asked of the dynamic linker; a load's name is
// followed by a blank and its load reason), "mdiAware", "lock" and "unlock" (of an
// application), "print" (a command-line text), each with the name or text it concerns. At
// least the latest 4096 events are kept.
struct RxEvent {
    std::string event;
    std::string name;
    friend bool operator==(const RxEvent&, const RxEvent&) = default;
};
DRDB_API std::vector<RxEvent> rxEvents();
DRDB_API void clearRxEvents();

// What drutPrintf writes goes to a buffer instead of stdout while captured.
DRDB_API void captureCommandLine(bool capture);
DRDB_API std::string commandLineText();
// How many characters drutPrintf has taken in the process, captured or not: what a call
// printed is the difference across it.
DRDB_API std::uint64_t printedCount();
// How many records the symbol tables' look-ups by name have looked at in the process.
DRDB_API std::uint64_t recordsLookedAt();
DRDB_API void clearCommandLine();

// What the host application services (s_pServices) answer; tests change the fields and put
// the defaults back with resetServicesAnswers.
struct ServicesAnswers {
    DrDbDatabase* workingDatabase = nullptr;
    bool noStateObject = false;
    bool noInternals = false;
    bool noPalette = false;
    bool noProgressMeter = false;
    bool noProjectPaths = false;
    int progressSuppressed = 0;  // state question 0 and internal mode 0
    int realTimeDisplay = 0;     // state question 1
    int cancelled = 0;           // cancelQuery
    Drft::ErrorStatus xrefGraphStatus = Drft::eOk;  // a failing fill, for tests of one
    std::string tempFolder;  // empty: $TMPDIR, else /tmp
    std::vector<std::string> supportFolders;  // findFile's folders after the name itself
    std::map<std::string, std::string> localFilesOfUrls;
    std::map<const DrDbDatabase*, std::string> projectOf;
    std::map<std::string, std::vector<std::string>> projectFolders;
    std::string roamableRoot;  // empty: $XDG_CONFIG_HOME (else ~/.config) + "/Planora"
    DrDbTransactionManager* transactionManager = nullptr;  // null: the host's own
};
DRDB_API ServicesAnswers& servicesAnswers();
DRDB_API void resetServicesAnswers();

// Every call made on the progress meters the services handed out, in order.
struct MeterCall {
    int meter;  // 1 for the first meter handed out, 2 for the next, ...
    std::string call;  // "start", "setLimit", "step", "stop", "delete"
    std::string text;  // of start
    int value;         // of setLimit
};
DRDB_API std::vector<MeterCall> meterCalls();
DRDB_API void clearMeterCalls();

// The next count unit conversions fail.
DRDB_API void failUnitConversion(int count = 1);

// How many opens of drawing objects by id the process made: what a call opened is the
// difference across it.
DRDB_API std::uint64_t objectsOpened();
// Objects of drawings open now, with the mode of their latest open.
struct OpenObject {
    std::uint32_t serial;
    int mode;
    int opens;
};
DRDB_API std::vector<OpenObject> openObjects();
// The entries of object ids the process keeps now (ids of drawings that went need none).
DRDB_API long long idEntriesHeld();
// Whether the memory is a block of the host's object heap (DrHeapOperators) still allocated.
DRDB_API bool isHostHeapBlock(const void* memory);

// Injected failures of the drawing database: the next count calls at the site (after skip
// calls that succeed) answer the status and change nothing.
// fileOpen and fileSave fail the reading and the writing of drawing files (.pld, .plx).
enum class DbFault {
    openById, openByClass, addObject, dictionarySetAt, upgradeOpen, filerItem, fileOpen, fileSave
};
DRDB_API void failDatabase(DbFault site, Drft::ErrorStatus status, int count = 1, int skip = 0);
DRDB_API void clearDatabaseFaults();

// Reactor notifications of drawing objects and drawings in the order they were delivered,
// each with the serial of the object it concerns (0 for a drawing-wide one). A drawing's
// events are many: they are kept only from recordDbEvents() on, which starts the record
// afresh each time; recordDbEvents(false) drops it and keeps none.
struct DbEvent {
    std::string event;
    std::uint32_t serial;
    friend bool operator==(const DbEvent&, const DbEvent&) = default;
};
DRDB_API std::vector<DbEvent> dbEvents();
DRDB_API void recordDbEvents(bool keep = true);

// Undo, as the host's command loop drives it. While a group of the drawing is open, an
// object's first change that asks for undo files the object out (filer type 2; the same
// record keeps the object for its open's cancel), appends and erases are noted; undo puts the last group back, newest first: objects are
// filed back in and hear modifyUndone, appended ones are unappended, erased ones unerased.
// undo ends a group still open; 2 when there is nothing to undo, 82/84 (nothing changed)
// while an object of the group is open. An object that cannot take its record back
// answers 180 from its filing: then nothing of the group is undone (the objects filed back
// before it take back what they were) and the group stays.
DRDB_API Drft::ErrorStatus beginUndoGroup(DrDbDatabase* db);
DRDB_API Drft::ErrorStatus endUndoGroup(DrDbDatabase* db);
DRDB_API Drft::ErrorStatus undo(DrDbDatabase* db);
DRDB_API int undoGroupCount(const DrDbDatabase* db);

// Paging, as the host does it under memory pressure: pageOut files a closed object out
// (filer type 5) and deletes it, pageIn makes it again under its id from that record (an
// open of a paged-out id pages it in too). Nothing is told. 82/84 for an open object, 81
// for one gone, 2 for one not paged out (pageIn) or paged out already (pageOut).
DRDB_API Drft::ErrorStatus pageOut(DrDbObjectId id);
DRDB_API Drft::ErrorStatus pageIn(DrDbObjectId id);
DRDB_API bool isPagedOut(DrDbObjectId id);

}  // namespace hosttest
