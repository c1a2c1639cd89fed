// An application module for planora's tests: writes every message it receives, with its
// name, as a line of the file named by PLANORA_TEST_LOG.
#include <cstdio>
#include <cstdlib>

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef ORDER_APP_NAME
#define ORDER_APP_NAME "app"
#endif

EXPORT int drrxGetApiVersion() { return 16; }

EXPORT int drrxEntryPoint(int message, void*)
{
    if (const char* log = std::getenv("PLANORA_TEST_LOG"))
        if (std::FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "%s %d\n", ORDER_APP_NAME, message);
            std::fclose(file);
        }
    return 0;
}
