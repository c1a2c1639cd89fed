// One imaging session for the whole program, over a paging volume in a folder of its own.
#include "imaging/core/session/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexi-kernel-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
        const std::string volume = mFolder + "/TevImageTest";
        Pixa::createSession(Pixa::FileSpecifier(Pixa::AsciiStringBuffer(volume.c_str()), Pixa::FileSpecifier::kPath), 0);
    }
    void TearDown() override
    {
        Pixa::destroySession();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

private:
    std::string mFolder;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

}  // namespace
