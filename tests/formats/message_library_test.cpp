// Message texts: the catalogue beside the library, chosen by language or by path.

#include "formats/framework/module_functions.h"
#include "formats_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using formats_test::TemporaryFolder;
using formats_test::textOf;
using formats_test::writeFile;

namespace {

// Every test leaves the default catalogue chosen, as a fresh process has it.
class MessageLibrary : public ::testing::Test {
protected:
    void TearDown() override { setResourceLibraryPath(""); }

    // Returns the text as a std::string and reports through available, if given, whether the
    // catalogue could be read. The buffer is new on each call, so an empty answer can't be text
    // left over from an earlier load.
    static std::string load(int id, bool* available = nullptr)
    {
        Pixa::StringBuffer text;
        const bool ok = loadResourceString(id, text);
        if (available)
            *available = ok;
        return textOf(text);
    }
};

TEST_F(MessageLibrary, DefaultCatalogueBesideTheLibraryHoldsTheTexts)
{
    Pixa::StringBuffer text;
    ASSERT_TRUE(loadResourceString(101, text));
    EXPECT_EQ(textOf(text), "BMP");
    // The count includes the terminator: three letters and one zero byte.
    EXPECT_EQ(text.numBytes(), 4);
    EXPECT_EQ(text.encoding(), Pixa::StringBuffer::kMultiByte);
    EXPECT_EQ(load(15303), "UTM Zone %1!d!");
}

TEST_F(MessageLibrary, IdWithoutTextGivesEmptyTextAndSuccess)
{
    Pixa::StringBuffer text;
    EXPECT_TRUE(loadResourceString(99999, text));
    // Only the terminator. An unknown id in a catalogue that was found counts as success; loading
    // fails only when the catalogue itself is missing, as the language test shows.
    EXPECT_EQ(text.numBytes(), 1);
    EXPECT_EQ(textOf(text), "");
}

TEST_F(MessageLibrary, LanguageSuffixChoosesTheCatalogueNamedAfterTheLibrary)
{
    ASSERT_EQ(setResourceLibrarySuffix("enu"), 1);
    bool available = false;
    EXPECT_EQ(load(14104, &available), "TIFF");
    EXPECT_TRUE(available);

    // No catalogue for this language: empty texts, and each load tries again.
    ASSERT_EQ(setResourceLibrarySuffix("xx"), 1);
    EXPECT_EQ(load(14104, &available), "");
    EXPECT_FALSE(available);
    Pixa::StringBuffer text;
    EXPECT_FALSE(loadResourceString(14104, text));
    EXPECT_EQ(text.numBytes(), 1);
    // The encoding also tells the cases apart: a text from a catalogue is kMultiByte, the empty
    // one after a failed load kAscii.
    EXPECT_EQ(text.encoding(), Pixa::StringBuffer::kAscii);
}

TEST_F(MessageLibrary, MissingCatalogueIsRetriedOnEveryLoad)
{
    TemporaryFolder folder;
    const std::string catalogue = folder.file("late.cat");
    setResourceLibraryPath(catalogue.c_str());
    bool available = true;
    EXPECT_EQ(load(1, &available), "");
    EXPECT_FALSE(available);

    // The path is not set again here, so the next load succeeds only if the failed one was not
    // remembered.
    writeFile(catalogue, "1\tfound at last\n");
    EXPECT_EQ(load(1, &available), "found at last");
    EXPECT_TRUE(available);
}

TEST_F(MessageLibrary, ChangingThePathDropsTheLoadedCatalogue)
{
    TemporaryFolder folder;
    // Both files use id 7, so the text shows which catalogue answered.
    writeFile(folder.file("first.cat"), "7\tfirst\n");
    writeFile(folder.file("second.cat"), "7\tsecond\n");
    // A name without an extension gets the catalogue's.
    setResourceLibraryPath(folder.file("first").c_str());
    EXPECT_EQ(load(7), "first");
    setResourceLibraryPath(folder.file("second.cat").c_str());
    EXPECT_EQ(load(7), "second");
}

TEST_F(MessageLibrary, LongTextsAreLoadedWhole)
{
    TemporaryFolder folder;
    const std::string fits(254, 'a');    // 255 bytes with the terminator: fits 256 at once
    const std::string grows(255, 'b');   // needs the second round
    const std::string long300(300, 'c');
    const std::string long5000(5000, 'd');
    writeFile(folder.file("long.cat"), "1\t" + fits + "\n2\t" + grows + "\n3\t" + long300 +
                                            "\n4\t" + long5000 + "\n5\tline\\nbreak\\tand \\\\\n");
    setResourceLibraryPath(folder.file("long.cat").c_str());
    EXPECT_EQ(load(1), fits);
    EXPECT_EQ(load(2), grows);
    EXPECT_EQ(load(3), long300);
    EXPECT_EQ(load(4), long5000);
    // The catalogue holds backslash escapes in a one-line entry; loading turns them into a
    // newline, a tab and a single backslash.
    EXPECT_EQ(load(5), "line\nbreak\tand \\");
}

TEST_F(MessageLibrary, MalformedCatalogueLinesAreSkipped)
{
    TemporaryFolder folder;
    // In order: no tab, an id that is not all digits, an empty id, a good line ending in CR LF
    // whose CR must not reach the text, and a valid id with empty text.
    writeFile(folder.file("odd.cat"), "no tab here\n12x\tbad id\n\t\n8\tgood\r\n9\t\n");
    setResourceLibraryPath(folder.file("odd.cat").c_str());
    EXPECT_EQ(load(8), "good");
    EXPECT_EQ(load(9), "");
    // "12x" must not be taken for 12.
    EXPECT_EQ(load(12), "");
}

TEST_F(MessageLibrary, OverlongPathIsCutAndStaysTerminated)
{
    TemporaryFolder folder;
    writeFile(folder.file("x.cat"), "1\tx\n");
    // The folder repeated far beyond the 2048-byte field: the cut path names nothing.
    std::string path = folder.path();
    // Each round adds 201 bytes, so the path ends between 4000 and 4200 bytes long.
    while (path.size() < 4000)
        path += "/" + std::string(200, 'p');
    setResourceLibraryPath(path.c_str());
    bool available = true;
    EXPECT_EQ(load(1, &available), "");
    EXPECT_FALSE(available);
}

TEST_F(MessageLibrary, ConcurrentLoadsShareOneCatalogue)
{
    std::vector<std::thread> threads;
    std::vector<std::string> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            // Each thread writes only its own element of a vector sized beforehand, so the results
            // need no lock; the texts are compared after all threads have joined.
            for (int round = 0; round < 50; ++round)
                seen[i] = load(i % 2 ? 11102 : 7103);
        });
    for (auto& thread : threads)
        thread.join();
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], i % 2 ? "PNG" : "JPG");
}

}  // namespace
