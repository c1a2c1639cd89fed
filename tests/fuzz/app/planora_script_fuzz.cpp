// planora's command loop over any script text. Lines that would load modules, read files or
// write them by a name from the input are left out; what remains runs as a script does,
// the image commands (clip boundaries, adjustments, transparency, frames) among it.
#include <cstdint>
#include <sstream>
#include <string>

#include "host/app/display.h"
#include "host/app/planora.h"
#include "host/drdb/hooks.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        std::string upper;
        for (char c : line)
            upper += char(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find("APP") != std::string::npos || upper.find("DISPLAY") != std::string::npos ||
            upper.find("IMAGEATTACH") != std::string::npos)
            continue;
        kept += line + "\n";
    }
    // Pictures go to one file of the run's own.
    kept += "DISPLAY /tmp/vexi-fuzz-planora.png SCALE 0.5\n";
    std::istringstream script(kept);
    PlanoraOptions options;
    options.script = "fuzz";
    hosttest::captureCommandLine(true);
    runPlanora(options, script, nullptr);
    hosttest::clearCommandLine();
    std::remove("/tmp/vexi-fuzz-planora.png");
    return 0;
}
