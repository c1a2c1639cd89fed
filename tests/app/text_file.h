#pragma once
// A whole text file as a string; empty when it cannot be read.
#include <fstream>
#include <sstream>
#include <string>

namespace apptest {

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace apptest
