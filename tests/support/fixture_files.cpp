/*
 * Gives a test a private directory on disk, runs commands and moves whole files in and out.
 * Failure to create the directory throws; commands and writes report theirs as false.
 */
#include "tests/support/fixture_files.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace PixaTest {

TemporaryFolder::TemporaryFolder()
{
    const char* root = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X's in place, so pattern must be writable and afterwards holds
    // the real path.
    std::string pattern = std::string(root && *root ? root : "/tmp") + "/vexi-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // With an error code remove_all does not throw on a failed removal, which in a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TemporaryFolder::file(const std::string& name) const
{
    return m_path + "/" + name;
}

bool runCommand(const std::string& commandLine)
{
    const int status = std::system(commandLine.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Bytes readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushing first makes errors in still buffered bytes count.
    return bool(out.flush());
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace PixaTest
