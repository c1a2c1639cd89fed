#pragma once
// Fixtures made at test time: a private folder that goes with its owner, the programs
// that write the files, and the bytes of what they wrote.

#include <cstdint>
#include <string>
#include <vector>

namespace PixaTest {

using Bytes = std::vector<uint8_t>;

// A new folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    const std::string& path() const { return m_path; }
    // The path of a file named name inside the folder.
    std::string file(const std::string& name) const;

private:
    std::string m_path;
};

// Runs a shell command line; true when it exits with status 0.
bool runCommand(const std::string& commandLine);

// The whole file; empty when it cannot be read.
Bytes readFileBytes(const std::string& path);
// Replaces the file's contents; false on failure.
bool writeFileBytes(const std::string& path, const Bytes& bytes);
bool fileExists(const std::string& path);

}  // namespace PixaTest
