#pragma once
// planora run as a user runs it, in a test's own folder: arguments, standard input, and
// what it wrote to standard output and error. Modules that log what they hear write to the
// folder's log.txt.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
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

// Runs the shell command in the folder, its standard input a terminal (a pseudo-terminal
// without echo) at which the input is typed, each line as a user ends it, then two ends of
// input (Ctrl-D: the second ends a run that refused the first for changes not saved; a
// "\x04" in the input is one more); its standard output and error go to out.txt and
// err.txt there. With a shell line between, the first input ends with a DISPLAY of
// marker.png (the marker line given); once that is there the line runs, then the rest is
// typed. Its exit status.
// The shell line that runs it, its files written: for runs of several at once.
inline std::string terminalLine(const std::string& folder, const std::string& input, const std::string& command,
                                const std::string& between = "", const std::string& rest = "",
                                const std::string& marker = "DISPLAY marker.png\n")
{
    std::ofstream(folder + "/stdin.txt") << input + (between.empty() ? "" : marker);
    std::ofstream(folder + "/rest.txt") << rest + "\x04\x04";
    std::ofstream(folder + "/between.sh") << between + "\n";
    // The writer goes on while the command reads, and stops once it has ended.
    std::ofstream(folder + "/terminal.py")
        << "import os, pty, subprocess, sys, termios, threading, time\n"
           "if os.path.exists('marker.png'):\n"
           "    os.remove('marker.png')\n"
           "master, slave = pty.openpty()\n"
           "mode = termios.tcgetattr(slave)\n"
           "mode[3] &= ~termios.ECHO\n"
           "termios.tcsetattr(slave, termios.TCSANOW, mode)\n"
           "with open('out.txt', 'wb') as out, open('err.txt', 'wb') as err:\n"
           "    child = subprocess.Popen(['sh', '-c', sys.argv[1]], stdin=slave, stdout=out, stderr=err)\n"
           "os.close(slave)\n"
           "def feed():\n"
           "    try:\n"
           "        os.write(master, open('stdin.txt', 'rb').read())\n"
           "        if sys.argv[2] == '1':\n"
           "            for _ in range(600):\n"
           "                if os.path.exists('marker.png'):\n"
           "                    break\n"
           "                time.sleep(0.05)\n"
           "            subprocess.run(['sh', 'between.sh'])\n"
           "        os.write(master, open('rest.txt', 'rb').read())\n"
           "    except OSError:\n"
           "        pass\n"
           "threading.Thread(target=feed, daemon=True).start()\n"
           "try:\n"
           "    status = child.wait(timeout=300)\n"
           "except subprocess.TimeoutExpired:\n"
           "    child.kill()\n"
           "    status = child.wait()\n"
           "sys.exit(status if status >= 0 else 128 - status)\n";
    std::string quoted;
    for (char c : command)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "cd '" + folder + "' && /usr/bin/python3 terminal.py '" + quoted + "' " + (between.empty() ? "0" : "1");
}

inline int atTerminal(const std::string& folder, const std::string& input, const std::string& command,
                      const std::string& between = "", const std::string& rest = "",
                      const std::string& marker = "DISPLAY marker.png\n")
{
    const int raw = std::system(terminalLine(folder, input, command, between, rest, marker).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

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
    // The same, the input typed at a terminal (atTerminal).
    Outcome typed(const std::string& arguments, const std::string& input = "", const std::string& prefix = "")
    {
        Outcome result;
        result.status = atTerminal(folder.path(), input,
                                   prefix + " env PLANORA_TEST_LOG='" + folder.file("log.txt") + "' " PLANORA_EXE " " +
                                       arguments);
        result.out = slurp(folder.file("out.txt"));
        result.err = slurp(folder.file("err.txt"));
        return result;
    }
    void writeFile(const std::string& name, const std::string& text) { std::ofstream(folder.file(name)) << text; }
    // What goes before planora on a shell line for it to run under the file-system rules
    // (tests/support/file_system_rules.c) that the settings choose.
    static std::string under(const std::string& settings)
    {
        return "env LD_PRELOAD='" PLANORA_FS_RULES "' ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" " +
               settings;
    }
    // The bytes a run of the script read.
    unsigned long long bytesRead(const std::string& script) { return logged(script, "VEXI_TEST_READ_LOG"); }
    // The bytes a run of the script wrote to the imaging library's paging files.
    unsigned long long bytesPaged(const std::string& script) { return logged(script, "VEXI_TEST_PAGING_LOG"); }
    // The count the file-system rules log under the variable once a run of the script ends;
    // more settings (which may name other libraries to preload beside the rules') after it.
    unsigned long long logged(const std::string& script, const std::string& variable, const std::string& more = "")
    {
        const std::string log = folder.file("count.txt");
        std::remove(log.c_str());
        const Outcome r = run("", script + "QUIT DISCARD\n", under(variable + "='" + log + "' " + more));
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string count = slurp(log);
        EXPECT_FALSE(count.empty()) << variable << " logged nothing";
        return std::strtoull(count.c_str(), nullptr, 10);
    }
    std::string log() { return slurp(folder.file("log.txt")); }
    static std::string apps() { return "--app A=" PLANORA_APP_A " --app B=" PLANORA_APP_B; }
    static std::string gradientApp() { return "--app Gradient=" PLANORA_GRADIENT_APP; }
    static std::string eventApp() { return "--app E=" PLANORA_EVENT_APP; }

    PixaTest::TemporaryFolder folder;
};

}  // namespace apptest
