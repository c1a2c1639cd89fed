#include "platform/com/bstr.h"
#include "platform/mbcs.h"
#include "strings/vexi_cstring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <cstring>
#include <string>
#include <sys/mman.h>

namespace {

std::string text(const VexiCString& s) { return std::string(s, size_t(s.GetLength())); }

// What Python's codecs make of text (given as Python string literal) in a page.
std::string pythonEncode(const std::string& literal, const std::string& codec)
{
    const std::string command = "/usr/bin/python3 -c \"import sys; sys.stdout.write(" + literal +
                                ".encode('" + codec + "', 'replace').hex())\"";
    std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
    std::string hex;
    char buffer[1024];
    while (out && fgets(buffer, sizeof buffer, out.get())) {
        hex += buffer;
    }
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

class CodePage : public ::testing::TestWithParam<UINT> {
protected:
    void SetUp() override { ASSERT_TRUE(platform::setAnsiCodePage(GetParam())); }
    void TearDown() override { platform::setAnsiCodePage(1252); }
};

TEST_P(CodePage, AnsiAndOemAgreeWithPython)
{
    const std::string literal = "'Gr\\u00fc\\u00dfe \\u00e9t\\u00e9 x\\u00bd'";
    const std::string ansiCodec = GetParam() == 932 ? "cp932" : "cp1252";
    const std::string oemCodec = GetParam() == 932 ? "cp932" : "cp850";
    const std::string ansi = pythonEncode(literal, ansiCodec);
    const std::string oem = pythonEncode(literal, oemCodec);
    ASSERT_FALSE(ansi.empty());
    VexiCString s(ansi.c_str());
    s.CharToOemA();
    EXPECT_EQ(text(s), oem);
    if (GetParam() == 1252) {
        s.OemToCharA();
        EXPECT_EQ(text(s), ansi);
    }
}

TEST_P(CodePage, WideTextAndSystemStringsAgreeWithPython)
{
    const std::u16string wide = u"A\u00e9\u8868\uff1d\uff76z";
    const std::string literal = "'A\\u00e9\\u8868\\uff1d\\uff76z'";
    const std::string expected = pythonEncode(literal, GetParam() == 932 ? "cp932" : "cp1252");
    VexiCString s(reinterpret_cast<const unsigned short*>(wide.c_str()));
    EXPECT_EQ(text(s), expected);
    BSTR b = s.AllocSysString();
    // What the page lacks came back as '?', and so it reads back.
    std::u16string back(b);
    EXPECT_EQ(back.size(), GetParam() == 932 ? 6u : wide.size());
    SysFreeString(b);
}

INSTANTIATE_TEST_SUITE_P(Pages, CodePage, ::testing::Values(1252u, 932u));

TEST(Mbcs, DoubleByteCharactersStayWhole)
{
    ASSERT_TRUE(platform::setAnsiCodePage(932));
    // U+FF22 is 0x82 0x61: its trail byte reads as 'a' alone.
    VexiCString s("b\x82\x61" "c\x95\x5c");
    s.MakeUpper();
    EXPECT_EQ(text(s), "B\x82\x61" "C\x95\x5c");
    s.MakeReverse();
    EXPECT_EQ(text(s), "\x95\x5c" "C\x82\x61" "B");
    EXPECT_EQ(s.ReverseFind('\\'), -1);
    EXPECT_EQ(s.CompareNoCase("\x95\x5c" "c\x82\x61" "b"), 0);
    EXPECT_EQ(_mbslen(reinterpret_cast<const unsigned char*>("\x95")), 1u);
    platform::setAnsiCodePage(1252);
    EXPECT_FALSE(platform::setAnsiCodePage(437));
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 850u);
}

TEST(Mbcs, ConversionSizesAndBadInput)
{
    const char16_t wide[] = u"abc";
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 4);
    char small[2];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, small, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, nullptr, 0), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "xyz", 3, nullptr, 0), 3);
}

TEST(Mbcs, BadReadPointers)
{
    const long page = 4096;
    void* map = mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* p = static_cast<char*>(map);
    ASSERT_EQ(mprotect(p + page, size_t(page), PROT_NONE), 0);
    std::memset(p, 'x', size_t(page));
    EXPECT_FALSE(IsBadReadPtr(p, size_t(page)));
    EXPECT_TRUE(IsBadReadPtr(p + page - 2, 4));
    EXPECT_TRUE(IsBadReadPtr(nullptr, 1));
    // A text running into an unreadable page is no valid string; a bounded one is.
    EXPECT_FALSE(afxIsValidString(p + page - 8, -1));
    EXPECT_TRUE(afxIsValidString(p + page - 8, 8));
    munmap(map, size_t(page) * 2);
}

}  // namespace
