#pragma once
// Python scripts as oracles, run in one /usr/bin/python3 kept for the test process:
// starting Python and importing numpy, scipy or OpenCV costs a few hundred milliseconds,
// more than most of the scripts' own work, and some tests ask an oracle dozens of times.

#include <string>
#include <vector>

namespace PixaTest {

// Runs the script's source as a program of its own would run: in a fresh __main__, with
// the working directory and sys.argv (the first the script's name) given, its files
// written before the call returns. True when it ends without an exception or with exit
// status 0; else what it printed and its traceback go to the test's standard error. Modules
// stay imported from one script to the next, with what a script changed in them (numpy's
// global random state, say): scripts seed what they draw. A forked test process (a death
// test) starts an interpreter of its own.
bool runPython(const std::string& source, const std::string& workingDirectory,
               const std::vector<std::string>& arguments = {});

// The same, what the script printed kept in printed (its traceback too where it failed),
// nothing written to standard error.
bool runPythonFor(const std::string& source, const std::string& workingDirectory,
                  const std::vector<std::string>& arguments, std::string& printed);

// Runs the command line of a GDAL program (gdal_translate, gdalwarp or gdaldem, its files
// last as the programs take them, words quoted as the shell quotes them, and nothing for
// the shell besides) through GDAL's Python bindings in the same interpreter: the library
// makes the same files as the program, and is loaded once rather than for every file.
// True when the work succeeded; else the command and GDAL's error go to standard error.
bool runGdal(const std::string& commandLine);

}  // namespace PixaTest
