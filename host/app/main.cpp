// planora: the host program. Commands from --script FILE or standard input; see --help.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "host/app/planora.h"
#include "host/app/raster_source.h"

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer: its record of the thread-local blocks of the modules planora
// loads guesses a block's bounds from a header older C libraries put before it, and reads
// one that lies 16 bytes into a page as such a header; the leak check at the end then scans
// from an address that is none, and fails the run. The modules keep no heap in
// thread-local storage: the blocks are left out of the record.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv)
{
    // Past a file-size limit a write fails and is reported like any other, instead of the
    // signal ending the program with its partial files left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    PlanoraOptions options;
    if (int status = parseArguments(argc, argv, options))
        return status < 0 ? 0 : status;
    RasterImageScanLines source;
    options.terminal = options.script.empty() && isatty(STDIN_FILENO);
    options.stopAtFailure = !options.terminal;
    if (options.script.empty())
        return runPlanora(options, std::cin, &source);
    std::ifstream script(options.script);
    if (!script) {
        std::fprintf(stderr, "planora: cannot read %s\n", options.script.c_str());
        return 1;
    }
    return runPlanora(options, script, &source);
}
