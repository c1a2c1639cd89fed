// An application module for the linker's tests. Built three ways: whole, without its
// entry point, and answering an old API version. DRDB_TEST_APP_LOADS names an application
// it loads when it starts and unloads when it goes (but with DRDB_TEST_APP_KEEPS set), and
// loads once more while a drawing is open.
#include <cstdlib>

#include "host/drdb/dynamic_linker.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Static state: a reload must start it afresh.
int g_messages[64];
int g_count = 0;
[[maybe_unused]] void* g_pointer = nullptr;
bool g_samePointer = true;

}  // namespace

#ifndef TEST_APP_API_VERSION
#define TEST_APP_API_VERSION 16
#endif

EXPORT int drrxGetApiVersion() { return TEST_APP_API_VERSION; }

#ifndef TEST_APP_NO_ENTRY
EXPORT int drrxEntryPoint(int message, void* appPtr)
{
    if (g_count < 64)
        g_messages[g_count++] = message;
    if (!g_pointer)
        g_pointer = appPtr;
    g_samePointer = g_samePointer && g_pointer == appPtr;
    const char* required = std::getenv("DRDB_TEST_APP_LOADS");
    if (required && (message == 1 || message == 3))
        drrxDynamicLinker()->loadApp(required, DrftApp::kOnLoadRequest, true, false);
    if (required && ((message == 2 && !std::getenv("DRDB_TEST_APP_KEEPS")) || message == 4))
        drrxDynamicLinker()->unloadApp(required, false);
    if (message == 1 && std::getenv("DRDB_TEST_APP_REFUSE"))
        return 3;
    return 0;
}
#endif

// What the module received, for the tests to read through the loader.
EXPORT int testAppMessages(const int** messages) { *messages = g_messages; return g_count; }
EXPORT bool testAppSamePointer() { return g_samePointer; }
