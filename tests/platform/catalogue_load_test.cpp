// Message catalogues read from their files: the lines that hold a text, the escapes, and
// the files that are no catalogue.

#include "platform/catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Gives each test a path of its own in the temporary folder. SetUp only forms the name; the file
// exists once a test writes it, which lets a test load a path that is missing.
class CatalogueFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep test programs that run at the same time from
        // overwriting each other's file.
        const std::string name = std::string("vexi-catalogue-") + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".cat";
        m_path = (std::filesystem::temp_directory_path() / name).string();
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a test that left no file still ends
        // cleanly.
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    std::unique_ptr<platform::MessageCatalogue> load(const std::string& bytes)
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before load reads it. Binary mode keeps the "\r\n" of the test data as written.
        std::ofstream(m_path, std::ios::binary) << bytes;
        return platform::MessageCatalogue::load(m_path);
    }
    static std::string textOf(const platform::MessageCatalogue& catalogue, int id)
    {
        const std::string* text = catalogue.find(id);
        // The marker separates an id that is absent from one whose text is empty, such as 104.
        return text ? *text : "(none)";
    }

    std::string m_path;
};

TEST_F(CatalogueFile, EachLineOfAnIdATabAndATextIsOneText)
{
    const auto catalogue = load("101\tBMP\n"
                               "102\tline\\none\\ttab\\\\slash\\q\n"
                               "103\twindows line end\r\n"
                               "104\t\n"
                               "not a line\n"
                               "10x\tbad id\n"
                               "\tno id\n"
                               "-5\tnegative\n"
                               "105\ttext\twith a tab\n"
                               "106\ttrailing backslash\\\n"
                               "\n"
                               "107\tlast line without its line feed");
    ASSERT_NE(catalogue, nullptr);
    // Ids 10 and 0 catch half-parsed lines: "10x" must not count as 10, nor a missing id as 0.
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {101, "BMP"},
        {102, "line\none\ttab\\slashq"},
        {103, "windows line end"},
        {104, ""},
        {105, "text\twith a tab"},
        {106, "trailing backslash\\"},
        {107, "last line without its line feed"},
        {-5, "negative"},
        {10, "(none)"},
        {0, "(none)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(*catalogue, c.id), c.text) << c.id;

    char buffer[8];
    // Room for 8 means 7 characters and the terminator, and the result counts only the characters.
    EXPECT_EQ(catalogue->copyText(102, buffer, sizeof buffer), 7u);
    EXPECT_STREQ(buffer, "line\non");
}

TEST_F(CatalogueFile, ALaterLineOfAnIdReplacesTheEarlierText)
{
    const auto catalogue = load("7\tfirst\n7\tsecond\n");
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(textOf(*catalogue, 7), "second");
}

TEST_F(CatalogueFile, AnEmptyFileIsACatalogueWithoutTexts)
{
    const auto catalogue = load("");
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(catalogue->find(1), nullptr);
}

TEST_F(CatalogueFile, AMissingFileOrAFolderIsNone)
{
    EXPECT_EQ(platform::MessageCatalogue::load(m_path), nullptr);
    EXPECT_EQ(platform::MessageCatalogue::load(std::filesystem::temp_directory_path().string()), nullptr);
}

TEST_F(CatalogueFile, AFileLargerThanAnyCatalogueIsNone)
{
    {
        std::ofstream file(m_path, std::ios::binary);
        file << "1\tone\n";
        // Sparse: the size counts, not what is written.
        file.seekp((16 << 20) + 1);
        // The byte lands at offset 16777217, making the size 16777218, just above the 16777216
        // that is still accepted after the resize below.
        file << '\n';
    }
    EXPECT_EQ(platform::MessageCatalogue::load(m_path), nullptr);
    std::filesystem::resize_file(m_path, 16 << 20);
    EXPECT_NE(platform::MessageCatalogue::load(m_path), nullptr);
}

}  // namespace
