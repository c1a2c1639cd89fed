#pragma once
// planora run as a user runs it, in a test's own folder: arguments, standard input, and
// what it wrote to standard output and error. Modules that log what they hear write to the
// folder's log.txt.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "test_paths.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace apptest {

struct Outcome {
    int status = -1;
    std::string out, err;
};

class Planora : public testing::Test {
protected:
    // Runs planora in the test's folder with the arguments and standard input; prefix goes
    // before the program on the shell's line (a limit, say: it runs env, then planora; or
    // "cd sub &&", to run it in a folder of the test's folder).
    Outcome run(const std::string& arguments, const std::string& input = "", const std::string& prefix = "")
    {
        writeFile("stdin.txt", input);
        const std::string command = "cd '" + folder.path() + "' && " + prefix + " env PLANORA_TEST_LOG='" +
                                    folder.file("log.txt") + "' " PLANORA_EXE " " + arguments + " < '" +
                                    folder.file("stdin.txt") + "' > '" + folder.file("out.txt") + "' 2> '" +
                                    folder.file("err.txt") + "'";
        Outcome result;
        int raw = std::system(command.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = slurp(folder.file("out.txt"));
        result.err = slurp(folder.file("err.txt"));
        return result;
    }
    void writeFile(const std::string& name, const std::string& text) { std::ofstream(folder.file(name)) << text; }
    std::string log() { return slurp(folder.file("log.txt")); }
    static std::string apps() { return "--app A=" PLANORA_APP_A " --app B=" PLANORA_APP_B; }
    static std::string gradientApp() { return "--app Gradient=" PLANORA_GRADIENT_APP; }
    static std::string eventApp() { return "--app E=" PLANORA_EVENT_APP; }

    PixaTest::TemporaryFolder folder;
};

}  // namespace apptest
