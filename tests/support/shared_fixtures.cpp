/*
 * Makes fixture folders on demand under one root and remembers where they are. Each fixture
 * registers itself when constructed, which lets makeAll() walk through them; folder() does the
 * making for single use and for makeAll() alike. The root has to be set before the first folder()
 * call, because a path once found is cached and does not follow a later change of root.
 */
#include "tests/support/shared_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace PixaTest {

namespace {

std::vector<const SharedFixture*>& registry()
{
    // A static inside the function exists from the first call on, so fixtures defined at namespace
    // scope in other source files can register whatever the order of initialization.
    static std::vector<const SharedFixture*> fixtures;
    return fixtures;
}

// Makes the folder under a name of its own and gives it its final name only when it is
// complete: processes that race to make it never see half a folder, and the loser's copy
// goes.
bool makeFolder(const std::filesystem::path& folder, const std::function<bool(const std::string&)>& make)
{
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    std::string name = ".";
    name.append(folder.filename().string()).append("-XXXXXX");
    // mkdtemp() replaces the six X in this string, which then names the real folder. It lies
    // beside the final one, so the rename stays within one directory.
    std::string pattern = (folder.parent_path() / name).string();
    if (!::mkdtemp(pattern.data()))
        return false;
    const bool made = make(pattern);
    // When another process has already put a filled folder there, the rename fails and the copy is
    // still under its temporary name for remove_all(). After a successful rename that name is gone
    // and nothing is removed. The last check therefore accepts either process's folder.
    if (made)
        std::filesystem::rename(pattern, folder, error);
    std::filesystem::remove_all(pattern, error);
    return made && std::filesystem::is_directory(folder);
}

std::string& rootFolder()
{
    static std::string root;
    return root;
}

}  // namespace

void setSharedFixtureRoot(std::string folder)
{
    rootFolder() = std::move(folder);
}

const std::string& sharedFixtureRoot()
{
    return rootFolder();
}

SharedFixture::SharedFixture(std::string name, std::function<bool(const std::string&)> make)
    : m_name(std::move(name)), m_make(std::move(make))
{
    registry().push_back(this);
}

const std::string& SharedFixture::folder() const
{
    if (m_folder.empty()) {
        const std::filesystem::path folder = std::filesystem::path(sharedFixtureRoot()) / m_name;
        // A failure leaves m_folder empty, so the next call tries again.
        if (std::filesystem::is_directory(folder) || makeFolder(folder, m_make))
            m_folder = folder.string();
    }
    return m_folder;
}

std::string SharedFixture::file(const std::string& name) const
{
    return folder() + "/" + name;
}

bool SharedFixture::makeAll()
{
    std::error_code error;
    std::filesystem::remove_all(sharedFixtureRoot(), error);
    bool all = true;
    for (const SharedFixture* fixture : registry()) {
        // Without this, folder() would return the cached path of a folder just deleted and make
        // nothing.
        fixture->m_folder.clear();
        if (fixture->folder().empty()) {
            std::fprintf(stderr, "fixture %s could not be made\n", fixture->m_name.c_str());
            all = false;
        }
    }
    return all;
}

}  // namespace PixaTest
