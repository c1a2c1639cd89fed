#pragma once
// The host application's services (s_pServices): what a module asks of the host program
// itself rather than of a drawing. The working drawing, the URL test, the current display
// state, progress meters, the temporary folder, file and project searches.
#include <cstdint>

#include "host/base/error_status.h"
#include "host/base/export.h"

class DrDbDatabase;
class DrDbXrefGraph;
class DrDbTransactionManager;

// The host's current state.
class DRDB_API DrHostState {
public:
    virtual ~DrHostState();
    // 0: whether progress display is suppressed (non-zero: suppressed);
    // 1: whether real-time display is on (non-zero: on). Other questions answer 0.
    virtual int query(int what) const;
    // The colour of a colour index as 0x00RRGGBB, from the host's colour table; 0 outside
    // 0-255.
    virtual std::uint32_t colorOfIndex(int index) const;
};

// The host's internal services.
class DRDB_API DrHostInternals {
public:
    virtual ~DrHostInternals();
    // 0: whether progress display is suppressed (the same host setting as the state
    // object's question 0). Other modes answer 0.
    virtual int modeQuery(int mode) const;
    // Fills an empty graph with the drawing and the drawings it refers to.
    virtual Drft::ErrorStatus fillXrefGraph(DrDbXrefGraph& graph, DrDbDatabase* db);
};

// A progress meter on the host's status line. Made by newProgressMeter, deleted by the
// one who asked for it.
class DRDB_API DrHostProgressMeter {
public:
    virtual ~DrHostProgressMeter();
    virtual void start(const char* text);
    virtual void setLimit(int limit);
    virtual void step();
    virtual void stop();
};

// The host's project search paths: a drawing belongs to a project by name, a project has
// folders in which its files are looked for.
class DRDB_API DrHostProjectPaths {
public:
    virtual ~DrHostProjectPaths();
    // The project of the drawing as a host string (null: none), given back with
    // releaseProjectName.
    virtual char* projectName(DrDbDatabase* db);
    virtual void releaseProjectName(char* name);
    virtual int searchPathCount(const char* project);
    // searchPathCount folders, each a host string released with drutDelString; the list
    // itself goes back through releaseSearchPaths. Null when the project has none.
    virtual char** searchPaths(const char* project);
    virtual void releaseSearchPaths(char** paths);
};

class DRDB_API DrHostAppServices {
public:
    virtual ~DrHostAppServices();
    virtual DrDbDatabase* workingDatabase() const;
    // True for a name the host fetches over the network rather than opening it.
    virtual bool isURL(const char* name) const;
    // Non-zero when the host holds a local file for the URL; localFile then names it until
    // the next call.
    virtual int getLocalFileOfUrl(const char* url, const char*& localFile);
    // Null while the host offers none.
    virtual DrHostState* stateObject();
    virtual DrHostInternals* internalServices();
    // Non-zero when the user asked to cancel what is running (1: the current display).
    virtual int cancelQuery(int what);
    // The host's 256 colours as 0x00RRGGBB, or null.
    virtual const std::uint32_t* colorPalette() const;
    // The host's temporary folder, ending with '/', terminated within length characters.
    // Answers the characters written, or, when the buffer is too small, the length it
    // needs with its terminator (the buffer then holds an empty text).
    virtual int tempFolder(int length, char* buffer);
    // A new meter, or null when the host shows none.
    virtual DrHostProgressMeter* newProgressMeter();
    // Looks a file up in the folder the drawing reads its names from (a relative name;
    // drdbNamesFolder), as named, then
    // in the host's support folders: 0 with its full name
    // in buffer, 22 when it is nowhere, 3 when the buffer cannot hold the name (the buffer
    // then holds an empty text). The hint says what kind of file is looked for.
    virtual Drft::ErrorStatus findFile(char* buffer, int length, const char* name,
                                       DrDbDatabase* db, int hint);
    // Null when the host keeps no projects.
    virtual DrHostProjectPaths* projectPaths();
    // The folder of the user's roaming settings.
    virtual const char* roamableRootFolder();
    virtual DrDbTransactionManager* transactionManager();
};

// The host program's services object; the host sets it up before any module loads.
DRDB_API extern DrHostAppServices* s_pServices;

// The host's commands, numbered from 1 as each starts; 0 while the host runs none (a
// program without a command loop). What holds for the length of one command, such as the
// file a name leads to, may be kept under the command's number: files changed by another
// program show from the next command on.
DRDB_API std::uint64_t drdbCommandNumber();
// Called by the host's command loop as each command starts.
DRDB_API void drdbStartCommand();

#include "platform/win_types.h"

// The module holding the host's own strings (the texts of progress meters among them).
DRDB_API HINSTANCE drdbResourceHandle();
