// Builds message catalogues (platform/catalogue.h) from their text source, at build time.
//
// The source holds one message per line, "<id> <text>", the id a decimal number and the
// text everything after the blanks that follow it (it may be empty); lines that are
// blank or start with '#' are comments. A catalogue holds the same messages sorted by id,
// one "<id>\t<text>" line each. A malformed line or an id given twice fails the build, so
// a broken source never reaches the library's folder.
//
// Usage: message_catalogue <source> <catalogue>...

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace {

bool parseLine(const std::string& line, long& id, std::string& text)
{
    size_t pos = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9')
        ++pos;
    if (pos == 0 || pos > 5)
        return false;
    id = std::strtol(line.substr(0, pos).c_str(), nullptr, 10);
    if (pos < line.size() && line[pos] != ' ' && line[pos] != '\t')
        return false;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    text = line.substr(pos);
    return id > 0 && id <= 65535;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: message_catalogue <source> <catalogue>...\n";
        return 2;
    }
    std::ifstream source(argv[1]);
    if (!source) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::map<long, std::string> messages;
    std::string line;
    for (int number = 1; std::getline(source, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#')
            continue;
        long id = 0;
        std::string text;
        if (!parseLine(line, id, text)) {
            std::cerr << argv[1] << ":" << number << ": not \"<id> <text>\"\n";
            return 1;
        }
        if (!messages.emplace(id, text).second) {
            std::cerr << argv[1] << ":" << number << ": id " << id << " given twice\n";
            return 1;
        }
    }
    for (int i = 2; i < argc; ++i) {
        std::ofstream catalogue(argv[i], std::ios::binary | std::ios::trunc);
        for (const auto& [id, text] : messages)
            catalogue << id << '\t' << text << '\n';
        if (!catalogue.flush()) {
            std::cerr << argv[i] << ": cannot be written\n";
            return 1;
        }
    }
    return 0;
}
