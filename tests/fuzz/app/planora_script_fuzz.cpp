// planora's command loop over any script text. Lines that would load modules or read or
// write files by a name from the input are left out, except the drawing-file commands
// (OPEN, SAVEAS, PLXOUT, PLXIN, INSERT, WBLOCK, XREF ATTACH): their file becomes one of
// three names in the run's own folder, so drawings written by one command are read by the
// next. What remains runs as a script does: the image commands, UNDO after anything, CLOSE
// and the commands that need a drawing after it, external references of drawings that
// refer to each other.
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/app/display.h"
#include "host/app/planora.h"
#include "host/drdb/hooks.h"
#include "../fuzz_file_p.h"

namespace {

// The process's own folder: workers of one campaign must not read each other's drawings.
std::string runFolder()
{
    static const std::string folder = fuzz::scratchFolder().string();
    return folder;
}

// The line with its file argument (after `skip` words) made a name of the folder; empty
// when the line names none or quotes one.
std::string confined(const std::vector<std::string>& words, size_t skip)
{
    if (words.size() <= skip)
        return {};
    const std::string& file = words[skip];
    const char* kinds[] = {".pld", ".pld", ".plx"};
    const unsigned pick = file.empty() ? 0 : static_cast<unsigned char>(file[0]) % 3;
    std::string line;
    for (size_t i = 0; i < words.size(); ++i)
        line += (i ? " " : "") +
                (i == skip ? runFolder() + "/d" + std::to_string(pick) + kinds[pick] : words[i]);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        std::string upper;
        for (char c : line)
            upper += char(std::toupper(static_cast<unsigned char>(c)));
        std::istringstream split(upper);
        std::vector<std::string> words;
        for (std::string word; split >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        const std::string& command = words[0];
        if (command == "OPEN" || command == "SAVEAS" || command == "PLXOUT" || command == "PLXIN" ||
            command == "INSERT" || command == "WBLOCK" || (command == "XREF" && words.size() > 1 && words[1] == "ATTACH")) {
            if (line.find('"') == std::string::npos)
                kept += confined(words, command == "XREF" ? 2 : 1) + "\n";
            continue;
        }
        if (upper.find("APP") != std::string::npos || upper.find("DISPLAY") != std::string::npos ||
            upper.find("IMAGEATTACH") != std::string::npos)
            continue;
        kept += line + "\n";
    }
    // Pictures go to one file of the run's own.
    kept += "DISPLAY " + runFolder() + "/view.png SCALE 0.5\n";
    std::error_code ignored;
    std::filesystem::create_directories(runFolder(), ignored);
    // As typed at the prompt: every command is tried, whatever failed before it.
    std::istringstream script(kept);
    PlanoraOptions options;
    hosttest::captureCommandLine(true);
    runPlanora(options, script, nullptr);
    hosttest::clearCommandLine();
    std::filesystem::remove_all(runFolder(), ignored);
    return 0;
}
