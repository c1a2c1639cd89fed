// An application module for planora's tests: writes every message it receives and every
// application event the host fires while it is loaded, in order, as lines of the file
// named by PLANORA_TEST_LOG ("E 9", "E beginSave a.pld", "E beginDeepClone 9", ...).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/drdb/dynamic_linker.h"
#include "host/drdb/event.h"
#include "host/drdb/id_mapping.h"

// Turns what the host tells the module into lines of text. The entry point logs each message it is
// given, and between the init and unload messages the host also holds a pointer to one static
// reactor, whose callbacks log the events. Both paths end in log(), so messages and events
// interleave in the file in the order they arrive.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void log(const std::string& line)
{
    // The file is opened for append and closed again for each line, so earlier lines are kept and
    // nothing stays buffered between calls. With the variable unset or the file not opening, the
    // line is dropped silently.
    if (const char* file = std::getenv("PLANORA_TEST_LOG"))
        if (std::FILE* out = std::fopen(file, "a")) {
            std::fprintf(out, "E %s\n", line.c_str());
            std::fclose(out);
        }
}

// Files by their last part: the tests' folders differ from run to run.
std::string base(const char* file)
{
    const std::string name = file ? file : "";
    // With no slash, npos + 1 wraps to 0 and the whole name is kept; "/tmp/x/a.pld" has its last
    // slash at 6, so the copy starts at 7 and gives "a.pld". A null file gives an empty name.
    return name.substr(name.find_last_of('/') + 1);
}

class Logger final : public DrRxEventReactor {
public:
    void databaseToBeDestroyed(DrDbDatabase*) override { log("databaseToBeDestroyed"); }
    void beginSave(DrDbDatabase*, const char* file) override { log("beginSave " + base(file)); }
    void saveComplete(DrDbDatabase*, const char* file) override { log("saveComplete " + base(file)); }
    void beginDxfIn(DrDbDatabase*) override { log("beginDxfIn"); }
    void abortDxfIn(DrDbDatabase*) override { log("abortDxfIn"); }
    void dxfInComplete(DrDbDatabase*) override { log("dxfInComplete"); }
    void beginDxfOut(DrDbDatabase*) override { log("beginDxfOut"); }
    void abortDxfOut(DrDbDatabase*) override { log("abortDxfOut"); }
    void dxfOutComplete(DrDbDatabase*) override { log("dxfOutComplete"); }
    void wblockNotice(DrDbDatabase*) override { log("wblockNotice"); }
    void beginWblock(DrDbDatabase*, DrDbDatabase*) override { log("beginWblock"); }
    // The suffix tells this overload from the other two in the log.
    void beginWblock(DrDbDatabase*, DrDbDatabase*, DrDbObjectId) override { log("beginWblock block"); }
    void beginWblock(DrDbDatabase*, DrDbDatabase*, const DrGePoint3d*&) override { log("beginWblock point"); }
    void beginWblockObjects(DrDbDatabase*, DrDbIdMapping&) override { log("beginWblockObjects"); }
    void abortWblock(DrDbDatabase*) override { log("abortWblock"); }
    void endWblock(DrDbDatabase*) override { log("endWblock"); }
    void otherInsert(DrDbDatabase*, DrDbIdMapping&, DrDbDatabase*) override { log("otherInsert"); }
    void beginDeepClone(DrDbDatabase*, DrDbIdMapping& mapping) override
    {
        log("beginDeepClone " + std::to_string(int(mapping.deepCloneContext())));
    }
    void beginDeepCloneXlation(DrDbIdMapping&, Drft::ErrorStatus*) override { log("beginDeepCloneXlation"); }
    void abortDeepClone(DrDbIdMapping&) override { log("abortDeepClone"); }
    void endDeepClone(DrDbIdMapping&) override { log("endDeepClone"); }
};

// Static, because the host keeps its address from init until unload.
Logger g_logger;

}  // namespace

EXPORT int drrxGetApiVersion() { return 16; }

EXPORT int drrxEntryPoint(int message, void*)
{
    // Logged before the reactor is added or removed, so the init line precedes the reactor's first
    // event.
    log(std::to_string(message));
    if (message == DrRx::kInitAppMsg)
        drrxEvent()->addReactor(&g_logger);
    else if (message == DrRx::kUnloadAppMsg)
        drrxEvent()->removeReactor(&g_logger);
    return 0;
}
