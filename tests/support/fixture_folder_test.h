#pragma once
// A suite whose tests share a folder of fixtures, made by the command lines of
// Derived::fixtureCommands() run inside it: made once for the whole area (see
// shared_fixtures.h), not once for each test.

#include "tests/support/fixture_files.h"
#include "tests/support/shared_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <typeinfo>

namespace PixaTest {

template <class Derived>
class FixtureFolderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(s_fixture.folder().empty()) << typeid(Derived).name(); }

    static std::string path(const std::string& name) { return s_fixture.file(name); }

private:
    static bool make(const std::string& folder)
    {
        for (const std::string& command : Derived::fixtureCommands()) {
            if (!runCommand("cd " + folder + " && " + command)) {
                std::fprintf(stderr, "fixture command failed: %s\n", command.c_str());
                return false;
            }
        }
        return true;
    }

    // Suite classes are unique in a test program, and so are their names.
    static inline const SharedFixture s_fixture{typeid(Derived).name(), &FixtureFolderTest::make};
};

}  // namespace PixaTest
