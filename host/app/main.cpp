// planora: the host program. Commands from --script FILE or standard input; see --help.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "host/app/planora.h"
#include "host/app/raster_source.h"

int main(int argc, char** argv)
{
    // Past a file-size limit a write fails and is reported like any other, instead of the
    // signal ending the program with its partial files left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    PlanoraOptions options;
    if (int status = parseArguments(argc, argv, options))
        return status < 0 ? 0 : status;
    RasterImageScanLines source;
    if (options.script.empty())
        return runPlanora(options, std::cin, &source);
    std::ifstream script(options.script);
    if (!script) {
        std::fprintf(stderr, "planora: cannot read %s\n", options.script.c_str());
        return 1;
    }
    return runPlanora(options, script, &source);
}
