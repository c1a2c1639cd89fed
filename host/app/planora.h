#pragma once
// planora, the host program: a working drawing, the host's services and a command loop
// that reads one command a line from a script or standard input.
#include <istream>
#include <memory>
#include <string>
#include <vector>

class DrDbDatabase;
class ScanLineSource;

// A save waits so many seconds for another program's turn at its file; a day at most, so
// that a mistyped value does not leave it waiting for ever.
inline constexpr double kLockWaitDefault = 30, kLockWaitMost = 86400;

struct PlanoraOptions {
    std::string script;  // empty: standard input
    std::vector<std::pair<std::string, std::string>> apps;  // --app NAME=PATH
    std::string registryRoot;
    std::string drawing;  // opened before the first command; empty: a new drawing
    double lockWait = kLockWaitDefault;  // PLANORA_LOCK_WAIT: seconds a save waits for a file's lock
    // A script, and standard input that is not a terminal, stop at the first command that
    // fails; commands typed at a terminal go on after one.
    bool stopAtFailure = false;
    bool terminal = false;  // the commands are typed at a terminal
};

// Parses the arguments and PLANORA_LOCK_WAIT: 0 to go on, otherwise the exit status (usage
// or the wrong value printed, or --help).
int parseArguments(int argc, char** argv, PlanoraOptions& options);

// Runs the commands; answers the exit status: 0, or 1 when a command failed (the run stops
// at the first unless the options say it goes on) or the input ended with changes not saved.
int runPlanora(const PlanoraOptions& options, std::istream& input, ScanLineSource* source);

// The usage text.
const char* planoraUsage();
