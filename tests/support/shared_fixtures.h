#pragma once
// Fixtures made once per area. Every test of an area runs in a process of its own, so a
// suite that made its files in SetUpTestSuite made them again for each test. A shared
// fixture is instead a folder under the build tree, made by the first process that asks
// for it and reused by the others: the area's fixture step (the test program run with
// --make-fixtures, before the area's tests) makes them all, and the cleanup step removes
// them afterwards. Run by hand, a test program makes what it needs on first use.

#include <functional>
#include <string>

namespace PixaTest {

class SharedFixture {
public:
    // make(folder) fills the new folder; it returns false when it could not. Defined at
    // namespace scope, so that --make-fixtures finds every fixture of the program.
    SharedFixture(std::string name, std::function<bool(const std::string& folder)> make);
    SharedFixture(const SharedFixture&) = delete;
    SharedFixture& operator=(const SharedFixture&) = delete;

    // The folder, made first when it is not there yet; empty when it cannot be made.
    const std::string& folder() const;
    // The path of a file in the folder.
    std::string file(const std::string& name) const;

    // Makes every fixture of the program afresh; false when one could not be made.
    static bool makeAll();

private:
    std::string m_name;
    std::function<bool(const std::string&)> m_make;
    mutable std::string m_folder;
};

// Where the program's shared fixtures lie: set once by the program's main.
void setSharedFixtureRoot(std::string folder);
const std::string& sharedFixtureRoot();

}  // namespace PixaTest
