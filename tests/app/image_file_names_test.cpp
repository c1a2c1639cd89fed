// The image files that saves and copies make beside a drawing file are told apart from
// other files by what they are, not by their names: a file made goes only while its name
// still leads to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/app/image_files.h"
#include "tests/app/text_file.h"
#include "tests/support/fixture_files.h"

namespace {

namespace fs = std::filesystem;

// A file made, then its name given to another file (moved over it, a link of the user's put
// in its place) or left as it was: only the file made goes, never what took its name.
TEST(ImageFileNames, AFileMadeGoesOnlyWhileItsNameLeadsToIt)
{
    PixaTest::TemporaryFolder folder;
    const std::string made = folder.file("d-img.tif"), other = folder.file("other.tif");
    const struct {
        const char* name;
        const char* shell;  // what befalls the name once the file is made
        bool goes;
    } cases[] = {
        {"left as it was", "true", true},
        {"another file moved over it", "printf mine > other.tif && mv other.tif d-img.tif", false},
        {"a link to it in its place", "mv d-img.tif kept.tif && ln -s kept.tif d-img.tif", false},
        {"a second name kept", "ln d-img.tif second.tif", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(made) << "made";
        imagefiles::FileIdentity identity;
        ASSERT_TRUE(imagefiles::identityOf(made, identity));
        ASSERT_TRUE(PixaTest::runCommand("cd '" + folder.path() + "' && " + c.shell));
        const std::string there = apptest::slurp(made);
        imagefiles::removeMade(made, identity);
        EXPECT_EQ(!fs::exists(fs::symlink_status(made)), c.goes);
        if (!c.goes) {
            EXPECT_EQ(apptest::slurp(made), there);
        }
        for (const char* left : {"d-img.tif", "kept.tif", "second.tif"})
            fs::remove(folder.file(left));
    }
    imagefiles::FileIdentity none;
    EXPECT_FALSE(imagefiles::identityOf(other, none));
}

}  // namespace
