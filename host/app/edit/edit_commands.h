#pragma once
// What planora-edit's commands share: handles as the user types them and the module's
// answers as the user reads them.
#include <string>

#include "host/app/command_module.h"
#include "host/drdb/object_id.h"
#include "kernel/draw/error_code.h"

class DrDbDatabase;

namespace planoraedit {

// "COMMAND: done." or the module's code with its name.
void report(const char* command, VexErrorCode code);
// The object of the handle; false, when no object of the drawing has it, after saying so
// (the module's edits say what an object that is no image is to them).
bool objectOf(DrDbDatabase* db, const char* command, const std::string& handle, DrDbObjectId& id);

// The commands of the module's other files.
planora::Command imageCropCommand();

}  // namespace planoraedit
