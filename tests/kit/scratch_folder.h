/*
 * Gives each test its own folder, made before the test body and removed after it, with helpers
 * that write and read whole files in it by name.
 */
#pragma once
// A folder of the build tree that belongs to one test and goes with it.

#include "test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kit_test {

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps parallel runs of the same test apart.
        m_folder = std::filesystem::path(VEXI_BUILD_DIR) /
                   ("kit-scratch." + std::string(test->test_suite_name()) + "." + test->name() +
                    "." + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }

    void TearDown() override
    {
        // With an error code the removal reports failure there instead of throwing out of the
        // tear-down.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }
    std::string folder() const { return m_folder.string(); }

    void writeFile(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream closes at the end of the statement, so the file can be opened right
        // after the call.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    std::string readFile(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_folder;
};

}  // namespace kit_test
