// The definition's source and active names: remote files through the host's transfer, the
// separators a stored name keeps, an active name no codec reads, the unload a new source
// name brings, and the reference name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "enabler/override/def_imp_override.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "strings/vexi_rm_cstring.h"
#include "tests/enabler/override_fixture.h"
#include "tests/support/shared_fixtures.h"

namespace {

using overridetest::stored;
using PixaTest::runCommand;

// Drives raster image definitions through source names, loads and active names, and checks the
// status, the stored names and the open file that result. The shared files are chosen to be told
// apart: rgb.tif is a colour gradient and gray.tif a gray one, so the organization shows which was
// read, while notes.tif is text under an image's extension. Each definition is added, opened for
// write and closed by the test that uses it. Where a web name is given, the transfer's answer is
// set before the call that needs it.
PixaTest::SharedFixture g_files("enabler-names", [](const std::string& folder) {
    auto out = [&](const char* name) { return " '" + folder + "/" + name + "'"; };
    const std::string convert = "/usr/bin/convert";
    return runCommand(convert + " -size 20x12 gradient:red-blue -depth 8" + out("rgb.tif")) &&
           runCommand(convert + " -size 20x12 gradient:white-black -colorspace Gray" + out("gray.tif")) &&
           runCommand("echo 'not an image' >" + out("notes.tif"));
});

const char kWebName[] = "http://host.example/maps/rgb.tif";

class Names : public overridetest::EnablerTest {
protected:
    DrDbRasterImageDef* openDefinition(DrDbObjectId id) { return open<DrDbRasterImageDef>(id, DrDb::kForWrite); }
    // The file the definition's read descriptor is open on; empty without one.
    static std::string descriptorFile(DrDbRasterImageDef* definition)
    {
        // The descriptor comes as a copy the caller owns, so the unique_ptr deletes it on both
        // return paths.
        std::unique_ptr<Pixa::FileReadDescriptor> copy(overrideOf(definition)->fileDescCopyA());
        if (!copy)
            return {};
        Pixa::FileSpecifier file;
        copy->getFileSpecifier(file);
        return file.string().c_str();
    }
};

TEST_F(Names, TheTransfersAnswerDecidesWhetherTheLocalCopyIsRead)
{
    const std::string copy = g_files.file("gray.tif");
    // The expected statuses of the two setters. They differ for 20013 alone: the source name ends
    // in eInvalidInput, while the active name is accepted and the copy is read.
    struct Case {
        int answer;
        Drft::ErrorStatus source, active;
    } cases[] = {{20000, Drft::eOk, Drft::eOk},
                 {20001, Drft::eOk, Drft::eOk},
                 {20012, Drft::eOk, Drft::eOk},
                 // No copy: the web name itself is tried, and no codec reads it.
                 {20013, Drft::eInvalidInput, Drft::eOk},
                 {20002, Drft::eFileAccessRefused, Drft::eFileAccessRefused},
                 {5, Drft::eFileAccessRefused, Drft::eFileAccessRefused}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A counter in the name, web0 to web5, gives each answer its own definition, so no case
        // starts from the names another one left.
        DrDbRasterImageDef* definition = openDefinition(addDefinition("web" + std::to_string(n++)));
        hosttest::failTransfer(c.answer, 1, copy);
        EXPECT_EQ(definition->setSourceFileName(kWebName), c.source);
        EXPECT_STREQ(definition->sourceFileName(), kWebName) << "a web name keeps its slashes";
        if (c.source == Drft::eOk) {
            // The web name ends in rgb.tif but the local copy is gray.tif, so a gray organization
            // can only come from the copy's contents.
            EXPECT_EQ(definition->organization(), kDrGiGray) << "the copy's attributes";
            EXPECT_STREQ(definition->fileType(), "TIFF");
        }

        // A loaded local file gives the definition a known active name and open descriptor,
        // against which the refused answers are checked below.
        ASSERT_EQ(definition->setSourceFileName(g_files.file("rgb.tif").c_str()), Drft::eOk);
        ASSERT_EQ(definition->load(), Drft::eOk);
        // Kept as a string of its own, so the comparison after the setter is with the old
        // characters and not with whatever the definition holds by then.
        const std::string active = definition->activeFileName();
        hosttest::failTransfer(c.answer, 1, copy);
        EXPECT_EQ(definition->setActiveFileName(kWebName), c.active);
        if (c.active == Drft::eOk) {
            EXPECT_STREQ(definition->activeFileName(), kWebName) << "the name, not the copy, is kept";
            EXPECT_EQ(descriptorFile(definition), copy) << "the copy is read";
        } else {
            // A refused transfer must change neither the active name nor the open file, although
            // the call named another one.
            EXPECT_EQ(definition->activeFileName(), active);
            EXPECT_EQ(descriptorFile(definition), g_files.file("rgb.tif"));
        }
        definition->close();
    }
    hosttest::failTransfer(0, 0);
}

// A web name whose copy failed when it was named is copied at the load, and what the copy
// says of itself is recorded then.
TEST_F(Names, AWebFileCopiedAtTheLoadHasItsAttributesRecorded)
{
    DrDbRasterImageDef* definition = openDefinition(addDefinition("web"));
    hosttest::failTransfer(20002);
    EXPECT_EQ(definition->setSourceFileName(kWebName), Drft::eFileAccessRefused);
    // The type is still empty here, so the TIFF expected after the load must have been recorded by
    // the load itself.
    EXPECT_STREQ(definition->fileType(), "");
    hosttest::failTransfer(20000, 1, g_files.file("rgb.tif"));
    ASSERT_EQ(definition->load(), Drft::eOk);
    EXPECT_STREQ(definition->fileType(), "TIFF");
    EXPECT_EQ(definition->organization(), 3);
    definition->close();
}

TEST_F(Names, AStoredNameKeepsBackslashesUnlessItIsAWebName)
{
    DrDbRasterImageDef* definition = openDefinition(addDefinition("names"));
    struct Case {
        const char* name;
        const char* kept;
    } cases[] = {{"maps/site.tif", "maps\\site.tif"},
                 {"/srv/maps/site.tif", "\\srv\\maps\\site.tif"},
                 {"file:///srv/maps/site.tif", "file:///srv/maps/site.tif"},
                 {"ftp://host.example/maps/site.tif", "ftp://host.example/maps/site.tif"},
                 // Not found, so the web name stays the active one, which the host cannot fetch.
                 {"maps/after.tif", "maps\\after.tif"}};
    for (const Case& c : cases) {
        // The status is left unchecked because these names need no file behind them: the name is
        // stored in its kept form even when nothing can be opened.
        definition->setSourceFileName(c.name);
        EXPECT_STREQ(definition->sourceFileName(), c.kept);
    }
    definition->close();
}

TEST_F(Names, AnActiveNameNoCodecReadsKeepsTheOpenFile)
{
    DrDbRasterImageDef* definition = openDefinition(addDefinition("rgb", g_files.file("rgb.tif")));
    ASSERT_EQ(definition->load(), Drft::eOk);
    const std::string active = definition->activeFileName();
    ASSERT_EQ(descriptorFile(definition), g_files.file("rgb.tif"));
    // The extension promises a TIFF but the content is plain text, so the refusal rests on what
    // the file holds.
    EXPECT_EQ(definition->setActiveFileName(g_files.file("notes.tif").c_str()), Drft::eInvalidInput);
    EXPECT_EQ(definition->activeFileName(), active);
    EXPECT_EQ(descriptorFile(definition), g_files.file("rgb.tif"));
    EXPECT_EQ(definition->isLoaded(), 1);
    // A file a codec reads takes its place, and stays open while the definition is loaded.
    EXPECT_EQ(definition->setActiveFileName(g_files.file("gray.tif").c_str()), Drft::eOk);
    EXPECT_EQ(descriptorFile(definition), g_files.file("gray.tif"));
    EXPECT_EQ(definition->organization(), kDrGiGray);
    definition->close();
}

TEST_F(Names, ANewSourceNameUnloadsOnlyWhenTheFileOpenedIsNamedOtherwise)
{
    char previous[4096];
    // getcwd gives null when the path does not fit the buffer; stopping here keeps the directory
    // from being changed without a way back.
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The working directory belongs to the whole process. It is moved so that the bare gray.tif
    // below finds the fixture's file, and is put back at the end.
    ASSERT_EQ(chdir(g_files.folder().c_str()), 0);
    // The same file named with either separator is the file opened.
    struct Case {
        std::string name;
        int loadedAfter;
    } cases[] = {{g_files.file("gray.tif"), 1}, {stored(g_files.file("gray.tif")), 1}, {"gray.tif", 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrDbRasterImageDef* definition = openDefinition(addDefinition("d" + std::to_string(n++), g_files.file("rgb.tif")));
        ASSERT_EQ(definition->load(), Drft::eOk);
        // Asked for before the renaming, so that imageA() afterwards shows whether the image
        // outlived it: present while loaded, null once unloaded.
        std::unique_ptr<Pixa::Image> made(overrideOf(definition)->imageCopyA(1));
        ASSERT_EQ(definition->setSourceFileName(c.name.c_str()), Drft::eOk);
        EXPECT_EQ(definition->isLoaded(), c.loadedAfter);
        EXPECT_EQ(overrideOf(definition)->imageA() != nullptr, c.loadedAfter == 1);
        if (!c.loadedAfter) {
            EXPECT_EQ(definition->organization(), kDrGiGray) << "the new file's attributes";
        }
        definition->close();
    }
    EXPECT_EQ(chdir(previous), 0);
}

TEST_F(Names, TheReferenceNameIsTheBaseNameOfTheSource)
{
    DrDbRasterImageDef* definition = openDefinition(addDefinition("reference"));
    // A drive path with backslashes, a relative path with slashes and a bare name all reduce to
    // site: folders go at either separator, the extension goes, and a name with neither stays
    // whole. None of the files has to exist.
    for (const char* name : {"C:\\maps\\site.tif", "maps/site.tif", "site"}) {
        definition->setSourceFileName(name);
        VexiRmCString reference;
        overrideOf(definition)->getReferenceName(reference);
        EXPECT_STREQ(static_cast<const char*>(reference), "site") << name;
    }
    definition->close();
}

}  // namespace
