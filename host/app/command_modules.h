#pragma once
// The command modules planora maps with CMDLOAD. There is one, planora-edit: the edits of
// the host extension module's image classes, which it links, so it is found beside that
// module and only while the host has it loaded.
#include <string>
#include <vector>

#include "host/app/command_module.h"

class CommandModules {
public:
    CommandModules() = default;
    ~CommandModules() { unloadAll(); }
    CommandModules(const CommandModules&) = delete;
    CommandModules& operator=(const CommandModules&) = delete;

    // Maps the module and starts it on the working drawing (if any); false with the reason
    // in the user's words. Loading a loaded module does nothing and succeeds; loaded tells
    // which happened.
    bool load(const std::string& name, DrDbDatabase* working, bool& loaded, std::string& reason);
    // Stops and unmaps the modules, the last loaded first; their names.
    std::vector<std::string> unloadAll();
    bool empty() const { return modules_.empty(); }
    // The usage lines of the loaded module's commands.
    std::vector<std::string> usages(const std::string& module) const;
    // The command of that name, or null.
    const planora::Command* find(const std::string& name) const;
    // False when a module stops the write: every module is asked all the same.
    bool beforeSave(DrDbDatabase* db, const std::string& file, DrDbNamesInFile& names,
                    std::vector<std::string>& problems) const;
    void afterSave(DrDbDatabase* db, bool written, std::vector<std::string>& problems) const;
    bool beforeCopy(DrDbDatabase* db, const std::string& file, const DrArray<DrDbObjectId>* entities,
                    DrDbNamesInFile& names, std::vector<std::string>& problems) const;
    void afterCopy(DrDbDatabase* db, bool written, std::vector<std::string>& problems) const;
    void afterRead(DrDbDatabase* db) const;

private:
    struct Loaded {
        std::string name;
        void* handle;
        const planora::CommandModule* table;
    };
    std::vector<Loaded> modules_;
};

// The one module and the application it works through.
constexpr char kEditModule[] = "planora-edit";
constexpr char kEditModuleHost[] = "VexiIb";

// Whether the edit module brings a command of the name (upper case), loaded or not: a user
// who types one before CMDLOAD is told where it comes from.
bool isEditModuleCommand(const std::string& name);
