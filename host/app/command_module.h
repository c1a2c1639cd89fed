#pragma once
// What planora asks of a command module it maps with CMDLOAD: the console's own way of
// adding commands, known to planora and its modules alone. A module exports
// planoraCommandModule, which answers its table.
#include <string>
#include <utility>
#include <vector>

#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"

class DrDbDatabase;
class DrDbNamesInFile;

namespace planora {

// Raised whenever the table's layout or a call's meaning changes.
constexpr int kCommandModuleVersion = 5;

// What became of a command: done (an empty text; the module printed what it did), or not
// done, the text saying why in the user's words, and the script stops. A bare text is words
// the command cannot use, which the command's usage follows; refused() is a refusal of the
// drawing or of the module.
struct Answer {
    Answer() = default;
    Answer(const char* wrong) : text(wrong), wrongWords(true) {}
    Answer(std::string wrong) : text(std::move(wrong)), wrongWords(true) {}
    std::string text;
    bool wrongWords = false;
};

inline Answer refused(std::string why)
{
    Answer answer;
    answer.text = std::move(why);
    return answer;
}

struct Command {
    const char* name;   // as typed, upper case
    const char* usage;  // the command's line in the module's help
    // Runs the command on the working drawing with the words after its name.
    Answer (*run)(DrDbDatabase* db, const std::vector<std::string>& args);
};

struct CommandModule {
    int version;  // kCommandModuleVersion
    const Command* commands;
    int count;
    // After mapping, before the first command: false, with the reason, refuses the load.
    bool (*start)(std::string& reason);
    // Before unmapping: what the module gave the modules it works through goes back.
    void (*stop)();
    // Before the drawing is saved to file: what the module changed that lives outside the
    // drawing goes to files of its own, which the file names through names; what could not
    // is told in problems, and false stops the save. afterSave follows beforeSave whatever
    // became of the write, told whether the drawing was written: the drawing names those
    // files from then on, or they go.
    bool (*beforeSave)(DrDbDatabase* db, const std::string& file, DrDbNamesInFile& names,
                       std::vector<std::string>& problems);
    void (*afterSave)(DrDbDatabase* db, bool written, std::vector<std::string>& problems);
    // Before a copy of the drawing, or of the entities (null: all), is written to file
    // (exchange text, a write-out): what the module changed that lives outside the drawing
    // goes to files of its own beside the copy, which the copy names through names; the
    // drawing keeps naming its own; false stops the write. afterCopy follows beforeCopy
    // whatever became of the write, told whether the copy was written.
    bool (*beforeCopy)(DrDbDatabase* db, const std::string& file, const DrArray<DrDbObjectId>* entities,
                       DrDbNamesInFile& names, std::vector<std::string>& problems);
    void (*afterCopy)(DrDbDatabase* db, bool written, std::vector<std::string>& problems);
    // After a drawing came in (OPEN, PLXIN, INSERT) with its images loaded, and on the
    // working drawing once the module has started: what the module keeps in drawings
    // comes back.
    void (*afterRead)(DrDbDatabase* db);
};

}  // namespace planora

extern "C" {
using PlanoraCommandModuleFunction = const planora::CommandModule* (*)();
}
