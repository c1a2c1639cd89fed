// Finding a moved image file through the host's search and its project paths, over a
// folder tree the test makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "enabler/services/find_file.h"
#include "host/drdb/database.h"
#include "host/testkit/hosttest.h"
#include "tests/support/fixture_files.h"

namespace {

// What the acceptor saw, and the paths (by their ending) it rejects with 99.
std::vector<std::string> g_offered;
std::vector<std::string> g_rejected;

// The size check comes first because text.size() - end.size() is unsigned and would wrap for a
// shorter text. For "a/name" and "name" the comparison starts at position 2. An empty end matches
// whatever the text is.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The path is recorded before the verdict, so g_offered holds refused files as well as the
// accepted one, in the order of the offers. As a plain function it has no object to carry state,
// hence the two globals.
Drft::ErrorStatus accept(const char* path)
{
    g_offered.emplace_back(path);
    for (const std::string& end : g_rejected)
        if (endsWith(path, end))
            return Drft::ErrorStatus(99);
    return Drft::eOk;
}

// Without support/site.tif a bare site.tif can only come from proj, while both.tif lies in both
// places and lonely.tif only in support. The neighbours site.tif.bak and siteplan.tif show how far
// a project match reaches.
class FindFile : public testing::Test {
protected:
    void SetUp() override
    {
        // The globals outlive a fixture object, so offers and rejections of an earlier test would
        // otherwise leak into this one.
        g_offered.clear();
        g_rejected.clear();
        for (const char* file : {"support/old/maps/site.tif", "support/name.tif", "support/name.bmp", "support/name",
                                 "support/lonely.tif", "support/both.tif", "proj/site.tif", "proj/both.tif",
                                 "proj/maps/site.tif", "proj/maps/site.tif.bak", "proj/maps/siteplan.tif"})
            make(file);
        hosttest::ServicesAnswers& answers = hosttest::servicesAnswers();
        answers.supportFolders = {root.file("support")};
        // The project folders are reached in two steps, from the database's address to the project
        // name and from that name to its folders. A test can cut either step.
        answers.projectOf[&db] = "site";
        answers.projectFolders["site"] = {root.file("proj")};
    }
    // The answers are shared state and hold the address of db, a member that dies with this
    // fixture, so they are reset before the next test runs.
    void TearDown() override { hosttest::resetServicesAnswers(); }

    void make(const std::string& relative)
    {
        const std::string path = root.file(relative);
        // An ofstream creates no folders, so the parents have to exist before the file is opened.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "x";
    }
    Drft::ErrorStatus search(const char* name, const char* extensions = "tif;bmp")
    {
        // The marker text shows whether a search wrote its result: after a failure found must
        // still read "unchanged".
        found = "unchanged";
        return CFindFile::searchForFile(&db, found, name, extensions, accept);
    }

    PixaTest::TemporaryFolder root;
    DrDbDatabase db;
    std::string found;
};

TEST_F(FindFile, NamesAreFoundWithTheirFoldersOrByTheirBareName)
{
    struct Case {
        const char* name;
        const char* expected;  // below the root; empty: not found
    };
    // In the third case neither C:\gone nor a site.tif directly under support exists, so only the
    // bare name in proj can match. In the fifth, support has old/maps but no maps, so the folder
    // is matched inside proj.
    for (const Case& c : std::vector<Case>{
             {"old\\maps\\site.tif", "support/old/maps/site.tif"},  // the host's search with the folders
             {"old/maps/site.tif", "support/old/maps/site.tif"},
             {"C:\\gone\\site.tif", "proj/site.tif"},  // the bare name in the project path
             {"/gone/away/site.tif", "proj/site.tif"},
             {"maps\\site.tif", "proj/maps/site.tif"},  // the folder inside the project path
             {"name", "support/name.tif"},              // the first extension
             {"nowhere.tif", ""},
         }) {
        // Offers are counted per case, so those of the case before must go.
        g_offered.clear();
        const Drft::ErrorStatus status = search(c.name);
        if (*c.expected) {
            EXPECT_EQ(status, Drft::eOk) << c.name;
            EXPECT_EQ(found, root.file(c.expected)) << c.name;
            EXPECT_EQ(g_offered.size(), 1u) << c.name << ": the first accepted file ends the search";
        } else {
            EXPECT_EQ(status, Drft::eKeyNotFound) << c.name;
            EXPECT_EQ(found, "unchanged") << c.name;
        }
    }
}

TEST_F(FindFile, ExtensionsAreTriedInOrderThenTheNameAlone)
{
    // All three endings are needed, since "support/name.tif" does not end in "name". Comparing the
    // whole vector below fixes the order as well as the set: tif, bmp, then the name without an
    // extension.
    g_rejected = {"name.tif", "name.bmp", "name"};
    EXPECT_EQ(search("name"), Drft::eKeyNotFound) << "nothing in the project paths after the host's rejections";
    EXPECT_EQ(g_offered, (std::vector<std::string>{root.file("support/name.tif"), root.file("support/name.bmp"),
                                                   root.file("support/name")}));
    EXPECT_EQ(found, "unchanged");
    g_offered.clear();
    // With only the first candidate refused, the search has to move on to the second extension
    // instead of giving up.
    g_rejected = {"name.tif"};
    EXPECT_EQ(search("name"), Drft::eOk);
    EXPECT_EQ(found, root.file("support/name.bmp"));
    g_offered.clear();
    // The null list replaces the helper's default "tif;bmp", and the plain file support/name is
    // the one ending not refused.
    g_rejected = {"name.tif", "name.bmp"};
    EXPECT_EQ(search("name", nullptr), Drft::eOk) << "no extensions: the name alone";
    EXPECT_EQ(found, root.file("support/name"));
}

TEST_F(FindFile, ARejectionInTheHostsSearchGoesOnToTheProjectPaths)
{
    // The folder is part of the ending, so only the host's copy is refused and proj/both.tif stays
    // acceptable. The front of g_offered then shows that the host's copy came first.
    g_rejected = {"support/both.tif"};
    EXPECT_EQ(search("both.tif"), Drft::eOk);
    EXPECT_EQ(found, root.file("proj/both.tif"));
    EXPECT_EQ(g_offered.front(), root.file("support/both.tif"));
}

TEST_F(FindFile, ABareNameIsNotSearchedTwiceThroughTheHost)
{
    // The name has no folder to strip, so a second host search by bare name would offer the same
    // file again, and the one-element list below would no longer match.
    g_rejected = {"lonely.tif"};
    EXPECT_EQ(search("lonely.tif"), 22) << "the project paths found nothing after the rejection";
    EXPECT_EQ(g_offered, std::vector<std::string>{root.file("support/lonely.tif")});
}

TEST_F(FindFile, ProjectPathsTakeEitherSeparatorAndOfferEveryMatchUntilOneIsAccepted)
{
    // The three spellings of the folder must all give the same found path, with a single slash
    // before maps.
    for (const std::string& folder : {root.file("proj"), root.file("proj") + "/", root.file("proj") + "\\"}) {
        // The folder "empty" is never created, so a project path that does not exist must not end
        // the search before the next one is tried.
        hosttest::servicesAnswers().projectFolders["site"] = {root.path() + "/empty", folder};
        hosttest::servicesAnswers().supportFolders.clear();
        g_offered.clear();
        // "maps/site.tif.bak" does not end in "maps/site.tif", so the first match is refused and
        // the second accepted. siteplan.tif must not be offered in between.
        g_rejected = {"maps/site.tif"};
        EXPECT_EQ(search("maps\\site.tif"), Drft::eOk) << folder;
        EXPECT_EQ(found, root.file("proj/maps/site.tif.bak")) << folder;
        EXPECT_EQ(g_offered, (std::vector<std::string>{root.file("proj/maps/site.tif"), root.file("proj/maps/site.tif.bak")}))
            << folder;
    }
}

TEST_F(FindFile, ANameWithoutExtensionMatchesEveryExtensionInTheProject)
{
    // With no support folders the file can only come from the project paths. The rejection leaves
    // the expected file alone, since "siteplan.tif" does not end in "site.tif".
    hosttest::servicesAnswers().supportFolders.clear();
    g_rejected = {"site.tif"};
    // "maps\siteplan" would be "maps\siteplan.*": only that file, not site.tif.
    EXPECT_EQ(search("maps\\siteplan", ""), Drft::eOk);
    EXPECT_EQ(found, root.file("proj/maps/siteplan.tif"));
}

TEST_F(FindFile, WithoutProjectOrAcceptorTheSearchStillAnswers)
{
    // The same name gave proj/site.tif in the first test. Without a project for the database that
    // fallback is gone, and the search has to report not found.
    hosttest::servicesAnswers().projectOf.clear();
    EXPECT_EQ(search("C:\\gone\\site.tif"), Drft::eKeyNotFound);
    hosttest::servicesAnswers().noProjectPaths = true;
    EXPECT_EQ(search("C:\\gone\\site.tif"), Drft::eKeyNotFound);
    // A null acceptor takes the first file found.
    EXPECT_EQ(CFindFile::searchForFile(&db, found, "lonely.tif", nullptr, nullptr), Drft::eOk);
    EXPECT_EQ(found, root.file("support/lonely.tif"));
    // A null name is answered with a status like a name that matches nothing, even though an
    // acceptor is given.
    EXPECT_EQ(CFindFile::searchForFile(&db, found, nullptr, nullptr, accept), Drft::eKeyNotFound);
}

}  // namespace
